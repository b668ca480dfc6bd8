/*
 * Implements base64 decoding with a repair step, plus encoding. Decode first tries
 * TryDecodeStrict. On failure it runs the text through RemoveInvalidBase64Chars, which drops every
 * character outside the alphabet and re-pads, then tries the strict decoder again; if that also
 * fails it returns empty bytes. The decoder and the cleaner share kDecode, built at compile time
 * from kAlphabet, where -1 marks a character outside the alphabet. Encode indexes kAlphabet
 * directly.
 */
#include "msg_reader/mime/Base64.h"

#include <array>

#include "msg_reader/support/Logger.h"
#include "platform/Exception.h"

namespace RivUroraz::Mime::Decode {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte maps to -1 except the 64 alphabet characters, which map to their index. "=" also
// stays -1, so RemoveInvalidBase64Chars drops it like any stray character.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

bool IsBase64WhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<Platform::Bytes> Base64::TryDecodeStrict(std::string_view text) {
  Platform::Bytes out;
  // Three bytes per group of four characters; white space and padding make this only an estimate.
  out.reserve(text.size() / 4 * 3);
  uint32_t accumulator = 0;
  int count = 0;     // characters of the current group
  int padding = 0;   // "=" seen
  for (char c : text) {
    if (IsBase64WhiteSpace(c)) continue;
    // Padding counts toward the group of four so the last group can complete, but it adds no bits
    // to the accumulator.
    if (c == '=') {
      ++padding;
      if (padding > 2) return std::nullopt;
      ++count;
      continue;
    }
    const int8_t value = kDecode[static_cast<uint8_t>(c)];
    if (value < 0 || padding > 0) return std::nullopt;  // a character after padding is invalid too
    accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
    if (++count == 4) {
      out.push_back(static_cast<uint8_t>(accumulator >> 16));
      out.push_back(static_cast<uint8_t>(accumulator >> 8));
      out.push_back(static_cast<uint8_t>(accumulator));
      accumulator = 0;
      count = 0;
    }
  }
  if (padding > 0) {
    // The padded group must be complete and carry at least two characters of data.
    if (count != 4) return std::nullopt;
    const int data = 4 - padding;
    // Shifts in the zero bits the padding stands for, so the data sits where a full group's would.
    // For example, "bA==" leaves 27 and 0, which is 1728; shifted by 12 that gives 0x6C0000, and
    // one byte 'l' is written.
    accumulator <<= 6 * padding;
    out.push_back(static_cast<uint8_t>(accumulator >> 16));
    if (data == 3) out.push_back(static_cast<uint8_t>(accumulator >> 8));
    return out;
  }
  // A group cut short without padding fails here; the repair step is what adds the missing "=".
  if (count != 0) return std::nullopt;
  return out;
}

std::string Base64::RemoveInvalidBase64Chars(std::string_view text) {
  std::string kept;
  // Leaves room for the up to two "=" added below.
  kept.reserve(text.size() + 2);
  for (char c : text) {
    if (kDecode[static_cast<uint8_t>(c)] >= 0) {
      kept.push_back(c);
    } else {
      Helpers::Logger::WriteToLog([c] {
        return "Removing char with value '" + std::to_string(static_cast<unsigned char>(c)) + "' from base64 string";
      });
    }
  }
  // "SGVsbA" keeps 6 characters, a remainder of 2, and becomes "SGVsbA==" ("Hell"). "SGVsbG8==="
  // loses its "=" and becomes "SGVsbG8=". After a remainder of 1, the strict decoder still sees a
  // group of two rather than four and refuses it.
  switch (kept.size() % 4) {
    case 2: kept += "=="; break;
    case 3: kept += "="; break;
    case 1: kept += "="; break;  // stays undecodable
    default: break;
  }
  return kept;
}

Platform::Bytes Base64::Decode(std::string_view base64Encoded) {
  // Valid input is decoded as is; the cleaned text is tried only after the strict pass fails.
  if (auto bytes = TryDecodeStrict(base64Encoded)) return std::move(*bytes);
  Helpers::Logger::WriteToLog(
      "Base64 decoding failed, error: The input is not a valid Base-64 string, trying to fix it by removing invalid chars");
  if (auto bytes = TryDecodeStrict(RemoveInvalidBase64Chars(base64Encoded))) return std::move(*bytes);
  Helpers::Logger::WriteToLog("Base64 decoding still failed returning empty byte array");
  return {};
}

std::string Base64::Decode(std::string_view base64Encoded, const std::shared_ptr<const Platform::Encoding>& encoding) {
  // The null check comes before any decoding work.
  if (!encoding) throw Platform::ArgumentNullException("encoding");
  return encoding->GetString(Decode(base64Encoded));
}

std::string Base64::Encode(Platform::ByteSpan bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Each full three-byte group becomes four 6-bit indices, high bits first.
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  // One or two bytes remain. For "fo", v is 0x666F00, whose indices 25, 38 and 60 give "Zm8",
  // followed by one "=".
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (two ? uint32_t{bytes[i + 1]} << 8 : 0);
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(two ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace RivUroraz::Mime::Decode
