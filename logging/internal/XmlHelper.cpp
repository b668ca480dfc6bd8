/*
 * Prepares text and values for XML output: entity escaping, dropping characters XML does not
 * allow, building element names, wrapping CDATA and formatting values in the invariant culture.
 * Most text routines come in two forms. One returns a TextResult that borrows the input when
 * nothing changes. The other edits a caller's builder from a start offset: it finds the first byte
 * that needs work, cuts the builder there and re-appends the processed tail, so the unchanged
 * prefix is never copied. Value conversion dispatches on the value's type code.
 */
#include "logging/internal/XmlHelper.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "logging/internal/ExceptionHelper.h"
#include "platform/CultureInfo.h"
#include "platform/Number.h"
#include "platform/Text.h"

namespace Inkwell::Internal {

namespace {

constexpr std::string_view kCDataStart = "<![CDATA[";
constexpr std::string_view kCDataEnd = "]]>";
// Closes the section after "]]" and opens a new one that begins with ">", so no section ever
// contains "]]>".
constexpr std::string_view kCDataEndEscaped = "]]]]><![CDATA[>";

const Platform::CultureInfo& Invariant() { return Platform::CultureInfo::InvariantCulture(); }

// The entity of a character that needs one, or "" when it is written as it is.
std::string_view EscapeOf(char c, bool xmlEncodeNewlines) noexcept {
  // Works per byte; UTF-8 lead and continuation bytes are 0x80 or above and never match, and tab
  // is never escaped.
  switch (c) {
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '&':
      return "&amp;";
    case '\'':
      return "&apos;";
    case '"':
      return "&quot;";
    case '\n':
      return xmlEncodeNewlines ? "&#10;" : "";
    case '\r':
      return xmlEncodeNewlines ? "&#13;" : "";
    default:
      return "";
  }
}

std::size_t FirstToEscape(std::string_view text, bool xmlEncodeNewlines) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!EscapeOf(text[i], xmlEncodeNewlines).empty()) return i;
  }
  return std::string_view::npos;
}

// The byte offset of the first character XML does not allow, or npos.
std::size_t FirstInvalidXmlChar(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // ASCII bytes are judged without decoding: controls below 0x20 other than tab, LF and CR are
    // disallowed, while 0x7F passes.
    if (byte < 0x80) {
      if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return i;
      ++i;
      continue;
    }
    // Returns the lead byte offset of an ill-formed sequence or of a disallowed code point such as
    // U+FFFE.
    const Platform::Utf8CodePoint c = Platform::DecodeUtf8At(text, i);
    if (!c.valid || !XmlHelper::IsXmlChar(c.value)) return i;
    i += c.length;
  }
  return std::string_view::npos;
}

// Appends the allowed characters of text (which starts at a character) to out.
void AppendValidXmlChars(std::string_view text, std::string& out) {
  // Copies each kept character's original bytes; offsets are relative to text, which both callers
  // start at the offset FirstInvalidXmlChar found.
  for (const Platform::Utf8CodePoint& c : Platform::CodePoints(text)) {
    if (c.valid && XmlHelper::IsXmlChar(c.value)) out.append(text.substr(c.offset, c.length));
  }
}

// Characters an XML 1.0 name may start with (Fifth Edition); ':' left to the caller.
bool IsXmlNameStartChar(char32_t c) noexcept {
  // In ASCII only letters and '_' qualify; a leading digit, '-' or '.' is handled in
  // XmlConvertToElementName with a '_' prefix.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

template <typename Integer>
std::string IntegerText(Integer value) {
  // Twenty-four bytes hold any 64-bit integer (at most 20 digits plus a sign), so to_chars does
  // not run out of room.
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, end);
}

// EnsureDecimalPlace of a text the caller owns, keeping that text when it needs no change.
std::string WithDecimalPlace(std::string text) {
  TextResult withPlace = XmlHelper::EnsureDecimalPlace(text);
  // EnsureDecimalPlace borrows text itself when it already has '.', 'e' or 'E', so the string is
  // handed back without a copy; the single-digit case borrows a fixed text whose data differs from
  // text's, so it is copied out.
  if (!withPlace.IsCopy() && withPlace.View().data() == text.data()) return text;
  return std::move(withPlace).ToString();
}

template <typename Floating>
std::string FloatingText(Floating value) {
  std::string text;
  // Non-finite values skip the "R" format and the decimal place, since any text without '.', 'e'
  // or 'E' would get ".0" appended.
  Platform::AppendNumber(text, value, std::isfinite(value) ? "R" : "", Invariant());
  return std::isfinite(value) ? WithDecimalPlace(std::move(text)) : text;
}

}  // namespace

TextResult XmlHelper::EscapeXmlString(std::string_view text, bool xmlEncodeNewlines) {
  // Borrows only a text no longer than MaxInPlaceEscapeLength that needs no entity; a longer text
  // is copied even when nothing in it changes.
  if (text.size() <= MaxInPlaceEscapeLength && FirstToEscape(text, xmlEncodeNewlines) == std::string_view::npos) {
    return TextResult(text);
  }
  std::string escaped;
  escaped.reserve(text.size() + 16);
  EscapeXmlString(text, xmlEncodeNewlines, escaped);
  return TextResult(std::move(escaped));
}

// Appends each run between escapable bytes in one piece: "a<b" appends "a", "&lt;", and finally
// "b" after the loop.
void XmlHelper::EscapeXmlString(std::string_view text, bool xmlEncodeNewlines, std::string& target) {
  std::size_t copied = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view escape = EscapeOf(text[i], xmlEncodeNewlines);
    if (escape.empty()) continue;
    target.append(text.substr(copied, i - copied));
    target.append(escape);
    copied = i + 1;
  }
  target.append(text.substr(copied));
}

bool XmlHelper::RequiresXmlEscape(const std::string& builder, std::size_t start, bool xmlEncodeNewlines) noexcept {
  if (start >= builder.size()) return false;
  return FirstToEscape(std::string_view(builder).substr(start), xmlEncodeNewlines) != std::string_view::npos;
}

void XmlHelper::PerformXmlEscapeWhenNeeded(std::string& builder, std::size_t start, bool xmlEncodeNewlines) {
  if (start >= builder.size()) return;
  const std::size_t first = FirstToEscape(std::string_view(builder).substr(start), xmlEncodeNewlines);
  if (first == std::string_view::npos) return;
  const std::size_t from = start + first;
  // The tail is copied out before the cut because EscapeXmlString appends into builder itself,
  // which would overwrite or invalidate a view of builder's own bytes.
  std::string tail = builder.substr(from);
  builder.resize(from);
  EscapeXmlString(tail, xmlEncodeNewlines, builder);
}

bool XmlHelper::IsXmlChar(char32_t c) noexcept {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  // Excludes the surrogates U+D800 to U+DFFF, U+FFFE, U+FFFF and anything above U+10FFFF.
  return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

TextResult XmlHelper::RemoveInvalidXmlChars(std::string_view text) {
  const std::size_t first = FirstInvalidXmlChar(text);
  if (first == std::string_view::npos) return TextResult(text);
  std::string clean;
  clean.reserve(text.size());
  // The prefix before the first bad character is copied in one piece; only the rest is filtered
  // character by character.
  clean.append(text.substr(0, first));
  AppendValidXmlChars(text.substr(first), clean);
  return TextResult(std::move(clean));
}

void XmlHelper::RemoveInvalidXmlIfNeeded(std::string& builder, std::size_t start) {
  if (start >= builder.size()) return;
  const std::size_t first = FirstInvalidXmlChar(std::string_view(builder).substr(start));
  if (first == std::string_view::npos) return;
  const std::size_t from = start + first;
  // Copied for the same reason as in PerformXmlEscapeWhenNeeded: AppendValidXmlChars writes into
  // builder.
  std::string tail = builder.substr(from);
  builder.resize(from);
  AppendValidXmlChars(tail, builder);
}

std::string XmlHelper::XmlConvertToString(const Platform::Value& value) {
  // A string value is returned unchanged, without cleaning; every other value goes through the
  // overload with clean false.
  if (const std::string* text = value.TryGet<std::string>()) return *text;
  return XmlConvertToString(value, false);
}

std::string XmlHelper::XmlConvertToString(const Platform::Value& value, bool clean) {
  using Platform::TypeCode;
  try {
    const TypeCode code = value.Code();
    if (code == TypeCode::Object) return XmlConvertToStringInvariant(value, clean);
    switch (code) {
      case TypeCode::Empty:
        return "null";
      case TypeCode::Boolean:
        return *value.TryGet<bool>() ? "true" : "false";
      case TypeCode::Char: {
        const char32_t c = *value.TryGet<char32_t>();
        std::string text;
        // With clean, a disallowed character gives an empty string rather than a replacement.
        if (!clean || IsXmlChar(c)) Platform::AppendUtf8(text, c);
        return text;
      }
      case TypeCode::String: {
        const std::string& text = *value.TryGet<std::string>();
        return clean ? RemoveInvalidXmlChars(text).ToString() : text;
      }
      case TypeCode::Single:
        return XmlConvertToString(*value.TryGet<float>());
      case TypeCode::Double:
        return XmlConvertToString(*value.TryGet<double>());
      case TypeCode::Decimal:
        return XmlConvertToString(*value.TryGet<Platform::Decimal>());
      case TypeCode::DateTime:
        return XmlConvertToString(*value.TryGet<Platform::DateTime>());
      default:
        break;
    }
    uint64_t bits = 0;
    bool isSigned = false;
    // Integral type codes are printed from their bits, read as int64_t when isSigned is set.
    if (Platform::IsIntegral(code) && value.TryGetIntegerBits(bits, isSigned)) {
      return isSigned ? IntegerText(static_cast<int64_t>(bits)) : IntegerText(bits);
    }
    return XmlConvertToStringInvariant(value, clean);
  } catch (...) {
    if (ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
    return std::string();
  }
}

std::string XmlHelper::XmlConvertToStringInvariant(const Platform::Value& value, bool clean) {
  try {
    std::string text = value.ToString("", Invariant());
    if (!clean) return text;
    TextResult cleaned = RemoveInvalidXmlChars(text);
    return cleaned.IsCopy() ? std::move(cleaned).ToString() : text;
  } catch (...) {
    if (ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
    return std::string();
  }
}

std::string XmlHelper::XmlConvertToString(float value) { return FloatingText(value); }

std::string XmlHelper::XmlConvertToString(double value) { return FloatingText(value); }

std::string XmlHelper::XmlConvertToString(const Platform::Decimal& value) {
  return WithDecimalPlace(value.ToString("", Invariant()));
}

std::string XmlHelper::XmlConvertToString(Platform::DateTime value) {
  using Platform::DateTimeKind;
  // Local times are converted to UTC and unspecified ones are only relabelled as UTC without
  // shifting, so every value is written as a UTC time.
  if (value.Kind() == DateTimeKind::Local) {
    value = value.ToUniversalTime();
  } else if (value.Kind() == DateTimeKind::Unspecified) {
    value = Platform::DateTime::SpecifyKind(value, DateTimeKind::Utc);
  }
  return value.ToString("yyyy-MM-ddTHH:mm:ss.FFFFFFFK", Invariant());
}

TextResult XmlHelper::EnsureDecimalPlace(std::string_view text) {
  static constexpr std::array<std::string_view, 10> kSingleDigits = {"0.0", "1.0", "2.0", "3.0", "4.0",
                                                                     "5.0", "6.0", "7.0", "8.0", "9.0"};
  // Examples: "1E+20" and "2.5" are borrowed unchanged, "7" borrows the fixed "7.0", and "-42" is
  // copied as "-42.0".
  if (text.find_first_of(".eE") != std::string_view::npos) return TextResult(text);
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') return TextResult(kSingleDigits[text[0] - '0']);
  std::string withPlace;
  withPlace.reserve(text.size() + 2);
  withPlace.append(text).append(".0");
  return TextResult(std::move(withPlace));
}

// After invalid characters are removed, letters that cannot start a name and other disallowed
// characters become '_', a leading digit, '-' or '.' gets a '_' before it, and only the first
// colon not at the start is kept: "1a:b:c" becomes "_1a:b_c".
TextResult XmlHelper::XmlConvertToElementName(std::string_view text) {
  if (text.empty()) return TextResult(text);
  TextResult clean = RemoveInvalidXmlChars(text);
  const std::string_view name = clean.View();
  std::string built;
  bool changed = false;
  bool colonKept = false;
  for (const Platform::Utf8CodePoint& c : Platform::CodePoints(name)) {
    // first is judged against the cleaned name, so a character that followed removed ones can be
    // the first.
    const bool first = c.offset == 0;
    const char32_t v = c.value;
    std::string_view prefix;
    bool keep;
    if (v < 0x80 ? ((v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z')) : Platform::IsLetter(v)) {
      keep = IsXmlNameStartChar(v);
    } else if (v == '_') {
      keep = true;
    } else if (v == '-' || v == '.' || (v < 0x80 ? (v >= '0' && v <= '9') : Platform::IsDigit(v))) {
      keep = v < 0x80 || IsXmlNameStartChar(v);
      if (keep && first) prefix = "_";
    } else if (v == ':') {
      keep = !first && !colonKept;
      colonKept = colonKept || keep;
    } else {
      keep = false;
    }
    if (keep && prefix.empty()) {
      if (changed) built.append(name.substr(c.offset, c.length));
      continue;
    }
    // built is started only at the first change, with the unchanged prefix copied in one piece, so
    // a name needing no change costs no copy.
    if (!changed) {
      changed = true;
      built.reserve(name.size() + 1);
      built.append(name.substr(0, c.offset));
    }
    built.append(prefix);
    if (keep) {
      built.append(name.substr(c.offset, c.length));
    } else {
      built.push_back('_');
    }
  }
  if (changed) return TextResult(std::move(built));
  // No change: clean may still borrow text or own the copy RemoveInvalidXmlChars made.
  return clean;
}

std::string XmlHelper::EscapeCData(std::string_view text) {
  std::string result;
  result.reserve(kCDataStart.size() + text.size() + kCDataEnd.size());
  result.append(kCDataStart);
  std::size_t copied = 0;
  // Each search resumes after the previous match: "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>".
  for (std::size_t at = text.find(kCDataEnd); at != std::string_view::npos; at = text.find(kCDataEnd, copied)) {
    result.append(text.substr(copied, at - copied)).append(kCDataEndEscaped);
    copied = at + kCDataEnd.size();
  }
  result.append(text.substr(copied)).append(kCDataEnd);
  return result;
}

void XmlHelper::EscapeCDataIfNeeded(std::string& builder, std::size_t start) {
  if (start >= builder.size()) return;
  // Only a "]]>" beginning at or after start is split; the builder is cut at the first one and the
  // copied tail re-appended with each occurrence replaced, adding no outer CDATA markers.
  std::size_t at = builder.find(kCDataEnd, start);
  if (at == std::string::npos) return;
  std::string tail = builder.substr(at);
  builder.resize(at);
  const std::string_view rest(tail);
  std::size_t copied = 0;
  for (std::size_t found = 0; (found = rest.find(kCDataEnd, copied)) != std::string_view::npos;) {
    builder.append(rest.substr(copied, found - copied)).append(kCDataEndEscaped);
    copied = found + kCDataEnd.size();
  }
  builder.append(rest.substr(copied));
}

}  // namespace Inkwell::Internal
