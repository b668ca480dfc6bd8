/*
 * Rewrites, in place, the text an inner layout appends to a shared builder. Each wrapper renders
 * its inner layout, then from startLength on it case-maps, trims, rewrites line ends, applies
 * ROT13 or replaces non-file-name characters, and leaves earlier text untouched. replace alone
 * works through the base class's text Transform, using texts rendered once at initialisation.
 */
#include "logging/layouts/TextWrappers.h"

#include <cstddef>
#include <string_view>

#include "logging/InkwellConfigurationException.h"
#include "logging/internal/StringBuilderExt.h"
#include "logging/internal/StringHelpers.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace Inkwell::LayoutRenderers::Wrappers {
namespace {

// Replaces the builder's tail from startLength on with `part` (a text of its own).
void ReplaceTail(std::string& builder, std::size_t startLength, const std::string& part) {
  // The part is swapped whole because a rewrite may change its byte length. Every caller here
  // builds `part` as a separate string, so no view into the builder is read after the builder
  // changes.
  builder.replace(startLength, std::string::npos, part);
}

// The byte length of the line end at `offset`, or 0 when there is none there.
std::size_t LineEndLength(std::string_view text, std::size_t offset) noexcept {
  // Callers keep offset below text.size(). LF, FF and CR give 1; the multi-byte UTF-8 forms of the
  // header's other line ends give 2 or 3. The bound checks make a sequence cut off at the end of
  // the text count as no line end rather than being read past.
  const auto byte = static_cast<unsigned char>(text[offset]);
  if (byte == '\n' || byte == '\f' || byte == '\r') return 1;
  if (byte == 0xC2 && offset + 1 < text.size() && static_cast<unsigned char>(text[offset + 1]) == 0x85) return 2;
  if (byte == 0xE2 && offset + 2 < text.size() && static_cast<unsigned char>(text[offset + 1]) == 0x80) {
    const auto last = static_cast<unsigned char>(text[offset + 2]);
    if (last == 0xA8 || last == 0xA9) return 3;
  }
  return 0;
}

// The characters the file-system normalizer keeps: '-', '.', '_', space, and whatever Platform
// classes as a letter or a digit.
bool IsFileNameCharacter(char32_t c) noexcept {
  return c == U'-' || c == U'.' || c == U'_' || c == U' ' || Platform::IsLetter(c) || Platform::IsDigit(c);
}

}  // namespace

// ---- lowercase, uppercase ----

void LowercaseLayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                             std::size_t startLength) {
  Inner()->Render(logEvent, builder);
  // Nothing is done when disabled or when the inner layout appended nothing; otherwise the whole
  // part is case-mapped and replaced, since a mapping can change a character's UTF-8 length.
  if (!lowercase_ || builder.size() == startLength) return;
  ReplaceTail(builder, startLength,
              GetCulture(logEvent, culture_).ToLower(std::string_view(builder).substr(startLength)));
}

std::string LowercaseLayoutRendererWrapper::Transform(std::string) { throw Platform::NotSupportedException(); }

void UppercaseLayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                             std::size_t startLength) {
  Inner()->Render(logEvent, builder);
  if (!uppercase_ || builder.size() == startLength) return;
  ReplaceTail(builder, startLength,
              GetCulture(logEvent, culture_).ToUpper(std::string_view(builder).substr(startLength)));
}

std::string UppercaseLayoutRendererWrapper::Transform(std::string) { throw Platform::NotSupportedException(); }

// ---- trim-whitespace ----

void TrimWhiteSpaceLayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                                  std::size_t startLength) {
  Inner()->Render(logEvent, builder);
  if (!trimWhiteSpace_) return;
  // Trailing white space goes first, so the view taken next covers only what is left. Leading
  // white space is measured as the length TrimStart drops and erased in one step: " \t a b \r\n"
  // loses three bytes at each end and becomes "a b".
  Internal::StringBuilderExt::TrimRight(builder, startLength);
  const std::string_view part = std::string_view(builder).substr(startLength);
  const std::size_t leading = part.size() - Platform::TrimStart(part).size();
  if (leading > 0) builder.erase(startLength, leading);
}

std::string TrimWhiteSpaceLayoutRendererWrapper::Transform(std::string) { throw Platform::NotSupportedException(); }

// ---- replace ----

void ReplaceLayoutRendererWrapper::InitializeLayoutRenderer() {
  WrapperLayoutRendererBase::InitializeLayoutRenderer();
  if (searchFor_.empty()) {
    throw InkwellConfigurationException(
        "Replace-LayoutRenderer SearchFor-property must be assigned. Searching for blank value not supported.");
  }
  // Layout references in the options are rendered once, here.
  searchForEvaluated_ = Layouts::SimpleLayout::Evaluate(searchFor_, LoggingConfiguration());
  replaceWithEvaluated_ = Layouts::SimpleLayout::Evaluate(replaceWith_, LoggingConfiguration());
}

std::string ReplaceLayoutRendererWrapper::Transform(std::string text) {
  if (searchForEvaluated_.empty()) return text;  // initialisation failed
  // Ordinal only when neither option is set. IgnoreCase picks the culture's case-insensitive
  // comparison with or without WholeWords; WholeWords alone picks the culture's case-sensitive
  // one.
  const Internal::StringComparison comparison =
      !ignoreCase_ && !wholeWords_ ? Internal::StringComparison::Ordinal
      : ignoreCase_                ? Internal::StringComparison::CurrentCultureIgnoreCase
                                   : Internal::StringComparison::CurrentCulture;
  Internal::TextResult replaced =
      Internal::StringHelpers::Replace(text, searchForEvaluated_, replaceWithEvaluated_, comparison, wholeWords_);
  // A result that does not report itself as a copy gives back the input string as is, without a
  // conversion.
  if (!replaced.IsCopy()) return text;
  return std::move(replaced).ToString();
}

// ---- replace-newlines ----

void ReplaceNewLinesLayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                                   std::size_t startLength) {
  Inner()->Render(logEvent, builder);
  std::size_t first = startLength;
  while (first < builder.size() && LineEndLength(builder, first) == 0) ++first;
  if (first == builder.size()) return;

  // The tail is copied out because the builder is cut back to the first line end and then rebuilt
  // by appending.
  const std::string tail = builder.substr(first);
  builder.resize(first);
  bool afterCarriageReturn = false;
  for (std::size_t offset = 0; offset < tail.size();) {
    const std::size_t lineEnd = LineEndLength(tail, offset);
    if (lineEnd == 0) {
      builder += tail[offset];
      ++offset;
      afterCarriageReturn = false;
      continue;
    }
    // An LF right after a CR adds nothing, so CR LF yields one replacement while LF CR yields two
    // ("a\n\rb" gives "a  b"). Only CR sets the flag, and a multi-byte line end's lead byte clears
    // it.
    if (!(afterCarriageReturn && tail[offset] == '\n')) builder += replacement_;
    afterCarriageReturn = tail[offset] == '\r';
    offset += lineEnd;
  }
}

std::string ReplaceNewLinesLayoutRendererWrapper::Transform(std::string) { throw Platform::NotSupportedException(); }

// ---- rot13 ----

std::string Rot13LayoutRendererWrapper::DecodeRot13(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    // This works per byte, and only ASCII letters fall in these ranges, so the bytes of multi-byte
    // characters pass unchanged. 'H' moves forward to 'U' and 'o' moves back to 'b', which turns
    // "Hello" into "Uryyb".
    if ((c >= 'a' && c <= 'm') || (c >= 'A' && c <= 'M')) {
      c = static_cast<char>(c + 13);
    } else if ((c >= 'n' && c <= 'z') || (c >= 'N' && c <= 'Z')) {
      c = static_cast<char>(c - 13);
    }
  }
  return result;
}

void Rot13LayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                         std::size_t startLength) {
  Inner()->Render(logEvent, builder);
  if (builder.size() == startLength) return;
  ReplaceTail(builder, startLength, DecodeRot13(std::string_view(builder).substr(startLength)));
}

std::string Rot13LayoutRendererWrapper::Transform(std::string) { throw Platform::NotSupportedException(); }

// ---- filesystem-normalize ----

void FileSystemNormalizeLayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent,
                                                                       std::string& builder, std::size_t startLength) {
  Inner()->Render(logEvent, builder);
  if (!fsNormalize_) return;
  const std::string_view part = std::string_view(builder).substr(startLength);
  std::size_t first = 0;  // the first character to replace
  // The longest leading run of valid, basic-plane file-name characters is found first; when it
  // covers the whole part, the builder is not touched.
  for (const Platform::Utf8CodePoint c : Platform::CodePoints(part)) {
    if (!c.valid || c.value > 0xFFFF || !IsFileNameCharacter(c.value)) break;
    first = c.offset + c.length;
  }
  if (first == part.size()) return;

  // Offsets in the next loop are relative to part.substr(first), hence first + c.offset. For
  // "a/b*c" the kept run is "a", then '/' and '*' become '_', and "a_b_c" replaces the part.
  std::string normalized(part.substr(0, first));
  for (const Platform::Utf8CodePoint c : Platform::CodePoints(part.substr(first))) {
    if (c.value > 0xFFFF) {
      normalized += "__";  // two UTF-16 units, neither a letter nor a digit
    } else if (c.valid && IsFileNameCharacter(c.value)) {
      normalized.append(part.substr(first + c.offset, c.length));
    } else {
      normalized += '_';
    }
  }
  ReplaceTail(builder, startLength, normalized);
}

std::string FileSystemNormalizeLayoutRendererWrapper::Transform(std::string) {
  throw Platform::NotSupportedException();
}

}  // namespace Inkwell::LayoutRenderers::Wrappers
