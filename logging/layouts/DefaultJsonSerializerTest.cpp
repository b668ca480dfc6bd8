/*
 * Checks DefaultJsonSerializer's output, text against text, for scalars of each type code,
 * dictionaries and collections, cycles, the depth limit, key sanitising, reflected objects and
 * exceptions, the size guard, and the value formatter path. Each serialising test goes through
 * Json or the formatter, and both run RegisterTypes first, so the test enum and classes are known
 * to the type registry. Json writes after a one-character prefix and then strips it. A result that
 * eats into the prefix shows up as wrong text, and EXPECT_TRUE inside Json fails any case that
 * reports failure.
 */
#include "logging/layouts/DefaultJsonSerializer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logging/IValueFormatter.h"
#include "logging/config/ServiceRepositoryInternal.h"
#include "logging/internal/LibraryRegistration.h"
#include "platform/Collections.h"
#include "platform/DateTimeOffset.h"
#include "platform/Decimal.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeOf.h"
#include "platform/TypeRegistry.h"
#include "testing/ExceptionFixtures.h"

namespace TestSupport::JsonSerializerTests {

enum class Shade { Light, Dark };
// Dark is the second enumerator, so with EnumAsInteger it is written as 1.
PLATFORM_DECLARE_ENUM(Shade, "TestSupport.JsonSerializerTests.Shade", Light, Dark)

// A reflectable object with a nested object and a property that fails.
class Node : public Platform::Object {
 public:
  std::string name = "n";
  int32_t size = 2;
  std::shared_ptr<Node> child;
  // Registered as a read-only property below. Its throw checks that one failing getter does not
  // break the rest of the object.
  std::string Fails() const { throw Platform::InvalidOperationException("getter failed"); }
};

// A class without readable properties: written as its text.
class Opaque : public Platform::Object {
 public:
  // The embedded quote checks that an object written as its text is escaped.
  std::string ToString() const override { return "opaque \"x\""; }
};

namespace {

using Inkwell::Layouts::DefaultJsonSerializer;
using Inkwell::Layouts::JsonSerializeOptions;
using Platform::Value;

void RegisterTypes() {
  static std::once_flag once;
  // call_once lets every test call this freely without registering the module twice.
  std::call_once(once, [] {
    Inkwell::Internal::RegisterLibrary();
    Exceptions::RegisterExceptionFixtures();
    Platform::ModuleBuilder module("TestSupport.JsonSerializerTests", "1.0.0.0");
    module.Enum<Shade>();
    module.Class<Node>("TestSupport.JsonSerializerTests.Node")
        .Base<Platform::Object>()
        .Property("Name", &Node::name)
        .Property("Size", &Node::size)
        .Property("Child", &Node::child)
        .ReadOnly("Fails", &Node::Fails);
    module.Class<Opaque>("TestSupport.JsonSerializerTests.Opaque").Base<Platform::Object>();
    Platform::TypeRegistry::Instance().Register(std::move(module));
  });
}

// The "<" prefix sits before the start position the serializer records. Returning everything after
// it gives exactly the value's JSON.
std::string Json(const Value& value, const JsonSerializeOptions& options = DefaultJsonSerializer::DefaultOptions()) {
  RegisterTypes();
  DefaultJsonSerializer serializer;
  std::string builder = "<";
  EXPECT_TRUE(serializer.SerializeObject(value, builder, options));
  return builder.substr(1);
}

std::shared_ptr<Platform::ValueDictionary> Dictionary(std::vector<std::pair<std::string, Value>> entries) {
  auto dictionary = std::make_shared<Platform::ValueDictionary>();
  for (auto& [key, value] : entries) dictionary->Set(key, std::move(value));
  return dictionary;
}

TEST(DefaultJsonSerializer, SimpleValuesByType) {
  JsonSerializeOptions unicode;
  unicode.EscapeUnicode = true;
  JsonSerializeOptions enumNumbers;
  enumNumbers.EnumAsInteger = true;
  struct Row {
    Value value;
    std::string expected;
    JsonSerializeOptions options = DefaultJsonSerializer::DefaultOptions();
  };
  const std::vector<Row> rows{
      {Value(), "null"},
      {Value("q\" b\\ t\t c\x01 /"), "\"q\\\" b\\\\ t\\t c\\u0001 /\""},
      {Value("\b\f\n\r"), "\"\\b\\f\\n\\r\""},
      {Value("é"), "\"é\""},
      {Value("é"), "\"\\u00e9\"", unicode},
      {Value("😀"), "\"😀\""},
      {Value("😀"), "\"\\ud83d\\ude00\"", unicode},
      {Value(std::string("a\xff" "b")), "\"a\xEF\xBF\xBD" "b\""},
      {Value(U'x'), "\"x\""},
      {Value(true), "true"},
      {Value(-17), "-17"},
      {Value(uint64_t{18446744073709551615u}), "18446744073709551615"},
      {Value(1.5), "1.5"},
      {Value(3.0), "3.0"},
      {Value(std::nan("")), "\"NaN\""},
      {Value(-1.0 / 0.0), "\"-Infinity\""},
      {Value(Platform::Decimal::FromParts(25, 0, false, 1)), "2.5"},
      {Value(Shade::Dark), "\"Dark\""},
      {Value(Shade::Dark), "1", enumNumbers},
      {Value(Platform::DateTime(2024, 3, 5, 13, 7, 9, Platform::DateTimeKind::Utc)), "\"2024-03-05T13:07:09Z\""},
      {Value(Platform::DateTimeOffset(Platform::DateTime(2024, 3, 5, 13, 7, 9), Platform::TimeSpan(2, 0, 0))),
       "\"2024-03-05 13:07:09 +02:00\""},
      {Value(Platform::TimeSpan(1, 2, 3)), "\"01:02:03\""},
      {Value::DBNull(), "\"\""},
  };
  // Streaming the expected text names the failing row in the failure message.
  for (const Row& row : rows) EXPECT_EQ(Json(row.value, row.options), row.expected) << row.expected;
}

TEST(DefaultJsonSerializer, ContainersKeysCyclesAndDepth) {
  // Keys are text, null and numbers as quoted text; a name that needs it is escaped.
  auto keyed = std::make_shared<Platform::KeyValueList>();
  keyed->Add(Value(), 1);
  keyed->Add(7, Value::From(std::vector<int>{1, 2}));
  keyed->Add("a\"b", true);
  // Null, number and quoted-text keys trace the forceToString path: "", "7", and an escaped a\"b.
  EXPECT_EQ(Json(Value(keyed)), R"({"":1,"7":[1,2],"a\"b":true})");

  // A dictionary holding itself: the inner reference is left out.
  auto self = Dictionary({{"a", 1}});
  self->Set("me", Value(self));
  self->Set("b", 2);
  // The "me" entry fails the cycle check and is removed with its comma, so "b" follows "a"
  // directly.
  EXPECT_EQ(Json(Value(self)), R"({"a":1,"b":2})");
  self->Remove("me");  // breaks the cycle so the test does not leak

  // The first container does not count; past the limit a container is "[]" or "{}".
  JsonSerializeOptions shallow;
  shallow.MaxRecursionLimit = 1;
  auto nested = Dictionary({{"l1", Value(Dictionary({{"l2", Value(Dictionary({{"l3", 1}}))}, {"list", Value::From(std::vector<int>{1})}}))}});
  // With the limit at 1, l1 is at depth 1 and still written, while l2 and list reach 2 and are
  // written as {} and [].
  EXPECT_EQ(Json(Value(nested), shallow), R"({"l1":{"l2":{},"list":[]}})");
  EXPECT_EQ(Json(Value(nested)), R"({"l1":{"l2":{"l3":1},"list":[1]}})");

  JsonSerializeOptions sanitize;
  sanitize.SanitizeDictionaryKeys = true;
  // The empty key is dropped together with its entry, and the emoji, two UTF-16 units, becomes
  // "__".
  EXPECT_EQ(Json(Value(Dictionary({{"a b-é😀", 1}, {"", 2}, {"ok_1", 3}})), sanitize), R"({"a_b_é__":1,"ok_1":3})");
}

TEST(DefaultJsonSerializer, ObjectsThroughTheirReadableProperties) {
  RegisterTypes();
  auto node = std::make_shared<Node>();
  node->child = std::make_shared<Node>();
  node->child->name = "inner";
  // The failing getter reads as null and is left out; the nested object is an object.
  EXPECT_EQ(Json(Value(node)), R"({"Name":"n","Size":2,"Child":{"Name":"inner","Size":2}})");
  // At the depth limit the nested object is its quoted text.
  JsonSerializeOptions shallow;
  shallow.MaxRecursionLimit = 1;
  shallow.SuppressSpaces = false;
  // Child reaches depth 1, which equals the limit, so it is written as its quoted ToString text.
  // SuppressSpaces false gives ", " between members.
  EXPECT_EQ(Json(Value(node), shallow),
            R"({"Name":"n", "Size":2, "Child":"TestSupport.JsonSerializerTests.Node"})");
  // An object that holds itself: the inner reference is left out.
  node->child = node;
  // The inner Child is already on the path, so it is left out entirely instead of recursing.
  EXPECT_EQ(Json(Value(node)), R"({"Name":"n","Size":2})");
  node->child = nullptr;

  EXPECT_EQ(Json(Value(std::make_shared<Opaque>())), R"("opaque \"x\"")");

  // Exceptions: "Type" first, their own properties, and data keys sanitised.
  const std::string exception =
      Json(Value(std::make_exception_ptr(Exceptions::TestException("Disk full", "de tail", "hint"))));
  // rfind with position 0 acts as a starts-with check, confirming that "Type" is the first member.
  EXPECT_EQ(exception.rfind(R"({"Type":"TestSupport.Exceptions.TestException",)", 0), 0u) << exception;
  EXPECT_NE(exception.find(R"("Detail":"de tail")"), std::string::npos) << exception;
  EXPECT_NE(exception.find(R"("Message":"Disk full")"), std::string::npos) << exception;
}

TEST(DefaultJsonSerializer, FailuresCutTheBuilderBack) {
  // Past the size guard nothing more is written, and what was written stays valid.
  std::vector<std::string> big(3, std::string(DefaultJsonSerializer::kMaxJsonLength, 'x'));
  const std::string json = Json(Value::From(big));
  // The first quoted string adds kMaxJsonLength plus 2 bytes plus the brackets, for kMaxJsonLength
  // plus 4 in all. The size guard then stops the second and third items.
  EXPECT_EQ(json.size(), DefaultJsonSerializer::kMaxJsonLength + 4);
  EXPECT_EQ(json.substr(0, 2), "[\"");
  EXPECT_EQ(json.substr(json.size() - 2), "\"]");
}

TEST(DefaultJsonSerializer, TheValueFormatterSerialisesCapturesWithSpaces) {
  RegisterTypes();
  auto repository = Inkwell::Config::ServiceRepositoryInternal::Create();
  auto formatter = repository->TryGetService<Inkwell::IValueFormatter>();
  auto node = std::make_shared<Node>();
  std::string text;
  // CaptureType::Serialize goes through JsonConverterWithSpaces, hence the ", " separator. Child
  // is null and Fails throws, so neither appears.
  EXPECT_TRUE(formatter->FormatValue(Value(node), "", Inkwell::MessageTemplates::CaptureType::Serialize, nullptr, text));
  EXPECT_EQ(text, R"({"Name":"n", "Size":2})");
}

}  // namespace
}  // namespace TestSupport::JsonSerializerTests
