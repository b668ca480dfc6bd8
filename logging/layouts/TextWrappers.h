// Wrappers that change the characters of their inner layout's text.
//
//   lowercase             LowercaseLayoutRendererWrapper            Lowercase (also ToLower), Culture
//   uppercase             UppercaseLayoutRendererWrapper            Uppercase (also ToUpper), Culture
//   trim-whitespace       TrimWhiteSpaceLayoutRendererWrapper       TrimWhiteSpace
//   replace               ReplaceLayoutRendererWrapper              SearchFor, ReplaceWith, IgnoreCase, WholeWords
//   replace-newlines      ReplaceNewLinesLayoutRendererWrapper      Replacement (also ReplaceNewLines)
//   rot13                 Rot13LayoutRendererWrapper                Text (the inner layout)
//   filesystem-normalize  FileSystemNormalizeLayoutRendererWrapper  FSNormalize
//
// All but replace work in place on the part their inner layout appended; their text-only
// Transform raises NotSupportedException. replace renders the inner text, transforms it and
// appends the result.
//
// Example:
//   "${rot13:inner=Hello}"                        "Uryyb"
//   "${filesystem-normalize:inner=a/b*c}"          "a_b_c"
//   "${replace:searchFor=a:replaceWith=b:inner=Aa}" "Ab"
#pragma once

#include <string>
#include <string_view>

#include "logging/layouts/WrapperLayoutRendererBase.h"
#include "platform/CultureInfo.h"

namespace Inkwell::LayoutRenderers::Wrappers {

// Lower-cases the inner text with the simple one-to-one mappings of Culture (the invariant
// culture by default; none means the current culture); nothing when Lowercase is false.
class LowercaseLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  bool Lowercase() const noexcept { return lowercase_; }
  void SetLowercase(bool value) noexcept { lowercase_ = value; }
  const Platform::CultureInfo* Culture() const noexcept { return culture_; }
  void SetCulture(const Platform::CultureInfo* value) noexcept { culture_ = value; }

 protected:
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  std::string Transform(std::string text) override;

 private:
  bool lowercase_ = true;
  const Platform::CultureInfo* culture_ = &Platform::CultureInfo::InvariantCulture();
};

// Upper-cases the inner text likewise; nothing when Uppercase is false.
class UppercaseLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  bool Uppercase() const noexcept { return uppercase_; }
  void SetUppercase(bool value) noexcept { uppercase_ = value; }
  const Platform::CultureInfo* Culture() const noexcept { return culture_; }
  void SetCulture(const Platform::CultureInfo* value) noexcept { culture_ = value; }

 protected:
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  std::string Transform(std::string text) override;

 private:
  bool uppercase_ = true;
  const Platform::CultureInfo* culture_ = &Platform::CultureInfo::InvariantCulture();
};

// Removes white space (Text.h's IsWhiteSpace set) at both ends of the inner text.
class TrimWhiteSpaceLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  bool TrimWhiteSpace() const noexcept { return trimWhiteSpace_; }
  void SetTrimWhiteSpace(bool value) noexcept { trimWhiteSpace_ = value; }

 protected:
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  std::string Transform(std::string text) override;

 private:
  bool trimWhiteSpace_ = true;
};

// Replaces every occurrence of SearchFor in the inner text by ReplaceWith: an ordinal search, or,
// with IgnoreCase or WholeWords, the current culture's collation search (a match may differ in
// length from SearchFor; characters the collation ignores match with length 0, which ends the
// search). An empty SearchFor fails initialisation with InkwellConfigurationException.
class ReplaceLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  const std::string& SearchFor() const noexcept { return searchFor_; }
  void SetSearchFor(std::string value) { searchFor_ = std::move(value); }
  const std::string& ReplaceWith() const noexcept { return replaceWith_; }
  void SetReplaceWith(std::string value) { replaceWith_ = std::move(value); }
  bool IgnoreCase() const noexcept { return ignoreCase_; }
  void SetIgnoreCase(bool value) noexcept { ignoreCase_ = value; }
  bool WholeWords() const noexcept { return wholeWords_; }
  void SetWholeWords(bool value) noexcept { wholeWords_ = value; }

 protected:
  void InitializeLayoutRenderer() override;
  std::string Transform(std::string text) override;

 private:
  std::string searchFor_;
  std::string replaceWith_;
  bool ignoreCase_ = false;
  bool wholeWords_ = false;
  // SearchFor and ReplaceWith as rendered at initialisation.
  std::string searchForEvaluated_;
  std::string replaceWithEvaluated_;
};

// Replaces each line end of the inner text (LF, FF, CR, U+0085, U+2028, U+2029; CR LF counts as
// one) by Replacement (" " by default; empty removes them).
class ReplaceNewLinesLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  const std::string& Replacement() const noexcept { return replacement_; }
  void SetReplacement(std::string value) { replacement_ = std::move(value); }

 protected:
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  std::string Transform(std::string text) override;

 private:
  std::string replacement_ = " ";
};

// Moves ASCII letters 13 places on (A-M and a-m forward, N-Z and n-z back); everything else stays.
class Rot13LayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  // The text with ROT13 applied (its own inverse).
  static std::string DecodeRot13(std::string_view text);

 protected:
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  std::string Transform(std::string text) override;
};

// Makes the inner text safe as a file name: per UTF-16 unit, anything but a letter, a decimal
// digit, '-', '.', '_' or ' ' becomes '_' (a character outside the basic plane gives "__").
class FileSystemNormalizeLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  bool FSNormalize() const noexcept { return fsNormalize_; }
  void SetFSNormalize(bool value) noexcept { fsNormalize_ = value; }

 protected:
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  std::string Transform(std::string text) override;

 private:
  bool fsNormalize_ = true;
};

}  // namespace Inkwell::LayoutRenderers::Wrappers
