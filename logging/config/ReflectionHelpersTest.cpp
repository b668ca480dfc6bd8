/*
 * Tests ReflectionHelpers against two small classes described through a ModuleBuilder. The base
 * has an attribute and an annotated property. The derived class has its own attribute, a plain
 * property, an indexed read-only property and two methods. Derived() registers the module once and
 * returns the derived descriptor, so the tests may run in any order.
 */
#include "logging/config/ReflectionHelpers.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeOf.h"
#include "platform/TypeRegistry.h"
#include "testing/ExpectedError.h"

namespace TestSupport {
namespace {

using Inkwell::Config::ReflectionHelpers;

class MarkedBase : public Platform::Object {
 public:
  int32_t level_ = 0;
};
class MarkedDerived : public MarkedBase {
 public:
  static std::string Echo(const std::string& text) {
    // Gives the late-bound test an error raised by the method itself, to show it reaches the
    // caller unwrapped.
    if (text.empty()) throw Platform::FormatException("Nothing to echo.");
    return text + text;
  }
  int32_t Indexed() const { return 0; }
  std::string name_;
};

const Platform::TypeInfo& Derived() {
  // call_once keeps the module from being registered twice when several tests call Derived().
  static std::once_flag once;
  std::call_once(once, [] {
    Platform::ModuleBuilder module("TestSupport.ReflectionHelpersTest", "1.0.0.0");
    // The base carries the 'base' mark and a Level property with a Note attribute. The derived
    // class adds its own mark, so inherited lookup sees two marks and non-inherited lookup sees
    // one.
    module.Class<MarkedBase>("TestSupport.MarkedBase")
        .Attribute("TestSupport.MarkAttribute", {"base"})
        .Property("Level", &MarkedBase::level_, {Platform::Attribute("TestSupport.NoteAttribute", {"level"})});
    module.Class<MarkedDerived>("TestSupport.MarkedDerived")
        .Base<MarkedBase>()
        .Attribute("TestSupport.MarkAttribute", {"derived"})
        .Property("Name", &MarkedDerived::name_)
        .ReadOnly("Indexed", &MarkedDerived::Indexed)
        .Indexed()
        .StaticMethod("Echo", &MarkedDerived::Echo, {{"text"}})
        .InstanceMethod("Indexed", &MarkedDerived::Indexed);
    Platform::TypeRegistry::Instance().Register(std::move(module));
  });
  return Platform::TypeOf<MarkedDerived>();
}

TEST(ReflectionHelpersTest, ValidPublicPropertiesAreReadableAndNotIndexed) {
  const Platform::TypeInfo& type = Derived();
  EXPECT_TRUE(ReflectionHelpers::IsValidPublicProperty(type.FindProperty("Name")));
  EXPECT_TRUE(ReflectionHelpers::IsValidPublicProperty(type.FindProperty("Level")));
  EXPECT_FALSE(ReflectionHelpers::IsValidPublicProperty(type.FindProperty("Indexed")));
  EXPECT_FALSE(ReflectionHelpers::IsValidPublicProperty(nullptr));
}

TEST(ReflectionHelpersTest, LateBoundMethodLetsTheMethodsOwnErrorThrough) {
  const Platform::TypeInfo& type = Derived();
  const auto echo = ReflectionHelpers::CreateLateBoundMethod(*type.FindMethod("Echo"));
  const Platform::Value argument[] = {Platform::Value("ab")};
  // 'ab' echoed twice gives 'abab'.
  EXPECT_EQ(echo(nullptr, argument).ToString(), "abab");
  const Platform::Value empty[] = {Platform::Value("")};
  EXPECT_TRUE(Raises({"System.FormatException", "Nothing to echo."}, [&] { echo(nullptr, empty); }));
  const auto instance = ReflectionHelpers::CreateLateBoundMethod(*type.FindMethod("Indexed"));
  EXPECT_TRUE(Raises({"System.InvalidOperationException", "Non-static method requires a target."},
                     [&] { instance(nullptr, {}); }));
}

TEST(ReflectionHelpersTest, AttributeGettersFollowInheritance) {
  const Platform::TypeInfo& type = Derived();
  // The class's own attribute comes first, so this gives 'derived', not 'base'.
  EXPECT_EQ(ReflectionHelpers::GetFirstCustomAttribute(type, "TestSupport.MarkAttribute")->Argument(0).ToString(),
            "derived");
  EXPECT_EQ(ReflectionHelpers::GetCustomAttributes(type, "TestSupport.MarkAttribute", true).size(), 2u);
  EXPECT_EQ(ReflectionHelpers::GetCustomAttributes(type, "TestSupport.MarkAttribute", false).size(), 1u);
  EXPECT_EQ(ReflectionHelpers::GetFirstCustomAttribute(type, "TestSupport.OtherAttribute"), nullptr);
  EXPECT_NE(ReflectionHelpers::GetFirstCustomAttribute(*type.FindProperty("Level"), "TestSupport.NoteAttribute"),
            nullptr);
  // Name has no Note attribute, and property lookup does not borrow Level's.
  EXPECT_EQ(ReflectionHelpers::GetFirstCustomAttribute(*type.FindProperty("Name"), "TestSupport.NoteAttribute"),
            nullptr);
}

}  // namespace
}  // namespace TestSupport
