// UTF-8 decoding and the UTF-16 cuts of platform/Text.h on arbitrary bytes. Checks that conversion
// agrees with ICU, that every result is valid UTF-8, that lengths agree with Utf16Length, and that
// cuts stay within their limit, never split a surrogate pair and take no less than they may.
#include <unicode/ustring.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "Utf8Fuzz check failed: %s\n", what);
    std::abort();
  }
}

#define CHECK(condition) Check((condition), #condition)

std::u16string IcuFromUtf8(std::string_view text) {
  std::u16string out(text.size() + 1, u'\0');
  int32_t produced = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &produced,
                       text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  CHECK(U_SUCCESS(status));
  out.resize(static_cast<std::size_t>(produced));
  return out;
}

// Checks a cut against the whole text's UTF-16 form: valid, within `limit` units, equal to the
// units [first, first + its length), and at least `minimum` units long.
void CheckCut(const std::string& cut, const std::u16string& whole, std::size_t first, std::size_t limit,
              std::size_t minimum) {
  CHECK(Platform::IsValidUtf8(cut));
  const std::size_t length = Platform::Utf16Length(cut);
  CHECK(length <= limit);
  CHECK(length >= minimum);
  CHECK(first + length <= whole.size());
  CHECK(Platform::ToUtf16(cut) == whole.substr(first, length));
  if (length > 0) {
    CHECK(!Platform::IsLowSurrogate(whole[first]));
    CHECK(!Platform::IsHighSurrogate(whole[first + length - 1]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Decoding.
  const std::u16string utf16 = Platform::ToUtf16(text);
  const std::size_t length = Platform::Utf16Length(text);
  CHECK(length == utf16.size());
  CHECK(utf16 == IcuFromUtf8(text));
  const std::string valid = Platform::ToValidUtf8(text);
  CHECK(Platform::IsValidUtf8(valid));
  CHECK(Platform::IsValidUtf8(text) == (valid == text));
  CHECK(Platform::ToUtf8(utf16) == valid);
  CHECK(Platform::ToUtf16(valid) == utf16);

  // Iteration and offset conversion.
  std::size_t units = 0;
  std::size_t offset = 0;
  std::size_t steps = 0;
  for (const Platform::Utf8CodePoint& c : Platform::CodePoints(text)) {
    CHECK(c.offset == offset && c.length >= 1 && c.length <= 4);
    if (steps++ < 64) {
      CHECK(Platform::Utf16IndexFromByteOffset(text, c.offset) == units);
      CHECK(Platform::ByteOffsetFromUtf16Index(text, units) == c.offset);
      if (c.length > 1) CHECK(Platform::Utf16IndexFromByteOffset(text, c.offset + 1) == units);
    }
    offset += c.length;
    units += c.value >= 0x10000 ? 2 : 1;
  }
  CHECK(offset == size && units == length);
  CHECK(Platform::Utf16IndexFromByteOffset(text, size) == length);
  CHECK(Platform::ByteOffsetFromUtf16Index(text, length) == size);

  // Cuts: a few limits taken from the input and around the ends.
  const std::size_t seed = size > 0 ? data[0] : 0;
  const std::size_t limits[] = {0, 1, 2, 3, seed % (length + 1), length / 2, length > 0 ? length - 1 : 0, length,
                                length + 1};
  for (std::size_t limit : limits) {
    const std::size_t reachable = std::min(limit, length);
    // Only a surrogate pair can keep a cut one unit short of its limit.
    CheckCut(Platform::Utf16Prefix(text, limit), utf16, 0, limit, reachable > 0 ? reachable - 1 : 0);
    const std::string suffix = Platform::Utf16Suffix(text, limit);
    CheckCut(suffix, utf16, length - Platform::Utf16Length(suffix), limit, reachable > 0 ? reachable - 1 : 0);

    const std::size_t start = (seed * 7 + limit) % (length + 2);
    const std::string middle = Platform::Utf16Substring(text, start, limit);
    const std::size_t inRange = start >= length ? 0 : std::min(limit, length - start);
    const std::size_t first = start < length && Platform::IsLowSurrogate(utf16[start]) ? start + 1 : start;
    CheckCut(middle, utf16, std::min(first, length), limit, inRange >= 2 ? inRange - 2 : 0);
  }

  // Comparison and casing on the two halves of the input split at a character.
  std::size_t split = 0;
  for (const Platform::Utf8CodePoint& c : Platform::CodePoints(text)) {
    if (c.offset > seed % (size + 1)) break;
    split = c.offset;
  }
  const std::string_view a = text.substr(0, split);
  const std::string_view b = text.substr(split);
  const std::u16string ua = Platform::ToUtf16(a);
  const std::u16string ub = Platform::ToUtf16(b);
  CHECK(ua + ub == utf16);
  const int expected = ua == ub ? 0 : (ua < ub ? -1 : 1);
  CHECK(Platform::CompareOrdinal(a, b) == expected);
  CHECK(Platform::CompareOrdinal(b, a) == -expected);
  CHECK(Platform::CompareOrdinalIgnoreCase(a, b) == -Platform::CompareOrdinalIgnoreCase(b, a));
  if (Platform::EqualsOrdinalIgnoreCase(a, b)) {
    CHECK(Platform::HashOrdinalIgnoreCase(a) == Platform::HashOrdinalIgnoreCase(b));
  }
  const std::string upper = Platform::ToUpperInvariant(text);
  CHECK(Platform::IsValidUtf8(upper) && Platform::IsValidUtf8(Platform::ToLowerInvariant(text)));
  CHECK(Platform::EqualsOrdinalIgnoreCase(text, upper) && Platform::CompareOrdinalIgnoreCase(upper, text) == 0);
  CHECK(Platform::HashOrdinalIgnoreCase(text) == Platform::HashOrdinalIgnoreCase(upper));
  CHECK(Platform::StartsWithIgnoreCase(upper, a));
  CHECK(Platform::EndsWithIgnoreCase(upper, b));
  const std::size_t upperSplit = Platform::ToUpperInvariant(a).size();
  const std::size_t found = Platform::IndexOfIgnoreCase(upper, b);
  CHECK(found <= upperSplit);
  CHECK(Platform::StartsWithIgnoreCase(std::string_view(upper).substr(found), b));
  CHECK(Platform::IndexOfIgnoreCase(upper, b, upperSplit) == upperSplit);

  // Trimming leaves no white space at either end.
  const std::string_view trimmed = Platform::Trim(text);
  CHECK(trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size());
  if (!trimmed.empty()) {
    CHECK(!Platform::IsWhiteSpace(Platform::DecodeUtf8At(trimmed, 0).value));
    const std::u16string trimmed16 = Platform::ToUtf16(trimmed);
    CHECK(!Platform::IsWhiteSpace(trimmed16.back()));
  }
  return 0;
}
