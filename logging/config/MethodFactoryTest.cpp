/*
 * Tests MethodFactory, which stores callables under case-insensitive names in fixed forms taking
 * the log event plus zero to three arguments, and a many form that takes a vector whose first
 * element is the event. Callables can be registered directly or by `RegisterType`, which reads the
 * static methods of a registered class. `RegisterTestMethods` puts the test classes into the
 * global TypeRegistry once per process, and `NewEvent` calls it before building an event. The
 * tests check which forms each method's parameters produce, the bounds the many form reports,
 * prefixes, and which method description a name keeps.
 */
#include "logging/config/MethodFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"
#include "testing/ExpectedError.h"

namespace TestSupport::MethodFactoryTests {

using Inkwell::Config::MethodFactory;
using Platform::Value;

// The log event handed to every callable; its message is the prefix of Describe's result.
class FakeLogEvent final : public Platform::Object {
 public:
  std::string message = "event";
};

class TestMethods final : public Platform::Object {
 public:
  // The log event comes first and `upper` defaults to false in the registration below, so this
  // method gets a one-argument and a two-argument form but no zero-argument or three-argument
  // form.
  static std::string Describe(std::shared_ptr<FakeLogEvent> logEvent, std::string text, bool upper) {
    std::string result = logEvent->message + ":" + text;
    return upper ? result + "!" : result;
  }
  // `c` defaults to 100 in the registration below, so the two-argument form returns a + b + 100.
  static int32_t Sum(int32_t a, int32_t b, int32_t c) { return a + b + c; }
  // Throws its own exception so a test can check that a failing method's exception reaches the
  // caller without being wrapped.
  static std::string Fail(std::string) { throw Platform::InvalidOperationException("own failure"); }
  static int32_t Answer() { return 42; }
};

// Has a method attribute but no class-level methods attribute, so RegisterType must take nothing
// from it.
class UnmarkedMethods final : public Platform::Object {
 public:
  static int32_t Answer() { return 42; }
};

constexpr const char* kEventType = "TestSupport.MethodFactoryTests.FakeLogEvent";

// The call_once keeps the module from being registered twice in the process-wide TypeRegistry,
// however many tests or helpers call this.
void RegisterTestMethods() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Builds the method attribute carrying one name; a method can carry several, like Sum under
    // "sum" and "add-up".
    const auto method = [](const char* name) {
      return Platform::Attribute(std::string(MethodFactory::kMethodAttribute), {Value(name)});
    };
    Platform::ModuleBuilder module("MethodFactoryTests", "1.0.0.0");
    module.NamespacePrefix("TestSupport::MethodFactoryTests::").SearchedByDefault();
    module.Class<FakeLogEvent>(kEventType).Base<Platform::Object>();
    // Only this class carries kMethodsAttribute, which RegisterType requires before it reads a
    // class's methods.
    module.Class<TestMethods>("TestSupport.MethodFactoryTests.TestMethods")
        .Base<Platform::Object>()
        .Attribute(std::string(MethodFactory::kMethodsAttribute))
        .StaticMethod("Describe", &TestMethods::Describe, {{"logEvent"}, {"text"}, {"upper", false}},
                      {method("describe")})
        .StaticMethod("Sum", &TestMethods::Sum, {{"a"}, {"b"}, {"c", 100}}, {method("sum"), method("add-up")})
        .StaticMethod("Fail", &TestMethods::Fail, {{"text"}}, {method("fail")})
        .StaticMethod("Answer", &TestMethods::Answer, {}, {method("answer")});
    module.Class<UnmarkedMethods>("TestSupport.MethodFactoryTests.UnmarkedMethods")
        .Base<Platform::Object>()
        .StaticMethod("Answer", &UnmarkedMethods::Answer, {}, {method("unmarked")});
    Platform::TypeRegistry::Instance().Register(std::move(module));
  });
}

// GetType is only reached after RegisterTestMethods has run, so the names used here resolve.
const Platform::TypeInfo& TypeNamed(const char* name) { return Platform::TypeRegistry::Instance().GetType(name); }

// Registers the test types first, so the event's type is known to the registry before a value of
// it exists.
Value NewEvent() {
  RegisterTestMethods();
  return Value(std::make_shared<FakeLogEvent>());
}

TEST(MethodFactoryTest, FixedFormsOfOneNameShareAnEntry) {
  MethodFactory factory(kEventType);
  // Registered as "strequals" and then as "StrEquals": the names differ only in case, so both
  // forms land in one entry.
  factory.RegisterTwoParameters("strequals", [](const Value&, const Value& a, const Value& b) {
    return Value(a.As<std::string>() == b.As<std::string>());
  });
  factory.RegisterThreeParameters("StrEquals", [](const Value&, const Value& a, const Value& b, const Value& c) {
    return Value(a.As<std::string>() == b.As<std::string>() && c.As<bool>());
  });
  ASSERT_TRUE(factory.TryCreateInstanceWithTwoParameters("STREQUALS"));
  ASSERT_TRUE(factory.TryCreateInstanceWithThreeParameters("strequals"));
  EXPECT_FALSE(factory.TryCreateInstanceWithOneParameter("strequals"));

  int32_t min = -1, max = -1;
  bool withLogEvent = false;
  // The many form is synthesised from the fixed forms: min 2 and max 3 come from the two-argument
  // and three-argument forms, and it needs the event.
  auto many = factory.TryCreateInstanceWithManyParameters("strequals", min, max, withLogEvent);
  ASSERT_TRUE(many);
  EXPECT_EQ(max, 3);
  EXPECT_EQ(min, 2);
  EXPECT_TRUE(withLogEvent);
  const std::vector<Value> full{NewEvent(), "a", "a", true};
  EXPECT_TRUE(many(full).As<bool>());

  const std::vector<Value> shortArray{NewEvent(), "a", "a"};
  // The synthesised form calls the largest fixed form, which reads a fourth element. With only
  // event, "a", "a" that index is past the end, even though min is 2.
  EXPECT_TRUE(Raises({"System.IndexOutOfRangeException", "Index was outside the bounds of the array."},
                     [&] { many(shortArray); }));
  // A null first element is rejected as a missing LogEventInfo, and a first element that is not an
  // event fails its cast.
  const std::vector<Value> noEvent{Value(), "a", "a", true};
  EXPECT_TRUE(Raises({"System.ArgumentNullException", WithParameter("Value cannot be null.", "LogEventInfo")},
                     [&] { many(noEvent); }));
  const std::vector<Value> notAnEvent{Value("text"), "a", "a", true};
  EXPECT_THROW(many(notAnEvent), Platform::InvalidCastException);
}

// Each row gives the bounds that the synthesised many form reports. For "two", forms 0 and 1 give
// min 0 and max 1.
TEST(MethodFactoryTest, SynthesisedManyFormTakesTheLargestFixedForm) {
  MethodFactory factory(kEventType);
  factory.RegisterNoParameters("two", [](const Value&) { return Value(0); });
  factory.RegisterOneParameter("two", [](const Value&, const Value& a) { return a; });
  factory.RegisterTwoParameters("onlytwo", [](const Value&, const Value& a, const Value&) { return a; });
  factory.RegisterNoParameters("none", [](const Value&) { return Value(7); });
  struct Expected {
    const char* name;
    bool present;
    int32_t min;
    int32_t max;
    bool withLogEvent;
  };
  for (const Expected& row : {Expected{"two", true, 0, 1, true}, Expected{"onlytwo", true, 2, 2, true},
                              Expected{"none", true, 0, 0, true}, Expected{"missing", false, 0, 0, false}}) {
    int32_t min = -1, max = -1;
    // Starts withLogEvent at the opposite of the expected value, and min and max at -1, so each
    // row proves the call writes all three. The "missing" row shows that a miss resets them to 0,
    // 0 and false.
    bool withLogEvent = !row.withLogEvent;
    auto many = factory.TryCreateInstanceWithManyParameters(row.name, min, max, withLogEvent);
    EXPECT_EQ(static_cast<bool>(many), row.present) << row.name;
    EXPECT_EQ(min, row.min) << row.name;
    EXPECT_EQ(max, row.max) << row.name;
    EXPECT_EQ(withLogEvent, row.withLogEvent) << row.name;
  }
  int32_t min = 0, max = 0;
  bool withLogEvent = false;
  const std::vector<Value> onlyEvent{NewEvent()};
  // The "none" many form needs only the event; the event is the vector's single element.
  EXPECT_EQ(factory.TryCreateInstanceWithManyParameters("none", min, max, withLogEvent)(onlyEvent).As<int32_t>(), 7);
}

TEST(MethodFactoryTest, NamesIgnoreCaseButKeepTheirDashes) {
  MethodFactory factory(kEventType);
  factory.RegisterOneParameter("starts-with", [](const Value&, const Value& a) { return a; });
  EXPECT_TRUE(factory.TryCreateInstanceWithOneParameter("STARTS-WITH"));
  // Dashes are part of the name, so "startswith" is a different name from "starts-with" and finds
  // nothing.
  EXPECT_FALSE(factory.TryCreateInstanceWithOneParameter("startswith"));
}

// Forms come from the parameters: the log event parameter is not counted, and each defaulted
// trailing parameter adds a shorter form.
TEST(MethodFactoryTest, ExtensionClassMethodsRegisterTheFormsTheirParametersAllow) {
  RegisterTestMethods();
  MethodFactory factory(kEventType);
  factory.RegisterType(TypeNamed("TestSupport.MethodFactoryTests.TestMethods"), "");
  factory.RegisterType(TypeNamed("TestSupport.MethodFactoryTests.UnmarkedMethods"), "");
  const Value logEvent = NewEvent();

  // (log event, text, optional flag): one and two arguments, and many with 1..2 after the event.
  EXPECT_FALSE(factory.TryCreateInstanceWithNoParameters("describe"));
  // Describe has only two parameters after the event, so it has no three-argument form; its text
  // has no default, so it has no zero-argument form.
  EXPECT_FALSE(factory.TryCreateInstanceWithThreeParameters("describe"));
  EXPECT_EQ(factory.TryCreateInstanceWithOneParameter("describe")(logEvent, "x").As<std::string>(), "event:x");
  EXPECT_EQ(factory.TryCreateInstanceWithTwoParameters("describe")(logEvent, "x", true).As<std::string>(), "event:x!");
  int32_t min = 0, max = 0;
  bool withLogEvent = false;
  auto many = factory.TryCreateInstanceWithManyParameters("describe", min, max, withLogEvent);
  EXPECT_EQ(min, 1);
  EXPECT_EQ(max, 2);
  EXPECT_TRUE(withLogEvent);
  EXPECT_EQ(many(std::vector<Value>{logEvent, "y"}).As<std::string>(), "event:y");
  EXPECT_EQ(many(std::vector<Value>{logEvent, "y", true}).As<std::string>(), "event:y!");
  // Three arguments after the event exceed max 2, and the platform's invocation reports the count
  // mismatch.
  EXPECT_TRUE(Raises({"System.ArgumentException", "Parameter count mismatch."},
                     [&] { many(std::vector<Value>{logEvent, "y", true, "extra"}); }));
  // The entry keeps the descriptor of the method it came from.
  EXPECT_EQ(factory.TryGetMethodDetails("describe")->MethodInfo->Name(), "Describe");

  // (a, b, optional c) without an event, under two names; a method taking nothing.
  EXPECT_EQ(factory.TryCreateInstanceWithTwoParameters("add-up")(logEvent, 1, 2).As<int32_t>(), 103);
  EXPECT_EQ(factory.TryCreateInstanceWithThreeParameters("sum")(logEvent, 1, 2, 3).As<int32_t>(), 6);
  factory.TryCreateInstanceWithManyParameters("sum", min, max, withLogEvent);
  EXPECT_EQ(min, 2);
  EXPECT_EQ(max, 3);
  EXPECT_FALSE(withLogEvent);
  EXPECT_EQ(factory.TryCreateInstanceWithNoParameters("answer")(logEvent).As<int32_t>(), 42);
  // A method with no parameters gets no many form.
  EXPECT_FALSE(factory.TryGetMethodDetails("answer")->ManyParameters);

  // The method's own failure, not a wrapper; a class without the class attribute registers nothing.
  EXPECT_TRUE(Raises({"System.InvalidOperationException", "own failure"},
                     [&] { factory.TryCreateInstanceWithOneParameter("fail")(logEvent, "x"); }));
  // UnmarkedMethods lacks the class attribute, so its "unmarked" name never gets an entry.
  EXPECT_EQ(factory.TryGetMethodDetails("unmarked"), nullptr);
}

// The prefix passed to RegisterType goes in front of every method name, so "answer" exists only as
// "ext.answer".
TEST(MethodFactoryTest, PrefixAndMethodInfoRule) {
  RegisterTestMethods();
  MethodFactory factory(kEventType);
  const Platform::TypeInfo& methods = TypeNamed("TestSupport.MethodFactoryTests.TestMethods");
  factory.RegisterType(methods, "ext.");
  EXPECT_TRUE(factory.TryCreateInstanceWithNoParameters("ext.answer"));
  EXPECT_FALSE(factory.TryCreateInstanceWithNoParameters("answer"));

  // A form registered without a description keeps the name's earlier one.
  const Platform::MethodDescriptor* sum = methods.FindMethod("Sum");
  // The first form carries Sum's descriptor. The second form passes none and leaves it in place,
  // while both forms share the entry.
  factory.RegisterOneParameter("combined", [](const Value&, const Value& a) { return a; }, sum);
  factory.RegisterTwoParameters("combined", [](const Value&, const Value& a, const Value&) { return a; });
  EXPECT_EQ(factory.TryGetMethodDetails("combined")->MethodInfo, sum);
  EXPECT_TRUE(factory.TryGetMethodDetails("combined")->OneParameter);
  factory.RegisterOneParameter("plain", [](const Value&, const Value& a) { return a; });
  // A name whose forms were all registered without a descriptor has a null MethodInfo.
  EXPECT_EQ(factory.TryGetMethodDetails("plain")->MethodInfo, nullptr);
}

}  // namespace TestSupport::MethodFactoryTests
