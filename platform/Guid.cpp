/*
 * Parses, prints, creates, converts and hashes 16-byte identifiers in the D, N, B, P and X text
 * forms. Parse and TryParse guess the form from the first character and from whether a dash is
 * present (ParseAny), while the Exact variants take it from a one-letter format (ParseForm). Both
 * paths reach the same form parsers, which return a ParseResult holding either the GUID or the
 * failure text; Parse throws that text as a FormatException and TryParse returns false. In the
 * byte layout the first three fields are little-endian and the last eight bytes are kept in order,
 * and ToByteArray reverses the byte constructor.
 */
#include "platform/Guid.h"

#include <optional>

#include "platform/Exception.h"
#include "platform/RandomSource.h"
#include "platform/Wordings.h"

namespace Platform {

namespace {

// Lower-case digits, so every printed form is lower-case; HexValue still accepts either case when
// parsing.
constexpr char kHexDigits[] = "0123456789abcdef";

// Space plus tab, line feed, vertical tab, form feed and carriage return.
bool IsAsciiWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view TrimAscii(std::string_view text) {
  while (!text.empty() && IsAsciiWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsAsciiWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

// -1 marks a non-hex character; the parsers use it to stop a run of digits or to reject the input.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly the digits of text as one number (at most 8 digits), or nothing.
std::optional<uint32_t> ParseHex(std::string_view text) {
  // More than 8 digits could not fit in 32 bits; for example "5b2d" builds up to 0x5B2D, four bits
  // per digit.
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    int digit = HexValue(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

// The outcome of one parse: the GUID, or the text of the failure.
struct ParseResult {
  Guid guid;
  // Null means success; on failure the guid is left as the default value.
  const char* error = nullptr;
};

ParseResult Fail(const char* error) { return {Guid(), error}; }

// 32 hex digits laid out as the fields: 8, 4, 4, then 16 (two per byte).
ParseResult FromDigits(std::string_view digits) {
  auto a = ParseHex(digits.substr(0, 8));
  auto b = ParseHex(digits.substr(8, 4));
  auto c = ParseHex(digits.substr(12, 4));
  uint8_t bytes[8] = {};
  // Any non-hex character, including a dash at the wrong place, ends up as GuidInvalidChar.
  bool ok = a && b && c;
  for (size_t i = 0; ok && i < 8; ++i) {
    auto byte = ParseHex(digits.substr(16 + 2 * i, 2));
    ok = byte.has_value();
    if (ok) bytes[i] = static_cast<uint8_t>(*byte);
  }
  if (!ok) return Fail(Wordings::GuidInvalidChar);
  // b and c come from at most 4 digits, so they never exceed 0xFFFF and the narrowing keeps their
  // value.
  return {Guid(*a, static_cast<uint16_t>(*b), static_cast<uint16_t>(*c), bytes[0], bytes[1], bytes[2], bytes[3],
               bytes[4], bytes[5], bytes[6], bytes[7]),
          nullptr};
}

ParseResult ParseN(std::string_view text) {
  if (text.size() != 32) return Fail(Wordings::GuidInvalidLength);
  return FromDigits(text);
}

ParseResult ParseD(std::string_view text) {
  if (text.size() != 36) return Fail(Wordings::GuidInvalidLength);
  // The dashes sit after groups of 8, 4, 4 and 4 digits, as in
  // "c9a3e1f0-5b2d-4e7a-8f01-abcdef123456".
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return Fail(Wordings::GuidDashes);
  std::string digits;
  digits.reserve(32);
  // Joins the groups back into the 32-digit N layout; the last 12 digits continue bytes 2 to 7.
  digits.append(text.substr(0, 8)).append(text.substr(9, 4)).append(text.substr(14, 4));
  digits.append(text.substr(19, 4)).append(text.substr(24, 12));
  return FromDigits(digits);
}

ParseResult ParseEnclosedD(std::string_view text, char open, char close) {
  // Wrong brackets report the same failure text as a wrong length.
  if (text.size() != 38 || text.front() != open || text.back() != close) return Fail(Wordings::GuidInvalidLength);
  return ParseD(text.substr(1, 36));
}

// {0xAAAAAAAA,0xBBBB,0xCCCC,{0xDD,0xDD,0xDD,0xDD,0xDD,0xDD,0xDD,0xDD}}, white space allowed anywhere,
// each number with 1 up to its field's width of digits.
ParseResult ParseX(std::string_view text) {
  // White space is removed everywhere, so "0 x1" reads as "0x1".
  std::string compact;
  for (char c : text) {
    if (!IsAsciiWhiteSpace(c)) compact.push_back(c);
  }
  std::string_view rest = compact;
  // Matches exactly and case-sensitively, consuming the token only when it matches; "0X" fails.
  auto expect = [&rest](std::string_view token) {
    if (rest.substr(0, token.size()) != token) return false;
    rest.remove_prefix(token.size());
    return true;
  };
  // Takes the whole run of hex digits and fails if it is longer than the field, so 9 digits in the
  // first field are rejected instead of split.
  auto number = [&rest](size_t maxDigits) -> std::optional<uint32_t> {
    size_t length = 0;
    while (length < rest.size() && HexValue(rest[length]) >= 0) ++length;
    if (length == 0 || length > maxDigits) return std::nullopt;
    auto value = ParseHex(rest.substr(0, length));
    rest.remove_prefix(length);
    return value;
  };

  std::optional<uint32_t> a, b, c;
  uint8_t bytes[8] = {};
  // Each assignment tests whether the optional is present. Short-circuiting stops at the first
  // failure, so a, b and c are dereferenced only when ok stays true.
  bool ok = expect("{0x") && (a = number(8)) && expect(",0x") && (b = number(4)) && expect(",0x") &&
            (c = number(4)) && expect(",{");
  for (size_t i = 0; ok && i < 8; ++i) {
    ok = expect(i == 0 ? "0x" : ",0x");
    std::optional<uint32_t> byte;
    ok = ok && (byte = number(2)).has_value();
    if (ok) bytes[i] = static_cast<uint8_t>(*byte);
  }
  // rest.empty() rejects any text after the closing braces.
  ok = ok && expect("}}") && rest.empty();
  if (!ok) return Fail(Wordings::GuidUnrecognized);
  return {Guid(*a, static_cast<uint16_t>(*b), static_cast<uint16_t>(*c), bytes[0], bytes[1], bytes[2], bytes[3],
               bytes[4], bytes[5], bytes[6], bytes[7]),
          nullptr};
}

ParseResult ParseAny(std::string_view input) {
  std::string_view text = TrimAscii(input);
  if (text.empty()) return Fail(Wordings::GuidUnrecognized);
  // "(...)" is P; "{" with a dash is B and without one is X; otherwise a dash means D and no dash
  // means N.
  bool hasDash = text.find('-') != std::string_view::npos;
  switch (text.front()) {
    case '(':
      return ParseEnclosedD(text, '(', ')');
    case '{':
      return hasDash ? ParseEnclosedD(text, '{', '}') : ParseX(text);
    default:
      return hasDash ? ParseD(text) : ParseN(text);
  }
}

// The form letter of a format, lower-cased, or 0 for a format that names none.
char FormatLetter(std::string_view format) {
  // Only a single letter counts; "" returns 0, and ToString maps an empty format to D before
  // calling this.
  if (format.size() != 1) return 0;
  switch (format[0]) {
    case 'D': case 'd': return 'd';
    case 'N': case 'n': return 'n';
    case 'B': case 'b': return 'b';
    case 'P': case 'p': return 'p';
    case 'X': case 'x': return 'x';
    default: return 0;
  }
}

ParseResult ParseForm(std::string_view input, char letter) {
  std::string_view text = TrimAscii(input);
  switch (letter) {
    case 'd': return ParseD(text);
    case 'n': return ParseN(text);
    case 'b': return ParseEnclosedD(text, '{', '}');
    case 'p': return ParseEnclosedD(text, '(', ')');
    // Reached only for 'x', because both callers reject a letter of 0 first.
    default: return ParseX(text);
  }
}

void AppendHex(std::string& out, uint32_t value, int digits) {
  // Writes exactly `digits` nibbles, most significant first; for example, 0xA with 2 digits gives
  // "0a".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kHexDigits[(value >> shift) & 0xF]);
  }
}

// Xor-shifts and multiplications that spread the high bits into the low ones and back.
uint64_t Mix(uint64_t value) {
  value ^= value >> 30;
  value *= 0xbf58476d1ce4e5b9ULL;
  value ^= value >> 27;
  value *= 0x94d049bb133111ebULL;
  return value ^ (value >> 31);
}

}  // namespace

Guid::Guid(ByteSpan bytes) {
  if (bytes.size() != 16) {
    throw ArgumentException(Wordings::GuidByteCount, "b");
  }
  // Little-endian: bytes 01 02 03 04 give a_ = 0x04030201; the next two fields are read the same
  // way.
  a_ = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
  b_ = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
  c_ = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
  for (size_t i = 0; i < 8; ++i) d_[i] = bytes[8 + i];
}

Guid Guid::NewGuid() {
  std::array<uint8_t, 16> bytes{};
  FillRandomBytes(bytes);
  // bytes[7] is the high byte of c_, so 0xFF becomes 0x4F and the third group of the D form starts
  // with '4'.
  bytes[7] = static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40);  // version 4: high bits of the third field
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 10xx
  // Goes through the byte constructor, so the byte layout above decides which field each fixed bit
  // lands in.
  return Guid(bytes);
}

Guid Guid::Parse(std::string_view input) {
  ParseResult result = ParseAny(input);
  if (result.error != nullptr) throw FormatException(result.error);
  return result.guid;
}

bool Guid::TryParse(std::string_view input, Guid& result) noexcept {
  ParseResult parsed;
  try {
    parsed = ParseAny(input);
  } catch (...) {  // only allocation can fail
    return false;
  }
  if (parsed.error != nullptr) return false;
  result = parsed.guid;
  return true;
}

Guid Guid::ParseExact(std::string_view input, std::string_view format) {
  // The format is checked first, so a bad specifier is reported even when the input is also bad.
  char letter = FormatLetter(format);
  if (letter == 0) throw FormatException(Wordings::GuidBadFormatSpecifier);
  ParseResult result = ParseForm(input, letter);
  if (result.error != nullptr) throw FormatException(result.error);
  return result.guid;
}

bool Guid::TryParseExact(std::string_view input, std::string_view format, Guid& result) noexcept {
  char letter = FormatLetter(format);
  if (letter == 0) return false;
  ParseResult parsed;
  try {
    parsed = ParseForm(input, letter);
  } catch (...) {
    return false;
  }
  if (parsed.error != nullptr) return false;
  result = parsed.guid;
  return true;
}

std::array<uint8_t, 16> Guid::ToByteArray() const noexcept {
  std::array<uint8_t, 16> bytes{};
  // The exact inverse of the byte constructor, so Guid(g.ToByteArray()) equals g.
  for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(a_ >> (8 * i));
  bytes[4] = static_cast<uint8_t>(b_);
  bytes[5] = static_cast<uint8_t>(b_ >> 8);
  bytes[6] = static_cast<uint8_t>(c_);
  bytes[7] = static_cast<uint8_t>(c_ >> 8);
  for (size_t i = 0; i < 8; ++i) bytes[8 + i] = d_[i];
  return bytes;
}

std::string Guid::ToString() const { return ToString("D"); }

std::string Guid::ToString(std::string_view format) const {
  char letter = format.empty() ? 'd' : FormatLetter(format);
  if (letter == 0) throw FormatException(Wordings::GuidBadFormatSpecifier);
  std::string out;
  if (letter == 'x') {
    // 68 characters: 27 for the three fields with their prefixes and ",{", 39 for the eight bytes,
    // and 2 for "}}".
    out.reserve(68);
    out += "{0x";
    AppendHex(out, a_, 8);
    out += ",0x";
    AppendHex(out, b_, 4);
    out += ",0x";
    AppendHex(out, c_, 4);
    out += ",{";
    for (size_t i = 0; i < 8; ++i) {
      out += i == 0 ? "0x" : ",0x";
      AppendHex(out, d_[i], 2);
    }
    out += "}}";
    return out;
  }
  // Only N drops the dashes; B and P add one bracket at each end, which gives 38 characters
  // instead of 36.
  bool dashes = letter != 'n';
  out.reserve(38);
  if (letter == 'b') out.push_back('{');
  if (letter == 'p') out.push_back('(');
  AppendHex(out, a_, 8);
  if (dashes) out.push_back('-');
  AppendHex(out, b_, 4);
  if (dashes) out.push_back('-');
  AppendHex(out, c_, 4);
  if (dashes) out.push_back('-');
  // The fourth group is d_[0] and d_[1]; the fifth is d_[2] to d_[7].
  AppendHex(out, d_[0], 2);
  AppendHex(out, d_[1], 2);
  if (dashes) out.push_back('-');
  for (size_t i = 2; i < 8; ++i) AppendHex(out, d_[i], 2);
  if (letter == 'b') out.push_back('}');
  if (letter == 'p') out.push_back(')');
  return out;
}

size_t Guid::Hash() const noexcept {
  // a_, b_ and c_ fill the 64 bits exactly (32 + 16 + 16); low takes d_ with its first byte most
  // significant.
  uint64_t high = uint64_t{a_} << 32 | uint64_t{b_} << 16 | c_;
  uint64_t low = 0;
  for (uint8_t byte : d_) low = low << 8 | byte;
  // low is mixed before being combined with high, so the two halves do not cancel each other bit
  // for bit.
  return static_cast<size_t>(Mix(high ^ Mix(low)));
}

}  // namespace Platform
