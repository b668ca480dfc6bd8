/*
 * Checks the line-ending modes through their public interface: lookup that ignores case and
 * returns the shared instances, the errors for unknown, empty and null names, equality by text,
 * and boxing plus registry conversion. The boxing test calls RegisterLibrary first, because the
 * conversion hooks that ChangeType uses are registered there.
 */
#include "logging/targets/LineEndingMode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logging/internal/LibraryRegistration.h"
#include "platform/ChangeType.h"
#include "platform/TypeOf.h"
#include "testing/ExpectedError.h"

namespace TestSupport {
namespace {

using Inkwell::Targets::LineEndingMode;

TEST(LineEndingModeTest, FromStringIgnoresCase) {
  const std::vector<std::pair<std::string, const LineEndingMode*>> rows{
      {"crlf", &LineEndingMode::CRLF}, {"Crlf", &LineEndingMode::CRLF},       {"CRLF", &LineEndingMode::CRLF},
      {"lf", &LineEndingMode::LF},     {"cR", &LineEndingMode::CR},           {"DEFAULT", &LineEndingMode::Default},
      {"null", &LineEndingMode::Null}, {"None", &LineEndingMode::None},
  };
  for (const auto& [name, expected] : rows) {
    const LineEndingMode& mode = LineEndingMode::FromString(name);
    // Compares addresses, so a lookup must return the shared constant itself, not an equal copy.
    EXPECT_EQ(&mode, expected) << name;
    EXPECT_EQ(mode.ToString(), expected->Name()) << name;
  }
  EXPECT_EQ(LineEndingMode::CRLF.NewLineText(), "\r\n");
  // Built with an explicit length, because a std::string made from the literal "\0" would stop at
  // the NUL and be empty.
  EXPECT_EQ(LineEndingMode::Null.NewLineText(), std::string(1, '\0'));
  EXPECT_TRUE(LineEndingMode::None.NewLineText().empty());
}

TEST(LineEndingModeTest, UnknownAndMissingNames) {
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter("LineEndingMode is out of range", "name")},
                     [] { LineEndingMode::FromString("Windows"); }));
  // An empty name matches no mode, so it is out of range rather than null.
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter("LineEndingMode is out of range", "name")},
                     [] { LineEndingMode::FromString(""); }));
  // The cast selects the const char* overload, the only one that checks for null.
  EXPECT_TRUE(Raises({"System.ArgumentNullException", WithParameter("Value cannot be null.", "name")},
                     [] { LineEndingMode::FromString(static_cast<const char*>(nullptr)); }));
}

TEST(LineEndingModeTest, EqualityFollowsTheCharacters) {
  EXPECT_EQ(LineEndingMode::Default, LineEndingMode::LF);  // the platform newline is "\n"
  EXPECT_EQ(LineEndingMode::Default.GetHashCode(), LineEndingMode::LF.GetHashCode());
  EXPECT_TRUE(LineEndingMode::Default.Equals(LineEndingMode::LF));
  EXPECT_FALSE(LineEndingMode::CRLF == LineEndingMode::CR);
  // Null's single NUL character and None's empty text differ in length, so they compare unequal.
  EXPECT_FALSE(LineEndingMode::Null == LineEndingMode::None);
  EXPECT_EQ(LineEndingMode::Default.Name(), "Default");
}

TEST(LineEndingModeTest, BoxesAsItsSharedInstanceAndConvertsFromText) {
  Inkwell::Internal::RegisterLibrary();
  const Platform::Value boxed = Platform::Value::From(LineEndingMode::CR);
  EXPECT_EQ(boxed.GetType()->FullName(), "Inkwell.Targets.LineEndingMode");
  // The box holds no copy: its object is the CR constant itself.
  EXPECT_EQ(boxed.AsObject().get(), &LineEndingMode::CR);
  EXPECT_EQ(boxed.As<LineEndingMode>(), LineEndingMode::CR);

  const auto& culture = Platform::CultureInfo::InvariantCulture();
  const Platform::TypeInfo& type = Platform::TypeOf<LineEndingMode>();
  // Lowercase text still converts, since the registered hooks go through FromString.
  EXPECT_EQ(Platform::ChangeType(Platform::Value("crlf"), type, culture).AsObject().get(), &LineEndingMode::CRLF);
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter("LineEndingMode is out of range", "name")},
                     [&] { Platform::ChangeType(Platform::Value("Windows"), type, culture); }));
  // A non-string value gets an empty optional from FromValue, not an error.
  EXPECT_EQ(type.Conversions().FromValue(Platform::Value(5), culture), std::nullopt);
}

}  // namespace
}  // namespace TestSupport
