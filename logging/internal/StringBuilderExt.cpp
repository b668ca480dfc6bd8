/*
 * Appends numbers, dates and formatted values to a UTF-8 std::string builder under the invariant
 * culture, and also searches bytes, trims trailing white space and copies text into a MemoryStream
 * in one pass. Floating and decimal numbers share a ".0" rule that marks whole values as
 * non-integers. Integers go through std::to_chars. A value whose content does not match its type
 * code falls back to XmlHelper's text. Dates are built field by field from the zero-padding
 * helpers, and the methods are static with no state shared between calls.
 */
#include "logging/internal/StringBuilderExt.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "logging/internal/XmlHelper.h"
#include "platform/CultureInfo.h"
#include "platform/Number.h"
#include "platform/Text.h"

namespace Inkwell::Internal {

namespace {

using MessageTemplates::CaptureType;

// Shared by the round-trip and decimal paths so that neither depends on the current culture.
const Platform::CultureInfo& Invariant() { return Platform::CultureInfo::InvariantCulture(); }

// "00" to "59", two characters each.
constexpr std::array<char, 120> kTwoDigits = [] {
  // Built at compile time; sixty pairs cover every minute and second, so Append2DigitsZeroPadded
  // copies two bytes for 0 to 59 instead of dividing.
  std::array<char, 120> digits{};
  for (int i = 0; i < 60; ++i) {
    // Entry i sits at offset 2*i: for i = 37 the bytes are '3' (37/10) and '7' (37%10).
    digits[2 * i] = static_cast<char>('0' + i / 10);
    digits[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return digits;
}();

template <typename Integer>
void AppendInteger(std::string& builder, Integer value) {
  // 24 bytes hold any 64-bit integer (at most 20 digits plus a sign), so end marks exactly the
  // digits written.
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  builder.append(digits, end);
}

// The ".0" rule: appends ".0" when every character appended since `start`, the first one left
// aside (a sign), is a decimal digit.
void AppendDecimalPlaceWhenWhole(std::string& builder, std::size_t start) {
  // Only the text this call appended is inspected, so earlier builder content cannot affect the
  // decision.
  const std::string_view appended = std::string_view(builder).substr(start);
  bool first = true;
  for (const Platform::Utf8CodePoint& c : Platform::CodePoints(appended)) {
    // The first code point is skipped so a leading '-' passes: "-3" gets ".0", and for "3" the
    // loop ends at once and ".0" is appended too.
    if (first) {
      first = false;
      continue;
    }
    // Any non-digit, such as the '.' of "1.5" or the 'E' of "1E+20", means the text already reads
    // as non-integral, so nothing is added.
    if (!c.valid || !Platform::IsDigit(c.value)) return;
  }
  builder.append(".0");
}

template <typename Floating>
void AppendRoundTripWithDecimalPlace(std::string& builder, Floating value) {
  const std::size_t start = builder.size();
  // "R" writes the round-trip form, e.g. 3.0 as "3", which the rule below turns into "3.0".
  Platform::AppendNumber(builder, value, "R", Invariant());
  AppendDecimalPlaceWhenWhole(builder, start);
}

void AppendDateTime(std::string& builder, Platform::DateTime dateTime, bool shortest) {
  using Platform::DateTimeKind;
  // Only Local times are shifted; Utc and Unspecified values are written as they stand, so an
  // Unspecified time gets the Z suffix unchanged.
  if (dateTime.Kind() == DateTimeKind::Local) dateTime = dateTime.ToUniversalTime();
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  dateTime.GetDate(year, month, day);
  auto fraction = static_cast<uint32_t>(dateTime.TicksOfSecond());
  int32_t digits = 7;
  // The shortest form strips trailing zeros and lowers the digit count with them: 5000000 ticks
  // become fraction 5 with 1 digit (".5"), and 10 ticks become 1 with 6 digits (".000001").
  if (shortest) {
    // The fraction != 0 guard ends the loop on a whole second, where dividing zero by ten would
    // never finish.
    while (fraction != 0 && fraction % 10 == 0) {
      fraction /= 10;
      --digits;
    }
  }
  // Years below 1000 are padded through ApppendValueWithDigitCount, e.g. 987 as "0987".
  StringBuilderExt::Append4DigitsZeroPadded(builder, year);
  builder.push_back('-');
  StringBuilderExt::Append2DigitsZeroPadded(builder, month);
  builder.push_back('-');
  StringBuilderExt::Append2DigitsZeroPadded(builder, day);
  builder.push_back('T');
  StringBuilderExt::Append2DigitsZeroPadded(builder, dateTime.Hour());
  builder.push_back(':');
  StringBuilderExt::Append2DigitsZeroPadded(builder, dateTime.Minute());
  builder.push_back(':');
  StringBuilderExt::Append2DigitsZeroPadded(builder, dateTime.Second());
  if (fraction > 0) {
    builder.push_back('.');
    // Pads fraction to the remaining digit count, so leading zeros survive, as in ".0000010" for
    // 10 ticks in the fixed form.
    StringBuilderExt::ApppendValueWithDigitCount(builder, fraction, digits);
  }
  builder.push_back('Z');
}

}  // namespace

void StringBuilderExt::AppendFormattedValue(std::string& builder, const Platform::Value& value,
                                            std::string_view format, const Platform::FormatProvider* formatProvider,
                                            IValueFormatter& valueFormatter) {
  // Text with no format bypasses the value formatter entirely.
  if (format.empty()) {
    if (const std::string* text = value.TryGet<std::string>()) {
      builder.append(*text);
      return;
    }
  }
  // Serialization is checked before the null test so even a null value reaches the formatter; the
  // "@" itself is passed on as an empty format.
  if (format == "@") {
    valueFormatter.FormatValue(value, "", CaptureType::Serialize, formatProvider, builder);
    return;
  }
  // A null value with any other format, the empty one included, appends nothing.
  if (value.IsNull()) return;
  valueFormatter.FormatValue(value, format, CaptureType::Normal, formatProvider, builder);
}

void StringBuilderExt::AppendNumericInvariant(std::string& builder, const Platform::Value& value,
                                              Platform::TypeCode code) {
  using Platform::TypeCode;
  uint64_t bits = 0;
  bool isSigned = false;
  switch (code) {
    case TypeCode::SByte:
    case TypeCode::Byte:
    case TypeCode::Int16:
    case TypeCode::UInt16:
    case TypeCode::Int32:
    case TypeCode::UInt32:
    case TypeCode::Int64:
    case TypeCode::UInt64:
      // The sign flag, not the type code, decides whether the raw bits print as int64_t or
      // uint64_t, so -7 held as Int16 prints "-7" and UInt64's maximum prints all 20 digits.
      if (value.TryGetIntegerBits(bits, isSigned)) {
        if (isSigned) {
          AppendInteger(builder, static_cast<int64_t>(bits));
        } else {
          AppendInteger(builder, bits);
        }
        return;
      }
      // Reached when the value does not hold what the code names; control drops to the XML text
      // after the switch.
      break;
    case TypeCode::Single:
      if (const float* number = value.TryGet<float>()) {
        if (std::isfinite(*number)) {
          AppendRoundTripWithDecimalPlace(builder, *number);
        } else {
          AppendFloatInvariant(builder, *number);
        }
        return;
      }
      break;
    case TypeCode::Double:
      if (const double* number = value.TryGet<double>()) {
        if (std::isfinite(*number)) {
          AppendRoundTripWithDecimalPlace(builder, *number);
        } else {
          AppendDoubleInvariant(builder, *number);
        }
        return;
      }
      break;
    case TypeCode::Decimal:
      if (value.TryGet<Platform::Decimal>() != nullptr) {
        // Decimals use the Value overload with an empty format, so they get the general form with
        // the ".0" rule, not the 32-bit path of the Decimal overload.
        AppendDecimalInvariant(builder, value, "");
        return;
      }
      break;
    default:
      break;
  }
  // Reached by any code without a numeric branch (e.g. Boolean) or a value whose content does not
  // match its code.
  builder.append(XmlHelper::XmlConvertToString(value));
}

void StringBuilderExt::AppendDecimalInvariant(std::string& builder, const Platform::Value& value,
                                              std::string_view format) {
  const std::size_t start = builder.size();
  value.AppendTo(builder, format, Invariant());
  AppendDecimalPlaceWhenWhole(builder, start);
}

void StringBuilderExt::AppendDecimalInvariant(std::string& builder, const Platform::IFormattable& value,
                                              std::string_view format) {
  const std::size_t start = builder.size();
  builder.append(value.ToString(format, Invariant()));
  AppendDecimalPlaceWhenWhole(builder, start);
}

void StringBuilderExt::AppendDecimalInvariant(std::string& builder, const Platform::Decimal& value) {
  int64_t whole = 0;
  // Only whole values strictly between INT32_MIN and INT32_MAX take the integer path; the limits
  // themselves go to XML text.
  if (value.TryGetInt64(whole) && whole > INT32_MIN && whole < INT32_MAX) {
    AppendInteger(builder, static_cast<int32_t>(whole));
    builder.append(".0");
    return;
  }
  builder.append(XmlHelper::XmlConvertToString(value));
}

void StringBuilderExt::AppendDoubleInvariant(std::string& builder, double value) {
  // The range test keeps the int32_t cast in range, and a value such as 1.5 fails the trunc
  // comparison and goes to XML text.
  if (std::isfinite(value) && value == std::trunc(value) && value > -2147483648.0 && value < 2147483647.0) {
    AppendInteger(builder, static_cast<int32_t>(value));
    builder.append(".0");
    return;
  }
  builder.append(XmlHelper::XmlConvertToString(value));
}

void StringBuilderExt::AppendFloatInvariant(std::string& builder, float value) {
  // The float bound is 2147483648.0f exclusive; the largest float below it, 2147483520, still
  // takes the integer path.
  if (std::isfinite(value) && value == std::trunc(value) && value > -2147483648.0f && value < 2147483648.0f) {
    AppendInteger(builder, static_cast<int32_t>(value));
    builder.append(".0");
    return;
  }
  builder.append(XmlHelper::XmlConvertToString(value));
}

void StringBuilderExt::AppendXmlDateTimeUtcRoundTrip(std::string& builder, Platform::DateTime dateTime) {
  AppendDateTime(builder, dateTime, true);
}

void StringBuilderExt::AppendXmlDateTimeUtcRoundTripFixed(std::string& builder, Platform::DateTime dateTime) {
  AppendDateTime(builder, dateTime, false);
}

void StringBuilderExt::Append2DigitsZeroPadded(std::string& builder, int32_t number) {
  // 0 to 59 come from the table; other values compute their last two digits, e.g. 87 as '8' then
  // '7'.
  if (number >= 0 && number < 60) {
    builder.append(&kTwoDigits[2 * number], 2);
    return;
  }
  const auto value = static_cast<uint32_t>(number);
  builder.push_back(static_cast<char>('0' + value / 10 % 10));
  builder.push_back(static_cast<char>('0' + value % 10));
}

void StringBuilderExt::Append4DigitsZeroPadded(std::string& builder, int32_t number) {
  if (number >= 1000 && number <= 9999) {
    AppendInteger(builder, number);
    return;
  }
  ApppendValueWithDigitCount(builder, static_cast<uint32_t>(number), 4);
}

void StringBuilderExt::ApppendValueWithDigitCount(std::string& builder, uint32_t value, int32_t digitCount) {
  if (digitCount <= 0) return;
  const std::size_t start = builder.size();
  // Zeros are written first and digits overwrite them from the right, so leading zeros stay when
  // value runs out and higher digits are dropped: 1234 with 2 digits gives "34", with 6 gives
  // "001234".
  builder.append(static_cast<std::size_t>(digitCount), '0');
  for (std::size_t i = builder.size(); i > start && value != 0; value /= 10) {
    builder[--i] = static_cast<char>('0' + value % 10);
  }
}

int32_t StringBuilderExt::CalculateDigitCount(uint32_t value) noexcept {
  int32_t count = 1;
  // Counts divisions by ten: 4294967295 divides nine times, giving 10.
  while (value >= 10) {
    value /= 10;
    ++count;
  }
  return count;
}

void StringBuilderExt::CopyToStream(const std::string& builder, Platform::MemoryStream& stream,
                                    const Platform::Encoding& encoding) {
  const int64_t position = stream.Position();
  // The length is raised to the encoding's worst case first so the buffer span is large enough for
  // one GetBytes call.
  const auto maxBytes = static_cast<int64_t>(encoding.GetMaxByteCount(static_cast<int>(builder.size())));
  stream.SetLength(position + maxBytes);
  const std::span<uint8_t> buffer = stream.GetBuffer().subspan(static_cast<std::size_t>(position),
                                                               static_cast<std::size_t>(maxBytes));
  // Encoding everything in one call means no multi-byte character is split between calls.
  const auto written = static_cast<int64_t>(encoding.GetBytes(builder, buffer));
  stream.SetPosition(position + written);
  // The length is cut back to the bytes written, dropping anything that lay past them.
  if (stream.Length() != position + written) stream.SetLength(position + written);
}

int32_t StringBuilderExt::IndexOf(const std::string& builder, char c, int32_t startIndex) noexcept {
  // A negative start is clamped to 0; a start past the end makes find return npos and so -1.
  if (startIndex < 0) startIndex = 0;
  const std::size_t found = builder.find(c, static_cast<std::size_t>(startIndex));
  return found == std::string::npos ? -1 : static_cast<int32_t>(found);
}

int32_t StringBuilderExt::IndexOfAny(const std::string& builder, std::string_view chars, int32_t startIndex) noexcept {
  // Each byte from the start is compared with every byte of chars; a negative start is clamped to
  // 0.
  for (std::size_t i = startIndex < 0 ? 0 : static_cast<std::size_t>(startIndex); i < builder.size(); ++i) {
    if (CharArrayContains(builder[i], chars)) return static_cast<int32_t>(i);
  }
  return -1;
}

bool StringBuilderExt::CharArrayContains(char c, std::string_view chars) noexcept {
  for (char candidate : chars) {
    if (candidate == c) return true;
  }
  return false;
}

void StringBuilderExt::TrimRight(std::string& builder, std::size_t startPos) {
  std::size_t end = builder.size();
  // Each pass decodes the code point that ends at end and drops it only if it is valid, ends
  // exactly there and is white space.
  while (end > startPos) {
    // The last character starts at most three continuation bytes back.
    std::size_t begin = end - 1;
    // Steps back over at most three continuation bytes (10xxxxxx), never below startPos, to reach
    // the lead byte of a code point of up to four bytes.
    for (int back = 0; back < 3 && begin > startPos && (static_cast<unsigned char>(builder[begin]) & 0xC0) == 0x80;
         ++back) {
      --begin;
    }
    const Platform::Utf8CodePoint c = Platform::DecodeUtf8At(std::string_view(builder).substr(0, end), begin);
    // A stray continuation byte fails the length check: in "ab\x80 " the space goes, then begin
    // steps back to 'b', whose one byte does not reach end, so trimming stops.
    if (!c.valid || begin + c.length != end || !Platform::IsWhiteSpace(c.value)) break;
    end = begin;
  }
  builder.resize(end);
}

}  // namespace Inkwell::Internal
