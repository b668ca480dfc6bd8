/*
 * Checks LogLevel's parsing, ordinal lookup, formatting, comparison when a level is absent, and
 * boxing. Each error case is checked through Raises by its exception type name and message and,
 * where WithParameter is given, the parameter name.
 */
#include "logging/LogLevel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "logging/internal/LibraryRegistration.h"
#include "platform/CultureInfo.h"
#include "platform/ExceptionData.h"
#include "platform/Format.h"
#include "platform/TypeOf.h"
#include "platform/Value.h"
#include "testing/ExpectedError.h"

namespace {

using Inkwell::LogLevel;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::WithParameter;

TEST(LogLevel, FromStringIgnoresCaseAndKnowsTheAliases) {
  struct Row {
    const char* name;
    const LogLevel& level;
  };
  // The rows mix letter cases and include all three aliases along with the plain names.
  const Row rows[] = {{"WARNING", LogLevel::Warn}, {"None", LogLevel::Off},    {"information", LogLevel::Info},
                      {"trace", LogLevel::Trace},  {"DEBUG", LogLevel::Debug}, {"Error", LogLevel::Error},
                      {"fAtAl", LogLevel::Fatal},  {"off", LogLevel::Off},     {"warn", LogLevel::Warn}};
  for (const Row& row : rows) EXPECT_EQ(LogLevel::FromString(row.name), row.level) << row.name;

  EXPECT_TRUE(Raises({"System.ArgumentException", WithParameter("Unknown log level: verbose", "levelName")},
                     [] { LogLevel::FromString("verbose"); }));
  // An empty view passes through the string_view overload and fails as an unknown name, not as a
  // null.
  EXPECT_TRUE(Raises({"System.ArgumentException", WithParameter("Unknown log level: ", "levelName")},
                     [] { LogLevel::FromString(std::string_view()); }));
  // Only the const char* overload can see a null, and it raises ArgumentNullException instead.
  EXPECT_TRUE(Raises({"System.ArgumentNullException", WithParameter("Value cannot be null.", "levelName")},
                     [] { LogLevel::FromString(static_cast<const char*>(nullptr)); }));
}

TEST(LogLevel, FromOrdinalCoversZeroToSix) {
  for (int32_t ordinal = 0; ordinal < LogLevel::kOrdinalCount; ++ordinal) {
    EXPECT_EQ(LogLevel::FromOrdinal(ordinal).Ordinal(), ordinal);
  }
  EXPECT_EQ(LogLevel::FromOrdinal(6).Name(), "Off");
  EXPECT_TRUE(Raises({"System.ArgumentException", WithParameter("Unknown loglevel: 7.", "ordinal")},
                     [] { LogLevel::FromOrdinal(7); }));
  EXPECT_TRUE(Raises({"System.ArgumentException", WithParameter("Unknown loglevel: -1.", "ordinal")},
                     [] { LogLevel::FromOrdinal(-1); }));
}

TEST(LogLevel, FormatsTheOrdinalOnlyForD) {
  const Platform::CultureInfo& invariant = Platform::CultureInfo::InvariantCulture();
  // Only the exact "D" and "d" give the ordinal 2; "N", no format and "DD" all give the name.
  EXPECT_EQ(Platform::Format(invariant, "{0:D}|{0:d}|{0:N}|{0}|{0:DD}", LogLevel::Info), "2|2|Info|Info|Info");
  EXPECT_EQ(LogLevel::Fatal.ToString(), "Fatal");
}

TEST(LogLevel, AnAbsentLevelCountsAsOff) {
  const std::optional<LogLevel> absent;
  // Fatal (5) against an absent level, counted as Off (6): 5 - 6 = -1.
  EXPECT_EQ(LogLevel::Fatal.CompareTo(absent), -1);
  // Trace (0) minus Fatal (5) gives -5.
  EXPECT_EQ(LogLevel::Trace.CompareTo(LogLevel::Fatal), -5);
  EXPECT_TRUE(absent == LogLevel::Off);                      // absent on the left is Off
  EXPECT_FALSE(LogLevel::Off == absent);                     // absent on the right equals no level
  EXPECT_TRUE(absent == std::optional<LogLevel>());          // two absent levels
  EXPECT_TRUE(absent != LogLevel::Fatal);
  // An absent level orders as Off, so it sorts above Fatal on either side of the comparison.
  EXPECT_TRUE(absent > LogLevel::Fatal);
  EXPECT_TRUE(LogLevel::Fatal < absent);
  EXPECT_TRUE(std::optional<LogLevel>(LogLevel::Warn) > std::optional<LogLevel>(LogLevel::Info));
  EXPECT_TRUE(LogLevel::Warn >= LogLevel::Warn);
  EXPECT_FALSE(LogLevel::Info > LogLevel::Warn);
  // CompareTo against another object: a level by ordinal, anything else as Off.
  EXPECT_EQ(LogLevel::Debug.CompareTo(static_cast<const Platform::Object&>(LogLevel::Info)), -1);
  const Platform::ExceptionData notALevel;
  // ExceptionData is an Object but not a level, so it counts as Off: 0 - 6 = -6.
  EXPECT_EQ(LogLevel::Trace.CompareTo(static_cast<const Platform::Object&>(notALevel)), -6);
}

TEST(LogLevel, ListsTheLevelsInOrdinalOrder) {
  std::vector<std::string> names;
  for (const LogLevel& level : LogLevel::AllLevels()) names.emplace_back(level.Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Trace", "Debug", "Info", "Warn", "Error", "Fatal", "Off"}));
  ASSERT_EQ(LogLevel::AllLoggingLevels().size(), 6u);
  EXPECT_EQ(LogLevel::AllLoggingLevels().back(), LogLevel::Fatal);
}

TEST(LogLevel, BoxesAsTheSharedRegisteredObject) {
  // Registers the library's types before boxing; the checks below read the registered type's full
  // name and its Ordinal property.
  Inkwell::Internal::RegisterLibrary();
  const Platform::Value boxed = Platform::Value::From(LogLevel::Warn);
  EXPECT_EQ(boxed.Code(), Platform::TypeCode::Object);
  EXPECT_EQ(boxed.GetType()->FullName(), "Inkwell.LogLevel");
  // A level parsed from text boxes to the same instance as the constant, because boxing goes by
  // ordinal.
  EXPECT_EQ(boxed.Identity(), Platform::Value::From(LogLevel::FromString("warn")).Identity());
  EXPECT_EQ(boxed, Platform::Value::From(LogLevel::Warn));
  EXPECT_EQ(boxed.As<LogLevel>(), LogLevel::Warn);
  EXPECT_EQ(boxed.ToString(), "Warn");
  // Reflection reads Warn's ordinal, 3, through the registered Ordinal property.
  EXPECT_EQ(boxed.GetType()->FindProperty("Ordinal")->GetValue(*boxed.AsObject()), Platform::Value(3));
  // An Int32 box is not a level, so unboxing it raises InvalidCastException naming both types.
  EXPECT_TRUE(Raises({"System.InvalidCastException", "Invalid cast from 'System.Int32' to 'Inkwell.LogLevel'."},
                     [] { Platform::Value(3).As<LogLevel>(); }));
}

}  // namespace
