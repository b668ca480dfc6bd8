// Text helper fuzz target of the logging library: the first byte picks the routine, the rest is the
// text (for the URL encoder the second byte gives the flags).
//   0 StringSplitter::SplitQuoted with ',', '\'' and '\\': items of valid text are valid UTF-8,
//     reading the items twice gives the same items, and text without quote or escape splits
//     exactly at every ','.
//   1 UrlHelper::EscapeDataEncode: the output is printable ASCII; decoding its escapes gives the
//     text back with ill-formed bytes as U+FFFD (spaces as '+' where asked and no '+' passes).
//   2 XmlHelper::RemoveInvalidXmlChars and RemoveInvalidXmlIfNeeded: valid UTF-8 of allowed
//     characters only, both forms agree, and an allowed text comes back uncopied; the escaped
//     text and the CDATA section hold no markup of their own.
//   3 XmlHelper::XmlConvertToElementName: "" or a valid XML 1.0 name (Fifth Edition).
//   4 SimpleStringReader: reading code point by code point gives the text with ill-formed bytes
//     as U+FFFD, and ReadUntilMatch pieces join to the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "logging/internal/SimpleStringReader.h"
#include "logging/internal/StringSplitter.h"
#include "logging/internal/UrlHelper.h"
#include "logging/internal/XmlHelper.h"
#include "platform/Text.h"

namespace {

using namespace Inkwell::Internal;

void Check(bool condition) {
  if (!condition) std::abort();
}

void SplitQuoted(std::string_view text) {
  std::vector<std::string> items;
  for (const std::string& item : StringSplitter::SplitQuoted(text, ',', '\'', '\\')) items.push_back(item);
  std::vector<std::string> again;
  for (const std::string& item : StringSplitter::SplitQuoted(text, ',', '\'', '\\')) again.push_back(item);
  Check(items == again);
  if (Platform::IsValidUtf8(text)) {
    for (const std::string& item : items) Check(Platform::IsValidUtf8(item));
  }
  if (!text.empty() && text.find_first_of("'\\") == std::string_view::npos) {
    std::vector<std::string> plain;
    std::size_t start = 0;
    for (std::size_t comma = text.find(','); comma != std::string_view::npos; comma = text.find(',', start)) {
      plain.emplace_back(text.substr(start, comma - start));
      start = comma + 1;
    }
    plain.emplace_back(text.substr(start));
    Check(items == plain);
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void EscapeDataEncode(uint8_t flags, std::string_view text) {
  const auto options = static_cast<EscapeEncodingOptions>(flags & 0x1F);
  std::string encoded;
  UrlHelper::EscapeDataEncode(text, encoded, options);
  for (char c : encoded) Check(c > 0x20 && c < 0x7F);
  if ((flags & 0x17) == 0x17) return;  // the legacy style has no UTF-8 to decode
  const bool spaceAsPlus = (flags & 0x08) != 0;
  if (spaceAsPlus && text.find('+') != std::string_view::npos) return;  // '+' may pass through
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%') {
      Check(i + 2 < encoded.size());
      const int high = HexValue(encoded[i + 1]);
      const int low = HexValue(encoded[i + 2]);
      Check(high >= 0 && low >= 0);
      decoded.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if (spaceAsPlus && encoded[i] == '+') {
      decoded.push_back(' ');
    } else {
      decoded.push_back(encoded[i]);
    }
  }
  Check(decoded == Platform::ToValidUtf8(text));
}

void RemoveInvalidXmlChars(std::string_view text) {
  const TextResult clean = XmlHelper::RemoveInvalidXmlChars(text);
  Check(Platform::IsValidUtf8(clean.View()));
  bool allAllowed = true;
  for (const Platform::Utf8CodePoint& c : Platform::CodePoints(text)) {
    allAllowed = allAllowed && c.valid && XmlHelper::IsXmlChar(c.value);
  }
  for (const Platform::Utf8CodePoint& c : Platform::CodePoints(clean.View())) Check(XmlHelper::IsXmlChar(c.value));
  Check(clean.IsCopy() != allAllowed);
  std::string builder = "\x01";
  builder.append(text);
  XmlHelper::RemoveInvalidXmlIfNeeded(builder, 1);
  Check(std::string_view(builder).substr(1) == clean.View());

  const TextResult escaped = XmlHelper::EscapeXmlString(clean.View(), true);
  Check(escaped.View().find_first_of("<>\"'\r\n") == std::string_view::npos);
  const std::string cdata = XmlHelper::EscapeCData(clean.View());
  // Inside the wrapper, every "]]>" closes a section that the next "<![CDATA[" reopens.
  const std::string_view inner = std::string_view(cdata).substr(9, cdata.size() - 12);
  std::size_t at = 0;
  while ((at = inner.find("]]>", at)) != std::string_view::npos) {
    Check(inner.substr(at + 3, 9) == "<![CDATA[");
    at += 3;
  }
}

bool IsNameStartChar(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

void XmlConvertToElementName(std::string_view text) {
  const TextResult name = XmlHelper::XmlConvertToElementName(text);
  Check(Platform::IsValidUtf8(name.View()));
  if (name.View().empty()) {
    Check(XmlHelper::RemoveInvalidXmlChars(text).View().empty());
    return;
  }
  bool first = true;
  int colons = 0;
  for (const Platform::Utf8CodePoint& c : Platform::CodePoints(name.View())) {
    Check(c.valid && (first ? IsNameStartChar(c.value) : IsNameChar(c.value)));
    if (c.value == ':') ++colons;
    first = false;
  }
  Check(colons <= 1 && name.View().front() != ':');
}

void ReadCodePoints(std::string_view text) {
  SimpleStringReader reader{std::string(text)};
  std::string read;
  for (int32_t c = reader.Read(); c != -1; c = reader.Read()) Platform::AppendUtf8(read, static_cast<char32_t>(c));
  Check(read == Platform::ToValidUtf8(text));
  Check(reader.Peek() == -1 && static_cast<std::size_t>(reader.Position()) == text.size());
  reader.SetPosition(0);
  std::string joined;
  while (reader.Peek() != -1) {
    joined.append(reader.ReadUntilMatch([](int32_t c) { return c == ',' || c > 0x7F; }));
    if (reader.Read() == -1) break;
    joined.append(text.substr(joined.size(), static_cast<std::size_t>(reader.Position()) - joined.size()));
  }
  Check(joined == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      SplitQuoted(text);
      break;
    case 1:
      if (!text.empty()) EscapeDataEncode(static_cast<uint8_t>(text[0]), text.substr(1));
      break;
    case 2:
      RemoveInvalidXmlChars(text);
      break;
    case 3:
      XmlConvertToElementName(text);
      break;
    default:
      ReadCodePoints(text);
      break;
  }
  return 0;
}
