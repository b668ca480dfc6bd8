/*
 * Tests Platform::Value, a box that holds integers, floating values, Decimal, text, characters,
 * dates, GUIDs, registered enums and flags, shared objects and exceptions. Most tests build a
 * table of cases and check each one in a loop. Text tests run every case through both
 * ToString(format, culture) and composite Format, so the two paths must give the same result.
 * Other tests cover TypeCode and type names, exact-type equality with matching hashes, ordering
 * within one kind, identity, formattability and exact unboxing.
 */
#include "platform/Value.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/TypeOf.h"

namespace ValueTestTypes {

// Declared without values, so Trace to Error are 0 to 4; that is why "D" formats Warn as "3" and
// Error compares above Debug.
enum class Level { Trace, Debug, Info, Warn, Error };
// Registers the names shown, under the type name "Tests.Level" that CodesAndTypes expects; because
// the underlying type is int, Code() reports Int32.
PLATFORM_DECLARE_ENUM(Level, "Tests.Level", Trace, Debug, Info, Warn, Error)

enum class Modes : uint8_t { None = 0, A = 1, B = 2, C = 4 };
// Registered as a flags enum under "Tests.Modes"; with uint8_t underneath, Code() reports Byte and
// "X" gives two hex digits, so A|C becomes "05".
PLATFORM_DECLARE_FLAGS_ENUM(Modes, "Tests.Modes", None, A, B, C)

// An object with value equality and a formattable text.
class Point final : public Platform::Object, public Platform::IFormattable {
 public:
  // A test object for the object path of Value; ToString, Equals and GetHashCode decide its text,
  // equality and hash when boxed.
  Point(int x, int y) : x_(x), y_(y) {}
  std::string ToString() const override { return "(" + std::to_string(x_) + "," + std::to_string(y_) + ")"; }
  std::string ToString(std::string_view format, const Platform::CultureInfo&) const override {
    // Only the format "x" changes the result; any other format, including an empty one, and the
    // culture are ignored, which gives "(1,2)" for an empty format and "1" for "x".
    return format == "x" ? std::to_string(x_) : ToString();
  }
  bool Equals(const Object& other) const noexcept override {
    // dynamic_cast yields null for any Object that is not a Point, so such a pair is never equal.
    const auto* point = dynamic_cast<const Point*>(&other);
    return point != nullptr && point->x_ == x_ && point->y_ == y_;
  }
  // Equal points give equal hashes, as EqualityAndHashAsBoxedValues requires; for example (1,2)
  // hashes to 1*31+2 = 33.
  std::size_t GetHashCode() const noexcept override { return static_cast<std::size_t>(x_ * 31 + y_); }

 private:
  int x_;
  int y_;
};

}  // namespace ValueTestTypes

namespace {

using Platform::CultureInfo;
using Platform::Decimal;
using Platform::TypeCode;
using Platform::Value;
using ValueTestTypes::Level;
using ValueTestTypes::Modes;

const CultureInfo& Invariant() { return CultureInfo::InvariantCulture(); }
// The cases using this culture expect '.' to group thousands and ',' to separate decimals, as in
// "-1.234.567" and "1,5".
const CultureInfo& German() { return CultureInfo::GetCultureInfo("de"); }

// An enum class has no bitwise operators, so this one goes through uint8_t; A|C is 1|4 = 5.
Modes operator|(Modes a, Modes b) { return static_cast<Modes>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b)); }

// Each integer formats in hex at its own width: int8_t -1 gives "FF" and uint64_t max gives
// sixteen F's. Kinds that ignore the format still print: true with "X" gives "True", and NaN with
// "F2" gives "NaN". Decimal keeps its scale ("2.0" against "2"), and both an empty Value and
// DBNull give "".
TEST(Value, TextOfEveryKind) {
  // A Utc kind makes the round-trip "o" format end in "Z"; the default format gives month/day/year
  // with a 24-hour time.
  const Platform::DateTime date(2024, 2, 29, 13, 5, 6, 0, Platform::DateTimeKind::Utc);
  // The +2 hour offset appears as "+02:00" at the end of the "o" text.
  const Platform::DateTimeOffset offsetDate(2024, 2, 29, 13, 5, 6, Platform::TimeSpan(2, 0, 0));
  const Platform::Guid guid(0x01234567, 0x89AB, 0xCDEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF);
  struct Case {
    Value value;
    const char* format;
    // Held by reference; both helpers return references from CultureInfo, so the table does not
    // copy them.
    const CultureInfo& culture;
    const char* expected;
  } cases[] = {
      {Value(int8_t{-5}), "", Invariant(), "-5"},
      {Value(int8_t{-1}), "X", Invariant(), "FF"},
      {Value(uint8_t{255}), "", Invariant(), "255"},
      {Value(int16_t{-32768}), "N0", Invariant(), "-32,768"},
      {Value(uint16_t{65535}), "X", Invariant(), "FFFF"},
      {Value(42), "D5", Invariant(), "00042"},
      {Value(4000000000u), "", Invariant(), "4000000000"},
      {Value(std::numeric_limits<int64_t>::min()), "", Invariant(), "-9223372036854775808"},
      {Value(std::numeric_limits<uint64_t>::max()), "X", Invariant(), "FFFFFFFFFFFFFFFF"},
      {Value(-1234567), "N0", German(), "-1.234.567"},
      {Value(0.1f), "", Invariant(), "0.1"},
      {Value(-0.0), "", Invariant(), "-0"},
      {Value(std::nan("")), "F2", Invariant(), "NaN"},
      {Value(1.5), "", German(), "1,5"},
      {Value(1e15), "", Invariant(), "1E+15"},
      {Value(Decimal::Parse("2.0", Invariant())), "", Invariant(), "2.0"},
      {Value(Decimal(2)), "", Invariant(), "2"},
      {Value(Decimal::Parse("-0.5", Invariant())), "", German(), "-0,5"},
      {Value(Decimal::Parse("1234.5", Invariant())), "N2", Invariant(), "1,234.50"},
      {Value(true), "X", Invariant(), "True"},
      {Value(U'\u00E9'), "", Invariant(), "\u00E9"},
      {Value("abc"), "X", Invariant(), "abc"},
      {Value(date), "o", Invariant(), "2024-02-29T13:05:06.0000000Z"},
      {Value(date), "", Invariant(), "02/29/2024 13:05:06"},
      {Value(offsetDate), "o", Invariant(), "2024-02-29T13:05:06.0000000+02:00"},
      {Value(Platform::TimeSpan(1, 2, 3)), "", Invariant(), "01:02:03"},
      {Value(guid), "N", Invariant(), "0123456789abcdef0123456789abcdef"},
      {Value(Level::Warn), "", Invariant(), "Warn"},
      {Value(Level::Warn), "D", Invariant(), "3"},
      {Value(static_cast<Level>(99)), "", Invariant(), "99"},
      {Value(Modes::A | Modes::C), "", Invariant(), "A, C"},
      {Value(Modes::A | Modes::C), "X", Invariant(), "05"},
      {Value(static_cast<Modes>(9)), "", Invariant(), "9"},
      {Value(Modes::None), "", Invariant(), "None"},
      {Value(), "", Invariant(), ""},
      {Value::DBNull(), "", Invariant(), ""},
      {Value(std::make_shared<ValueTestTypes::Point>(1, 2)), "", Invariant(), "(1,2)"},
      {Value(std::make_shared<ValueTestTypes::Point>(1, 2)), "x", Invariant(), "1"},
  };
  for (const Case& c : cases) {
    // The expected text is streamed after the check so that a failure shows which case broke.
    EXPECT_EQ(c.value.ToString(c.format, c.culture), c.expected) << c.expected;
    // Composite formatting views a value as its contents and agrees with ToString.
    EXPECT_EQ(Platform::Format(c.culture, std::string("{0:") + c.format + "}", c.value), c.expected) << c.expected;
  }
  // A boxed exception_ptr has a text of its .NET-style type name followed by the message;
  // StartsWith leaves room for any text after that.
  const Value error(std::make_exception_ptr(Platform::IOException("disk gone")));
  EXPECT_THAT(error.ToString(), ::testing::StartsWith("System.IO.IOException: disk gone"));
}

TEST(ValueFormat, BooleanAndFlagsEnumInCompositeFormat) {
  const Modes flags = Modes::A | Modes::C;
  // This overload takes no culture argument; "{2:D}" prints the flags as their number, 5, while
  // "{1}" prints their names.
  EXPECT_EQ(Platform::Format("{0} {1} {2:D}", Value(true), Value(flags), Value(flags)), "True A, C 5");
  // The bool converts to a Value by itself, while the flags are boxed explicitly; FormatValues
  // takes the arguments as a vector.
  const std::vector<Value> args{true, Value(flags), Value(flags)};
  EXPECT_EQ(Platform::FormatValues(Invariant(), "{0} {1} {2:D}", args), "True A, C 5");
  // More arguments than fit the inline views.
  std::vector<Value> many;
  for (int i = 0; i < 12; ++i) many.emplace_back(i);
  // {0} gives "0", {11} gives "11" and {5,3} right-aligns 5 in 3 columns as "  5", so the whole
  // text is "011  5".
  EXPECT_EQ(Platform::FormatValues(Invariant(), "{0}{11}{5,3}", many), "011  5");
}

// Value kinds without a TypeCode of their own (TimeSpan, DateTimeOffset, Guid, exceptions,
// collections) report Object but still carry their own full type name. Enums report the code of
// their underlying integer. Exceptions map to a type by their C++ type: std::runtime_error becomes
// System.Exception and std::bad_alloc becomes System.OutOfMemoryException.
TEST(Value, CodesAndTypes) {
  struct Case {
    Value value;
    TypeCode code;
    const char* typeName;
  } cases[] = {
      {Value(true), TypeCode::Boolean, "System.Boolean"},
      {Value(U'x'), TypeCode::Char, "System.Char"},
      {Value(int8_t{1}), TypeCode::SByte, "System.SByte"},
      {Value(uint8_t{1}), TypeCode::Byte, "System.Byte"},
      {Value(int16_t{1}), TypeCode::Int16, "System.Int16"},
      {Value(uint16_t{1}), TypeCode::UInt16, "System.UInt16"},
      {Value(1), TypeCode::Int32, "System.Int32"},
      {Value(1u), TypeCode::UInt32, "System.UInt32"},
      {Value(1LL), TypeCode::Int64, "System.Int64"},
      {Value(1ULL), TypeCode::UInt64, "System.UInt64"},
      {Value(1.0f), TypeCode::Single, "System.Single"},
      {Value(1.0), TypeCode::Double, "System.Double"},
      {Value(Decimal(1)), TypeCode::Decimal, "System.Decimal"},
      {Value(Platform::DateTime()), TypeCode::DateTime, "System.DateTime"},
      {Value("a"), TypeCode::String, "System.String"},
      {Value(Platform::TimeSpan()), TypeCode::Object, "System.TimeSpan"},
      {Value(Platform::DateTimeOffset()), TypeCode::Object, "System.DateTimeOffset"},
      {Value(Platform::Guid()), TypeCode::Object, "System.Guid"},
      {Value(Level::Info), TypeCode::Int32, "Tests.Level"},
      {Value(Modes::A), TypeCode::Byte, "Tests.Modes"},
      {Value::DBNull(), TypeCode::DBNull, "System.DBNull"},
      {Value(std::make_exception_ptr(Platform::ArgumentNullException("x"))), TypeCode::Object,
       "System.ArgumentNullException"},
      {Value(std::make_exception_ptr(std::runtime_error("x"))), TypeCode::Object, "System.Exception"},
      {Value(std::make_exception_ptr(std::bad_alloc())), TypeCode::Object, "System.OutOfMemoryException"},
      {Value(std::make_shared<Platform::ValueDictionary>()), TypeCode::Object,
       "System.Collections.Generic.Dictionary`2[System.String,System.Object]"},
      {Value::From(std::vector<int>{1, 2}), TypeCode::Object, "System.Collections.Generic.List`1[System.Int32]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.Code(), c.code) << c.typeName;
    // ASSERT stops the test before the next line would dereference a null type.
    ASSERT_NE(c.value.GetType(), nullptr) << c.typeName;
    EXPECT_EQ(c.value.GetType()->FullName(), c.typeName);
  }
  // An empty Value has the code Empty and no type at all, unlike DBNull, which has both.
  EXPECT_EQ(Value().Code(), TypeCode::Empty);
  EXPECT_EQ(Value().GetType(), nullptr);
  // A null C string, a null exception_ptr and a null shared_ptr are all boxed as null rather than
  // as an empty string or object.
  EXPECT_TRUE(Value(static_cast<const char*>(nullptr)).IsNull());
  EXPECT_TRUE(Value(std::exception_ptr()).IsNull());
  EXPECT_TRUE(Value(std::shared_ptr<ValueTestTypes::Point>()).IsNull());
}

// Equality needs the same boxed type: 1 is not equal to 1LL, 1u or 1.0. Within a type, NaN equals
// NaN, 0.0 equals -0.0, Decimal ignores scale and DateTime ignores kind. DateTimeOffset compares
// the instant, so 12:00 at +1 equals 11:00 at +0. Objects use Equals: two separate dictionaries
// differ, and two Points with the same fields are equal.
TEST(Value, EqualityAndHashAsBoxedValues) {
  const auto point = std::make_shared<ValueTestTypes::Point>(1, 2);
  struct Case {
    Value left;
    Value right;
    bool equal;
  } cases[] = {
      {Value(1), Value(1), true},
      {Value(1), Value(int64_t{1}), false},
      {Value(1), Value(1u), false},
      {Value(1), Value(1.0), false},
      {Value("a"), Value("a"), true},
      {Value("a"), Value("A"), false},
      {Value(std::nan("")), Value(std::nan("")), true},
      {Value(0.0), Value(-0.0), true},
      {Value(Decimal::Parse("2.0", Invariant())), Value(Decimal(2)), true},
      {Value(Level::Warn), Value(3), false},
      {Value(Level::Warn), Value(Level::Warn), true},
      {Value(Platform::DateTime(1, Platform::DateTimeKind::Utc)), Value(Platform::DateTime(1)), true},
      {Value(Platform::DateTimeOffset(2024, 1, 1, 12, 0, 0, Platform::TimeSpan(1, 0, 0))),
       Value(Platform::DateTimeOffset(2024, 1, 1, 11, 0, 0, Platform::TimeSpan())), true},
      {Value(point), Value(point), true},
      {Value(point), Value(std::make_shared<ValueTestTypes::Point>(1, 2)), true},
      {Value(point), Value(std::make_shared<ValueTestTypes::Point>(2, 1)), false},
      {Value(std::make_shared<Platform::ValueDictionary>()), Value(std::make_shared<Platform::ValueDictionary>()),
       false},
      {Value(), Value(), true},
      {Value(), Value(""), false},
      {Value::DBNull(), Value(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.left.Equals(c.right), c.equal) << c.left.ToString() << " vs " << c.right.ToString();
    // Checks the reverse direction too, so Equals must be symmetric for every case.
    EXPECT_EQ(c.right.Equals(c.left), c.equal) << c.left.ToString() << " vs " << c.right.ToString();
    if (c.equal) {
      // Hashes are compared only for equal pairs; unequal values may share a hash.
      EXPECT_EQ(c.left.GetHashCode(), c.right.GetHashCode()) << c.left.ToString();
    }
  }
}

TEST(Value, OrderingWithinAKind) {
  // CompareTo gives -1, 0 or 1 within one kind. It gives nullopt across kinds (Int32 against
  // Int64), for empty values and for objects such as Point that define no ordering.
  EXPECT_EQ(Value(1).CompareTo(Value(2)), -1);
  EXPECT_EQ(Value("b").CompareTo(Value("a")), 1);
  // NaN sorts below every number, so it compares less than -1.0.
  EXPECT_EQ(Value(std::nan("")).CompareTo(Value(-1.0)), -1);
  // Decimals compare by value, not scale, so 2.50 against 2.5 gives 0.
  EXPECT_EQ(Value(Decimal::Parse("2.50", Invariant())).CompareTo(Value(Decimal::Parse("2.5", Invariant()))), 0);
  EXPECT_EQ(Value(Level::Error).CompareTo(Value(Level::Debug)), 1);
  EXPECT_EQ(Value(1).CompareTo(Value(int64_t{2})), std::nullopt);
  EXPECT_EQ(Value().CompareTo(Value()), std::nullopt);
  EXPECT_EQ(Value(std::make_shared<ValueTestTypes::Point>(1, 2))
                .CompareTo(Value(std::make_shared<ValueTestTypes::Point>(1, 2))),
            std::nullopt);
}

TEST(Value, IdentityIsTheObjectOrException) {
  const auto point = std::make_shared<ValueTestTypes::Point>(1, 2);
  // For a shared object, the identity is the raw pointer of the object the Value holds.
  EXPECT_EQ(Value(point).Identity(), point.get());
  const auto error = std::make_exception_ptr(Platform::IOException("x"));
  EXPECT_NE(Value(error).Identity(), nullptr);
  // Two Values made from the same exception_ptr give the same identity, so identity follows the
  // exception, not the box.
  EXPECT_EQ(Value(error).Identity(), Value(error).Identity());
  // Numbers and strings have no identity, so they give nullptr.
  EXPECT_EQ(Value(5).Identity(), nullptr);
  EXPECT_EQ(Value("x").Identity(), nullptr);
}

TEST(Value, FormattableKinds) {
  EXPECT_TRUE(Value(1).IsFormattable());
  EXPECT_TRUE(Value(Decimal(1)).IsFormattable());
  EXPECT_TRUE(Value(Platform::Guid()).IsFormattable());
  EXPECT_TRUE(Value(Level::Info).IsFormattable());
  EXPECT_TRUE(Value(std::make_shared<ValueTestTypes::Point>(1, 2)).IsFormattable());
  // Booleans, strings, characters and a KeyValueList count as not formattable, even though bool
  // and string print under any format in TextOfEveryKind.
  EXPECT_FALSE(Value(true).IsFormattable());
  EXPECT_FALSE(Value("x").IsFormattable());
  EXPECT_FALSE(Value(U'x').IsFormattable());
  EXPECT_FALSE(Value(std::make_shared<Platform::KeyValueList>()).IsFormattable());
}

TEST(Value, UnboxingIsExact) {
  EXPECT_EQ(Value(5).As<int32_t>(), 5);
  EXPECT_EQ(Value(Level::Info).As<Level>(), Level::Info);
  // An empty Value unboxes to an empty string or an empty optional, but throws when asked for an
  // int32_t.
  EXPECT_EQ(Value().As<std::string>(), "");
  EXPECT_EQ(Value().As<std::optional<int>>(), std::nullopt);
  EXPECT_EQ(Value::From(std::vector<int>{1, 2}).As<std::vector<int>>(), (std::vector<int>{1, 2}));
  // Unboxing needs the exact type: a boxed Int32 does not widen to Int64. The message gives both
  // full type names.
  EXPECT_THAT([] { (void)Value(5).As<int64_t>(); },
              ::testing::ThrowsMessage<Platform::InvalidCastException>(
                  ::testing::StrEq("Invalid cast from 'System.Int32' to 'System.Int64'.")));
  EXPECT_THAT([] { (void)Value().As<int32_t>(); },
              ::testing::ThrowsMessage<Platform::InvalidCastException>(
                  ::testing::StrEq("Null object cannot be converted to a value type.")));
  // A plain int 3 does not unbox as Level, even though Warn is 3; the enum type must match too.
  EXPECT_THROW((void)Value(3).As<Level>(), Platform::InvalidCastException);
}

}  // namespace
