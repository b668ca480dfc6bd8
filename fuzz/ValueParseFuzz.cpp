// The text parsers behind boxed values on arbitrary text: EnumInfo::Parse, Decimal::Parse, the
// culture number parsers of every width and ChangeType from text to every type code. The first
// byte chooses the culture (invariant, German, Swedish) and the ignore-case flag; the rest is the
// text. Only the documented failures may be raised (FormatException, OverflowException,
// ArgumentException, InvalidCastException); anything else aborts. A value that parses writes a text
// that parses back to the same value (decimals with the same scale; a date's culture text need only
// parse, and its round-trip form gives the same date).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ChangeType.h"
#include "platform/CultureInfo.h"
#include "platform/DateTime.h"
#include "platform/Decimal.h"
#include "platform/Enum.h"
#include "platform/Exception.h"
#include "platform/Number.h"
#include "platform/Value.h"

namespace ValueParseFuzzTypes {
enum class Level : int16_t { Trace, Debug, Info, Warn, Error, Off = -1 };
PLATFORM_DECLARE_ENUM(Level, "Fuzz.Level", Trace, Debug, Info, Warn, Error, Off)
enum class Modes : uint64_t { None = 0, A = 1, B = 2, C = 4, High = 0x8000000000000000 };
PLATFORM_DECLARE_FLAGS_ENUM(Modes, "Fuzz.Modes", None, A, B, C, High)
}  // namespace ValueParseFuzzTypes

namespace {

using namespace Platform;

template <typename Action>
bool Guarded(Action&& action) {
  try {
    action();
    return true;
  } catch (const FormatException&) {
  } catch (const OverflowException&) {
  } catch (const InvalidCastException&) {
  } catch (const ArgumentException&) {
  } catch (...) {
    std::abort();
  }
  return false;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void FuzzEnum(const EnumInfo& info, std::string_view text, bool ignoreCase) {
  uint64_t bits = 0;
  const bool parsed = Guarded([&] { bits = info.Parse(text, ignoreCase); });
  uint64_t tried = 1;
  Check(info.TryParse(text, ignoreCase, tried) == parsed);
  Check(tried == (parsed ? bits : 0));
  if (!parsed) return;
  Check(info.Parse(info.ToString(bits)) == bits);
  Check(info.Parse(info.ToString(bits, "D")) == bits);
}

template <typename T>
void FuzzNumber(std::string_view text, const CultureInfo& culture) {
  T value{};
  const bool parsed = Guarded([&] { value = ParseNumber<T>(text, culture); });
  T tried{};
  Check(TryParseNumber(text, culture, tried) == parsed);
  if (!parsed) return;
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(value)) return Check(std::isnan(tried));
    Check(std::memcmp(&value, &tried, sizeof value) == 0);
    const T back = ParseNumber<T>(ToString(value, "R", culture), culture);
    Check(std::memcmp(&value, &back, sizeof value) == 0);
  } else {
    Check(tried == value);
    Check(ParseNumber<T>(ToString(value, "", culture), culture) == value);
  }
}

void FuzzDecimal(std::string_view text, const CultureInfo& culture) {
  Decimal value;
  const bool parsed = Guarded([&] { value = Decimal::Parse(text, culture); });
  Decimal tried;
  Check(Decimal::TryParse(text, culture, tried) == parsed);
  if (!parsed) return;
  Check(tried == value && tried.Scale() == value.Scale());
  const Decimal back = Decimal::Parse(value.ToString("", culture), culture);
  Check(back == value && back.Scale() == value.Scale());
  Check(back.Hash() == value.Hash());
}

void FuzzChangeType(std::string_view text, const CultureInfo& culture) {
  const Value source{std::string(text)};
  for (int code = 0; code <= 18; ++code) {
    if (code == 17) continue;
    const auto target = static_cast<TypeCode>(code);
    Value result;
    if (!Guarded([&] { result = ChangeType(source, target, culture); })) continue;
    Check(result.Code() == target || (target == TypeCode::Object && result.Code() == TypeCode::String));
    // Its text converts back to the same value.
    if (const float* single = result.TryGet<float>(); single != nullptr && std::isnan(*single)) continue;
    if (const double* number = result.TryGet<double>(); number != nullptr && std::isnan(*number)) continue;
    if (target == TypeCode::Object || target == TypeCode::String) continue;
    const Value text2 = ChangeType(result, TypeCode::String, culture);
    const Value back = ChangeType(text2, target, culture);
    if (const DateTime* date = result.TryGet<DateTime>(); date != nullptr) {
      // A culture's text of a date drops fractions of a second and, where its short date writes two
      // year digits, the century: that text need only parse. The round-trip form keeps everything.
      const CultureInfo& invariant = CultureInfo::InvariantCulture();
      Check(DateTime::ParseExact(date->ToString("o", invariant), "o", invariant).Ticks() == date->Ticks());
      continue;
    }
    Check(back.Equals(result));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const CultureInfo* cultures[] = {&CultureInfo::InvariantCulture(), &CultureInfo::GetCultureInfo("de"),
                                   &CultureInfo::GetCultureInfo("sv")};
  const CultureInfo& culture = *cultures[data[0] % 3];
  const bool ignoreCase = (data[0] & 4) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  FuzzEnum(EnumOf<ValueParseFuzzTypes::Level>(), text, ignoreCase);
  FuzzEnum(EnumOf<ValueParseFuzzTypes::Modes>(), text, ignoreCase);
  FuzzNumber<int8_t>(text, culture);
  FuzzNumber<uint8_t>(text, culture);
  FuzzNumber<int16_t>(text, culture);
  FuzzNumber<uint16_t>(text, culture);
  FuzzNumber<int32_t>(text, culture);
  FuzzNumber<uint32_t>(text, culture);
  FuzzNumber<int64_t>(text, culture);
  FuzzNumber<uint64_t>(text, culture);
  FuzzNumber<float>(text, culture);
  FuzzNumber<double>(text, culture);
  FuzzDecimal(text, culture);
  FuzzChangeType(text, culture);
  return 0;
}
