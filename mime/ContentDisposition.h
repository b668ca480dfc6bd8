// File: mime/ContentDisposition.h
//
// The parsed value of a Content-Disposition header: the disposition token ("attachment",
// "inline", ...) and its parameters, among them the file name. Changed is raised when the
// disposition changes to another text or the parameters change.
//
// Example:
//   ContentDisposition disposition;                  // "attachment"
//   disposition.SetFileName("report 2024.pdf");
//   disposition.Encode(FormatOptions::Default(), Platform::Encoding::UTF8());
//   // " attachment; filename=\"report 2024.pdf\"\r\n"
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mime/FormatOptions.h"
#include "mime/ParameterList.h"
#include "platform/Encoding.h"
#include "platform/Event.h"

namespace Missive {

class ParserOptions;

class ContentDisposition {
 public:
  static constexpr std::string_view Attachment = "attachment";
  static constexpr std::string_view Inline = "inline";

  // An "attachment" disposition with an empty parameter list.
  ContentDisposition();
  // The checks of SetDisposition.
  explicit ContentDisposition(std::string disposition);
  ~ContentDisposition();
  ContentDisposition(const ContentDisposition&) = delete;
  ContentDisposition& operator=(const ContentDisposition&) = delete;

  const std::string& Disposition() const noexcept { return disposition_; }
  // ArgumentException ("value") "The disposition is not allowed to be empty." for an empty text,
  // "Illegal characters in disposition value." for a character that is not ASCII atom text. An equal
  // text (ordinal) changes nothing; otherwise Changed is raised.
  void SetDisposition(std::string value);

  const std::shared_ptr<ParameterList>& Parameters() const noexcept { return parameters_; }
  // Listens to the new list instead of the old one; raises nothing by itself.
  // ArgumentNullException ("value").
  void SetParameters(std::shared_ptr<ParameterList> value);

  // The "filename" parameter; setting nothing removes it.
  std::optional<std::string> FileName() const { return (*parameters_)["filename"]; }
  void SetFileName(const std::optional<std::string>& value);

  Platform::Event<>& Changed() noexcept { return changed_; }

  // Encode: the value as written after "Content-Disposition:": a space, the disposition, the
  // parameters folded and encoded, and the options' new line.
  std::string Encode(const FormatOptions& options, const std::shared_ptr<const Platform::Encoding>& charset) const;

  // "Content-Disposition: " + Disposition and the parameters, encoded or plain; no new line.
  // ArgumentNullException ("charset") for a null charset.
  std::string ToString(const FormatOptions& options, const std::shared_ptr<const Platform::Encoding>& charset,
                       bool encode) const;
  std::string ToString() const;

  // TryParse: the disposition of the whole buffer, without raising. A quoted disposition is
  // accepted (unquoted; empty gives "attachment"), and so is a value that starts with ';' (read as
  // "attachment"). On false, disposition may still hold a partly built object (without the
  // parameters).
  [[nodiscard]] static bool TryParse(const ParserOptions& options, std::span<const uint8_t> buffer,
                                     std::shared_ptr<ContentDisposition>& disposition);
  // Parse: the disposition of the UTF-8 text. ParseException on a syntax error ("Expected atom
  // token at position {0}", "Unexpected qstring token at position {0}", "Invalid atom token at
  // position {0}", "Expected ';' at position {0}" and those of the parameter list).
  static std::shared_ptr<ContentDisposition> Parse(const ParserOptions& options, std::string_view text);

 private:
  friend class ContentDispositionParser;

  std::shared_ptr<ParameterList> parameters_;
  Platform::ScopedEventConnection parametersConnection_;
  std::shared_ptr<ContentDisposition*> self_;
  std::string disposition_;
  Platform::Event<> changed_;
};

}  // namespace Missive
