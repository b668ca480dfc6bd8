/*
 * Implements EnumInfo, which turns a stringised member list and value patterns into members, and
 * formats and parses enum values as 64-bit patterns. The constructor keeps members in declaration
 * order and builds ascending_, a stable index list by value, which flag formatting walks from the
 * top. Normalize cuts any pattern to the underlying width and extends it again, so formatting and
 * parsing agree on one form. Parse and TryParse share TryParseCore; Parse turns its ParseResult
 * into exceptions, and TryParse turns it into false.
 */
#include "platform/Enum.h"

#include <algorithm>

#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Number.h"
#include "platform/Text.h"
#include "platform/TypeRegistry.h"
#include "platform/Wordings.h"

namespace Platform {

namespace {

// Gives the byte width of the underlying type. Int64, UInt64 and any other code fall to 8, which
// leaves patterns unchanged in Normalize and gives 16 hex digits.
int WidthOf(TypeCode code) {
  switch (code) {
    case TypeCode::SByte:
    case TypeCode::Byte:
      return 1;
    case TypeCode::Int16:
    case TypeCode::UInt16:
      return 2;
    case TypeCode::Int32:
    case TypeCode::UInt32:
      return 4;
    default:
      return 8;
  }
}

// Picks the overflow message for the underlying type; UInt64 and any unlisted code share the last
// message.
const char* OverflowTextOf(TypeCode code) {
  switch (code) {
    case TypeCode::SByte:
      return Wordings::SByteOverflow;
    case TypeCode::Byte:
      return Wordings::ByteOverflow;
    case TypeCode::Int16:
      return Wordings::Int16Overflow;
    case TypeCode::UInt16:
      return Wordings::UInt16Overflow;
    case TypeCode::Int32:
      return Wordings::Int32Overflow;
    case TypeCode::UInt32:
      return Wordings::UInt32Overflow;
    case TypeCode::Int64:
      return Wordings::Int64Overflow;
    default:
      return Wordings::UInt64Overflow;
  }
}

// The number of the underlying type in `text` (invariant digits): 1 read, 0 not a number, -1 out
// of range.
template <typename T>
int ReadNumber(std::string_view text, uint64_t& bits) {
  // ParseNumber reports range errors as OverflowException and malformed text as FormatException.
  // Mapping these to -1 and 0 lets the caller try member names on 0. bits is written only on
  // success.
  try {
    const T value = ParseNumber<T>(text, CultureInfo::InvariantCulture());
    // Signed values go through int64_t so they are sign-extended: int8_t -1 becomes
    // 0xFFFFFFFFFFFFFFFF, the same pattern that Make stores.
    bits = std::is_signed_v<T> ? static_cast<uint64_t>(static_cast<int64_t>(value)) : static_cast<uint64_t>(value);
    return 1;
  } catch (const OverflowException&) {
    return -1;
  } catch (const FormatException&) {
    return 0;
  }
}

// Checks the number against the range of the underlying type itself: "256" overflows a Byte enum
// but reads for an Int16 one.
int ReadUnderlying(TypeCode code, std::string_view text, uint64_t& bits) {
  switch (code) {
    case TypeCode::SByte:
      return ReadNumber<int8_t>(text, bits);
    case TypeCode::Byte:
      return ReadNumber<uint8_t>(text, bits);
    case TypeCode::Int16:
      return ReadNumber<int16_t>(text, bits);
    case TypeCode::UInt16:
      return ReadNumber<uint16_t>(text, bits);
    case TypeCode::Int32:
      return ReadNumber<int32_t>(text, bits);
    case TypeCode::UInt32:
      return ReadNumber<uint32_t>(text, bits);
    case TypeCode::Int64:
      return ReadNumber<int64_t>(text, bits);
    default:
      return ReadNumber<uint64_t>(text, bits);
  }
}

}  // namespace

// Pairs names with bits by position. The names are split at commas and trimmed, and pairing stops
// when either list runs out, so extra names or values are dropped. For "A, B" with bits {1, 2},
// the members are A=1 and B=2.
EnumInfo::EnumInfo(std::string_view fullName, std::string_view names, std::span<const uint64_t> bits,
                   TypeCode underlying, bool flags)
    : fullName_(fullName), underlying_(underlying), flags_(flags) {
  members_.reserve(bits.size());
  size_t index = 0;
  while (!names.empty() && index < bits.size()) {
    const size_t comma = names.find(',');
    std::string_view name = Trim(names.substr(0, comma));
    members_.push_back(Member{std::string(name), bits[index++]});
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
  }
  // Sorting indexes rather than members keeps members_ in declaration order for GetName, and
  // stable_sort keeps equal values in declaration order. Values compare as unsigned patterns, so
  // negative signed values sort last.
  ascending_.resize(members_.size());
  for (size_t i = 0; i < ascending_.size(); ++i) ascending_[i] = i;
  std::stable_sort(ascending_.begin(), ascending_.end(),
                   [&](size_t a, size_t b) { return members_[a].Bits < members_[b].Bits; });
}

// Cuts after the last '.' or '+', so "Tests.Outer+Signed" gives "Signed"; a name with neither is
// returned whole.
std::string_view EnumInfo::Name() const noexcept {
  const size_t cut = fullName_.find_last_of(".+");
  return cut == std::string::npos ? std::string_view(fullName_) : std::string_view(fullName_).substr(cut + 1);
}

// Cuts only at the last '.', so "Tests.Outer+Signed" gives "Tests", and a name with no '.' has an
// empty namespace.
std::string_view EnumInfo::Namespace() const noexcept {
  const size_t cut = fullName_.find_last_of('.');
  return cut == std::string::npos ? std::string_view() : std::string_view(fullName_).substr(0, cut);
}

bool EnumInfo::IsSigned() const noexcept {
  return underlying_ == TypeCode::SByte || underlying_ == TypeCode::Int16 || underlying_ == TypeCode::Int32 ||
         underlying_ == TypeCode::Int64;
}

const TypeInfo& EnumInfo::Type() const { return TypeRegistry::Instance().TypeOfEnum(*this); }

// Shifts the low width*8 bits to the top and back again. For signed types the right shift is on
// int64_t and re-extends the sign; otherwise it fills with zeros. For Int16, 0x1FFFE becomes
// 0xFFFFFFFFFFFFFFFE (-2); for Byte, 0x105 becomes 0x05.
uint64_t EnumInfo::Normalize(uint64_t bits) const noexcept {
  const int width = WidthOf(underlying_);
  if (width == 8) return bits;
  const int shift = 64 - width * 8;
  if (IsSigned()) return static_cast<uint64_t>(static_cast<int64_t>(bits << shift) >> shift);
  return (bits << shift) >> shift;
}

// Searches linearly in declaration order, so among equal values the first-declared name wins.
std::optional<std::string_view> EnumInfo::GetName(uint64_t bits) const noexcept {
  bits = Normalize(bits);
  for (const Member& member : members_) {
    if (member.Bits == bits) return std::string_view(member.Name);
  }
  return std::nullopt;
}

void EnumInfo::AppendNumber(std::string& out, uint64_t bits) const {
  // Signed types print the pattern as int64_t, so 0xFFFFFFFFFFFFFFFE prints "-2"; unsigned types
  // print it as it is.
  out += IsSigned() ? std::to_string(static_cast<int64_t>(bits)) : std::to_string(bits);
}

// Decomposes greedily from the largest value down, taking each member whose bits are all still in
// rest and removing them. It succeeds only if no bit is left over, then writes the names in
// reverse, that is in ascending value. For Modes with 7: C(4) is taken, then AB(3), leaving 0, and
// the output is "AB, C".
bool EnumInfo::AppendFlagNames(std::string& out, uint64_t bits) const {
  // A zero member always sorts first, as the unsigned minimum. So zero gives that member's name
  // when one exists, and "0" otherwise.
  if (bits == 0) {
    if (!ascending_.empty() && members_[ascending_.front()].Bits == 0) {
      out += members_[ascending_.front()].Name;
    } else {
      out += '0';
    }
    return true;
  }
  std::vector<size_t> found;
  uint64_t rest = bits;
  for (size_t i = ascending_.size(); i-- > 0;) {
    const uint64_t value = members_[ascending_[i]].Bits;
    // A zero value at the front ends the walk, and value != 0 skips any further zero members,
    // which add no bits.
    if (i == 0 && value == 0) break;
    if (value != 0 && (rest & value) == value) {
      rest -= value;
      found.push_back(ascending_[i]);
    }
  }
  // On failure nothing has been appended to out yet, so the caller can write the number instead.
  if (rest != 0) return false;
  for (size_t i = found.size(); i-- > 0;) {
    out += members_[found[i]].Name;
    if (i > 0) out += ", ";
  }
  return true;
}

// Normalizes first so that names, numbers and hex all see the in-range pattern. An empty format
// means 'G' and a single character selects the form. A longer format becomes '?', which reaches
// the default case and throws.
void EnumInfo::AppendText(std::string& out, uint64_t bits, std::string_view format) const {
  bits = Normalize(bits);
  char form = 'G';
  if (format.size() == 1) {
    form = format[0];
  } else if (!format.empty()) {
    form = '?';
  }
  switch (form) {
    case 'G':
    case 'g':
      // G tries the exact name first, then a full decomposition for flag sets only, then the
      // number. Level 7 gives "7"; Modes 5 gives "A, C".
      if (const auto name = GetName(bits)) {
        out += *name;
      } else if (!flags_ || !AppendFlagNames(out, bits)) {
        AppendNumber(out, bits);
      }
      return;
    case 'F':
    case 'f':
      // F differs from G only in decomposing for any enum, flag set or not.
      if (const auto name = GetName(bits)) {
        out += *name;
      } else {
        const size_t start = out.size();
        if (!AppendFlagNames(out, bits)) {
          out.resize(start);
          AppendNumber(out, bits);
        }
      }
      return;
    case 'D':
    case 'd':
      AppendNumber(out, bits);
      return;
    case 'X':
    case 'x': {
      // Writes two hex digits per byte of width. The mask drops the sign extension, so Int16 -2
      // prints "FFFE". 64-bit types skip the mask because shifting a 64-bit value by 64 is
      // undefined.
      const int digits = WidthOf(underlying_) * 2;
      const uint64_t masked = digits == 16 ? bits : bits & ((uint64_t{1} << (digits * 4)) - 1);
      out += ToHex(masked, digits, true);
      return;
    }
    default:
      throw FormatException(Wordings::EnumBadFormat);
  }
}

std::string EnumInfo::ToString(uint64_t bits, std::string_view format) const {
  std::string out;
  AppendText(out, bits, format);
  return out;
}

// bits is 0 on every result other than Ok: it is cleared here, ReadNumber writes it only on
// success, and overflow clears it again.
EnumInfo::ParseResult EnumInfo::TryParseCore(std::string_view text, bool ignoreCase, uint64_t& bits) const {
  bits = 0;
  const std::string_view trimmed = Trim(text);
  if (trimmed.empty()) return ParseResult::Blank;
  const char first = trimmed.front();
  // Only text that starts with a digit, '-' or '+' is tried as a number. Text that does not read
  // as one, such as "1x", falls through to the member-name lookup.
  if ((first >= '0' && first <= '9') || first == '-' || first == '+') {
    const int read = ReadUnderlying(underlying_, trimmed, bits);
    if (read > 0) return ParseResult::Ok;
    // An overflowing number does not fall back to names, so "256" for a Byte enum is an error
    // rather than a lookup.
    if (read < 0) {
      bits = 0;
      return ParseResult::Overflow;
    }
  }
  uint64_t result = 0;
  std::string_view rest = trimmed;
  // Each comma-separated piece must match a member. An empty piece, as after the comma in "A,",
  // fails the whole text. Matches are OR-ed, so "A, C" gives 1 | 4 = 5.
  for (;;) {
    const size_t comma = rest.find(',');
    const std::string_view name = Trim(rest.substr(0, comma));
    const Member* found = nullptr;
    for (const Member& member : members_) {
      if (ignoreCase ? EqualsOrdinalIgnoreCase(member.Name, name) : member.Name == name) {
        found = &member;
        break;
      }
    }
    if (found == nullptr) return ParseResult::NotFound;
    result |= found->Bits;
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  bits = Normalize(result);
  return ParseResult::Ok;
}

// Maps each failure to its exception; NotFound quotes the text as passed, untrimmed.
uint64_t EnumInfo::Parse(std::string_view text, bool ignoreCase) const {
  uint64_t bits = 0;
  switch (TryParseCore(text, ignoreCase, bits)) {
    case ParseResult::Ok:
      return bits;
    case ParseResult::Blank:
      throw ArgumentException(Wordings::EnumMustSpecifyValue);
    case ParseResult::NotFound:
      throw ArgumentException(Format(CultureInfo::InvariantCulture(), Wordings::EnumValueNotFound, text));
    case ParseResult::Overflow:
      break;
  }
  // Only Overflow gets here, because every other case returns or throws.
  throw OverflowException(OverflowTextOf(underlying_));
}

// Turns allocation failure into false rather than an exception. On any false result bits is 0.
bool EnumInfo::TryParse(std::string_view text, bool ignoreCase, uint64_t& bits) const noexcept {
  try {
    if (TryParseCore(text, ignoreCase, bits) == ParseResult::Ok) return true;
  } catch (const std::bad_alloc&) {
  }
  bits = 0;
  return false;
}

}  // namespace Platform
