#include "platform/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Exception.h"

namespace Platform {

namespace {

constexpr std::uint64_t kAsciiMask8 = 0x8080808080808080ull;  // eight UTF-8 bytes

const unsigned char* BytesOf(std::string_view text) noexcept {
  return reinterpret_cast<const unsigned char*>(text.data());
}

constexpr bool IsTail(unsigned b) noexcept { return (b & 0xC0u) == 0x80u; }

constexpr unsigned AsciiUpper(unsigned b) noexcept { return b - 'a' < 26u ? b - 0x20u : b; }

constexpr std::size_t Utf16Units(char32_t c) noexcept { return c >= 0x10000 ? 2 : 1; }

// The number of leading ASCII bytes of p[0..n), eight at a time.
std::size_t AsciiRun(const unsigned char* p, std::size_t n) noexcept {
  std::size_t i = 0;
  while (n - i >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & kAsciiMask8) break;
    i += 8;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// Widens the leading ASCII bytes of p[0..n) into d, sixteen at a time, and returns how many it
// took (stopping at the first non-ASCII byte or fewer than sixteen bytes from the end). It may
// write up to sixteen units beyond those it took, so d must have room for n units.
std::size_t WidenAscii(const unsigned char* p, std::size_t n, char16_t* d) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (n - i >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), _mm_unpackhi_epi8(bytes, zero));
    const int high = _mm_movemask_epi8(bytes);
    if (high != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
    i += 16;
  }
#else
  while (n - i >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & kAsciiMask8) break;
    for (int k = 0; k < 8; ++k) d[i + k] = p[i + k];
    i += 8;
  }
#endif
  return i;
}

// Narrows the leading ASCII units of s[0..n) into d, eight at a time, and returns how many it
// took. It may write up to eight bytes beyond those it took, so d must have room for n bytes.
std::size_t NarrowAscii(const char16_t* s, std::size_t n, unsigned char* d) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i nonAsciiBits = _mm_set1_epi16(static_cast<short>(0xFF80));
  while (n - i >= 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(units, units));
    // Two mask bits per unit, both set for an ASCII unit.
    const int ascii = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, nonAsciiBits), zero));
    if (ascii != 0xFFFF) return i + static_cast<std::size_t>(__builtin_ctz(~static_cast<unsigned>(ascii))) / 2;
    i += 8;
  }
#else
  constexpr std::uint64_t kAsciiMask16 = 0xFF80FF80FF80FF80ull;  // four UTF-16 units
  while (n - i >= 4) {
    std::uint64_t word;
    std::memcpy(&word, s + i, 8);
    if (word & kAsciiMask16) break;
    for (int k = 0; k < 4; ++k) d[i + k] = static_cast<unsigned char>(s[i + k]);
    i += 4;
  }
#endif
  return i;
}

// The UTF-8 length of s[0..n) counting one, two or three bytes per unit: exact, except that a
// surrogate pair counts six bytes where its character takes four (a lone surrogate becomes U+FFFD,
// which does take three).
std::size_t Utf8LengthBound(const char16_t* s, std::size_t n) noexcept {
  std::size_t length = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Each unit counts 3 + (-1 if below 0x80) + (-1 if below 0x800); the negative parts gather in
  // sixteen-bit lanes, emptied before they can overflow.
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i maskAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i maskTwo = _mm_set1_epi16(static_cast<short>(0xF800));
  std::size_t savings = 0;
  while (n - i >= 8) {
    __m128i lanes = zero;
    for (int block = 0; block < 8192 && n - i >= 8; ++block, i += 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      lanes = _mm_add_epi16(lanes, _mm_cmpeq_epi16(_mm_and_si128(units, maskAscii), zero));
      lanes = _mm_add_epi16(lanes, _mm_cmpeq_epi16(_mm_and_si128(units, maskTwo), zero));
    }
    alignas(16) std::int32_t sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), _mm_madd_epi16(lanes, ones));
    savings += static_cast<std::size_t>(-(static_cast<std::int64_t>(sums[0]) + sums[1] + sums[2] + sums[3]));
  }
  length = 3 * i - savings;
#endif
  for (; i < n; ++i) {
    const unsigned u = s[i];
    length += 1 + (u >= 0x80) + (u >= 0x800);
  }
  return length;
}

// A code point's rank in UTF-16 order: U+E000..U+FFFF sort above the surrogate pairs of the
// characters beyond U+FFFF; everything else keeps code-point order.
constexpr std::uint32_t Utf16OrderKey(char32_t c) noexcept {
  return (c >= 0xE000 && c <= 0xFFFF) ? static_cast<std::uint32_t>(c) + 0x200000u : static_cast<std::uint32_t>(c);
}

int CompareCodePoints(char32_t a, char32_t b) noexcept {
  return Utf16OrderKey(a) < Utf16OrderKey(b) ? -1 : 1;
}

// Moves (offset, units) forward over whole characters while they fit within `limit` units.
void AdvanceUnits(std::string_view text, std::size_t& offset, std::size_t& units, std::size_t limit) noexcept {
  const unsigned char* p = BytesOf(text);
  const std::size_t n = text.size();
  while (offset < n && units < limit) {
    const std::size_t run = AsciiRun(p + offset, std::min(n - offset, limit - units));
    offset += run;
    units += run;
    if (offset == n || units >= limit) break;
    if (p[offset] < 0x80) continue;
    const Utf8CodePoint c = DecodeUtf8At(text, offset);
    const std::size_t width = Utf16Units(c.value);
    if (units + width > limit) break;
    offset += c.length;
    units += width;
  }
}

// The characters whose UTF-16 units all lie in [start, end).
std::string SliceUnits(std::string_view text, std::size_t start, std::size_t end) {
  if (start >= end) return {};
  std::size_t offset = 0;
  std::size_t units = 0;
  AdvanceUnits(text, offset, units, start);
  if (units < start && offset < text.size()) {
    // A surrogate pair straddles the start.
    offset += DecodeUtf8At(text, offset).length;
    units += 2;
  }
  const std::size_t first = offset;
  AdvanceUnits(text, offset, units, end);
  return ToValidUtf8(text.substr(first, offset - first));
}

// Matches `value` ignoring case at byte `offset` of `text`; returns the end of the match or npos.
std::size_t MatchIgnoreCase(std::string_view text, std::size_t offset, std::string_view value) noexcept {
  const unsigned char* t = BytesOf(text);
  const unsigned char* v = BytesOf(value);
  std::size_t i = offset;
  std::size_t j = 0;
  while (j < value.size()) {
    if (i >= text.size()) return std::string_view::npos;
    const unsigned x = t[i];
    const unsigned y = v[j];
    if ((x | y) < 0x80) {
      if (AsciiUpper(x) != AsciiUpper(y)) return std::string_view::npos;
      ++i;
      ++j;
      continue;
    }
    const Utf8CodePoint a = DecodeUtf8At(text, i);
    const Utf8CodePoint b = DecodeUtf8At(value, j);
    if (ToUpperInvariant(a.value) != ToUpperInvariant(b.value)) return std::string_view::npos;
    i += a.length;
    j += b.length;
  }
  return i;
}

std::size_t CountCodePoints(std::string_view text) noexcept {
  const unsigned char* p = BytesOf(text);
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t run = AsciiRun(p + i, text.size() - i);
    count += run;
    i += run;
    if (i == text.size()) break;
    i += DecodeUtf8At(text, i).length;
    ++count;
  }
  return count;
}

template <typename Mapping>
std::string MapCase(std::string_view text, Mapping mapCodePoint, bool upper) {
  std::string out(text);
  std::size_t i = 0;
  const unsigned from = upper ? 'a' : 'A';
  for (; i < out.size(); ++i) {
    const unsigned b = static_cast<unsigned char>(out[i]);
    if (b >= 0x80) break;
    if (b - from < 26u) out[i] = static_cast<char>(b ^ 0x20u);
  }
  if (i == out.size()) return out;
  out.resize(i);
  while (i < text.size()) {
    const Utf8CodePoint c = DecodeUtf8At(text, i);
    AppendUtf8(out, mapCodePoint(c.value));
    i += c.length;
  }
  return out;
}

}  // namespace

// ---- Conversion -------------------------------------------------------------------------------

std::u16string ToUtf16(std::string_view utf8) {
  const unsigned char* p = BytesOf(utf8);
  const std::size_t n = utf8.size();
  std::u16string out;
  out.resize(n);  // every byte gives at most one unit; a four-byte sequence gives two
  char16_t* d = out.data();
  std::size_t i = 0;
  while (i < n) {
    const unsigned b0 = p[i];
    if (b0 < 0x80) {
      *d++ = static_cast<char16_t>(b0);
      ++i;
      // The rest of an ASCII run in blocks; d has room for one unit per remaining byte.
      const std::size_t run = WidenAscii(p + i, n - i, d);
      d += run;
      i += run;
      continue;
    }
    // The common well-formed two- and three-byte forms first; anything else goes to the decoder.
    if (b0 >= 0xC2 && b0 < 0xE0) {
      if (n - i >= 2 && IsTail(p[i + 1])) {
        *d++ = static_cast<char16_t>(((b0 & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu));
        i += 2;
        continue;
      }
    } else if ((b0 & 0xF0u) == 0xE0 && n - i >= 3 && IsTail(p[i + 1]) && IsTail(p[i + 2])) {
      const char32_t c = ((b0 & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
      if (c >= 0x800 && !IsSurrogate(c)) {
        *d++ = static_cast<char16_t>(c);
        i += 3;
        continue;
      }
    }
    const Utf8CodePoint c = DecodeUtf8At(utf8, i);
    i += c.length;
    if (c.value >= 0x10000) {
      *d++ = static_cast<char16_t>(0xD7C0 + (c.value >> 10));
      *d++ = static_cast<char16_t>(0xDC00 | (c.value & 0x3FF));
    } else {
      *d++ = static_cast<char16_t>(c.value);
    }
  }
  out.resize(static_cast<std::size_t>(d - out.data()));
  return out;
}

std::string ToUtf8(std::u16string_view utf16) {
  const char16_t* s = utf16.data();
  const std::size_t n = utf16.size();

  // First the length (two bytes too many for each surrogate pair), then one pass that writes.
  std::string out;
  out.resize(Utf8LengthBound(s, n));
  auto* d = reinterpret_cast<unsigned char*>(out.data());
  std::size_t i = 0;
  while (i < n) {
    char32_t c = s[i++];
    if (c < 0x80) {
      *d++ = static_cast<unsigned char>(c);
      // The rest of an ASCII run in blocks; every remaining unit needs at least one byte.
      const std::size_t run = NarrowAscii(s + i, n - i, d);
      d += run;
      i += run;
      continue;
    }
    if (c < 0x800) {
      d[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
      d[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      d += 2;
      continue;
    }
    if (IsSurrogate(c)) {
      if (IsHighSurrogate(c) && i < n && IsLowSurrogate(s[i])) {
        c = ToCodePoint(c, s[i++]);
        d[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
        d[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        d[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        d[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        d += 4;
        continue;
      }
      c = ReplacementCharacter;
    }
    d[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    d[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    d[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    d += 3;
  }
  out.resize(static_cast<std::size_t>(d - reinterpret_cast<unsigned char*>(out.data())));
  return out;
}

std::string ToValidUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8CodePoint c = DecodeUtf8At(text, i);
    if (c.valid) {
      out.append(text.substr(i, c.length));
    } else {
      AppendUtf8(out, ReplacementCharacter);
    }
    i += c.length;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return;
  }
  if (IsSurrogate(c) || c > 0x10FFFF) c = ReplacementCharacter;
  char bytes[4];
  std::size_t count;
  if (c < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    count = 2;
  } else if (c < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    count = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | (c >> 18));
    bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
    count = 4;
  }
  out.append(bytes, count);
}

bool IsValidUtf8(std::string_view text) noexcept {
  const unsigned char* p = BytesOf(text);
  std::size_t i = 0;
  while (i < text.size()) {
    i += AsciiRun(p + i, text.size() - i);
    if (i == text.size()) break;
    const Utf8CodePoint c = DecodeUtf8At(text, i);
    if (!c.valid) return false;
    i += c.length;
  }
  return true;
}

// ---- Lengths and cuts -------------------------------------------------------------------------

std::size_t Utf16Length(std::string_view text) noexcept {
  const unsigned char* p = BytesOf(text);
  const std::size_t n = text.size();
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run = AsciiRun(p + i, n - i);
    units += run;
    i += run;
    if (i == n) break;
    const Utf8CodePoint c = DecodeUtf8At(text, i);
    units += Utf16Units(c.value);
    i += c.length;
  }
  return units;
}

std::size_t Utf16IndexFromByteOffset(std::string_view text, std::size_t byteOffset) {
  if (byteOffset > text.size()) throw ArgumentOutOfRangeException("byteOffset");
  const unsigned char* p = BytesOf(text);
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < byteOffset) {
    const std::size_t run = AsciiRun(p + i, byteOffset - i);
    units += run;
    i += run;
    if (i == byteOffset) break;
    const Utf8CodePoint c = DecodeUtf8At(text, i);
    if (i + c.length > byteOffset) break;  // the offset lies inside this character
    units += Utf16Units(c.value);
    i += c.length;
  }
  return units;
}

std::size_t ByteOffsetFromUtf16Index(std::string_view text, std::size_t utf16Index) {
  std::size_t offset = 0;
  std::size_t units = 0;
  AdvanceUnits(text, offset, units, utf16Index);
  if (units < utf16Index && offset == text.size()) throw ArgumentOutOfRangeException("utf16Index");
  return offset;  // short of the index only inside a surrogate pair
}

std::string Utf16Prefix(std::string_view text, std::size_t maxUnits) {
  return SliceUnits(text, 0, maxUnits);
}

std::string Utf16Suffix(std::string_view text, std::size_t maxUnits) {
  const std::size_t length = Utf16Length(text);
  return SliceUnits(text, length > maxUnits ? length - maxUnits : 0, length);
}

std::string Utf16Substring(std::string_view text, std::size_t start, std::size_t length) {
  const std::size_t end = length > std::string_view::npos - start ? std::string_view::npos : start + length;
  return SliceUnits(text, start, end);
}

// ---- Comparison -------------------------------------------------------------------------------

int CompareOrdinal(std::string_view a, std::string_view b) noexcept {
  const unsigned char* pa = BytesOf(a);
  const unsigned char* pb = BytesOf(b);
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (common - i >= 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, pa + i, 8);
    std::memcpy(&y, pb + i, 8);
    if (x != y) break;
    i += 8;
  }
  while (i < common && pa[i] == pb[i]) ++i;
  bool backUp;
  if (i == common) {
    if (a.size() == b.size()) return 0;
    // The shorter text is a prefix of the longer, unless it ends inside a truncated sequence
    // that the longer one completes.
    if (i == 0 || pa[i - 1] < 0x80) return a.size() < b.size() ? -1 : 1;
    backUp = true;
  } else {
    if ((pa[i] | pb[i]) < 0x80) return pa[i] < pb[i] ? -1 : 1;
    backUp = IsTail(pa[i]) || IsTail(pb[i]);
  }

  // Decode from the last byte that starts a character in both texts: every byte that is not a
  // continuation byte starts one, and the bytes before i are shared.
  if (backUp) {
    while (i > 0) {
      --i;
      if (!IsTail(pa[i])) break;
    }
  }
  std::size_t ia = i;
  std::size_t ib = i;
  while (ia < a.size() && ib < b.size()) {
    const Utf8CodePoint ca = DecodeUtf8At(a, ia);
    const Utf8CodePoint cb = DecodeUtf8At(b, ib);
    if (ca.value != cb.value) return CompareCodePoints(ca.value, cb.value);
    ia += ca.length;
    ib += cb.length;
  }
  return ia < a.size() ? 1 : (ib < b.size() ? -1 : 0);
}

int CompareOrdinalIgnoreCase(std::string_view a, std::string_view b) noexcept {
  const unsigned char* pa = BytesOf(a);
  const unsigned char* pb = BytesOf(b);
  std::size_t ia = 0;
  std::size_t ib = 0;
  while (ia < a.size() && ib < b.size()) {
    if (a.size() - ia >= 8 && b.size() - ib >= 8) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, pa + ia, 8);
      std::memcpy(&y, pb + ib, 8);
      if (x == y && (x & kAsciiMask8) == 0) {
        ia += 8;
        ib += 8;
        continue;
      }
    }
    const unsigned x = pa[ia];
    const unsigned y = pb[ib];
    if ((x | y) < 0x80) {
      const unsigned ux = AsciiUpper(x);
      const unsigned uy = AsciiUpper(y);
      if (ux != uy) return ux < uy ? -1 : 1;
      ++ia;
      ++ib;
      continue;
    }
    const Utf8CodePoint ca = DecodeUtf8At(a, ia);
    const Utf8CodePoint cb = DecodeUtf8At(b, ib);
    const char32_t ua = ToUpperInvariant(ca.value);
    const char32_t ub = ToUpperInvariant(cb.value);
    if (ua != ub) return CompareCodePoints(ua, ub);
    ia += ca.length;
    ib += cb.length;
  }
  return ia < a.size() ? 1 : (ib < b.size() ? -1 : 0);
}

bool EqualsOrdinalIgnoreCase(std::string_view a, std::string_view b) noexcept {
  // An empty view may have no data at all; memcmp must not see its null pointer.
  if (a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0)) return true;
  return CompareOrdinalIgnoreCase(a, b) == 0;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) noexcept {
  return MatchIgnoreCase(text, 0, prefix) != std::string_view::npos;
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) noexcept {
  // Case mapping is one code point to one, so a match spans as many characters as the suffix.
  const std::size_t textCount = CountCodePoints(text);
  const std::size_t suffixCount = CountCodePoints(suffix);
  if (suffixCount > textCount) return false;
  std::size_t offset = 0;
  for (std::size_t skip = textCount - suffixCount; skip > 0; --skip) offset += DecodeUtf8At(text, offset).length;
  return MatchIgnoreCase(text, offset, suffix) == text.size();
}

std::size_t IndexOfIgnoreCase(std::string_view text, std::string_view value, std::size_t startOffset) noexcept {
  if (startOffset > text.size()) return std::string_view::npos;
  if (value.empty()) return startOffset;
  const unsigned char* p = BytesOf(text);
  const unsigned first = static_cast<unsigned char>(value[0]);
  const bool asciiFirst = first < 0x80;
  const unsigned firstUpper = AsciiUpper(first);
  std::size_t offset = startOffset;
  while (offset < text.size()) {
    const unsigned b = p[offset];
    if (b < 0x80) {
      // An ASCII byte matches only the same ASCII letter; other characters may map onto one.
      if ((!asciiFirst || AsciiUpper(b) == firstUpper) &&
          MatchIgnoreCase(text, offset, value) != std::string_view::npos) {
        return offset;
      }
      ++offset;
      continue;
    }
    if (MatchIgnoreCase(text, offset, value) != std::string_view::npos) return offset;
    offset += DecodeUtf8At(text, offset).length;
  }
  return std::string_view::npos;
}

std::size_t HashOrdinalIgnoreCase(std::string_view text) noexcept {
  // FNV-1a over the upper-cased code points, then a final mix.
  const unsigned char* p = BytesOf(text);
  std::uint64_t hash = 14695981039346656037ull;
  constexpr std::uint64_t prime = 1099511628211ull;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned b = p[i];
    if (b < 0x80) {
      hash = (hash ^ AsciiUpper(b)) * prime;
      ++i;
      continue;
    }
    const Utf8CodePoint c = DecodeUtf8At(text, i);
    hash = (hash ^ ToUpperInvariant(c.value)) * prime;
    i += c.length;
  }
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9ull;
  hash ^= hash >> 32;
  return static_cast<std::size_t>(hash);
}

// ---- Casing -----------------------------------------------------------------------------------

char32_t ToUpperInvariant(char32_t c) noexcept {
  if (c < 0x80) return AsciiUpper(c);
  if (c == 0x0131 || c > 0x10FFFF) return c;  // dotless i keeps its form in the invariant culture
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

char32_t ToLowerInvariant(char32_t c) noexcept {
  if (c < 0x80) return c - 'A' < 26u ? c + 0x20 : c;
  if (c == 0x0130 || c > 0x10FFFF) return c;  // I with dot keeps its form in the invariant culture
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

char16_t ToUpperInvariant(char16_t unit) noexcept {
  if (IsSurrogate(unit)) return unit;
  const char32_t mapped = ToUpperInvariant(static_cast<char32_t>(unit));
  return mapped > 0xFFFF ? unit : static_cast<char16_t>(mapped);
}

char16_t ToLowerInvariant(char16_t unit) noexcept {
  if (IsSurrogate(unit)) return unit;
  const char32_t mapped = ToLowerInvariant(static_cast<char32_t>(unit));
  return mapped > 0xFFFF ? unit : static_cast<char16_t>(mapped);
}

std::string ToUpperInvariant(std::string_view text) {
  return MapCase(text, [](char32_t c) { return ToUpperInvariant(c); }, true);
}

std::string ToLowerInvariant(std::string_view text) {
  return MapCase(text, [](char32_t c) { return ToLowerInvariant(c); }, false);
}

// ---- Character classes ------------------------------------------------------------------------

bool IsWhiteSpace(char32_t c) noexcept {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsLetter(char32_t c) noexcept {
  if (c < 0x80) return (c | 0x20) - 'a' < 26u;
  if (c > 0x10FFFF) return false;
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

bool IsDigit(char32_t c) noexcept {
  if (c < 0x80) return c - '0' < 10u;
  if (c > 0x10FFFF) return false;
  return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

bool IsLetterOrDigit(char32_t c) noexcept { return IsLetter(c) || IsDigit(c); }

std::string_view TrimStart(std::string_view text) noexcept {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (!IsWhiteSpace(b)) break;
      ++i;
      continue;
    }
    const Utf8CodePoint c = DecodeUtf8At(text, i);
    if (!c.valid || !IsWhiteSpace(c.value)) break;
    i += c.length;
  }
  return text.substr(i);
}

std::string_view TrimEnd(std::string_view text) noexcept {
  // Every non-ASCII white-space character is two or three bytes whose first byte starts a
  // character, so matching the trailing bytes is safe even in damaged text.
  std::size_t n = text.size();
  const unsigned char* p = BytesOf(text);
  while (n > 0) {
    const unsigned b = p[n - 1];
    if (b < 0x80) {
      if (!IsWhiteSpace(b)) break;
      --n;
      continue;
    }
    if (n >= 2 && p[n - 2] == 0xC2 && (b == 0x85 || b == 0xA0)) {
      n -= 2;
      continue;
    }
    if (n >= 3) {
      const Utf8CodePoint c = DecodeUtf8At(text.substr(0, n), n - 3);
      if (c.valid && c.length == 3 && IsWhiteSpace(c.value)) {
        n -= 3;
        continue;
      }
    }
    break;
  }
  return text.substr(0, n);
}

std::string_view Trim(std::string_view text) noexcept { return TrimEnd(TrimStart(text)); }

bool IsNullOrWhiteSpace(std::string_view text) noexcept { return TrimStart(text).empty(); }
bool IsNullOrWhiteSpace(const std::string& text) noexcept { return IsNullOrWhiteSpace(std::string_view(text)); }
bool IsNullOrWhiteSpace(const char* text) noexcept {
  return text == nullptr || IsNullOrWhiteSpace(std::string_view(text));
}
bool IsNullOrWhiteSpace(const std::optional<std::string>& text) noexcept {
  return !text || IsNullOrWhiteSpace(std::string_view(*text));
}

// ---- Formatting -------------------------------------------------------------------------------

std::string ToHex(std::uint64_t value, int digits, bool upper) {
  const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char buffer[16];
  int count = 0;
  do {
    buffer[15 - count++] = alphabet[value & 0xF];
    value >>= 4;
  } while (value != 0);
  std::string out;
  if (digits > count) out.assign(static_cast<std::size_t>(digits - count), '0');
  out.append(buffer + 16 - count, static_cast<std::size_t>(count));
  return out;
}

}  // namespace Platform
