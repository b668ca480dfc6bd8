/*
 * Declares three test enums in their own namespace and checks EnumInfo's description, parsing and
 * formatting through tables of rows. Level is a plain Int32 enum, Modes an 8-bit flag set with a
 * combined member AB, and Signed a 16-bit signed enum with a nested full name. Together the tables
 * cover name splitting, sign extension, unsigned range checks and flag decomposition with
 * overlapping members.
 */
#include "platform/Enum.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/TypeInfo.h"
#include "testing/ExpectedError.h"

namespace EnumTestTypes {

// Has no fixed underlying type, so it is int, reported as Int32, and its values run 0 to 4 by
// position.
enum class Level { Trace, Debug, Info, Warn, Error };
PLATFORM_DECLARE_ENUM(Level, "Tests.Level", Trace, Debug, Info, Warn, Error)

enum class Modes : uint8_t { None = 0, A = 1, B = 2, C = 4, AB = 3 };
// AB equals A | B, so 3 formats as the member AB and 7 as "AB, C" rather than "A, B, C".
PLATFORM_DECLARE_FLAGS_ENUM(Modes, "Tests.Modes", None, A, B, C, AB)

enum class Signed : int16_t { Minus = -1, Zero = 0 };
// The '+' in the full name makes Name() "Signed" while Namespace() stays "Tests".
PLATFORM_DECLARE_ENUM(Signed, "Tests.Outer+Signed", Minus, Zero)

}  // namespace EnumTestTypes

namespace {

using EnumTestTypes::Level;
using EnumTestTypes::Modes;
using Platform::EnumOf;
using TestSupport::ExpectedError;
using TestSupport::Raises;

TEST(EnumInfo, DeclarationDescribesTheEnum) {
  const Platform::EnumInfo& info = EnumOf<Level>();
  EXPECT_EQ(info.FullName(), "Tests.Level");
  EXPECT_EQ(info.Name(), "Level");
  EXPECT_EQ(info.Namespace(), "Tests");
  EXPECT_EQ(info.UnderlyingCode(), Platform::TypeCode::Int32);
  EXPECT_FALSE(info.IsFlags());
  ASSERT_EQ(info.Members().size(), 5u);
  EXPECT_EQ(info.Members()[3].Name, "Warn");
  EXPECT_EQ(info.Members()[3].Bits, 3u);
  EXPECT_TRUE(EnumOf<Modes>().IsFlags());
  EXPECT_EQ(EnumOf<EnumTestTypes::Signed>().Name(), "Signed");
  // -1 in int16_t is stored sign-extended to 64 bits.
  EXPECT_EQ(EnumOf<EnumTestTypes::Signed>().Members()[0].Bits, static_cast<uint64_t>(-1));
  // The registry's type of the enum.
  EXPECT_EQ(info.Type().FullName(), "Tests.Level");
  // The registry's type points back to this same EnumInfo object.
  EXPECT_EQ(info.Type().Enum(), &info);
  EXPECT_EQ(info.Type().Code(), Platform::TypeCode::Int32);
  // The default value equals Trace, the member whose value is 0.
  EXPECT_TRUE(info.Type().DefaultValue().Equals(Platform::Value(Level::Trace)));
}

// Each row must give the same bits from Parse and from TryParse. Each failure row must make Parse
// throw the exact exception type and message, and make TryParse return false.
TEST(EnumInfo, ParseRowsWithTheOriginalTexts) {
  const Platform::EnumInfo& level = EnumOf<Level>();
  const Platform::EnumInfo& modes = EnumOf<Modes>();
  struct Row {
    const Platform::EnumInfo& info;
    const char* text;
    bool ignoreCase;
    uint64_t expected;
  } rows[] = {
      {level, " Warn ", false, 3},
      {level, "warn", true, 3},
      {level, "1", false, 1},
      {level, "-1", false, static_cast<uint64_t>(-1)},  // defined or not
      {level, "+42", false, 42},
      {modes, "A, C", false, 5},
      {modes, " A ,B,C ", false, 7},
      {modes, "1", false, 1},
      {modes, "12", false, 12},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.info.Parse(row.text, row.ignoreCase), row.expected) << row.text;
    // Presetting bits to 99 shows that TryParse writes the result rather than leaving the old
    // value.
    uint64_t bits = 99;
    EXPECT_TRUE(row.info.TryParse(row.text, row.ignoreCase, bits)) << row.text;
    EXPECT_EQ(bits, row.expected) << row.text;
  }
  // "1x" starts with a digit but is not a number, so it is looked up as a name and not found. "-1"
  // on Modes overflows the unsigned byte rather than wrapping to 255.
  struct Failure {
    const Platform::EnumInfo& info;
    const char* text;
    bool ignoreCase;
    ExpectedError error;
  } failures[] = {
      {level, "warn", false, {"System.ArgumentException", "Requested value 'warn' was not found."}},
      {level, "Requested", false, {"System.ArgumentException", "Requested value 'Requested' was not found."}},
      {modes, "A,Nope", false, {"System.ArgumentException", "Requested value 'A,Nope' was not found."}},
      {modes, "A,", false, {"System.ArgumentException", "Requested value 'A,' was not found."}},
      {level, "", false, {"System.ArgumentException", "Must specify valid information for parsing in the string."}},
      {level, "  ", true, {"System.ArgumentException", "Must specify valid information for parsing in the string."}},
      {level, "99999999999", false,
       {"System.OverflowException", "Value was either too large or too small for an Int32."}},
      {modes, "256", false,
       {"System.OverflowException", "Value was either too large or too small for an unsigned byte."}},
      {modes, "-1", false,
       {"System.OverflowException", "Value was either too large or too small for an unsigned byte."}},
      {level, "1x", false, {"System.ArgumentException", "Requested value '1x' was not found."}},
  };
  for (const Failure& failure : failures) {
    EXPECT_TRUE(Raises(failure.error, [&] { (void)failure.info.Parse(failure.text, failure.ignoreCase); }))
        << failure.text;
    uint64_t bits = 99;
    EXPECT_FALSE(failure.info.TryParse(failure.text, failure.ignoreCase, bits)) << failure.text;
    // Every failure, overflow included, resets bits from 99 to 0.
    EXPECT_EQ(bits, 0u);
  }
  EXPECT_EQ(Platform::ParseEnum<Level>("Error"), Level::Error);
}

// The cases cover each format on each enum. F decomposes Level even though it is not a flag set.
// Signed values print with a minus sign under G and as two's complement digits of their own width
// under X.
TEST(EnumInfo, TextOfValuesAndFormats) {
  const Platform::EnumInfo& level = EnumOf<Level>();
  const Platform::EnumInfo& modes = EnumOf<Modes>();
  const Platform::EnumInfo& signedInfo = EnumOf<EnumTestTypes::Signed>();
  struct Case {
    const Platform::EnumInfo& info;
    uint64_t bits;
    const char* format;
    const char* expected;
  } cases[] = {
      {level, 2, "", "Info"},
      {level, 2, "g", "Info"},
      {level, 7, "", "7"},
      {level, 7, "F", "Warn, Error"},
      {level, 2, "D", "2"},
      {level, 2, "X", "00000002"},
      {modes, 5, "", "A, C"},
      {modes, 3, "", "AB"},         // a member of that exact value wins
      {modes, 7, "", "AB, C"},      // largest members first, written in ascending order
      {modes, 8, "", "8"},          // a bit no member covers
      {modes, 0, "", "None"},
      {modes, 5, "D", "5"},
      {modes, 5, "x", "05"},
      {level, 5, "F", "Debug, Error"},  // F: as flags (Trace is 0 and takes no part)
      {level, 8, "F", "8"},
      {signedInfo, static_cast<uint64_t>(-1), "", "Minus"},
      {signedInfo, static_cast<uint64_t>(-2), "", "-2"},
      {signedInfo, static_cast<uint64_t>(-2), "X", "FFFE"},
  };
  // The expected text doubles as the failure label.
  for (const Case& c : cases) EXPECT_EQ(c.info.ToString(c.bits, c.format), c.expected) << c.expected;
  // An unknown letter and a format longer than one character both throw FormatException.
  EXPECT_THROW((void)level.ToString(1, "Z"), Platform::FormatException);
  EXPECT_THROW((void)level.ToString(1, "GG"), Platform::FormatException);
}

}  // namespace
