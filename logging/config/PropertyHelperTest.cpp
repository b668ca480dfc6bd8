/*
 * Checks PropertyHelper against fixture classes: conversion of text to each property kind and the
 * exact error texts, comma-separated lists, setter failures and mismatched values, table keys for
 * default parameters and array elements, lookup by name for classes without a table, the
 * configuration-item type test, and rows added to the conversion table. Each test gets a fresh
 * registry, while the local types are registered with the platform type registry once per process.
 * The Set and Read helpers go through TryGetPropertyInfo, so every conversion also exercises
 * lookup.
 */
#include "logging/config/PropertyHelper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "logging/InkwellConfigurationException.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeOf.h"
#include "platform/TypeRegistry.h"
#include "testing/ConfigItemFixtures.h"
#include "testing/ExpectedError.h"
#include "testing/InternalLogCapture.h"

namespace TestSupport {
namespace {

using Inkwell::Config::ConfigurationItemFactory;
using Inkwell::Config::PropertyConversionMapper;
using Inkwell::Config::PropertyHelper;
using Inkwell::Targets::LineEndingMode;
using namespace ConfigItems;

// The type name Raises expects for InkwellConfigurationException.
constexpr const char* kConfigError = "Inkwell.InkwellConfigurationException";

// A class outside the configuration items (no ISupportsInitialize, no attribute), a value type the
// conversion table learns in a test, and a generic instance.
class PlainThing : public Platform::Object {
 public:
  // Size is PlainThing's only reflected property, and the class has no property table.
  int32_t size_ = 0;
};
// ToString gives "x/y", which the conversion-table test compares against.
class Coordinates : public Platform::Object {
 public:
  Coordinates(int x = 0, int y = 0) : x_(x), y_(y) {}
  std::string ToString() const override { return std::to_string(x_) + "/" + std::to_string(y_); }
  int x_, y_;
};
// Registered as the constructed TypedSlot`1[System.Int32], so a row registered under the
// definition name before '[' applies to it.
class TypedSlot : public Platform::Object {
 public:
  std::string source_;
};
// Implements ISupportsInitialize so that it counts as a configuration item; Initialize and Close
// do nothing.
class Holder : public Platform::Object, public Inkwell::Internal::ISupportsInitialize {
 public:
  void Initialize(Inkwell::Config::LoggingConfiguration*) override {}
  void Close() override {}
  std::shared_ptr<Coordinates> where_;
  std::shared_ptr<TypedSlot> slot_;
};

void RegisterLocalTypes() {
  static std::once_flag once;
  // SetUp runs before every test, but the module is built and registered only once.
  std::call_once(once, [] {
    RegisterConfigItemFixtures();
    Platform::ModuleBuilder module("TestSupport.PropertyHelperTest", "1.0.0.0");
    module.Class<PlainThing>("TestSupport.PlainThing").Property("Size", &PlainThing::size_);
    module.Class<Coordinates>("TestSupport.Coordinates");
    // GenericInstanceOf<int32_t> supplies the element type that the generic conversion reads
    // through ElementType().
    module.Class<TypedSlot>("TestSupport.TypedSlot`1[System.Int32]").GenericInstanceOf<int32_t>();
    module.Class<Holder>("TestSupport.Holder")
        .Implements<Inkwell::Internal::ISupportsInitialize>()
        .Property("Where", &Holder::where_)
        .Property("Slot", &Holder::slot_);
    Platform::TypeRegistry::Instance().Register(std::move(module));
  });
}

class PropertyHelperTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterLocalTypes(); }

  const Platform::PropertyDescriptor& Property(const Platform::Object& object, std::string_view name) {
    const Platform::PropertyDescriptor* property = PropertyHelper::TryGetPropertyInfo(factory_, object, name);
    EXPECT_NE(property, nullptr) << name;
    return *property;
  }
  void Set(Platform::Object& object, std::string_view name, std::string_view text) {
    PropertyHelper::SetPropertyFromString(object, Property(object, name), text, factory_);
  }
  std::string Read(const Platform::Object& object, std::string_view name) {
    // Formats under the invariant culture, so the expected strings do not depend on the current
    // culture.
    return Property(object, name).GetValue(object).ToString("", Platform::CultureInfo::InvariantCulture());
  }

  std::unique_ptr<ConfigurationItemFactory> registry_ = MakeConfigItemFactory();
  // Declared after registry_, so it is initialized from an already built factory.
  ConfigurationItemFactory& factory_ = *registry_;
};

TEST_F(PropertyHelperTest, ConvertsTextToEachKindOfProperty) {
  struct Row {
    const char* property;
    const char* text;
    const char* expected;  // the stored value's invariant text
  };
  // Worked cases: " 42 " is trimmed to 42; empty or blank text leaves OptionalNumber empty; Color
  // "2" picks Blue by numeric value; Style combines two flags ignoring case; Text keeps its
  // spaces; the invariant culture reads back as empty text.
  const Row rows[] = {
      {"Number", " 42 ", "42"},
      {"Number", "-7", "-7"},
      {"OptionalNumber", "", ""},
      {"OptionalNumber", " \t", ""},
      {"OptionalNumber", "5", "5"},
      {"Flag", " TRUE ", "True"},
      {"Flag", "false", "False"},
      {"Color", "green", "Green"},
      {"Color", "2", "Blue"},
      {"Style", "bold, ITALIC", "Bold, Italic"},
      {"Text", "  kept as written ", "  kept as written "},
      {"Text", "", ""},
      {"Encoding", "UTF8", "utf-8"},
      {"Encoding", "windows-1252", "windows-1252"},
      {"Culture", "InvariantCulture", ""},
      {"Culture", "it-IT", "it-IT"},
      {"Culture", "", ""},
      {"ItemType", " Inkwell.LogLevel ", "Inkwell.LogLevel"},
      {"LineEnding", "crlf", "CRLF"},
      {"LineEnding", " None ", "None"},
      {"Address", " http://example.com/logs ", "http://example.com/logs"},
      {"Interval", " 00:01:30 ", "00:01:30"},
      {"Interval", "2.03:00:00", "2.03:00:00"},
  };
  for (const Row& row : rows) {
    // A fresh item per row keeps one row's value from showing up in the next.
    TestItem item;
    SCOPED_TRACE(std::string(row.property) + "=" + row.text);
    Set(item, row.property, row.text);
    EXPECT_EQ(Read(item, row.property), row.expected);
  }
}

TEST_F(PropertyHelperTest, ConversionFailuresNameTheClassPropertyAndText) {
  struct Row {
    const char* property;
    const char* text;
    std::string error;  // after "Error: "
  };
  // The Children row fails at the array-parameter refusal, whose own message then follows "Error:
  // " inside the usual wrapper.
  const Row rows[] = {
      {"Number", "  ", "Input string was not in a correct format."},
      {"Number", "12x", "Input string was not in a correct format."},
      {"Number", "99999999999", "Value was either too large or too small for an Int32."},
      {"OptionalNumber", "five", "Input string was not in a correct format."},
      {"Flag", "yes", "String 'yes' was not recognized as a valid Boolean."},
      {"Color", "Purple", "Failed parsing Enum TestColor from value: Purple"},
      {"ItemType", "No.Such.Type", "Could not load type 'No.Such.Type'."},
      {"LineEnding", "Windows", WithParameter("LineEndingMode is out of range", "name")},
      {"Interval", "soon", "String 'soon' was not recognized as a valid TimeSpan."},
      {"Address", "logs/today", "Invalid URI: The format of the URI could not be determined."},
      {"Children", "first",
       "'TestItem' cannot assign property 'Children', because property of type array and not scalar value: 'first'."},
  };
  for (const Row& row : rows) {
    TestItem item;
    SCOPED_TRACE(std::string(row.property) + "=" + row.text);
    // Full text as SetPropertyFromString builds it: class, property and the original text, then
    // the conversion's message.
    const std::string message = std::string("'TestItem' cannot assign property '") + row.property + "'='" + row.text +
                                "'. Error: " + row.error;
    EXPECT_TRUE(Raises({kConfigError, message}, [&] { Set(item, row.property, row.text); }));
  }
}

TEST_F(PropertyHelperTest, WrapsTheConversionErrorAsInnerError) {
  TestItem item;
  try {
    Set(item, "LineEnding", "Windows");
    FAIL() << "no error";
  } catch (const Inkwell::InkwellConfigurationException& e) {
    // The conversion's exception is kept as the inner error.
    EXPECT_EQ(Platform::ExceptionTypeName(e.InnerException()), "System.ArgumentOutOfRangeException");
  }
  // A failed conversion leaves the property at its previous value.
  EXPECT_EQ(item.lineEnding_, LineEndingMode::Default);
}

TEST_F(PropertyHelperTest, FillsListsFromCommaSeparatedText) {
  TestItem item;
  Set(item, "Names", "a,b,c");
  EXPECT_EQ(item.names_, (std::vector<std::string>{"a", "b", "c"}));
  // Quotes group a comma into one item and a backslash keeps a quote literal: "'x,y',z\'s" gives
  // "x,y" and "z's".
  Set(item, "Names", "'x,y',z\\'s");
  EXPECT_EQ(item.names_, (std::vector<std::string>{"x,y", "z's"}));

  // The set compares ignoring case before and after: it is replaced by one made like it.
  Set(item, "Tags", "alpha,ALPHA,Beta");
  // "alpha" and "ALPHA" collapse into one entry, and the lowercase "beta" finds "Beta".
  EXPECT_EQ(item.tags_.size(), 2u);
  EXPECT_TRUE(item.tags_.contains("beta"));
}

TEST_F(PropertyHelperTest, ListItemFailureNamesTheCollection) {
  TestItem item;
  // Blanks around each item are trimmed: " 80, 443 " gives 80 and 443.
  Set(item, "Ports", " 80, 443 ");
  EXPECT_EQ(item.ports_, (std::vector<int32_t>{80, 443}));
  try {
    Set(item, "Ports", "80,http");
    FAIL() << "no error";
  } catch (const Inkwell::InkwellConfigurationException& e) {
    EXPECT_EQ(e.Message(),
              "'TestItem' cannot assign property 'Ports'='80,http'. Error: Failed to parse collection for property "
              "'Ports' on TestItem with value '80,http'");
    // The innermost error is the integer parse failure of "http".
    EXPECT_EQ(Platform::ExceptionMessage(Platform::GetBaseException(e.InnerException())),
              "Input string was not in a correct format.");
  }
  // A failed list leaves the earlier contents in place.
  EXPECT_EQ(item.ports_, (std::vector<int32_t>{80, 443}));
}

TEST_F(PropertyHelperTest, SetterFailuresAndMismatchedValues) {
  TestItem item;
  try {
    Set(item, "Failing", "-1");
    FAIL() << "no error";
  } catch (const Inkwell::InkwellConfigurationException& e) {
    // A setter's own exception gives the short message without the text, with the setter's error
    // as inner exception.
    EXPECT_EQ(e.Message(), "'TestItem' cannot assign property 'Failing'");
    EXPECT_EQ(Platform::ExceptionMessage(e.InnerException()), "Negative values are refused.");
  }
  const auto& number = Property(item, "Number");
  // SetPropertyValueForObject does no conversion, so the string "5" cannot go into an Int32
  // property.
  EXPECT_TRUE(Raises({kConfigError,
                      "'TestItem' cannot assign property 'Number'. Error=Object of type 'System.String' cannot be "
                      "converted to type 'System.Int32'."},
                     [&] { PropertyHelper::SetPropertyValueForObject(&item, Platform::Value("5"), number); }));
  // A null object yields an empty class name in the message.
  EXPECT_TRUE(Raises({kConfigError, "'' cannot assign property 'Number'. Error=Non-static method requires a target."},
                     [&] { PropertyHelper::SetPropertyValueForObject(nullptr, Platform::Value(5), number); }));
  PropertyHelper::SetPropertyValueForObject(&item, Platform::Value(5), number);
  EXPECT_EQ(item.number_, 5);
}

TEST_F(PropertyHelperTest, TablesHoldDefaultParameterAndArrayElementKeys) {
  TestRenderer renderer;
  // The empty name resolves to the same descriptor as the renderer's default parameter "text".
  EXPECT_EQ(&Property(renderer, ""), &Property(renderer, "text"));
  Set(renderer, "", "hello");
  EXPECT_EQ(renderer.text_, "hello");

  TestItem item;
  // The array element name and the property name, in any case, resolve to one descriptor.
  EXPECT_EQ(&Property(item, "child"), &Property(item, "CHILDREN"));
  // Without a table the empty name finds nothing.
  EXPECT_EQ(PropertyHelper::TryGetPropertyInfo(factory_, item, "no-such-option"), nullptr);
}

TEST_F(PropertyHelperTest, ClassesWithoutTableAreLookedUpByName) {
  InternalLogCapture log(Inkwell::LogLevel::Debug);
  PlainThing plain;
  // PlainThing has no table, so the lookup returns null and the name lookup below falls back to
  // reflection.
  EXPECT_EQ(PropertyHelper::TryLookupConfigItemProperties(factory_, plain.GetType()), nullptr);
  // "SIZE" finds "Size" because the fallback ignores case; it also writes the debug message
  // checked below.
  const Platform::PropertyDescriptor* size = PropertyHelper::TryGetPropertyInfo(factory_, plain, "SIZE");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->Name(), "Size");
  EXPECT_EQ(PropertyHelper::TryGetPropertyInfo(factory_, plain, ""), nullptr);
  EXPECT_TRUE(log.Contains(
      "Object reflection needed to configure instance of type: TestSupport.PlainThing (Lookup property=SIZE)"));
  // Unlike TryLookupConfigItemProperties, this gives an empty table instead of null.
  EXPECT_TRUE(PropertyHelper::GetAllConfigItemProperties(factory_, plain.GetType())->Empty());
}

TEST_F(PropertyHelperTest, TellsConfigurationItemTypes) {
  struct Row {
    const Platform::TypeInfo* type;
    bool expected;
  };
  // Simple types such as Encoding, CultureInfo, Type and LogLevel are false, as are TimeSpan and
  // PlainThing; a vector is true as an IEnumerable.
  const Row rows[] = {
      {nullptr, false},
      {&Platform::TypeOf<int32_t>(), false},
      {&Platform::TypeOf<std::string>(), false},
      {&Platform::TypeOf<TestColor>(), false},
      {&Platform::TypeOf<std::shared_ptr<const Platform::Encoding>>(), false},
      {&Platform::TypeOf<const Platform::CultureInfo*>(), false},
      {&Platform::TypeOf<const Platform::TypeInfo*>(), false},
      {&Platform::TypeOf<Inkwell::LogLevel>(), false},
      {&Platform::TypeOf<Platform::TimeSpan>(), false},
      {&Platform::TypeOf<PlainThing>(), false},
      {&Platform::TypeOf<TestItem>(), true},
      {&Platform::TypeOf<TestChild>(), true},
      {&Platform::TypeOf<std::vector<std::string>>(), true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(PropertyHelper::IsConfigurationItemType(factory_, row.type), row.expected)
        << (row.type ? row.type->FullName() : "null");
  }
}

TEST_F(PropertyHelperTest, ConversionTableTakesRegisteredTypes) {
  auto& mapper = PropertyConversionMapper::Instance();
  // Splits at the first comma: "3,4" gives Coordinates(3, 4), read back as "3/4".
  mapper.Register(Platform::TypeOf<Coordinates>(), [](std::string_view text, ConfigurationItemFactory&) {
    const auto comma = text.find(',');
    return Platform::Value(std::make_shared<Coordinates>(Platform::Int32::Parse(text.substr(0, comma)),
                                                         Platform::Int32::Parse(text.substr(comma + 1))));
  });
  // Keyed by the definition name; the constructed type is passed in, so ElementType gives
  // System.Int32 and the slot becomes "System.Int32:${level}".
  mapper.RegisterGeneric("TestSupport.TypedSlot`1",
                         [](const Platform::TypeInfo& type, std::string_view text, ConfigurationItemFactory&) {
                           auto slot = std::make_shared<TypedSlot>();
                           slot->source_ = type.ElementType()->FullName() + ":" + std::string(text);
                           return Platform::Value(slot);
                         });
  Holder holder;
  Set(holder, "Where", "3,4");
  Set(holder, "Slot", "${level}");
  EXPECT_EQ(holder.where_->ToString(), "3/4");
  EXPECT_EQ(holder.slot_->source_, "System.Int32:${level}");
}

}  // namespace
}  // namespace TestSupport
