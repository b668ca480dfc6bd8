/*
 * Table-driven tests for PropertyTypeConverter. In the first table each row pairs an input value,
 * a target type and a format with a predicate on the result. A second table pairs bad text with
 * the exact exception type and message the caller must see. Every row goes through a helper that
 * passes an invariant-culture provider, so culture-sensitive parses give the same result on any
 * machine. Both tests register the library first, and a local enum is declared to the platform to
 * cover enum parsing.
 */
#include "logging/config/PropertyTypeConverter.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/targets/LineEndingMode.h"
#include "platform/Encoding.h"
#include "platform/Enum.h"
#include "platform/Guid.h"
#include "platform/TimeSpan.h"
#include "platform/TypeOf.h"
#include "platform/Uri.h"
#include "testing/ExpectedError.h"

namespace TestSupport::PropertyConversionTests {

enum class Shade { Light = 1, Dark = 2 };
// Declares Shade to the platform under its full name with members Light and Dark, so
// TypeOf<Shade>() in the rows has a descriptor.
PLATFORM_DECLARE_ENUM(Shade, "TestSupport.PropertyConversionTests.Shade", Light, Dark)

namespace {

using Inkwell::Config::PropertyTypeConverter;
using Platform::TypeOf;
using Platform::Value;

// Convert takes the provider by pointer, and this invariant provider lives only for the call.
Value Convert(const Value& value, const Platform::TypeInfo& type, std::string_view format = {}) {
  const Platform::FormatProvider invariant(Platform::CultureInfo::InvariantCulture());
  return PropertyTypeConverter::Instance()->Convert(value, &type, format, &invariant);
}

struct Row {
  std::string name;
  Value value;
  // A reference member, so Row cannot be default-constructed or reassigned; the rows are
  // brace-initialised once.
  const Platform::TypeInfo& type;
  std::string format;
  // Receives the converted value and says whether it is right. On failure the loop prints the row
  // name and the value's text.
  std::function<bool(const Value&)> check;
};

TEST(PropertyTypeConverterTest, ConvertsToThePropertyType) {
  Inkwell::Internal::RegisterLibrary();
  // Parsed once and captured by both Guid rows, which check that the 'N' form and the braced form
  // give this same Guid.
  const Platform::Guid guid = Platform::Guid::Parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  // The rows cover each table type, the nullable unwrap (empty and blank give null, '5' gives a
  // plain int) and an int written as '007' before the change. They also cover pass-through for
  // Value and DBNull, and an object converted through its own hook.
  const std::vector<Row> rows{
      {"level with blanks", " Warn ", TypeOf<Inkwell::LogLevel>(), "",
       [](const Value& v) { return v.As<Inkwell::LogLevel>() == Inkwell::LogLevel::Warn; }},
      {"UTF8", "UTF8", TypeOf<std::shared_ptr<const Platform::Encoding>>(), "",
       [](const Value& v) { return v.As<std::shared_ptr<const Platform::Encoding>>()->WebName() == "utf-8"; }},
      {"code page", " windows-1252 ", TypeOf<std::shared_ptr<const Platform::Encoding>>(), "",
       [](const Value& v) { return v.As<std::shared_ptr<const Platform::Encoding>>()->CodePage() == 1252; }},
      {"invariant culture", "InvariantCulture", TypeOf<const Platform::CultureInfo*>(), "",
       [](const Value& v) {
         return v.As<const Platform::CultureInfo*>() == &Platform::CultureInfo::InvariantCulture();
       }},
      {"named culture", "it-IT", TypeOf<const Platform::CultureInfo*>(), "",
       [](const Value& v) { return v.As<const Platform::CultureInfo*>()->Name() == "it-IT"; }},
      {"blank culture", "  ", TypeOf<const Platform::CultureInfo*>(), "", [](const Value& v) { return v.IsNull(); }},
      {"type", "Inkwell.LogLevel", TypeOf<const Platform::TypeInfo*>(), "",
       [](const Value& v) { return v.As<const Platform::TypeInfo*>() == &TypeOf<Inkwell::LogLevel>(); }},
      {"line ending", "crlf", TypeOf<Inkwell::Targets::LineEndingMode>(), "",
       [](const Value& v) { return v.AsObject().get() == &Inkwell::Targets::LineEndingMode::CRLF; }},
      {"absolute URI", "http://example.com/a", TypeOf<Platform::Uri>(), "",
       [](const Value& v) { return v.As<Platform::Uri>().ToString() == "http://example.com/a"; }},
      {"date with format", "2024-02-29", TypeOf<Platform::DateTime>(), "yyyy-MM-dd",
       [](const Value& v) { return v.As<Platform::DateTime>() == Platform::DateTime(2024, 2, 29); }},
      {"time span", "01:02:03", TypeOf<Platform::TimeSpan>(), "",
       [](const Value& v) { return v.As<Platform::TimeSpan>() == Platform::TimeSpan(1, 2, 3); }},
      {"guid N", "0f8fad5bd9cb469fa16570867728950e", TypeOf<Platform::Guid>(), "N",
       [guid](const Value& v) { return v.As<Platform::Guid>() == guid; }},
      {"guid general", "{0f8fad5b-d9cb-469f-a165-70867728950e}", TypeOf<Platform::Guid>(), "",
       [guid](const Value& v) { return v.As<Platform::Guid>() == guid; }},
      {"nullable int empty", "", TypeOf<std::optional<int32_t>>(), "", [](const Value& v) { return v.IsNull(); }},
      {"nullable int blank", " ", TypeOf<std::optional<int32_t>>(), "", [](const Value& v) { return v.IsNull(); }},
      {"nullable int 5", "5", TypeOf<std::optional<int32_t>>(), "", [](const Value& v) { return v.As<int32_t>() == 5; }},
      {"int with blanks", " 42 ", TypeOf<int32_t>(), "", [](const Value& v) { return v.As<int32_t>() == 42; }},
      {"int for text", int32_t{7}, TypeOf<std::string>(), "", [](const Value& v) { return v.As<std::string>() == "7"; }},
      {"int for int", int32_t{7}, TypeOf<int32_t>(), "", [](const Value& v) { return v.As<int32_t>() == 7; }},
      {"int formatted for text", int32_t{7}, TypeOf<std::string>(), "000",
       [](const Value& v) { return v.As<std::string>() == "007"; }},
      {"bool", " TRUE ", TypeOf<bool>(), "", [](const Value& v) { return v.As<bool>(); }},
      {"enum in another case", " dark ", TypeOf<Shade>(), "", [](const Value& v) { return v.As<Shade>() == Shade::Dark; }},
      {"anything for object", "x", TypeOf<Value>(), "", [](const Value& v) { return v.As<std::string>() == "x"; }},
      {"DBNull", Value::DBNull(), TypeOf<int32_t>(), "", [](const Value& v) { return v.GetKind() == Value::Kind::DBNull; }},
      {"level to int", Value::From(Inkwell::LogLevel::Error), TypeOf<int64_t>(), "",
       [](const Value& v) { return v.As<int64_t>() == 4; }},
  };
  // Each row is checked with EXPECT, so one failing row does not hide the rest.
  for (const Row& row : rows) {
    const Value converted = Convert(row.value, row.type, row.format);
    EXPECT_TRUE(row.check(converted)) << row.name << ": " << converted.ToString();
  }
  // A null value and a missing type each come back unchanged, even with a null provider.
  EXPECT_TRUE(PropertyTypeConverter::Instance()->Convert(Value(), &TypeOf<int32_t>(), {}, nullptr).IsNull());
  EXPECT_EQ(PropertyTypeConverter::Instance()->Convert("x", nullptr, {}, nullptr).As<std::string>(), "x");
}

TEST(PropertyTypeConverterTest, ParseFailuresReachTheCaller) {
  Inkwell::Internal::RegisterLibrary();
  struct ErrorRow {
    std::string text;
    const Platform::TypeInfo& type;
    std::string format;
    ExpectedError error;
  };
  // '2024-02-30' fails the exact parse because that day does not exist. 'inkwell.loglevel' shows
  // that type lookup is case-sensitive, unlike enum and level names.
  const std::vector<ErrorRow> rows{
      {"2024-02-30", TypeOf<Platform::DateTime>(), "yyyy-MM-dd",
       {"System.FormatException", "String '2024-02-30' was not recognized as a valid DateTime."}},
      {"Windows", TypeOf<Inkwell::Targets::LineEndingMode>(), "",
       {"System.ArgumentOutOfRangeException", WithParameter("LineEndingMode is out of range", "name")}},
      {"Inkwell.NoSuchType", TypeOf<const Platform::TypeInfo*>(), "",
       {"System.TypeLoadException", "Could not load type 'Inkwell.NoSuchType'."}},
      {"inkwell.loglevel", TypeOf<const Platform::TypeInfo*>(), "",
       {"System.TypeLoadException", "Could not load type 'inkwell.loglevel'."}},
      {"relative/path", TypeOf<Platform::Uri>(), "",
       {"System.UriFormatException", "Invalid URI: The format of the URI could not be determined."}},
      {"no-such-encoding", TypeOf<std::shared_ptr<const Platform::Encoding>>(), "",
       {"System.ArgumentException",
        WithParameter("'no-such-encoding' is not a supported encoding name. For information on defining a custom "
                      "encoding, see the documentation for the Encoding.RegisterProvider method.",
                      "name")}},
      {"Purple", TypeOf<Shade>(), "", {"System.ArgumentException", "Requested value 'Purple' was not found."}},
      {"12x", TypeOf<int32_t>(), "",
       {"System.FormatException", "Input string was not in a correct format."}},
      {"Loud", TypeOf<Inkwell::LogLevel>(), "",
       {"System.ArgumentException", WithParameter("Unknown log level: Loud", "levelName")}},
  };
  for (const ErrorRow& row : rows) {
    // Raises runs the lambda and compares the thrown exception's type and message with the row's.
    EXPECT_TRUE(Raises(row.error, [&] { Convert(row.text, row.type, row.format); })) << row.text;
  }
}

}  // namespace
}  // namespace TestSupport::PropertyConversionTests
