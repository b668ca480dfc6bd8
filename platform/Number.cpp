/*
 * Turns integers, decimal digit strings, doubles and floats into text under standard format
 * letters and custom patterns, and parses text back into numbers. Outside the direct paths
 * (integer D, X, R and plain G, decimal plain G, and shortest floating G or R), a value is loaded
 * into a NumberBuffer of decimal digits with a scale, rounded by RoundNumber, then laid out by
 * NumberToString for a letter or NumberToStringFormat for a pattern. Every public append runs
 * inside Guarded, so a throw leaves the output string at its old length. Parsing has culture-free
 * Int32, Int64 and Double parsers, and culture-aware ParseNumber and TryParseNumber built on
 * ScanNumber, which collects significant digits and a decimal exponent before range checks and
 * std::from_chars.
 */
#include "platform/Number.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/Exception.h"
#include "platform/Wordings.h"
#include "platform/internal/NumberParsing.h"

namespace Platform {

namespace NumberFormatting {

namespace {

// A precision of 1000000 or more throws; the accumulated value stops growing at this bound, so a
// long digit run cannot overflow.
constexpr int64_t kPrecisionLimit = 1'000'000;
constexpr int kDoublePrecision = 15;  // the default layout's exponent switch, and custom-pattern digits
// Floats use 7 significant digits where doubles use kDoublePrecision.
constexpr int kSinglePrecision = 7;
// E with no precision shows six digits after the point, so seven significant digits in all.
constexpr int kDefaultExponentDigits = 6;
// Every finite double has at most 1074 fractional and 767 significant decimal digits, so digits
// asked for beyond these bounds are zeros and need not be generated.
constexpr int kMaxFractionDigits = 1100;
constexpr int kMaxSignificantDigits = 800;

[[noreturn]] void ThrowBadSpecifier() { throw FormatException(Wordings::FormatBadSpecifier); }

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A decimal number 0.d1d2d3... x 10^scale with its sign. No trailing zeros; zero has no digits
// and scale 0. `floating` marks doubles and floats, whose negative zero keeps its sign.
struct NumberBuffer {
  // Holds the longest fixed text requested: up to 309 integer digits of a double plus
  // kMaxFractionDigits fraction digits.
  static constexpr int kCapacity = 1500;
  char digits[kCapacity];
  // Digits in use, starting at the first non-zero digit: 123.45 is "12345" with scale 3, and 0.05
  // is "5" with scale -1.
  int count = 0;
  int scale = 0;
  bool negative = false;
  bool floating = false;

  // 1200 as "1200" with scale 4 becomes "12" with scale 4; all zeros leave count 0 and reset scale
  // to 0, keeping zero's form.
  void TrimTrailingZeros() {
    while (count > 0 && digits[count - 1] == '0') --count;
    if (count == 0) scale = 0;
  }
};

// The standard format letter of a format (with its precision, -1 when none is given), or '\0'
// for a custom pattern. "" is "G".
char ParseFormatSpecifier(std::string_view format, int& precision) {
  // Custom patterns and letters without digits report no precision.
  precision = -1;
  if (format.empty()) return 'G';
  const char letter = format[0];
  // A first character that is not a letter makes the whole format a custom pattern.
  if (!IsAsciiLetter(letter)) return '\0';
  int64_t value = 0;
  size_t i = 1;
  for (; i < format.size() && IsAsciiDigit(format[i]); ++i) {
    if (value < kPrecisionLimit) value = value * 10 + (format[i] - '0');
  }
  // Anything after the digits, as in "F2x", makes it a custom pattern rather than an error.
  if (i != format.size()) return '\0';
  if (i > 1) {
    // "F999999" is accepted and "F1000000" throws; a bare letter keeps precision -1, while "F0"
    // gives 0.
    if (value >= kPrecisionLimit) ThrowBadSpecifier();
    precision = static_cast<int>(value);
  }
  return letter;
}

// ---- Digits of doubles and floats --------------------------------------------------------------

// From std::to_chars's scientific text "d.ddde+XX" of a positive value.
void ReadScientific(const char* first, const char* last, NumberBuffer& number) {
  number.count = 0;
  const char* p = first;
  // Collects every digit before 'e', skipping the point, so "1.2500e+03" yields "12500".
  for (; p < last && *p != 'e'; ++p) {
    if (IsAsciiDigit(*p) && number.count < NumberBuffer::kCapacity) number.digits[number.count++] = *p;
  }
  int exponent = 0;
  // std::from_chars rejects a leading '+', so it is stepped over; "e-05" is read with its minus.
  if (p < last) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), last, exponent);
  // to_chars's exponent is for d.ddd while the buffer holds 0.ddd, hence +1: "1.2500e+03" ends as
  // "125" with scale 4, that is 1250.
  number.scale = exponent + 1;
  number.TrimTrailingZeros();
}

// From std::to_chars's fixed text "iii.fff" of a non-negative value.
void ReadFixed(const char* first, const char* last, NumberBuffer& number) {
  number.count = 0;
  int integerDigits = -1;
  bool significant = false;
  int leadingZeros = 0;
  for (const char* p = first; p < last; ++p) {
    if (*p == '.') {
      // The point's index is the number of integer characters written.
      integerDigits = static_cast<int>(p - first);
      continue;
    }
    // Zeros before the first non-zero digit are counted even across the point, since the point
    // itself does not set `significant`.
    if (!significant && *p == '0') {
      ++leadingZeros;
      continue;
    }
    significant = true;
    if (number.count < NumberBuffer::kCapacity) number.digits[number.count++] = *p;
  }
  // With zero fraction digits to_chars writes no point, so every character is an integer digit.
  if (integerDigits < 0) integerDigits = static_cast<int>(last - first);
  // "0.00450" gives one integer character and three leading zeros, so "45" with scale -2, that is
  // 0.0045; "120.5" gives "1205" with scale 3.
  number.scale = integerDigits - leadingZeros;
  number.TrimTrailingZeros();
}

// Correctly rounded to `significant` digits (ties to even, which only exact binary halves meet).
template <typename F>
void FillSignificant(F value, int significant, NumberBuffer& number) {
  number.count = 0;
  number.scale = 0;
  // Zero keeps no digits; the caller has already set the sign.
  if (value == 0) return;
  significant = std::clamp(significant, 1, kMaxSignificantDigits);
  // Room for 800 digits plus the point, the exponent letter, its sign and digits.
  char text[kMaxSignificantDigits + 16];
  // The precision argument counts digits after the first one: 1234.5 with 3 significant digits
  // gives "1.23e+03".
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, significant - 1);
  ReadScientific(text, result.ptr, number);
}

// Correctly rounded to `fraction` digits after the decimal point.
template <typename F>
void FillFixed(F value, int fraction, NumberBuffer& number) {
  number.count = 0;
  number.scale = 0;
  if (value == 0) return;
  // A value rounding to zero at this place, such as 0.001 with 2 fraction digits, reads as "0.00"
  // and trims to an empty buffer.
  fraction = std::clamp(fraction, 0, kMaxFractionDigits);
  char text[NumberBuffer::kCapacity];
  auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, fraction);
  if (result.ec != std::errc()) return;
  ReadFixed(text, result.ptr, number);
}

// The magnitude arrives unsigned and apart from its sign, so the most negative 64-bit value fits.
void FillInteger(uint64_t magnitude, bool negative, NumberBuffer& number) {
  number.floating = false;
  // Integer zero never carries a minus.
  number.negative = negative && magnitude != 0;
  number.count = 0;
  number.scale = 0;
  if (magnitude == 0) return;
  auto result = std::to_chars(number.digits, number.digits + NumberBuffer::kCapacity, magnitude);
  number.count = static_cast<int>(result.ptr - number.digits);
  // A whole number's scale equals its digit count: 1200 gives "1200", scale 4, trimmed to "12".
  number.scale = number.count;
  number.TrimTrailingZeros();
}

// ---- Layout ------------------------------------------------------------------------------------

// Cuts the digits to `pos` places, rounding half up on the digit after the cut unless the digits
// are already correctly rounded to that place.
void RoundNumber(NumberBuffer& number, int pos, bool correctlyRounded) {
  int i = 0;
  while (i < pos && i < number.count) ++i;
  // Digits already correctly rounded at pos are only cut. Example: "12345" with scale 3 (123.45)
  // cut at 4 meets '5', so the '4' becomes '5', giving 123.5.
  if (i == pos && i < number.count && !correctlyRounded && number.digits[i] >= '5') {
    while (i > 0 && number.digits[i - 1] == '9') --i;
    if (i > 0) {
      ++number.digits[i - 1];
    } else {
      ++number.scale;
      number.digits[0] = '1';
      i = 1;
    }
  } else {
    while (i > 0 && number.digits[i - 1] == '0') --i;
  }
  if (i == 0) {
    // Rounded to nothing, integers and decimals lose their minus while floats keep it, so -0.001
    // under F2 prints "-0.00".
    if (!number.floating) number.negative = false;
    number.scale = 0;
  }
  number.count = i;
}

void AppendZeros(std::string& out, int count) {
  if (count > 0) out.append(static_cast<size_t>(count), '0');
}

// Pads the exponent's digits with zeros to minDigits: -5 with 3 digits and 'E' gives "E-005";
// positiveSign decides whether "+" precedes non-negative exponents.
void AppendExponent(std::string& out, const NumberFormatInfo& info, int value, char expChar, int minDigits,
                    bool positiveSign) {
  out += expChar;
  if (value < 0) {
    out += info.NegativeSign();
    value = -value;
  } else if (positiveSign) {
    out += info.PositiveSign();
  }
  char text[16];
  auto result = std::to_chars(text, text + sizeof text, value);
  AppendZeros(out, minDigits - static_cast<int>(result.ptr - text));
  out.append(text, result.ptr);
}

// The integer part with group separators (sizes from the right; the last size repeats, a size of
// 0 ends grouping), then the decimal separator and `decimals` digits.
void FormatFixed(std::string& out, const NumberBuffer& number, int decimals, const std::vector<int>* groupSizes,
                 const std::string& decimalSeparator, const std::string& groupSeparator) {
  // digPos is the number of integer places, or zero or less for values below one, which print a
  // single "0".
  int digPos = number.scale;
  int cur = 0;
  if (digPos > 0) {
    if (groupSizes && !groupSizes->empty() && !groupSeparator.empty()) {
      const std::vector<int>& sizes = *groupSizes;
      // Walks the integer digits from the right: emit(i) for each digit, separate() after each
      // full group that is not the leftmost.
      auto walk = [&](auto&& emit, auto&& separate) {
        size_t sizeIndex = 0;
        int groupSize = sizes[0];
        int inGroup = 0;
        for (int i = digPos - 1; i >= 0; --i) {
          emit(i);
          // i != 0 keeps a separator off the left edge; a group size of 0 leaves the remaining
          // digits ungrouped.
          if (groupSize > 0 && ++inGroup == groupSize && i != 0) {
            separate();
            inGroup = 0;
            // sizeIndex stops at the last size, so it repeats: sizes {3, 2} give "1,23,45,678".
            if (sizeIndex + 1 < sizes.size()) groupSize = sizes[++sizeIndex];
          }
        }
      };
      size_t separators = 0;
      // A first walk only counts separators so the string is resized once; the second fills it
      // from the right.
      walk([](int) {}, [&] { ++separators; });
      const size_t length = static_cast<size_t>(digPos) + separators * groupSeparator.size();
      out.resize(out.size() + length);
      char* p = out.data() + out.size();
      // Places past count are zeros: "12" with scale 4 prints "1,200" with sizes {3}.
      walk([&](int i) { *--p = i < number.count ? number.digits[i] : '0'; },
           [&] {
             p -= groupSeparator.size();
             std::memcpy(p, groupSeparator.data(), groupSeparator.size());
           });
      // cur resumes at the first fraction digit for the decimals below.
      cur = std::min(digPos, number.count);
    } else {
      do {
        out += cur < number.count ? number.digits[cur++] : '0';
      } while (--digPos > 0);
    }
  } else {
    out += '0';
  }
  if (decimals > 0) {
    out += decimalSeparator;
    // A negative digPos means zeros right after the point: 0.0045 (scale -2) with 4 decimals
    // writes "0.", two zeros, then "45".
    if (digPos < 0) {
      // Capped at decimals, so only the asked-for places are written.
      const int zeros = std::min(-digPos, decimals);
      AppendZeros(out, zeros);
      digPos += zeros;
      decimals -= zeros;
    }
    for (; decimals > 0; --decimals) out += cur < number.count ? number.digits[cur++] : '0';
  }
}

void FormatScientific(std::string& out, const NumberBuffer& number, int digits, const NumberFormatInfo& info,
                      char expChar) {
  int cur = 0;
  // The first digit is always written, as '0' for zero.
  out += cur < number.count ? number.digits[cur++] : '0';
  // With one digit (precision 0) no separator appears: "1E+003".
  if (digits != 1) out += info.NumberDecimalSeparator();
  while (--digits > 0) out += cur < number.count ? number.digits[cur++] : '0';
  // The exponent of d.ddd is scale - 1: 1234.5 under E2 keeps "123" with scale 4 and prints
  // "1.23E+003".
  const int exponent = number.count == 0 ? 0 : number.scale - 1;
  AppendExponent(out, info, exponent, expChar, 3, true);
}

// Fixed while the decimal point lies within maxDigits places of the first digit and at most
// three zeros follow it; otherwise one digit, the fraction and "E+XX".
void FormatGeneral(std::string& out, const NumberBuffer& number, int maxDigits, const NumberFormatInfo& info,
                   char expChar) {
  int digPos = number.scale;
  bool scientific = false;
  // 1234567 under G3 keeps "123" with scale 7 > 3 and goes scientific as "1.23E+06"; 0.0001234
  // (scale -3) stays fixed, 0.00001234 (scale -4) does not.
  if (digPos > maxDigits || digPos < -3) {
    // Scientific layout puts exactly one digit before the point.
    digPos = 1;
    scientific = true;
  }
  int cur = 0;
  if (digPos > 0) {
    do {
      out += cur < number.count ? number.digits[cur++] : '0';
    } while (--digPos > 0);
  } else {
    out += '0';
  }
  // A separator only when digits remain or leading zeros are pending: 0.5 prints "0" then ".5",
  // while 12 prints "12".
  if (cur < number.count || digPos < 0) {
    out += info.NumberDecimalSeparator();
    for (; digPos < 0; ++digPos) out += '0';
    out.append(number.digits + cur, number.digits + number.count);
  }
  // At least two exponent digits, always signed.
  if (scientific) AppendExponent(out, info, number.scale - 1, expChar, 2, true);
}

// A layout pattern: '#' the number, '-' the negative sign, '$' the currency symbol, '%' the
// percent symbol, anything else itself.
void FormatPattern(std::string& out, const NumberBuffer& number, int decimals, const NumberFormatInfo& info,
                   std::string_view pattern) {
  for (char c : pattern) {
    switch (c) {
      case '#':
        // Currency and percent patterns also take the number group sizes and separators here.
        FormatFixed(out, number, decimals, &info.NumberGroupSizes(), info.NumberDecimalSeparator(),
                    info.NumberGroupSeparator());
        break;
      case '-': out += info.NegativeSign(); break;
      case '$': out += info.CurrencySymbol(); break;
      case '%': out += info.PercentSymbol(); break;
      default: out += c; break;
    }
  }
}

// Indexed by the culture's pattern numbers through PatternAt.
constexpr std::string_view kNegativeNumberPatterns[] = {"(#)", "-#", "- #", "#-", "# -"};
constexpr std::string_view kPositiveCurrencyPatterns[] = {"$#", "#$", "$ #", "# $"};
constexpr std::string_view kNegativeCurrencyPatterns[] = {"($#)", "-$#", "$-#", "$#-", "(#$)", "-#$",
                                                          "#-$",  "#$-", "-# $", "-$ #", "# $-", "$ #-",
                                                          "$ -#", "#- $", "($ #)", "(# $)", "$- #"};
constexpr std::string_view kPositivePercentPatterns[] = {"# %", "#%", "%#", "% #"};
constexpr std::string_view kNegativePercentPatterns[] = {"-# %", "-#%", "-%#", "%-#", "%#-", "#-%",
                                                         "#%-",  "-% #", "# %-", "% #-", "% -#", "#- %"};

template <size_t N>
std::string_view PatternAt(const std::string_view (&patterns)[N], int index) {
  // Out-of-range indices clamp to the first or last entry: a negative currency pattern of 20 uses
  // "$- #".
  return patterns[static_cast<size_t>(std::clamp(index, 0, static_cast<int>(N) - 1))];
}

// A standard format other than D and X on a number in digits. `precision` is -1 when not given.
void NumberToString(std::string& out, NumberBuffer& number, char format, int precision, const NumberFormatInfo& info,
                    bool correctlyRounded) {
  switch (format) {
    case 'C':
    case 'c': {
      const int decimals = precision < 0 ? info.CurrencyDecimalDigits() : precision;
      // Rounding at scale + decimals keeps that many fraction places: 1234.567 (scale 4) under C2
      // keeps 6 digits, "123457", for 1234.57.
      RoundNumber(number, number.scale + decimals, correctlyRounded);
      FormatPattern(out, number, decimals, info,
                    number.negative ? PatternAt(kNegativeCurrencyPatterns, info.CurrencyNegativePattern())
                                    : PatternAt(kPositiveCurrencyPatterns, info.CurrencyPositivePattern()));
      break;
    }
    case 'F':
    case 'f': {
      const int decimals = precision < 0 ? info.NumberDecimalDigits() : precision;
      RoundNumber(number, number.scale + decimals, correctlyRounded);
      // F writes its sign itself and passes no group sizes, so the integer part is never grouped.
      if (number.negative) out += info.NegativeSign();
      FormatFixed(out, number, decimals, nullptr, info.NumberDecimalSeparator(), {});
      break;
    }
    case 'N':
    case 'n': {
      const int decimals = precision < 0 ? info.NumberDecimalDigits() : precision;
      RoundNumber(number, number.scale + decimals, correctlyRounded);
      FormatPattern(out, number, decimals, info,
                    number.negative ? PatternAt(kNegativeNumberPatterns, info.NumberNegativePattern()) : "#");
      break;
    }
    case 'E':
    case 'e': {
      // E's precision counts fraction digits, so one more significant digit is kept, rounding by
      // significance rather than by scale.
      const int digits = (precision < 0 ? kDefaultExponentDigits : precision) + 1;
      RoundNumber(number, digits, correctlyRounded);
      if (number.negative) out += info.NegativeSign();
      // The format letter doubles as the exponent character, so "e" prints a lowercase exponent.
      FormatScientific(out, number, digits, info, format);
      break;
    }
    case 'G':
    case 'g': {
      // Without a positive precision every digit is kept, and the digit count also sets
      // FormatGeneral's fixed-or-scientific switch.
      const int digits = precision < 1 ? number.count : precision;
      RoundNumber(number, digits, correctlyRounded);
      if (number.negative) out += info.NegativeSign();
      FormatGeneral(out, number, digits, info, format == 'G' ? 'E' : 'e');
      break;
    }
    case 'P':
    case 'p': {
      const int decimals = precision < 0 ? info.PercentDecimalDigits() : precision;
      // Adding 2 to the scale multiplies by 100: 0.125 becomes 12.5, and P1 with positive pattern
      // 0 prints it followed by a space and the percent symbol.
      number.scale += 2;
      RoundNumber(number, number.scale + decimals, correctlyRounded);
      FormatPattern(out, number, decimals, info,
                    number.negative ? PatternAt(kNegativePercentPatterns, info.PercentNegativePattern())
                                    : PatternAt(kPositivePercentPatterns, info.PercentPositivePattern()));
      break;
    }
    default:
      // Letters outside C, E, F, G, N and P throw here.
      ThrowBadSpecifier();
  }
}

// ---- Custom patterns ---------------------------------------------------------------------------

constexpr std::string_view kPerMille = "\u2030";

// Compares the per-mille symbol's bytes at pos, so its multi-byte encoding is matched whole.
bool IsPerMilleAt(std::string_view format, size_t pos) { return format.substr(pos, kPerMille.size()) == kPerMille; }

// The start of section 0 (positive), 1 (negative) or 2 (zero) of a pattern; 0 when that section is
// missing or empty.
size_t FindSection(std::string_view format, int section) {
  // The positive section always starts the pattern.
  if (section == 0) return 0;
  size_t src = 0;
  while (true) {
    if (src >= format.size()) return 0;
    const char ch = format[src++];
    switch (ch) {
      // Quoted text is skipped so a ';' inside quotes does not end a section.
      case '\'':
      case '"':
        while (src < format.size() && format[src] != '\0' && format[src++] != ch) {
        }
        break;
      case '\\':
        // A backslash hides the next character from section splitting.
        if (src < format.size() && format[src] != '\0') ++src;
        break;
      case ';':
        // Each ';' counts down: the zero section needs the second one. For "#;(#);zero", section 1
        // starts at "(#)".
        if (--section != 0) break;
        // An empty section, as in "#;;zero" or a trailing ';', returns 0 so the caller falls back
        // to the first section.
        if (src < format.size() && format[src] != '\0' && format[src] != ';') return src;
        return 0;
      case '\0':
        return 0;
      default:
        break;
    }
  }
}

// Digit places, counted from the decimal point, after which a group separator goes. A few are
// kept inline; long patterns spill to the heap.
class SeparatorPlaces {
 public:
  // The first 32 places stay inline; the 33rd copies them into the vector, which from then on
  // holds all entries.
  void Push(int place) {
    if (size_ < kInline) {
      inline_[size_++] = place;
      return;
    }
    if (more_.empty()) more_.assign(inline_, inline_ + kInline);
    more_.push_back(place);
    ++size_;
  }
  // Once the vector is in use it holds every entry, inline ones included.
  int operator[](int i) const { return more_.empty() ? inline_[i] : more_[static_cast<size_t>(i)]; }

 private:
  static constexpr int kInline = 32;
  int inline_[kInline] = {};
  std::vector<int> more_;
  int size_ = 0;
};

void NumberToStringFormat(std::string& out, NumberBuffer& number, std::string_view format, const NumberFormatInfo& info) {
  // Remembered so the deferred minus at the end goes in front of this call's text.
  const size_t start = out.size();
  int digitCount = 0;
  int decimalPos = 0;
  int firstDigit = 0;
  int lastDigit = 0;
  int thousandPos = 0;
  int thousandCount = 0;
  int scaleAdjust = 0;
  bool scientific = false;
  bool thousandSeps = false;
  // Zero (no digits) picks section 2, a negative value section 1, anything else section 0.
  size_t section = FindSection(format, number.count == 0 ? 2 : number.negative ? 1 : 0);
  size_t src = 0;

  // A first pass measures the section; after rounding, a value that became zero restarts on the
  // zero section, so this runs at most twice.
  while (true) {
    digitCount = 0;
    decimalPos = -1;
    // INT_MAX means no '0' placeholder seen yet; firstDigit records the placeholder count at the
    // first '0', lastDigit the count after the last '0'.
    firstDigit = INT_MAX;
    lastDigit = 0;
    scientific = false;
    thousandPos = -1;
    thousandSeps = false;
    scaleAdjust = 0;
    src = section;
    while (src < format.size()) {
      const char ch = format[src++];
      if (ch == '\0' || ch == ';') break;
      switch (ch) {
        case '#':
          ++digitCount;
          break;
        case '0':
          if (firstDigit == INT_MAX) firstDigit = digitCount;
          ++digitCount;
          lastDigit = digitCount;
          break;
        case '.':
          // Only the first '.' places the decimal point.
          if (decimalPos < 0) decimalPos = digitCount;
          break;
        case ',':
          // A comma counts only after some digit placeholder and before the point.
          if (digitCount > 0 && decimalPos < 0) {
            if (thousandPos >= 0) {
              // Adjacent commas at the same place add to the scaling count.
              if (thousandPos == digitCount) {
                ++thousandCount;
                break;
              }
              // Commas at two different places turn on grouping.
              thousandSeps = true;
            }
            thousandPos = digitCount;
            thousandCount = 1;
          }
          break;
        case '%':
          // Each '%' multiplies by 100.
          scaleAdjust += 2;
          break;
        case '\'':
        case '"':
          while (src < format.size() && format[src] != '\0' && format[src++] != ch) {
          }
          break;
        case '\\':
          if (src < format.size() && format[src] != '\0') ++src;
          break;
        case 'E':
        case 'e':
          // E counts as an exponent only when followed by '0', or by '+' or '-' and then '0';
          // otherwise it is literal text.
          if ((src < format.size() && format[src] == '0') ||
              (src + 1 < format.size() && (format[src] == '+' || format[src] == '-') && format[src + 1] == '0')) {
            while (++src < format.size() && format[src] == '0') {
            }
            scientific = true;
          }
          break;
        default:
          if (IsPerMilleAt(format, src - 1)) {
            // The per-mille symbol multiplies by 1000.
            scaleAdjust += 3;
            src += kPerMille.size() - 1;
          }
          break;
      }
    }
    // Without a '.', the point sits after the last placeholder.
    if (decimalPos < 0) decimalPos = digitCount;
    if (thousandPos >= 0) {
      if (thousandPos == decimalPos) {
        // Commas right before the point divide by 1000 each: "0,," on 1234567 prints "1".
        scaleAdjust -= thousandCount * 3;
      } else {
        // A comma within the integer placeholders turns on grouping, with group sizes from the
        // culture rather than from the comma's position.
        thousandSeps = true;
      }
    }
    if (number.count != 0) {
      number.scale += scaleAdjust;
      // Fixed layout keeps digits through the last fraction placeholder: "0.00" on 3.14159 (scale
      // 1) gives 1 + 3 - 1 = 3 digits, "314". Scientific keeps digitCount significant digits.
      const int pos = scientific ? digitCount : number.scale + digitCount - decimalPos;
      // Half-up rounding even for floats, whose buffer holds 15 or 7 significant digits.
      RoundNumber(number, pos, false);
      if (number.count == 0) {
        const size_t zeroSection = FindSection(format, 2);
        // "0.0;-0.0;zero" on 0.01 rounds to nothing and restarts on "zero"; with no zero section
        // the index is 0, equal to the positive section, and no restart happens.
        if (zeroSection != section) {
          section = zeroSection;
          continue;
        }
      }
    } else {
      // Integer and decimal zero never show a minus; floats keep negative zero's sign.
      if (!number.floating) number.negative = false;
      number.scale = 0;
    }
    break;
  }

  // firstDigit becomes how many integer places, counted left from the point, always show a zero:
  // "00.0" gives 2.
  firstDigit = firstDigit < decimalPos ? decimalPos - firstDigit : 0;
  // lastDigit becomes minus the number of required fraction places: "0.00" gives -2.
  lastDigit = lastDigit > decimalPos ? decimalPos - lastDigit : 0;
  int digPos = 0;
  int adjust = 0;
  if (scientific) {
    digPos = decimalPos;
    adjust = 0;
  } else {
    // digPos is the larger of the number's integer places and the pattern's integer placeholders;
    // adjust > 0 means extra integer digits, all written at the first placeholder, and adjust < 0
    // means surplus placeholders. 12345 under "0.0" gives adjust 4.
    digPos = number.scale > decimalPos ? number.scale : decimalPos;
    adjust = number.scale - decimalPos;
  }
  src = section;

  SeparatorPlaces separators;
  int separatorIndex = -1;
  const std::string& groupSeparator = info.NumberGroupSeparator();
  // Separator places come from the culture's group sizes, computed only as far as the integer
  // places that will be written; sizes {3} over 7 places give 3 and 6, with separatorIndex at the
  // leftmost.
  if (thousandSeps && !groupSeparator.empty()) {
    const std::vector<int>& groupSizes = info.NumberGroupSizes();
    size_t sizeIndex = 0;
    int total = groupSizes.empty() ? 0 : groupSizes[0];
    int groupSize = total;
    const int totalDigits = digPos + (adjust < 0 ? adjust : 0);
    const int placesNeeded = firstDigit > totalDigits ? firstDigit : totalDigits;
    while (placesNeeded > total) {
      // A group size of 0 ends grouping.
      if (groupSize == 0) break;
      separators.Push(total);
      ++separatorIndex;
      if (sizeIndex + 1 < groupSizes.size()) groupSize = groupSizes[++sizeIndex];
      total += groupSize;
    }
  }
  auto separatorAfter = [&](int place) {
    // A separator follows the digit at place p when p - 1 is the next stored place, walking from
    // the left: places 7 and 4 get one, giving "1,234,567".
    if (thousandSeps && place > 1 && separatorIndex >= 0 && place == separators[separatorIndex] + 1) {
      out += groupSeparator;
      --separatorIndex;
    }
  };

  // Only the positive section gets an automatic minus, since sections 1 and 2 carry their own
  // text; a scale of 0 defers it to the end.
  if (number.negative && section == 0 && number.scale != 0) out += info.NegativeSign();
  bool decimalWritten = false;
  int cur = 0;
  while (src < format.size()) {
    char ch = format[src++];
    if (ch == '\0' || ch == ';') break;
    // Before the first placeholder or point is handled, the surplus integer digits are flushed.
    if (adjust > 0 && (ch == '#' || ch == '0' || ch == '.')) {
      while (adjust > 0) {
        out += cur < number.count ? number.digits[cur++] : '0';
        separatorAfter(digPos);
        --digPos;
        --adjust;
      }
    }
    switch (ch) {
      case '#':
      case '0': {
        char digit = '\0';
        if (adjust < 0) {
          ++adjust;
          // A surplus integer placeholder shows a zero only at or right of the first '0' place,
          // whether it is '#' or '0'.
          digit = digPos <= firstDigit ? '0' : '\0';
        } else {
          // Past the digits, a zero appears only in integer places or required fraction places:
          // "0.##" on 1.5 prints "1.5".
          digit = cur < number.count ? number.digits[cur++] : digPos > lastDigit ? '0' : '\0';
        }
        if (digit != '\0') {
          out += digit;
          separatorAfter(digPos);
        }
        --digPos;
        break;
      }
      case '.':
        if (digPos != 0 || decimalWritten) break;
        // The separator shows when fraction zeros are required or digits remain with fraction
        // placeholders after it: "0.##" on 2 prints "2".
        if (lastDigit < 0 || (decimalPos < digitCount && cur < number.count)) {
          out += info.NumberDecimalSeparator();
          decimalWritten = true;
        }
        break;
      case '%':
        out += info.PercentSymbol();
        break;
      case ',':
        // Commas were consumed by the first pass.
        break;
      case '\'':
      case '"':
        while (src < format.size() && format[src] != '\0' && format[src] != ch) out += format[src++];
        if (src < format.size() && format[src] != '\0') ++src;
        break;
      case '\\':
        if (src < format.size() && format[src] != '\0') out += format[src++];
        break;
      case 'E':
      case 'e': {
        bool positiveSign = false;
        int minDigits = 0;
        if (scientific) {
          // Each '0' after E, with or without "+" or "-", adds a minimum digit; "E+0" always shows
          // the sign.
          if (src < format.size() && format[src] == '0') {
            ++minDigits;
          } else if (src + 1 < format.size() && format[src] == '+' && format[src + 1] == '0') {
            positiveSign = true;
          } else if (src + 1 < format.size() && format[src] == '-' && format[src + 1] == '0') {
            // "E-0": a sign only for negative exponents, as "E0".
          } else {
            out += ch;
            break;
          }
          while (++src < format.size() && format[src] == '0') ++minDigits;
          // At most 10 exponent digits.
          minDigits = std::min(minDigits, 10);
          // Digits stand with decimalPos places before the point: 12345 under "0.00E+00" keeps
          // "123" with scale 5 and prints "1.23E+04".
          const int exponent = number.count == 0 ? 0 : number.scale - decimalPos;
          AppendExponent(out, info, exponent, ch, minDigits, positiveSign);
          // Only the first exponent marker prints an exponent; later ones are written as text.
          scientific = false;
        } else {
          // Outside scientific layout, E and any sign and zeros after it are copied as they stand.
          out += ch;
          if (src < format.size()) {
            if (format[src] == '+' || format[src] == '-') out += format[src++];
            while (src < format.size() && format[src] == '0') out += format[src++];
          }
        }
        break;
      }
      default:
        if (IsPerMilleAt(format, src - 1)) {
          out += info.PerMilleSymbol();
          src += kPerMille.size() - 1;
        } else {
          out += ch;
        }
        break;
    }
  }
  // A negative value whose digits all fall before the first shown place (a float rounded to zero,
  // or a value below one): its sign goes in front of whatever was written.
  if (number.negative && section == 0 && number.scale == 0 && out.size() > start) {
    out.insert(start, info.NegativeSign());
  }
}

// ---- Entry points ------------------------------------------------------------------------------

void AppendUnsignedDecimal(std::string& out, uint64_t value, int minDigits) {
  // 24 bytes hold the 20 digits of the largest uint64_t; a minDigits of 0 or -1 adds no padding,
  // while 42 under D5 prints "00042".
  char text[24];
  auto result = std::to_chars(text, text + sizeof text, value);
  AppendZeros(out, minDigits - static_cast<int>(result.ptr - text));
  out.append(text, result.ptr);
}

void AppendHex(std::string& out, uint64_t value, int minDigits, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char text[16];
  int length = 0;
  // Digits fill from the end; the do-while makes zero print "0".
  do {
    text[15 - length++] = digits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  AppendZeros(out, minDigits - length);
  out.append(text + 16 - length, static_cast<size_t>(length));
}

// The default text: the shortest round-trip digits, fixed while the decimal exponent x satisfies
// -5 < x < maxDigits, else "d.dddE+XX". The same layout as FormatGeneral, built in one buffer.
template <typename F>
void AppendShortest(std::string& out, F magnitude, bool negative, int maxDigits, const NumberFormatInfo& info,
                    char expChar) {
  // The sign comes first even for zero, so negative zero prints "-0".
  if (negative) out += info.NegativeSign();
  if (magnitude == 0) {
    out += '0';
    return;
  }
  char scientific[48];
  // Scientific form without a precision yields the shortest digits that read back to the same
  // value.
  const auto result = std::to_chars(scientific, scientific + sizeof scientific, magnitude, std::chars_format::scientific);
  // "d[.ddd]e[+-]XX": the digits without the point, and the exponent.
  char digits[24];
  int count = 0;
  const char* p = scientific;
  for (; p < result.ptr && *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), result.ptr, exponent);

  const std::string& separator = info.NumberDecimalSeparator();
  // With maxDigits 15, 1e15 prints "1E+15"; 0.0001 stays fixed and 0.00001 prints "1E-05".
  if (exponent >= maxDigits || exponent < -4) {
    out += digits[0];
    if (count > 1) {
      out += separator;
      out.append(digits + 1, static_cast<size_t>(count - 1));
    }
    out += expChar;
    out += exponent < 0 ? info.NegativeSign() : info.PositiveSign();
    const int absolute = exponent < 0 ? -exponent : exponent;
    char text[8];
    char* end = text;
    // Exponents below 10 get a leading zero.
    if (absolute < 10) *end++ = '0';
    end = std::to_chars(end, text + sizeof text, absolute).ptr;
    out.append(text, end);
    return;
  }
  if (exponent >= 0) {
    const int integerDigits = exponent + 1;
    // 1234.5 (digits "12345", exponent 3) prints "1234" and ".5"; 1.2e5 (digits "12", exponent 5)
    // pads to "120000".
    if (count >= integerDigits) {
      out.append(digits, static_cast<size_t>(integerDigits));
    } else {
      out.append(digits, static_cast<size_t>(count));
      out.append(static_cast<size_t>(integerDigits - count), '0');
    }
    if (count > integerDigits) {
      out += separator;
      out.append(digits + integerDigits, static_cast<size_t>(count - integerDigits));
    }
    return;
  }
  // 0.05 (exponent -2) prints "0.", one zero, then "5".
  out += '0';
  out += separator;
  out.append(static_cast<size_t>(-exponent - 1), '0');
  out.append(digits, static_cast<size_t>(count));
}

template <typename F>
void AppendFloating(std::string& out, F value, std::string_view format, const NumberFormatInfo& info) {
  constexpr bool kSingle = std::is_same_v<F, float>;
  // NaN and the infinities print their symbols under every format.
  if (!std::isfinite(value)) {
    out += std::isnan(value) ? info.NaNSymbol()
                             : std::signbit(value) ? info.NegativeInfinitySymbol() : info.PositiveInfinitySymbol();
    return;
  }
  int precision = -1;
  const char fmt = ParseFormatSpecifier(format, precision);
  NumberBuffer number;
  number.floating = true;
  // signbit keeps negative zero's sign, which the buffer's floating flag preserves through
  // rounding.
  number.negative = std::signbit(value);
  const F magnitude = std::fabs(value);
  switch (ToUpperAscii(fmt)) {
    case '\0':
      // Custom patterns see 15 or 7 significant digits, which the pattern then rounds half up.
      FillSignificant(magnitude, kSingle ? kSinglePrecision : kDoublePrecision, number);
      NumberToStringFormat(out, number, format, info);
      return;
    case 'R':
    case 'G':
      // R always, and G without a positive precision, print the shortest round-trip digits; G with
      // a precision gets that many correctly rounded digits.
      if (ToUpperAscii(fmt) == 'R' || precision <= 0) {
        AppendShortest(out, magnitude, number.negative, kSingle ? kSinglePrecision : kDoublePrecision, info,
                       (fmt == 'g' || fmt == 'r') ? 'e' : 'E');
        return;
      }
      FillSignificant(magnitude, precision, number);
      NumberToString(out, number, fmt, precision, info, true);
      return;
    case 'E':
      FillSignificant(magnitude, (precision < 0 ? kDefaultExponentDigits : precision) + 1, number);
      break;
    case 'F':
    case 'N':
      // F and N have to_chars round at the decimal place itself.
      FillFixed(magnitude, precision < 0 ? info.NumberDecimalDigits() : precision, number);
      break;
    case 'P':
      // Two extra fraction digits, since NumberToString raises the scale by 2 for P.
      FillFixed(magnitude, (precision < 0 ? info.PercentDecimalDigits() : precision) + 2, number);
      break;
    case 'C':
      FillFixed(magnitude, precision < 0 ? info.CurrencyDecimalDigits() : precision, number);
      break;
    default:
      ThrowBadSpecifier();
  }
  // Digits are correctly rounded, so RoundNumber only cuts them.
  NumberToString(out, number, fmt, precision, info, true);
}

// Appends through `append`; on an exception the text appended so far is taken back.
template <typename Append>
void Guarded(std::string& out, Append&& append) {
  const size_t size = out.size();
  try {
    append();
  } catch (...) {
    out.resize(size);
    throw;
  }
}

}  // namespace

void AppendInteger(std::string& out, uint64_t magnitude, bool negative, int bytes, std::string_view format,
                   const NumberFormatInfo& info) {
  Guarded(out, [&] {
    int precision = -1;
    const char fmt = ParseFormatSpecifier(format, precision);
    const char upper = ToUpperAscii(fmt);
    // G without a positive precision, R and D print plain decimal digits; D's precision pads with
    // zeros.
    if ((upper == 'G' && precision < 1) || upper == 'R' || upper == 'D') {
      if (negative && magnitude != 0) out += info.NegativeSign();
      AppendUnsignedDecimal(out, magnitude, upper == 'D' ? precision : 0);
      return;
    }
    if (upper == 'X') {
      // X shows a negative value's two's complement, masked to the type's width: -1 with 2 bytes
      // prints "FFFF". Eight bytes skip the mask.
      uint64_t bits = negative ? ~magnitude + 1 : magnitude;
      if (bytes < 8) bits &= (uint64_t{1} << (bytes * 8)) - 1;
      AppendHex(out, bits, precision, fmt == 'X');
      return;
    }
    NumberBuffer number;
    FillInteger(magnitude, negative, number);
    // Other letters round half up through the buffer.
    if (fmt != '\0') {
      NumberToString(out, number, fmt, precision, info, false);
    } else {
      NumberToStringFormat(out, number, format, info);
    }
  });
}

// digits are the unscaled digits and scale the count of fraction digits: "12345" with scale 2 is
// 123.45.
void AppendDecimal(std::string& out, std::string_view digits, int scale, bool negative, std::string_view format,
                   const NumberFormatInfo& info) {
  Guarded(out, [&] {
    int precision = -1;
    const char fmt = ParseFormatSpecifier(format, precision);
    const char upper = ToUpperAscii(fmt);
    // D, X and R do not apply to decimals.
    if (upper == 'D' || upper == 'X' || upper == 'R') ThrowBadSpecifier();
    const int count = static_cast<int>(digits.size());
    if (upper == 'G' && precision < 1) {
      // Every digit, with the scale's decimal places.
      if (negative && count > 0) out += info.NegativeSign();
      if (count > scale) {
        out.append(digits.substr(0, static_cast<size_t>(count - scale)));
      } else {
        out += '0';
      }
      if (scale > 0) {
        out += info.NumberDecimalSeparator();
        AppendZeros(out, scale - count);
        out.append(digits.substr(static_cast<size_t>(std::max(count - scale, 0))));
      }
      return;
    }
    NumberBuffer number;
    number.negative = negative && count > 0;
    // Digits beyond the buffer's capacity are dropped.
    number.count = std::min(count, NumberBuffer::kCapacity);
    std::copy_n(digits.data(), number.count, number.digits);
    // The buffer's scale counts integer places: 123.45 gives 5 - 2 = 3.
    number.scale = count - scale;
    number.TrimTrailingZeros();
    if (fmt != '\0') {
      NumberToString(out, number, fmt, precision, info, false);
    } else {
      NumberToStringFormat(out, number, format, info);
    }
  });
}

void AppendDouble(std::string& out, double value, std::string_view format, const NumberFormatInfo& info) {
  Guarded(out, [&] { AppendFloating(out, value, format, info); });
}

void AppendSingle(std::string& out, float value, std::string_view format, const NumberFormatInfo& info) {
  Guarded(out, [&] { AppendFloating(out, value, format, info); });
}

}  // namespace NumberFormatting

std::string ToString(double value, std::string_view format, const CultureInfo& culture) {
  std::string out;
  out.reserve(32);  // room for any default text: one allocation
  AppendNumber(out, value, format, culture);
  return out;
}
std::string ToString(double value, std::string_view format) {
  // Formats under the current culture.
  return ToString(value, format, CultureInfo::CurrentCulture());
}
std::string ToString(float value, std::string_view format, const CultureInfo& culture) {
  std::string out;
  out.reserve(32);
  AppendNumber(out, value, format, culture);
  return out;
}
std::string ToString(float value, std::string_view format) {
  return ToString(value, format, CultureInfo::CurrentCulture());
}

// ---- Parsing -----------------------------------------------------------------------------------

namespace {

// Space and the ASCII control range from tab through carriage return.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

enum class ParseStatus { Ok, Format, Overflow };

// [blanks][sign]digits[blanks] into a sign and a magnitude no larger than `limit` (for a positive
// value) or `limit` + 1 (for a negative one).
ParseStatus ParseInteger(std::string_view text, uint64_t limit, bool& negative, uint64_t& magnitude) {
  text = TrimBlanks(text);
  negative = false;
  magnitude = 0;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return ParseStatus::Format;
  bool overflow = false;
  for (char c : text) {
    if (c < '0' || c > '9') return ParseStatus::Format;
    const auto digit = static_cast<uint64_t>(c - '0');
    // Checks before multiplying so the magnitude never wraps; scanning goes on so a later
    // non-digit still reports Format rather than Overflow.
    if (magnitude > (UINT64_MAX - digit) / 10) {
      overflow = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  // One more is allowed for a negative value, so "-2147483648" fits an int32_t.
  if (overflow || magnitude > limit + (negative ? 1 : 0)) return ParseStatus::Overflow;
  return ParseStatus::Ok;
}

template <typename T>
ParseStatus TryParseSigned(std::string_view text, T& result) {
  bool negative = false;
  uint64_t magnitude = 0;
  result = 0;
  const ParseStatus status =
      ParseInteger(text, static_cast<uint64_t>(std::numeric_limits<T>::max()), negative, magnitude);
  if (status != ParseStatus::Ok) return status;
  // Negating in uint64_t and then converting yields the minimum value without signed overflow.
  result = negative ? static_cast<T>(0 - magnitude) : static_cast<T>(magnitude);
  return ParseStatus::Ok;
}

bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

ParseStatus TryParseDouble(std::string_view text, double& result) {
  result = 0;
  text = TrimBlanks(text);
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // Case-insensitive and taking any sign, so "-nan" gives NaN.
  if (EqualsIgnoreCaseAscii(body, "NaN")) {
    result = std::numeric_limits<double>::quiet_NaN();
    return ParseStatus::Ok;
  }
  if (EqualsIgnoreCaseAscii(body, "Infinity")) {
    result = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return ParseStatus::Ok;
  }

  // The digits with at most one '.', then the exponent: the text std::from_chars reads.
  std::string normalized;
  normalized.reserve(body.size() + 16);
  if (negative) normalized += '-';
  size_t i = 0;
  bool anyDigit = false;
  bool decimalPoint = false;
  int integerDigits = 0;
  int firstSignificant = -1;  // index of the first non-zero digit among all digits
  int digitIndex = 0;
  for (; i < body.size(); ++i) {
    const char c = body[i];
    if (c >= '0' && c <= '9') {
      normalized += c;
      if (c != '0' && firstSignificant < 0) firstSignificant = digitIndex;
      ++digitIndex;
      if (!decimalPoint) ++integerDigits;
      anyDigit = true;
    } else if (c == ',' && anyDigit && !decimalPoint) {
      // A group separator: skipped.
    } else if (c == '.' && !decimalPoint) {
      decimalPoint = true;
      normalized += '.';
    } else {
      // The first other character ends the digits; only an exponent may follow.
      break;
    }
  }
  if (!anyDigit) return ParseStatus::Format;
  int64_t exponent = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    size_t j = i + 1;
    bool exponentNegative = false;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) {
      exponentNegative = body[j] == '-';
      ++j;
    }
    if (j < body.size() && body[j] >= '0' && body[j] <= '9') {
      for (; j < body.size() && body[j] >= '0' && body[j] <= '9'; ++j) {
        // The exponent stops growing near one billion, so it cannot overflow.
        if (exponent < 1'000'000'000) exponent = exponent * 10 + (body[j] - '0');
      }
      if (exponentNegative) exponent = -exponent;
      // An 'e' without digits leaves i on the 'e', which then fails as Format.
      i = j;
    }
  }
  if (i != body.size()) return ParseStatus::Format;
  // All-zero digits give a signed zero without calling from_chars.
  if (firstSignificant < 0) {
    result = negative ? -0.0 : 0.0;
    return ParseStatus::Ok;
  }
  normalized += 'e';
  normalized += std::to_string(exponent);
  double value = 0;
  const auto parsed = std::from_chars(normalized.data(), normalized.data() + normalized.size(), value);
  if (parsed.ec == std::errc::result_out_of_range) {
    // Beyond the range in one direction or the other: the decimal exponent of the first digit tells.
    const int64_t magnitudeExponent = exponent + integerDigits - firstSignificant - 1;
    value = magnitudeExponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) value = -value;
  } else if (parsed.ec != std::errc() || parsed.ptr != normalized.data() + normalized.size()) {
    return ParseStatus::Format;
  }
  result = value;
  return ParseStatus::Ok;
}

template <typename T>
T ParseOrThrow(ParseStatus status, T value, const char* overflowText) {
  // Format errors take precedence over overflow.
  if (status == ParseStatus::Format) throw FormatException(Wordings::FormatInvalidString);
  if (status == ParseStatus::Overflow) throw OverflowException(overflowText);
  return value;
}

}  // namespace

// ---- Parsing under a culture -------------------------------------------------------------------

namespace Internal {

namespace {

bool IsNumberBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The minus signs after which a plain "-" is accepted too.
bool IsTypographicMinus(std::string_view sign) {
  return sign == "\u2012" || sign == "\u207B" || sign == "\u208B" || sign == "\u2212" || sign == "\u2796" ||
         sign == "\uFE63" || sign == "\uFF0D";
}

// Whether `symbol` stands at `pos` (a no-break space in the symbol also matches a plain space, as
// the original does); moves pos past it.
bool MatchSymbol(std::string_view text, size_t& pos, std::string_view symbol) {
  // An empty symbol never matches, or it would match at every position.
  if (symbol.empty()) return false;
  size_t i = pos;
  size_t j = 0;
  while (j < symbol.size()) {
    if (i >= text.size()) return false;
    if (symbol.substr(j, 2) == "\u00A0" && text[i] == ' ') {
      ++i;
      j += 2;
      continue;
    }
    if (text[i] != symbol[j]) return false;
    ++i;
    ++j;
  }
  // pos moves only on a full match.
  pos = i;
  return true;
}

// A sign at pos: 1 positive, -1 negative, 0 none.
int MatchSign(std::string_view text, size_t& pos, const NumberFormatInfo& info) {
  // The positive sign is tried first.
  if (MatchSymbol(text, pos, info.PositiveSign())) return 1;
  if (MatchSymbol(text, pos, info.NegativeSign())) return -1;
  if (pos < text.size() && text[pos] == '-' && IsTypographicMinus(info.NegativeSign())) {
    ++pos;
    return -1;
  }
  return 0;
}

bool EqualsAsciiIgnoreCase(std::string_view a, std::string_view b) {
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

// NaN and the infinities: the symbols themselves, or behind a sign.
bool ScanSpecial(std::string_view text, const NumberFormatInfo& info, ScannedNumber& number) {
  using Kind = ScannedNumber::Kind;
  // Each comparison takes the whole text, ASCII case-insensitively.
  if (EqualsAsciiIgnoreCase(text, info.PositiveInfinitySymbol())) {
    number.kind = Kind::PositiveInfinity;
    return true;
  }
  if (EqualsAsciiIgnoreCase(text, info.NegativeInfinitySymbol())) {
    number.kind = Kind::NegativeInfinity;
    return true;
  }
  if (EqualsAsciiIgnoreCase(text, info.NaNSymbol())) {
    number.kind = Kind::NaN;
    return true;
  }
  size_t pos = 0;
  const int sign = MatchSign(text, pos, info);
  if (sign == 0) return false;
  const std::string_view rest = text.substr(pos);
  if (EqualsAsciiIgnoreCase(rest, info.PositiveInfinitySymbol())) {
    number.kind = sign < 0 ? Kind::NegativeInfinity : Kind::PositiveInfinity;
    return true;
  }
  if (EqualsAsciiIgnoreCase(rest, info.NaNSymbol())) {
    number.kind = Kind::NaN;
    return true;
  }
  return false;
}

}  // namespace

bool ScanNumber(std::string_view text, NumberStyle style, const NumberFormatInfo& info, ScannedNumber& number) {
  // Resets every field, so a failed scan leaves no stale digits.
  number = ScannedNumber();
  while (!text.empty() && IsNumberBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsNumberBlank(text.back())) text.remove_suffix(1);
  size_t pos = 0;
  const int leadingSign = MatchSign(text, pos, info);
  number.negative = leadingSign < 0;
  const bool fractions = style != NumberStyle::Integer;
  bool anyDigit = false;
  bool decimalPoint = false;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c >= '0' && c <= '9') {
      // Leading zeros are dropped while zeros after the point still lower the exponent: "0.050"
      // gives digits "50" and exponent -3.
      if (c != '0' || !number.digits.empty()) number.digits += c;
      if (decimalPoint) --number.exponent;
      anyDigit = true;
      ++pos;
    } else if (fractions && !decimalPoint && MatchSymbol(text, pos, info.NumberDecimalSeparator())) {
      decimalPoint = true;
    } else if (fractions && anyDigit && !decimalPoint && MatchSymbol(text, pos, info.NumberGroupSeparator())) {
      // a group separator: skipped
    } else {
      break;
    }
  }
  if (!anyDigit) {
    // Without digits only the Float style may still be NaN or an infinity, matched against the
    // whole trimmed text.
    return style == NumberStyle::Float && ScanSpecial(text, info, number);
  }
  if (style == NumberStyle::Float && pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    size_t next = pos + 1;
    // The culture's signs come first, then plain ASCII '+' and '-'.
    int exponentSign = MatchSign(text, next, info);
    if (exponentSign == 0 && next < text.size() && (text[next] == '+' || text[next] == '-')) {
      exponentSign = text[next] == '-' ? -1 : 1;
      ++next;
    }
    // An 'e' without digits is left unconsumed, so the scan fails below.
    if (next < text.size() && text[next] >= '0' && text[next] <= '9') {
      int64_t exponent = 0;
      for (; next < text.size() && text[next] >= '0' && text[next] <= '9'; ++next) {
        if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[next] - '0');
      }
      number.exponent += exponentSign < 0 ? -exponent : exponent;
      pos = next;
    }
  }
  // The Number style also accepts a trailing sign, as in "5-".
  if (style == NumberStyle::Number && leadingSign == 0 && pos < text.size()) {
    number.negative = MatchSign(text, pos, info) < 0;
  }
  // The whole trimmed text must be consumed.
  return pos == text.size();
}

}  // namespace Internal

namespace {

enum class NumberParse { Ok, Format, Overflow };

template <typename T>
NumberParse ParseCultureNumber(std::string_view text, const NumberFormatInfo& info, T& result) {
  using Internal::NumberStyle;
  using Internal::ScannedNumber;
  result = 0;
  ScannedNumber number;
  if constexpr (std::is_integral_v<T>) {
    if (!Internal::ScanNumber(text, NumberStyle::Integer, info, number)) return NumberParse::Format;
    // The largest uint64_t has 20 digits, so more significant digits overflow at once.
    if (number.digits.size() > 20) return NumberParse::Overflow;
    uint64_t magnitude = 0;
    for (char c : number.digits) {
      const auto digit = static_cast<uint64_t>(c - '0');
      if (magnitude > (UINT64_MAX - digit) / 10) return NumberParse::Overflow;
      magnitude = magnitude * 10 + digit;
    }
    if constexpr (std::is_signed_v<T>) {
      // The negative limit is one more than the maximum, so the minimum value parses.
      const auto limit = static_cast<uint64_t>(std::numeric_limits<T>::max()) + (number.negative ? 1 : 0);
      if (magnitude > limit) return NumberParse::Overflow;
      result = number.negative ? static_cast<T>(0 - magnitude) : static_cast<T>(magnitude);
    } else {
      // "-0" parses for unsigned types, while "-1" overflows.
      if (magnitude > std::numeric_limits<T>::max() || (number.negative && magnitude != 0)) {
        return NumberParse::Overflow;
      }
      result = static_cast<T>(magnitude);
    }
    return NumberParse::Ok;
  } else {
    if (!Internal::ScanNumber(text, NumberStyle::Float, info, number)) return NumberParse::Format;
    switch (number.kind) {
      case ScannedNumber::Kind::NaN:
        result = std::numeric_limits<T>::quiet_NaN();
        return NumberParse::Ok;
      case ScannedNumber::Kind::PositiveInfinity:
        result = std::numeric_limits<T>::infinity();
        return NumberParse::Ok;
      case ScannedNumber::Kind::NegativeInfinity:
        result = -std::numeric_limits<T>::infinity();
        return NumberParse::Ok;
      case ScannedNumber::Kind::Finite:
        break;
    }
    if (number.digits.empty()) {
      result = number.negative ? -T(0) : T(0);
      return NumberParse::Ok;
    }
    // The decimal exponent of the first digit decides out-of-range results before from_chars
    // sees exponents it cannot hold.
    const int64_t magnitudeExponent = number.exponent + static_cast<int64_t>(number.digits.size()) - 1;
    T value = 0;
    // Exponents beyond plus or minus 400 decide the result before from_chars sees them: infinity
    // or zero.
    if (magnitudeExponent > 400) {
      value = std::numeric_limits<T>::infinity();
    } else if (magnitudeExponent < -400) {
      value = 0;
    } else {
      // Digits followed by "e" and the exponent, as in "50e-3".
      std::string normalized = number.digits;
      normalized += 'e';
      normalized += std::to_string(number.exponent);
      const auto parsed = std::from_chars(normalized.data(), normalized.data() + normalized.size(), value);
      if (parsed.ec == std::errc::result_out_of_range) {
        value = magnitudeExponent > 0 ? std::numeric_limits<T>::infinity() : T(0);
      } else if (parsed.ec != std::errc()) {
        return NumberParse::Format;
      }
    }
    // Negative values, zero included, take the minus after range handling.
    result = number.negative ? -value : value;
    return NumberParse::Ok;
  }
}

}  // namespace

template <typename T>
T ParseNumber(std::string_view text, const CultureInfo& culture) {
  T value{};
  switch (ParseCultureNumber(text, culture.NumberFormat(), value)) {
    case NumberParse::Ok:
      return value;
    case NumberParse::Format:
      throw FormatException(Wordings::FormatInvalidString);
    case NumberParse::Overflow:
      break;
  }
  if constexpr (std::is_integral_v<T>) {
    throw OverflowException(Internal::OverflowText<T>());
  }
  throw FormatException(Wordings::FormatInvalidString);
}

template <typename T>
bool TryParseNumber(std::string_view text, const CultureInfo& culture, T& result) noexcept {
  // Only allocation failure is caught; any failure resets result to 0.
  try {
    if (ParseCultureNumber(text, culture.NumberFormat(), result) == NumberParse::Ok) return true;
  } catch (const std::bad_alloc&) {
  }
  result = 0;
  return false;
}

// Explicit instantiations for the ten types, so these templates defined here are available to
// other files.
#define PLATFORM_INSTANTIATE_PARSE(T)                                              \
  template T ParseNumber<T>(std::string_view text, const CultureInfo& culture); \
  template bool TryParseNumber<T>(std::string_view text, const CultureInfo& culture, T& result) noexcept;
PLATFORM_INSTANTIATE_PARSE(int8_t)
PLATFORM_INSTANTIATE_PARSE(uint8_t)
PLATFORM_INSTANTIATE_PARSE(int16_t)
PLATFORM_INSTANTIATE_PARSE(uint16_t)
PLATFORM_INSTANTIATE_PARSE(int32_t)
PLATFORM_INSTANTIATE_PARSE(uint32_t)
PLATFORM_INSTANTIATE_PARSE(int64_t)
PLATFORM_INSTANTIATE_PARSE(uint64_t)
PLATFORM_INSTANTIATE_PARSE(float)
PLATFORM_INSTANTIATE_PARSE(double)
#undef PLATFORM_INSTANTIATE_PARSE

namespace Int32 {
// Culture-free: ASCII digits with an optional '+' or '-' and surrounding blanks.
int32_t Parse(std::string_view text) {
  int32_t value = 0;
  const ParseStatus status = TryParseSigned(text, value);
  return ParseOrThrow(status, value, Wordings::Int32Overflow);
}
bool TryParse(std::string_view text, int32_t& result) noexcept {
  if (TryParseSigned(text, result) == ParseStatus::Ok) return true;
  result = 0;
  return false;
}
}  // namespace Int32

namespace Int64 {
int64_t Parse(std::string_view text) {
  int64_t value = 0;
  const ParseStatus status = TryParseSigned(text, value);
  return ParseOrThrow(status, value, Wordings::Int64Overflow);
}
bool TryParse(std::string_view text, int64_t& result) noexcept {
  if (TryParseSigned(text, result) == ParseStatus::Ok) return true;
  result = 0;
  return false;
}
}  // namespace Int64

namespace Double {
double Parse(std::string_view text) {
  double value = 0;
  const ParseStatus status = TryParseDouble(text, value);
  return ParseOrThrow(status, value, "");
}
bool TryParse(std::string_view text, double& result) noexcept {
  // Allocation failure while building the normalized text is caught, so the function stays
  // noexcept.
  try {
    if (TryParseDouble(text, result) == ParseStatus::Ok) return true;
  } catch (const std::bad_alloc&) {
  }
  result = 0;
  return false;
}
}  // namespace Double

}  // namespace Platform
