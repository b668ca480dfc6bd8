/*
 * Tests the registry's lookups, class descriptions, property and method access, attributes,
 * built-in kinds and self-test against one test module, RegistryTests, registered lazily by
 * TestModule. Each test that needs that module calls TestModule or WidgetType first; the
 * function-local static registers it once per process, so the tests can run in any order. The
 * module is not searched by default, so its names resolve only when qualified with the module
 * name. The extra modules built inside tests are either registered once in the same way or
 * expected to be rejected.
 */
#include "platform/TypeRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/CultureInfo.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/Text.h"
#include "platform/TypeOf.h"
#include "testing/ExpectedError.h"

namespace RegistryTestTypes {

enum class Color { Red, Green, Blue };
// Registered by the test module's Enum call; the macro supplies the full name and the members.
PLATFORM_DECLARE_ENUM(Color, "Tests.Registry.Color", Red, Green, Blue)

enum class Options : uint32_t { None = 0, Fast = 1, Safe = 2 };
// The round-trip test stores 3, which combines Fast and Safe and has no member name of its own.
PLATFORM_DECLARE_FLAGS_ENUM(Options, "Tests.Registry.Options", None, Fast, Safe)

class IRenderable {
 public:
  virtual ~IRenderable() = default;
  virtual std::string Render() const = 0;
};

// Derives from IRenderable so assignability through an interface's own interface can be checked.
class IDeepRenderable : public IRenderable {};

// Registered with two properties and a marker attribute. It is Widget's base and the type
// SpecialItem resolves to.
class Item : public Platform::Object {
 public:
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  int Priority() const { return priority_; }
  void SetPriority(int priority) { priority_ = priority; }

 private:
  std::string name_;
  int priority_ = 0;
};

// An item nobody registers: it reads as its nearest registered base.
class SpecialItem final : public Item {};

using IgnoreCaseSet = std::set<std::string, Platform::OrdinalIgnoreCaseLess>;

// The Object part comes through Item and the interface part through a second base, so IsInstance
// and IsAssignableTo must look beyond the base chain. It has one property of each kind the
// registry converts.
class Widget final : public Item, public IDeepRenderable {
 public:
  std::string Render() const override { return "widget"; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  int64_t Size() const { return size_; }
  void SetSize(int64_t value) { size_ = value; }
  double Ratio() const { return ratio_; }
  void SetRatio(double value) { ratio_ = value; }
  std::optional<int> Limit() const { return limit_; }
  void SetLimit(std::optional<int> value) { limit_ = value; }
  Color Tint() const { return tint_; }
  void SetTint(Color value) { tint_ = value; }
  Options Flags() const { return flags_; }
  void SetFlags(Options value) { flags_ = value; }
  Platform::TimeSpan Delay() const { return delay_; }
  void SetDelay(Platform::TimeSpan value) { delay_ = value; }
  const std::shared_ptr<Item>& Child() const { return child_; }
  void SetChild(std::shared_ptr<Item> value) { child_ = std::move(value); }
  const std::vector<std::string>& Tags() const { return tags_; }
  void SetTags(std::vector<std::string> value) { tags_ = std::move(value); }
  const IgnoreCaseSet& Keys() const { return keys_; }
  void SetKeys(IgnoreCaseSet value) { keys_ = std::move(value); }
  const Platform::CultureInfo* Culture() const { return culture_; }
  void SetCulture(const Platform::CultureInfo* value) { culture_ = value; }
  const std::shared_ptr<const Platform::Encoding>& Encoding() const { return encoding_; }
  void SetEncoding(std::shared_ptr<const Platform::Encoding> value) { encoding_ = std::move(value); }
  const std::optional<Platform::Uri>& Address() const { return address_; }
  void SetAddress(std::optional<Platform::Uri> value) { address_ = std::move(value); }
  const Platform::TypeInfo* Kind() const { return kind_; }
  void SetKind(const Platform::TypeInfo* value) { kind_ = value; }
  const Platform::Value& Payload() const { return payload_; }
  void SetPayload(Platform::Value value) { payload_ = std::move(value); }
  // Always throws, to check that a getter's own exception passes through GetValue unchanged.
  std::string Broken() const { throw Platform::InvalidOperationException("broken getter"); }
  // Registered as an instance method, which can be described but not invoked.
  std::string Describe(int) const { return {}; }

  // Public field registered directly as the Counter property, with no getter or setter.
  int counter_ = 0;

 private:
  bool enabled_ = false;
  int64_t size_ = 0;
  double ratio_ = 0;
  std::optional<int> limit_;
  Color tint_ = Color::Red;
  Options flags_ = Options::None;
  Platform::TimeSpan delay_;
  std::shared_ptr<Item> child_;
  std::vector<std::string> tags_;
  IgnoreCaseSet keys_;
  const Platform::CultureInfo* culture_ = nullptr;
  std::shared_ptr<const Platform::Encoding> encoding_;
  std::optional<Platform::Uri> address_;
  const Platform::TypeInfo* kind_ = nullptr;
  Platform::Value payload_;
};

// Abstract, so its registered type cannot create instances.
class Shape : public Platform::Object {
 public:
  virtual double Area() const = 0;
};

class Outer {
 public:
  // Registered as "Outer+Nested" to check how a nested class's Name and Namespace are split.
  class Nested final : public Platform::Object {};
};

// Not an Object: it only holds static methods.
struct Helpers {
  static int Add(int a, int b) { return a + b; }
  static std::string Describe(const Item& item) { return "item " + item.Name(); }
  // Lets the test check that Invoke passes the function's own FormatException through unwrapped.
  static void Fail(const std::string& text) { throw Platform::FormatException(text); }
};

// Seeded faults for the self-test.
class Duplicated final : public Platform::Object {
 public:
  // Both registered properties use this one getter and setter pair; only their names differ.
  int Value() const { return 0; }
  void SetValue(int) {}
};

// Registers on the first call only; later calls return the same ModuleInfo. The order of the
// builder calls fixes module.Types(): the two interfaces, then Item, which is why Item is expected
// at index 2.
const Platform::ModuleInfo& TestModule() {
  static const Platform::ModuleInfo& module = []() -> const Platform::ModuleInfo& {
    Platform::ModuleBuilder builder("RegistryTests", "2.1.0.0");
    // The namespace prefix lets ModuleOfFrame attribute frames from this namespace to this module.
    builder.FileVersion("2.1.0.7").InformationalVersion("2.1.0-test").NamespacePrefix("RegistryTestTypes::");
    builder.Interface<IRenderable>("Tests.Registry.IRenderable");
    // Declaring IRenderable on the interface is what makes Widget assignable to IRenderable
    // through IDeepRenderable.
    builder.Interface<IDeepRenderable>("Tests.Registry.IDeepRenderable").Implements<IRenderable>();
    builder.Class<Item>("Tests.Registry.Item")
        .Base<Platform::Object>()
        .Attribute("Tests.MarkerAttribute", {"base"})
        .Property("Name", &Item::Name, &Item::SetName)
        .Property("Priority", &Item::Priority, &Item::SetPriority);
    // Properties are declared in the order AllProperties keeps, ahead of Item's inherited ones.
    // The alias attribute has two positional arguments and one named argument.
    builder.Class<Widget>("Tests.Registry.Widget")
        .Base<Item>()
        .Implements<IDeepRenderable>()
        .Attribute("Tests.AliasAttribute", {"widget", 2}, {{"Hidden", true}})
        .Property("Enabled", &Widget::Enabled, &Widget::SetEnabled)
        .Property("Size", &Widget::Size, &Widget::SetSize)
        .Property("Ratio", &Widget::Ratio, &Widget::SetRatio)
        .Property("Limit", &Widget::Limit, &Widget::SetLimit)
        .Property("Tint", &Widget::Tint, &Widget::SetTint, {Platform::Attribute("Tests.RequiredAttribute")})
        .Property("Flags", &Widget::Flags, &Widget::SetFlags)
        .Property("Delay", &Widget::Delay, &Widget::SetDelay)
        .Property("Child", &Widget::Child, &Widget::SetChild)
        .Property("Tags", &Widget::Tags, &Widget::SetTags)
        .Property("Keys", &Widget::Keys, &Widget::SetKeys)
        .Property("Culture", &Widget::Culture, &Widget::SetCulture)
        .Property("Encoding", &Widget::Encoding, &Widget::SetEncoding)
        .Property("Address", &Widget::Address, &Widget::SetAddress)
        .Property("Kind", &Widget::Kind, &Widget::SetKind)
        .Property("Payload", &Widget::Payload, &Widget::SetPayload)
        .Property("Counter", &Widget::counter_)
        .ReadOnly("Broken", &Widget::Broken)
        .InstanceMethod("Describe", &Widget::Describe, {{"index"}});
    builder.Class<Shape>("Tests.Registry.Shape").Base<Platform::Object>();
    builder.Class<Outer::Nested>("Tests.Registry.Outer+Nested").Base<Platform::Object>();
    // Add's second parameter defaults to 10.
    builder.Class<Helpers>("Tests.Registry.Helpers")
        .StaticMethod("Add", &Helpers::Add, {{"a"}, {"b", 10}}, {Platform::Attribute("Tests.MethodAttribute", {"add"})})
        .StaticMethod("Describe", &Helpers::Describe, {{"item"}})
        .StaticMethod("Fail", &Helpers::Fail, {{"text"}});
    builder.Enum<Color>().Enum<Options>();
    return Platform::TypeRegistry::Instance().Register(std::move(builder));
  }();
  return module;
}

}  // namespace RegistryTestTypes

namespace {

using namespace RegistryTestTypes;
using Platform::TypeInfo;
using Platform::TypeOf;
using Platform::TypeRegistry;
using Platform::Value;

// Registers the test module before TypeOf, so the returned TypeInfo already carries the module's
// description.
const TypeInfo& WidgetType() {
  TestModule();
  return TypeOf<Widget>();
}

// Covers bare, module-qualified and untrimmed names, ordinal comparison, and unknown names.
TEST(TypeRegistry, FindsPlainQualifiedAndUnknownNames) {
  const Platform::ModuleInfo& module = TestModule();
  TypeRegistry& registry = TypeRegistry::Instance();
  // The test module is not searched by default: its names need the module.
  EXPECT_EQ(registry.Find("Tests.Registry.Widget"), nullptr);
  EXPECT_EQ(registry.Find("Tests.Registry.Widget, RegistryTests"), &WidgetType());
  // Spaces around both parts are trimmed, and everything after the module name, version included,
  // is ignored.
  EXPECT_EQ(registry.Find(" Tests.Registry.Widget ,RegistryTests, Version=2.1.0.0, Culture=neutral"), &WidgetType());
  EXPECT_EQ(registry.Find("Tests.Registry.Outer+Nested, RegistryTests"), &TypeOf<Outer::Nested>());
  // Widget exists, but not in the Platform module, so this qualified lookup fails.
  EXPECT_EQ(registry.Find("Tests.Registry.Widget, Platform"), nullptr);
  EXPECT_EQ(registry.Find("tests.registry.widget, RegistryTests"), nullptr);  // ordinal
  // Platform types need no module name because the platform module is searched by default.
  EXPECT_EQ(registry.Find("System.Int32"), &TypeOf<int32_t>());
  EXPECT_EQ(registry.Find("System.Int32, Platform"), &TypeOf<int32_t>());
  EXPECT_EQ(registry.Find("System.Exception"), &TypeOf<Platform::Exception>());
  EXPECT_EQ(registry.Find("System.ConsoleColor"), &TypeOf<Platform::ConsoleColor>());
  EXPECT_EQ(registry.Find("Nope"), nullptr);
  EXPECT_EQ(registry.Find(""), nullptr);
  EXPECT_TRUE(TestSupport::Raises({"System.TypeLoadException", "Could not load type 'Tests.Nope, RegistryTests'."},
                                  [&] { (void)registry.GetType("Tests.Nope, RegistryTests"); }));

  EXPECT_EQ(module.Name(), "RegistryTests");
  // The full name is formatted at registration from the name and the version.
  EXPECT_EQ(module.FullName(), "RegistryTests, Version=2.1.0.0, Culture=neutral, PublicKeyToken=null");
  EXPECT_EQ(module.FileVersion(), "2.1.0.7");
  EXPECT_EQ(module.InformationalVersion(), "2.1.0-test");
  EXPECT_FALSE(module.IsSearchedByDefault());
  // At least seven types: the two interfaces, Item, Widget, Shape, Nested and Helpers, before the
  // enums.
  ASSERT_GE(module.Types().size(), 7u);
  EXPECT_EQ(module.Types()[2], &TypeOf<Item>());
  EXPECT_EQ(WidgetType().Module(), &module);
}

// Relies on the shared test main having registered the entry module, so the platform, entry and
// test modules all exist.
TEST(TypeRegistry, ModulesInRegistrationOrder) {
  TestModule();
  const std::vector<const Platform::ModuleInfo*> modules = TypeRegistry::Instance().Modules();
  ASSERT_GE(modules.size(), 3u);
  EXPECT_EQ(modules.front(), &TypeRegistry::Instance().PlatformModule());
  EXPECT_EQ(modules.front()->Name(), "Platform");
  EXPECT_TRUE(modules.front()->IsSearchedByDefault());
  EXPECT_THAT(modules.front()->FullName(), ::testing::StartsWith("Platform, Version="));
  // The shared test main registered this executable as the entry module.
  const Platform::ModuleInfo* entry = TypeRegistry::Instance().EntryModule();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Name(), "platform_tests");
  EXPECT_TRUE(entry->IsEntry());
  EXPECT_THAT(entry->NamespacePrefixes(), ::testing::ElementsAre("TestSupport::"));
  EXPECT_THAT(entry->Location(), ::testing::EndsWith("/platform_tests"));
  EXPECT_EQ(TypeRegistry::Instance().FindModule("RegistryTests"), &TestModule());
}

TEST(TypeRegistry, DescribesTheClass) {
  const TypeInfo& widget = WidgetType();
  EXPECT_EQ(widget.FullName(), "Tests.Registry.Widget");
  EXPECT_EQ(widget.Name(), "Widget");
  EXPECT_EQ(widget.Namespace(), "Tests.Registry");
  // As the expectations show, Name and Namespace split at the last dot of the full name, so the
  // "+" stays in Name.
  EXPECT_EQ(TypeOf<Outer::Nested>().Name(), "Outer+Nested");
  EXPECT_EQ(TypeOf<Outer::Nested>().Namespace(), "Tests.Registry");
  EXPECT_EQ(widget.Category(), Platform::TypeCategory::Class);
  EXPECT_EQ(widget.Code(), Platform::TypeCode::Object);
  EXPECT_EQ(widget.BaseType(), &TypeOf<Item>());
  EXPECT_FALSE(widget.IsAbstract());
  EXPECT_TRUE(TypeOf<Shape>().IsAbstract());
  EXPECT_FALSE(TypeOf<Shape>().CanCreateInstance());
  // CreateInstance on an abstract class returns null instead of throwing.
  EXPECT_EQ(TypeOf<Shape>().CreateInstance(), nullptr);
  EXPECT_EQ(TypeOf<IRenderable>().Category(), Platform::TypeCategory::Interface);
  const auto made = widget.CreateInstance();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(&made->GetType(), &widget);
  EXPECT_EQ(made->ToString(), "Tests.Registry.Widget");
  // NameOf builds a name from the C++ scope with dots; it has no relation to the registered full
  // name.
  EXPECT_EQ(Platform::NameOf<Widget>(), "RegistryTestTypes.Widget");
  EXPECT_EQ(Platform::NameOf<Outer::Nested>(), "RegistryTestTypes.Outer.Nested");
  // An unregistered subclass reads as its nearest registered base.
  EXPECT_EQ(&SpecialItem().GetType(), &TypeOf<Item>());
}

// Each case names a source, a target and the expected result; on failure the message prints both
// full names.
TEST(TypeRegistry, IsAssignableAcrossBasesAndInterfaces) {
  const TypeInfo& widget = WidgetType();
  struct Case {
    const TypeInfo& from;
    const TypeInfo& to;
    bool assignable;
  } cases[] = {
      {widget, widget, true},
      {widget, TypeOf<Item>(), true},
      {widget, TypeOf<Platform::Object>(), true},
      {widget, TypeOf<IDeepRenderable>(), true},
      {widget, TypeOf<IRenderable>(), true},  // through the interface's own interface
      {TypeOf<Item>(), widget, false},
      {widget, TypeOf<Shape>(), false},
      {TypeOf<int32_t>(), TypeOf<std::optional<int32_t>>(), true},
      {TypeOf<int32_t>(), TypeOf<int64_t>(), false},
      {TypeOf<int32_t>(), TypeOf<Value>(), true},
      {TypeOf<std::vector<int>>(), TypeOf<Platform::IEnumerable>(), true},
      {TypeOf<Platform::ArgumentNullException>(), TypeOf<Platform::ArgumentException>(), true},
      {TypeOf<Platform::ValueDictionary>(), TypeOf<Platform::IDictionary>(), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.from.IsAssignableTo(c.to), c.assignable) << c.from.FullName() << " -> " << c.to.FullName();
  }
  EXPECT_TRUE(widget.IsInstance(Widget()));
  EXPECT_TRUE(TypeOf<IRenderable>().IsInstance(Widget()));
  // SpecialItem derives from Item, not from Widget, so Widget does not accept it.
  EXPECT_FALSE(widget.IsInstance(SpecialItem()));
}

// Declared properties come first in declaration order, then inherited ones: Widget's seventeen,
// then Item's Name and Priority.
TEST(TypeRegistry, PropertiesInDeclarationOrderDerivedFirst) {
  const TypeInfo& widget = WidgetType();
  std::vector<std::string> names;
  for (const Platform::PropertyDescriptor* property : widget.AllProperties()) names.push_back(property->Name());
  EXPECT_THAT(names, ::testing::ElementsAre("Enabled", "Size", "Ratio", "Limit", "Tint", "Flags", "Delay", "Child",
                                            "Tags", "Keys", "Culture", "Encoding", "Address", "Kind", "Payload",
                                            "Counter", "Broken", "Name", "Priority"));
  // Comparing addresses checks that the list is cached, not rebuilt on each call.
  EXPECT_EQ(&widget.AllProperties(), &widget.AllProperties());  // built once
  // The lookup ignores case and searches bases by default. Passing false limits it to declared
  // properties, so "NAME", which Item declares, is not found on Widget.
  const Platform::PropertyDescriptor* name = widget.FindProperty("NAME");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(&name->DeclaringType(), &TypeOf<Item>());
  EXPECT_EQ(widget.FindProperty("NAME", false), nullptr);
  const Platform::PropertyDescriptor* broken = widget.FindProperty("Broken");
  EXPECT_TRUE(broken->CanRead());
  EXPECT_FALSE(broken->CanWrite());
  EXPECT_EQ(&widget.FindProperty("Limit")->PropertyType(), &TypeOf<std::optional<int>>());
  // Generic property types report the platform's names, with the arity after a backtick and the
  // arguments in brackets.
  EXPECT_EQ(widget.FindProperty("Limit")->PropertyType().FullName(), "System.Nullable`1[System.Int32]");
  EXPECT_EQ(widget.FindProperty("Tags")->PropertyType().FullName(), "System.Collections.Generic.List`1[System.String]");
  EXPECT_EQ(widget.FindProperty("Culture")->PropertyType().FullName(), "System.Globalization.CultureInfo");
  EXPECT_EQ(widget.FindProperty("Encoding")->PropertyType().FullName(), "System.Text.Encoding");
  EXPECT_EQ(widget.FindProperty("Address")->PropertyType().FullName(), "System.Uri");
  EXPECT_EQ(widget.FindProperty("Kind")->PropertyType().FullName(), "System.Type");
  EXPECT_EQ(widget.FindProperty("Payload")->PropertyType().FullName(), "System.Object");
  EXPECT_EQ(widget.FindProperty("Tint")->PropertyType().Category(), Platform::TypeCategory::Enumeration);
  EXPECT_EQ(widget.FindProperty("Child")->PropertyType().FullName(), "Tests.Registry.Item");
}

// The second argument controls inheritance: the marker sits on Item, so Widget finds it only when
// bases are searched.
TEST(TypeRegistry, AttributesDeclaredAndInherited) {
  const TypeInfo& widget = WidgetType();
  EXPECT_EQ(widget.FindAttribute("Tests.MarkerAttribute", false), nullptr);
  const Platform::Attribute* marker = widget.FindAttribute("Tests.MarkerAttribute", true);
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(marker->Argument(0).Equals(Value("base")));
  const Platform::Attribute* alias = widget.FindAttribute("Tests.AliasAttribute", false);
  ASSERT_NE(alias, nullptr);
  EXPECT_TRUE(alias->Argument(1).Equals(Value(2)));
  // An out-of-range positional argument reads as null rather than throwing.
  EXPECT_TRUE(alias->Argument(5).IsNull());
  ASSERT_NE(alias->Named("Hidden"), nullptr);
  EXPECT_TRUE(alias->Named("Hidden")->Equals(Value(true)));
  EXPECT_EQ(alias->Named("Other"), nullptr);
  EXPECT_EQ(widget.GetAttributes("Tests.MarkerAttribute", true).size(), 1u);
  EXPECT_NE(widget.FindProperty("Tint")->FindAttribute("Tests.RequiredAttribute"), nullptr);
  EXPECT_EQ(widget.FindProperty("Size")->FindAttribute("Tests.RequiredAttribute"), nullptr);
}

// Each case sets a property through its descriptor and reads it back. The cases cover nullable,
// enum, flags, shared pointer, culture, encoding, URI, type and boxed values.
TEST(TypeRegistry, PropertyValuesOfEveryKindRoundTrip) {
  const TypeInfo& widget = WidgetType();
  auto child = std::make_shared<Item>();
  child->SetName("child");
  const Platform::CultureInfo& german = Platform::CultureInfo::GetCultureInfo("de");
  struct Case {
    const char* property;
    Value value;
  } cases[] = {
      {"Name", Value("w")},
      {"Priority", Value(7)},
      {"Enabled", Value(true)},
      {"Size", Value(int64_t{1} << 40)},
      {"Ratio", Value(0.25)},
      {"Limit", Value(5)},
      {"Limit", Value()},
      {"Tint", Value(Color::Blue)},
      {"Flags", Value(static_cast<Options>(3))},
      {"Delay", Value(Platform::TimeSpan(0, 0, 5))},
      {"Child", Value(child)},
      {"Child", Value()},
      {"Culture", Value::From(&german)},
      {"Encoding", Value::From(Platform::Encoding::Latin1())},
      {"Address", Value::From(Platform::Uri("http://example.com/", Platform::UriKind::Absolute))},
      {"Kind", Value::From(&WidgetType())},
      {"Payload", Value(Platform::Decimal(3))},
      {"Counter", Value(9)},
  };
  // One owner is reused, so later cases such as the null Limit and the null Child overwrite
  // earlier ones; the final checks below see the last value of each property.
  Widget owner;
  for (const Case& c : cases) {
    const Platform::PropertyDescriptor* property = widget.FindProperty(c.property);
    ASSERT_NE(property, nullptr) << c.property;
    property->SetValue(owner, c.value);
    EXPECT_TRUE(property->GetValue(owner).Equals(c.value))
        << c.property << ": " << property->GetValue(owner).ToString() << " vs " << c.value.ToString();
  }
  EXPECT_EQ(owner.counter_, 9);
  EXPECT_EQ(owner.Culture(), &german);
  // A culture value prints as its name and a type value as its full name.
  EXPECT_EQ(widget.FindProperty("Culture")->GetValue(owner).ToString(), "de");
  EXPECT_EQ(widget.FindProperty("Kind")->GetValue(owner).ToString(), "Tests.Registry.Widget");
}

// Getter exceptions pass through unchanged; setter, type and target mismatches raise argument and
// cast exceptions with fixed messages.
TEST(TypeRegistry, PropertyFailures) {
  const TypeInfo& widget = WidgetType();
  Widget owner;
  // A getter's own exception passes through.
  EXPECT_TRUE(TestSupport::Raises({"System.InvalidOperationException", "broken getter"},
                                  [&] { (void)widget.FindProperty("Broken")->GetValue(owner); }));
  EXPECT_TRUE(TestSupport::Raises({"System.ArgumentException", "Property set method not found."},
                                  [&] { widget.FindProperty("Broken")->SetValue(owner, Value("x")); }));
  // No widening: an Int64 value is rejected for an int property even though it fits.
  EXPECT_TRUE(TestSupport::Raises({"System.InvalidCastException", "Invalid cast from 'System.Int64' to 'System.Int32'."},
                                  [&] { widget.FindProperty("Priority")->SetValue(owner, Value(int64_t{1})); }));
  EXPECT_TRUE(TestSupport::Raises({"System.InvalidCastException", "Null object cannot be converted to a value type."},
                                  [&] { widget.FindProperty("Priority")->SetValue(owner, Value()); }));
  // Nested is an Object but not an Item, so the shared-pointer property rejects it.
  EXPECT_THROW(widget.FindProperty("Child")->SetValue(owner, Value(std::make_shared<Outer::Nested>())),
               Platform::InvalidCastException);
  Outer::Nested stranger;
  EXPECT_TRUE(TestSupport::Raises({"System.ArgumentException", "Object does not match target type."},
                                  [&] { (void)widget.FindProperty("Name")->GetValue(stranger); }));
}

// The accessor writes into the member's own container, so the case-insensitive comparator of the
// set still applies after Assign and Add.
TEST(TypeRegistry, CollectionAccessorKeepsTheMembersOwnType) {
  const TypeInfo& widget = WidgetType();
  Widget owner;
  owner.SetKeys(IgnoreCaseSet{"Alpha"});
  const Platform::CollectionAccessor* keys = widget.FindProperty("Keys")->Collection();
  ASSERT_NE(keys, nullptr);
  // "b" and "B" collapse into one key, so Assign replaces Alpha and leaves two entries: b and c.
  const std::vector<Value> fresh{Value("b"), Value("B"), Value("c")};
  keys->Assign(owner, fresh);
  EXPECT_EQ(owner.Keys().size(), 2u);  // still ignoring case
  EXPECT_EQ(owner.Keys().count("C"), 1u);
  // ALPHA and alpha are the same key, so the size goes from 2 to 3, not 4.
  keys->Add(owner, Value("ALPHA"));
  keys->Add(owner, Value("alpha"));
  EXPECT_EQ(owner.Keys().size(), 3u);
  EXPECT_EQ(keys->Snapshot(owner).size(), 3u);
  const Platform::CollectionAccessor* tags = widget.FindProperty("Tags")->Collection();
  ASSERT_NE(tags, nullptr);
  tags->Add(owner, Value("x"));
  // A vector keeps duplicates, unlike the set.
  tags->Add(owner, Value("x"));
  EXPECT_THAT(owner.Tags(), ::testing::ElementsAre("x", "x"));
  // Elements are converted strictly: an int is not accepted into a string list.
  EXPECT_THROW(tags->Add(owner, Value(1)), Platform::InvalidCastException);
  // Only collection-typed properties have an accessor.
  EXPECT_EQ(widget.FindProperty("Name")->Collection(), nullptr);
  // The whole collection as a value: a collection object of the member's type.
  const Value value = widget.FindProperty("Tags")->GetValue(owner);
  EXPECT_EQ(value.GetType(), &TypeOf<std::vector<std::string>>());
  const auto* items = dynamic_cast<const Platform::IEnumerable*>(value.AsObject().get());
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->Count(), 2u);
}

// Static methods are invoked with converted arguments; instance methods are only described.
TEST(TypeRegistry, MethodsInvokeAndDescribe) {
  TestModule();
  const TypeInfo& helpers = TypeOf<Helpers>();
  const Platform::MethodDescriptor* add = helpers.FindMethod("Add");
  ASSERT_NE(add, nullptr);
  EXPECT_TRUE(add->IsStatic());
  ASSERT_EQ(add->Parameters().size(), 2u);
  EXPECT_FALSE(add->Parameters()[0].IsOptional());
  EXPECT_TRUE(add->Parameters()[1].IsOptional());
  EXPECT_TRUE(add->Parameters()[1].DefaultValue->Equals(Value(10)));
  EXPECT_EQ(&add->Parameters()[1].ParameterType(), &TypeOf<int>());
  EXPECT_EQ(&add->ReturnType(), &TypeOf<int>());
  EXPECT_NE(add->FindAttribute("Tests.MethodAttribute"), nullptr);
  EXPECT_EQ(&add->DeclaringType(), &helpers);
  // Invoke takes every argument, so the optional one's default is passed explicitly: 2 + 10 = 12.
  const Value arguments[] = {Value(2), *add->Parameters()[1].DefaultValue};
  EXPECT_TRUE(add->Invoke(arguments).Equals(Value(12)));

  auto item = std::make_shared<Item>();
  item->SetName("x");
  // A shared_ptr<Item> value converts to the const Item& parameter.
  const Value itemArgument[] = {Value(item)};
  EXPECT_TRUE(helpers.FindMethod("Describe")->Invoke(itemArgument).Equals(Value("item x")));
  EXPECT_EQ(&helpers.FindMethod("Describe")->Parameters()[0].ParameterType(), &TypeOf<Item>());

  // The function's own exception, unwrapped; wrong counts and kinds.
  const Value text[] = {Value("bad")};
  EXPECT_TRUE(TestSupport::Raises({"System.FormatException", "bad"}, [&] { (void)helpers.FindMethod("Fail")->Invoke(text); }));
  // One string argument for a two-parameter method gives the count error, not a cast error, so the
  // count is checked before the arguments are converted.
  EXPECT_TRUE(TestSupport::Raises({"System.ArgumentException", "Parameter count mismatch."},
                                  [&] { (void)add->Invoke(text); }));
  const Value wrong[] = {Value("a"), Value(1)};
  EXPECT_THROW((void)add->Invoke(wrong), Platform::InvalidCastException);
  // An instance function: described, not invocable.
  const Platform::MethodDescriptor* describe = WidgetType().FindMethod("Describe");
  ASSERT_NE(describe, nullptr);
  EXPECT_FALSE(describe->IsStatic());
  EXPECT_FALSE(describe->CanInvoke());
  EXPECT_EQ(describe->Parameters()[0].Name, "index");
  const Value one[] = {Value(1)};
  EXPECT_TRUE(TestSupport::Raises({"System.InvalidOperationException", "Non-static method requires a target."},
                                  [&] { (void)describe->Invoke(one); }));
}

// Built-in C++ types map to platform names, and aliases such as long long and int64_t share one
// TypeInfo.
TEST(TypeRegistry, DescribesBuiltInKinds) {
  EXPECT_EQ(TypeOf<int32_t>().FullName(), "System.Int32");
  EXPECT_EQ(&TypeOf<long long>(), &TypeOf<int64_t>());
  EXPECT_EQ(TypeOf<std::string>().Code(), Platform::TypeCode::String);
  EXPECT_FALSE(TypeOf<std::string>().IsValueType());
  EXPECT_TRUE(TypeOf<Platform::Guid>().IsValueType());
  EXPECT_TRUE(TypeOf<int32_t>().DefaultValue().Equals(Value(0)));
  EXPECT_TRUE(TypeOf<Platform::Guid>().DefaultValue().Equals(Value(Platform::Guid())));
  EXPECT_TRUE(TypeOf<std::string>().DefaultValue().IsNull());
  EXPECT_EQ(TypeOf<std::optional<Color>>().ElementType(), &TypeOf<Color>());
  // A nullable enum's element type is the enum, and its code is that of the enum's underlying
  // type.
  EXPECT_EQ(TypeOf<std::optional<Color>>().Code(), Platform::TypeCode::Int32);
  EXPECT_EQ(TypeOf<IgnoreCaseSet>().FullName(), "System.Collections.Generic.HashSet`1[System.String]");
  EXPECT_EQ(TypeOf<IgnoreCaseSet>().ElementType(), &TypeOf<std::string>());
  // An exception_ptr is described as the base exception type.
  EXPECT_EQ(TypeOf<std::exception_ptr>().FullName(), "System.Exception");
  using Map = Platform::OrderedMap<std::string, int>;
  EXPECT_EQ(TypeOf<Map>().FullName(), "System.Collections.Generic.Dictionary`2[System.String,System.Int32]");
}

// Both the platform module and the test module must produce no problem lines.
TEST(TypeRegistry, SelfTestPassesOverThePlatformModuleAndTheTestModule) {
  EXPECT_THAT(TypeRegistry::SelfTest(TypeRegistry::Instance().PlatformModule()), ::testing::IsEmpty());
  EXPECT_THAT(TypeRegistry::SelfTest(TestModule()), ::testing::IsEmpty());
}

// The faults are two properties equal ignoring case, a creator that makes the wrong class, and one
// type passed twice. The module lists its type only once, so exactly two problems are expected
// from it.
TEST(TypeRegistry, SelfTestReportsSeededFaults) {
  TestModule();  // names the creator's wrong type
  static const Platform::ModuleInfo& broken = []() -> const Platform::ModuleInfo& {
    Platform::ModuleBuilder builder("BrokenTests", "1.0.0.0");
    builder.Class<Duplicated>("Tests.Broken.Duplicated")
        .Base<Platform::Object>()
        .Property("Value", &Duplicated::Value, &Duplicated::SetValue)
        .Property("VALUE", &Duplicated::Value, &Duplicated::SetValue)
        .Creator([] { return std::make_shared<Outer::Nested>(); });
    return TypeRegistry::Instance().Register(std::move(builder));
  }();
  const Platform::TypeInfo* duplicated = &TypeOf<Duplicated>();
  // Passing the same TypeInfo twice triggers the shared-name check; a module cannot, since
  // registration rejects a type listed twice.
  const Platform::TypeInfo* both[] = {duplicated, duplicated};
  EXPECT_THAT(TypeRegistry::SelfTest(both), ::testing::Contains("Two types share the full name 'Tests.Broken.Duplicated'."));
  EXPECT_THAT(TypeRegistry::SelfTest(broken),
              ::testing::UnorderedElementsAre(
                  "Tests.Broken.Duplicated: the creator made an object of type 'Tests.Registry.Outer+Nested'.",
                  "Tests.Broken.Duplicated: the properties 'Value' and 'VALUE' are equal ignoring case."));
}

// Widget is already owned by the test module, so the new module fails under the new name it gives.
TEST(TypeRegistry, RegisteringAClassTwiceFails) {
  TestModule();
  Platform::ModuleBuilder again("AgainTests", "1.0.0.0");
  again.Class<Widget>("Tests.Registry.Widget2");
  EXPECT_TRUE(TestSupport::Raises({"System.InvalidOperationException", "The type 'Tests.Registry.Widget2' is already registered."},
                                  [&] { TypeRegistry::Instance().Register(std::move(again)); }));
  // All checks run before anything is added, so the rejected module cannot be found.
  EXPECT_EQ(TypeRegistry::Instance().FindModule("AgainTests"), nullptr);
  // The shared test main already registered an entry module, so a second one is rejected.
  Platform::ModuleBuilder entry("SecondEntry", "1.0.0.0");
  entry.Entry();
  EXPECT_THROW(TypeRegistry::Instance().Register(std::move(entry)), Platform::InvalidOperationException);
}

}  // namespace
