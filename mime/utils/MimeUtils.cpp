/*
 * Makes message ids, normalises the host domain used in them, quotes and unquotes strings, parses
 * Content-Transfer-Encoding names and pulls message ids out of References-style text. A message id
 * is base 36 of the current UTC ticks, then base 36 of eight random bytes, then "@" and the
 * Punycode of the domain. The host domain is read once and normalised to a single dot-atom, or to
 * PlaceholderDomain. Unquoting shares one byte loop for string and byte output.
 */
#include "mime/utils/MimeUtils.h"

#include <array>

#include "mime/encodings/Punycode.h"
#include "mime/utils/ArgumentValidator.h"
#include "mime/utils/ByteExtensions.h"
#include "mime/utils/ParseUtils.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/RandomSource.h"
#include "platform/Text.h"

namespace Missive::Utils {

namespace {

constexpr std::string_view kBase36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Digits come out least significant first, so 36 is written "01". The do-while writes "0" for
// zero.
void AppendBase36(std::string& out, uint64_t value) {
  do {
    out.push_back(kBase36[value % 36]);
    value /= 36;
  } while (value != 0);
}

// Any failure to read the host name gives an empty name.
std::string ReadHostName() {
  try {
    return Platform::Environment::HostName();
  } catch (...) {
    return {};
  }
}

const std::string& HostDomain() {
  // Initialised once, thread-safely; never destroyed (ids may be made while other statics go).
  static const auto* domain = new std::string(MimeUtils::NormalizeHostDomain(ReadHostName()));
  return *domain;
}

// Without any of these bytes, unquoting would change nothing, so the copy is returned directly.
bool NeedsUnquoting(std::string_view text) {
  return text.find_first_of("\r\n\t\\\"") != std::string_view::npos;
}

// The unquoting rules over one byte at a time (every special is ASCII, so UTF-8 passes through).
template <typename Out>
void UnquoteInto(std::string_view text, bool convertTabsToSpaces, Out& out) {
  bool escaped = false;
  for (const char c : text) {
    switch (c) {
      case '\t':
        out.push_back(convertTabsToSpaces ? ' ' : '\t');
        escaped = false;
        break;
      case '\r':
      case '\n':
        escaped = false;
        break;
      case '"':
        if (escaped) {
          out.push_back('"');
          escaped = false;
        }
        break;
      case '\\':
        if (escaped) out.push_back('\\');
        escaped = !escaped;
        break;
      default:
        out.push_back(static_cast<typename Out::value_type>(c));
        escaped = false;
        break;
    }
  }
}

// length is set even for an invalid sequence, and the callers advance by it.
bool IsUnicodeWhiteSpaceAt(std::string_view text, size_t offset, size_t& length) {
  const Platform::Utf8CodePoint c = Platform::DecodeUtf8At(text, offset);
  length = c.length;
  return c.valid && Platform::IsWhiteSpace(c.value);
}

}  // namespace

std::string MimeUtils::GenerateMessageId() { return GenerateMessageId(HostDomain()); }

std::string MimeUtils::GenerateMessageId(std::string_view domain) {
  if (domain.empty()) throw Platform::ArgumentException("The domain is invalid.", "domain");
  const auto ticks = static_cast<uint64_t>(Platform::Clock::CurrentUtcNow().Ticks());
  std::array<uint8_t, 8> bytes{};
  Platform::FillRandomBytes(bytes);
  uint64_t random = 0;
  // The eight bytes are folded in order into one 64-bit value, the first byte at the top.
  for (const uint8_t b : bytes) random = (random << 8) | b;

  std::string id;
  id.reserve(64);
  AppendBase36(id, ticks);
  id.push_back('.');
  AppendBase36(id, random);
  id.push_back('@');
  id.append(Encodings::Punycode::Shared().Encode(domain));
  return id;
}

std::string MimeUtils::NormalizeHostDomain(std::string_view hostName) {
  std::string lowered = Platform::ToLowerInvariant(hostName);
  const std::string ascii = Encodings::Punycode::Shared().Encode(lowered);
  // An empty Punycode result, or one that still counts as international, gives PlaceholderDomain.
  if (ascii.empty() || ParseUtils::IsInternational(ascii)) return std::string(PlaceholderDomain);
  const ParseUtils::Text bytes(reinterpret_cast<const uint8_t*>(ascii.data()), ascii.size());
  int32_t index = 0;
  std::string parsed;
  const auto end = static_cast<int32_t>(ascii.size());
  // Exactly one dot-atom: parsing reaches the end and drops nothing (no white space, no comment, no
  // trailing dot).
  if (!ParseUtils::TryParseDotAtom(bytes, index, end, "", false, "domain", parsed) || index != end ||
      parsed != ascii) {
    return std::string(PlaceholderDomain);
  }
  // The lower-cased name is returned as it was, not its Punycode; GenerateMessageId encodes it
  // again.
  return lowered;
}

std::string MimeUtils::Quote(std::string_view text) {
  std::string quoted;
  // Room for the worst case: every byte escaped, plus the two quotes.
  quoted.reserve(text.size() * 2 + 2);
  AppendQuoted(quoted, text);
  return quoted;
}

void MimeUtils::AppendQuoted(std::string& builder, std::string_view text) {
  builder.push_back('"');
  for (const char c : text) {
    if (c == '\\' || c == '"') builder.push_back('\\');
    builder.push_back(c);
  }
  builder.push_back('"');
}

std::string MimeUtils::Unquote(std::string_view text, bool convertTabsToSpaces) {
  if (!NeedsUnquoting(text)) return std::string(text);
  std::string result;
  result.reserve(text.size());
  UnquoteInto(text, convertTabsToSpaces, result);
  return result;
}

Platform::Bytes MimeUtils::Unquote(std::span<const uint8_t> text, int32_t startIndex, int32_t length,
                                   bool convertTabsToSpaces) {
  // The range is checked first, so the view built next stays inside text.
  ArgumentValidator::Validate(text, startIndex, length);
  const std::string_view range(reinterpret_cast<const char*>(text.data()) + startIndex, static_cast<size_t>(length));
  Platform::Bytes result;
  result.reserve(range.size());
  UnquoteInto(range, convertTabsToSpaces, result);
  return result;
}

bool MimeUtils::TryParse(std::string_view text, ContentEncoding& encoding) {
  // encoding is set to Default even when the name is not recognised.
  encoding = ContentEncoding::Default;
  size_t index = 0;
  size_t length = 0;
  while (index < text.size() && IsUnicodeWhiteSpaceAt(text, index, length)) index += length;
  const size_t start = index;
  while (index < text.size() && text[index] != ';' && !IsUnicodeWhiteSpaceAt(text, index, length)) index += length;
  const std::string_view name = text.substr(start, index - start);

  struct Entry {
    std::string_view name;
    ContentEncoding value;
  };
  static constexpr std::array<Entry, 8> kNames = {{{"7bit", ContentEncoding::SevenBit},
                                                   {"8bit", ContentEncoding::EightBit},
                                                   {"binary", ContentEncoding::Binary},
                                                   {"base64", ContentEncoding::Base64},
                                                   {"quoted-printable", ContentEncoding::QuotedPrintable},
                                                   {"x-uuencode", ContentEncoding::UUEncode},
                                                   {"uuencode", ContentEncoding::UUEncode},
                                                   {"x-uue", ContentEncoding::UUEncode}}};
  for (const Entry& entry : kNames) {
    if (Platform::EqualsOrdinalIgnoreCase(name, entry.name)) {
      encoding = entry.value;
      return true;
    }
  }
  return false;
}

std::vector<std::string> MimeUtils::EnumerateReferences(std::string_view text) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return EnumerateReferences(bytes, 0, static_cast<int32_t>(text.size()));
}

std::vector<std::string> MimeUtils::EnumerateReferences(std::span<const uint8_t> buffer, int32_t startIndex,
                                                        int32_t length) {
  ArgumentValidator::Validate(buffer, startIndex, length);
  std::vector<std::string> ids;
  const int32_t end = startIndex + length;
  int32_t index = startIndex;
  while (true) {
    // The scan stops when skipping fails or when the end is reached.
    if (!ParseUtils::SkipCommentsAndWhiteSpace(buffer, index, end, false) || index >= end) break;
    const uint8_t c = buffer[static_cast<size_t>(index)];
    if (c == '<') {
      std::string id;
      const int32_t before = index;
      // On failure, a parser that did not move has its '<' stepped over, so the loop always
      // advances.
      if (ParseUtils::TryParseMsgId(buffer, index, end, true, false, id)) {
        ids.push_back(std::move(id));
      } else if (index == before) {
        ++index;
      }
    } else if (c == '"') {
      // An unterminated quoted string ends the whole scan.
      if (!ParseUtils::SkipQuoted(buffer, index, end, false)) index = end + 1;
    } else if (ByteExtensions::Is(c, CharType::IsAtom)) {
      ParseUtils::SkipAtom(buffer, index, end);
    } else {
      // Any other byte is skipped one at a time.
      ++index;
    }
    if (index >= end) break;
  }
  return ids;
}

}  // namespace Missive::Utils
