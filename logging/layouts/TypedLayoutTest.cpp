/*
 * Tests TypedLayout<T>, the value sources that BuildLayoutTypeValue makes, and
 * ValueTypeLayoutInfo. Small renderer classes supply a settable text, an event property or a raw
 * value that is not text. RegisterTestTypes registers these renderers, the library and the Shade
 * enumeration exactly once, and every test calls it before looking up any class. The tests cover
 * fixed values, per-event functions and precalculation, parsing of literal and per-event text,
 * equality and hashing, the one-entry conversion cache, and the converter taken from the global
 * repository. They also cover how ValueTypeLayoutInfo falls back to its default on missing, empty
 * or unconvertible values.
 */
#include "logging/layouts/TypedLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "logging/config/GlobalServiceRepository.h"
#include "logging/config/PropertyTypeConverter.h"
#include "logging/config/ServiceRepositoryExtensions.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/LayoutRenderer.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/layouts/TypedLayoutRegistration.h"
#include "logging/layouts/ValueTypeLayoutInfo.h"
#include "platform/TimeSpan.h"
#include "platform/TypeRegistry.h"
#include "testing/ExpectedError.h"
#include "testing/InternalLogCapture.h"

namespace TestSupport::TypedLayoutTests {

enum class Shade { Light, Dark };
// Declaring Shade with its two names lets typed layouts parse it; a test expects "dark" and
// "light" in lower case to parse.
PLATFORM_DECLARE_ENUM(Shade, "TestSupport.TypedLayoutTests.Shade", Light, Dark)

namespace {

using Inkwell::LogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Layouts::BuildLayoutTypeValue;
using Inkwell::Layouts::FixedLayoutTypeValue;
using Inkwell::Layouts::Layout;
using Inkwell::Layouts::LayoutRenderOptions;
using Inkwell::Layouts::LayoutTypeValue;
using Inkwell::Layouts::SimpleLayout;
using Inkwell::Layouts::StringLayoutTypeValue;
using Inkwell::Layouts::TypedLayout;
using Inkwell::Layouts::ValueTypeLayoutInfo;
using Platform::TypeOf;
using Platform::Value;

// Appends a settable text and counts its appends; registered without the thread-agnostic trait (it
// stands in for a thread-dependent renderer).
class TextRenderer final : public Inkwell::LayoutRenderers::LayoutRenderer {
 public:
  explicit TextRenderer(std::string text) : text(std::move(text)) {}
  // This field is public so a test can change the output between renders and see whether an
  // earlier value was kept.
  std::string text;
  int appends = 0;

 protected:
  void Append(std::string& builder, const LogEventInfo&) override {
    ++appends;
    builder += text;
  }
};

// Appends the event property "x", nothing when it is missing.
class PropertyRenderer final : public Inkwell::LayoutRenderers::LayoutRenderer {
 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override {
    Value value;
    // PropertiesIfCreated is checked first, so an event without properties appends nothing and the
    // caller sees empty text.
    if (auto properties = logEvent.PropertiesIfCreated(); properties && properties->TryGetValue(Value("x"), value)) {
      builder += value.ToString();
    }
  }
};

// Offers a raw value that is no text.
class RawRenderer final : public Inkwell::LayoutRenderers::LayoutRenderer {
 public:
  explicit RawRenderer(Value raw) : raw_(std::move(raw)) {}
  bool OffersRawValue() const noexcept override { return true; }
  // This always succeeds with raw_, so a typed layout can convert the stored int64_t directly
  // instead of parsing the text from Append.
  bool TryGetRawValue(const LogEventInfo&, Value& value) override {
    value = raw_;
    return true;
  }

 protected:
  void Append(std::string& builder, const LogEventInfo&) override { builder += raw_.ToString(); }

 private:
  Value raw_;
};

// The library's converter, counting its calls.
class CountingConverter final : public Inkwell::Config::IPropertyTypeConverter {
 public:
  int calls = 0;
  // After counting, the call delegates to the library's singleton converter, so results match the
  // default conversion while tests count how many conversions a cache saved.
  Value Convert(const Value& value, const Platform::TypeInfo* type, std::optional<std::string_view> format,
                const Platform::FormatProvider* provider) override {
    ++calls;
    return Inkwell::Config::PropertyTypeConverter::Instance()->Convert(value, type, format, provider);
  }
};

// The library, the renderers above (no traits, so layouts using them are not thread-agnostic) and
// the typed layout of Shade; each test calls it first, since an object whose class is looked up
// before its module is registered keeps the answer it got then.
void RegisterTestTypes() {
  // call_once keeps registration to a single run per process, however many tests call this
  // function and in whatever order.
  static std::once_flag once;
  std::call_once(once, [] {
    Inkwell::Internal::RegisterLibrary();
    Platform::ModuleBuilder module("TestSupport.TypedLayoutTests", "1.0.0.0");
    module.Enum<Shade>();
    Inkwell::Layouts::DescribeTypedLayout<Shade>(module);
    using Inkwell::LayoutRenderers::LayoutRenderer;
    // TextRenderer and RawRenderer take a constructor argument and are registered with NoCreator;
    // PropertyRenderer is registered without it.
    module.Class<TextRenderer>("TestSupport.TypedLayoutTests.TextRenderer").Base<LayoutRenderer>().NoCreator();
    module.Class<PropertyRenderer>("TestSupport.TypedLayoutTests.PropertyRenderer").Base<LayoutRenderer>();
    module.Class<RawRenderer>("TestSupport.TypedLayoutTests.RawRenderer").Base<LayoutRenderer>().NoCreator();
    Platform::TypeRegistry::Instance().Register(std::move(module));
  });
}

// Wraps one renderer in a SimpleLayout with the text "${test}". Because the renderer has no
// thread-agnostic trait, the tests expect such a layout not to be fixed.
std::shared_ptr<SimpleLayout> Rendering(std::shared_ptr<Inkwell::LayoutRenderers::LayoutRenderer> renderer) {
  RegisterTestTypes();
  return std::make_shared<SimpleLayout>(SimpleLayout::RendererList{std::move(renderer)}, "${test}");
}

std::shared_ptr<LogEventInfo> EventWithX(Value x) {
  auto event = std::make_shared<LogEventInfo>(LogLevel::Info, "logger", nullptr, "message",
                                              std::vector<Value>{}, nullptr);
  // A null x skips touching Properties(), so PropertyRenderer then renders empty text for the
  // event.
  if (!x.IsNull()) event->Properties()->Set(Value("x"), std::move(x));
  return event;
}

// Text never becomes a fixed bool (a pointer converts to true); numbers widen as usual.
static_assert(!std::is_constructible_v<TypedLayout<bool>, const char*>);
static_assert(std::is_constructible_v<TypedLayout<int64_t>, int>);

TEST(TypedLayout, FixedValueRendersEvenWithoutAnEvent) {
  RegisterTestTypes();
  TypedLayout<bool> flag(true);
  EXPECT_TRUE(flag.IsFixed());
  // A fixed value needs no event and ignores the fallback false.
  EXPECT_TRUE(flag.RenderTypedValue(nullptr, nullptr, false));

  TypedLayout<int32_t> size(100);
  const auto event = LogEventInfo::CreateNullEvent();
  EXPECT_EQ(size.RenderTypedValue(event.get()), 100);
  EXPECT_EQ(size.Render(*event), "100");
  EXPECT_EQ(size.RenderObjectValue(*event, nullptr), Value(int32_t{100}));
  // Initialize with no configuration is accepted, and afterwards a fixed value reports itself as
  // thread-agnostic.
  size.Initialize(nullptr);
  EXPECT_TRUE(size.ThreadAgnostic());
  EXPECT_EQ(size.ToString(), "100");
  // The shared null-value layout prints as "null".
  EXPECT_EQ(Inkwell::Layouts::NullValueLayout()->ToString(), "null");
}

TEST(TypedLayout, FunctionRendersPerEventAndUsesThePrecalculatedValue) {
  RegisterTestTypes();
  int next = 1;
  // Each real call of the function returns next and then increments it, so the value of next shows
  // how many times the function ran.
  TypedLayout<int32_t> counter([&next](const LogEventInfo&) { return next++; });
  EXPECT_FALSE(counter.IsFixed());
  // Without an event the function cannot run, so the fallback -1 comes back.
  EXPECT_EQ(counter.RenderTypedValue(nullptr, nullptr, -1), -1);

  const auto event = LogEventInfo::CreateNullEvent();
  EXPECT_EQ(counter.RenderTypedValue(event.get()), 1);
  EXPECT_FALSE(counter.ThreadAgnostic());
  // Precalculate runs the function once, giving 2, and keeps the result on the event. Later
  // renders of that event reuse 2, and Render formats it. So next ends at 3 after two calls.
  counter.Precalculate(*event);
  EXPECT_EQ(counter.RenderTypedValue(event.get()), 2);
  EXPECT_EQ(counter.RenderTypedValue(event.get()), 2);
  EXPECT_EQ(counter.Render(*event), "2");
  EXPECT_EQ(next, 3);

  TypedLayout<int32_t> agnostic([](const LogEventInfo&) { return 7; }, LayoutRenderOptions::ThreadAgnostic);
  agnostic.Precalculate(*event);
  EXPECT_TRUE(agnostic.ThreadAgnostic());
  // A thread-agnostic function is not stored on the event by Precalculate, so no cached value
  // exists under its identity.
  Value cached;
  EXPECT_FALSE(event->TryGetCachedLayoutValue(agnostic.Identity(), cached));

  // An empty Function is rejected at construction with an ArgumentNullException for layoutMethod.
  EXPECT_TRUE(Raises({"System.ArgumentNullException", WithParameter("Value cannot be null.", "layoutMethod")},
                     [] { TypedLayout<int32_t> none(TypedLayout<int32_t>::Function{}); }));
}

TEST(TypedLayout, PrecalculatedNoneGivesTheDefault) {
  RegisterTestTypes();
  auto renderer = std::make_shared<TextRenderer>("not a number");
  TypedLayout<int32_t> parsed(Rendering(renderer));
  const auto event = LogEventInfo::CreateNullEvent();
  // Warnings are captured while the unparsable text is precalculated.
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  parsed.Precalculate(*event);
  renderer->text = "12";
  // The failed precalculation is stored on this event as no value, so the fallback -5 wins even
  // though the text is now "12"; a fresh event renders and parses 12.
  EXPECT_EQ(parsed.RenderTypedValue(event.get(), nullptr, -5), -5);
  EXPECT_EQ(parsed.RenderTypedValue(LogEventInfo::CreateNullEvent().get(), nullptr, -5), 12);
}

TEST(TypedLayout, LayoutWithFixedTextParsesOnceIntoAFixedValue) {
  RegisterTestTypes();
  struct Row {
    std::shared_ptr<Layout> typed;
    Value expected;
  };
  // Each row's literal is parsed at construction. The rows cover a wide int64_t, bool with spaces
  // and upper case, TimeSpan text, a lower-case enum name, and a layout made through
  // CreateTypedLayout with the Shade constructor registered by DescribeTypedLayout.
  const Row rows[] = {
      {std::make_shared<TypedLayout<int32_t>>(Layout::FromLiteral("42")), Value(int32_t{42})},
      {std::make_shared<TypedLayout<int64_t>>(Layout::FromLiteral("-9000000000")), Value(int64_t{-9000000000})},
      {std::make_shared<TypedLayout<bool>>(Layout::FromLiteral(" TRUE ")), Value(true)},
      {std::make_shared<TypedLayout<double>>(Layout::FromLiteral("1.5")), Value(1.5)},
      {std::make_shared<TypedLayout<Platform::TimeSpan>>(Layout::FromLiteral("00:00:05")),
       Value(Platform::TimeSpan::FromSeconds(5))},
      {std::make_shared<TypedLayout<Shade>>(Layout::FromLiteral("dark")), Value(Shade::Dark)},
      {Inkwell::Layouts::CreateTypedLayout(TypeOf<TypedLayout<Shade>>(), Layout::FromLiteral("light")),
       Value(Shade::Light)},
  };
  const auto event = LogEventInfo::CreateNullEvent();
  for (const Row& row : rows) {
    ASSERT_NE(row.typed, nullptr);
    auto& source = dynamic_cast<Inkwell::Layouts::ILayoutTypeValue&>(*row.typed);
    EXPECT_EQ(&source.InnerLayout(), &source) << row.typed->ToString();  // fixed: its own source
    EXPECT_EQ(source.RenderObjectValue(*event, nullptr), row.expected) << row.typed->ToString();
  }
  // The registered name wraps the type argument's full name as Layout`1[...].
  EXPECT_EQ(TypeOf<TypedLayout<int32_t>>().FullName(), "Inkwell.Layouts.Layout`1[System.Int32]");
}

TEST(TypedLayout, LayoutThatIsNotFixedConvertsPerEventWithItsThreadAgnosticAnswer) {
  RegisterTestTypes();
  auto renderer = std::make_shared<TextRenderer>("5");
  TypedLayout<int32_t> parsed(Rendering(renderer));
  EXPECT_FALSE(parsed.IsFixed());
  const auto event = LogEventInfo::CreateNullEvent();
  EXPECT_EQ(parsed.RenderTypedValue(event.get()), 5);
  EXPECT_FALSE(parsed.ThreadAgnostic());
  renderer->text = "6";
  // No value is kept between renders of this non-thread-agnostic layout, so changing the text to
  // "6" shows at once.
  EXPECT_EQ(parsed.RenderTypedValue(event.get()), 6);
  // ToString gives the source layout's text, not the converted value.
  EXPECT_EQ(parsed.ToString(), parsed.ValueSource()->ToString());

  // A raw value that is no text is converted without rendering text.
  TypedLayout<int32_t> raw(Rendering(std::make_shared<RawRenderer>(Value(int64_t{8}))));
  EXPECT_EQ(raw.RenderTypedValue(event.get()), 8);
}

TEST(TypedLayout, EqualityAndHashOfFixedValues) {
  RegisterTestTypes();
  const TypedLayout<int32_t> five(5);
  const TypedLayout<int32_t> otherFive(5);
  const TypedLayout<int32_t> six(6);
  EXPECT_TRUE(five.Equals(otherFive));
  EXPECT_EQ(five.GetHashCode(), otherFive.GetHashCode());
  // A fixed layout hashes the same as its boxed value.
  EXPECT_EQ(five.GetHashCode(), Value(int32_t{5}).GetHashCode());
  EXPECT_FALSE(five.Equals(six));
  EXPECT_TRUE(five.Equals(Value(int32_t{5})));
  // Equality includes the boxed type: 5 as int32_t differs from 5 as int64_t, and likewise for
  // layouts of the two types.
  EXPECT_FALSE(five.Equals(Value(int64_t{5})));
  EXPECT_FALSE(five.Equals(TypedLayout<int64_t>(5)));

  const TypedLayout<Value> null1{Value()};
  const TypedLayout<Value> null2{Value()};
  EXPECT_TRUE(null1.Equals(null2));
  // A null fixed value hashes as the address of the Value type info.
  EXPECT_EQ(null1.GetHashCode(), std::hash<const void*>()(&TypeOf<Value>()));

  TypedLayout<int32_t> function([](const LogEventInfo&) { return 5; });
  TypedLayout<int32_t> sameFunction([](const LogEventInfo&) { return 5; });
  EXPECT_TRUE(function.Equals(function));
  // Function layouts compare by identity: two identical lambdas still differ, and a function
  // layout never equals a plain value.
  EXPECT_FALSE(function.Equals(sameFunction));
  EXPECT_FALSE(function.Equals(Value(int32_t{5})));
}

// ---- Value sources ----

TEST(LayoutTypeValue, SourceForAMissingLayoutDependsOnTheType) {
  RegisterTestTypes();
  struct Row {
    const Platform::TypeInfo* type;
    bool fixed;
    Value fixedValue;
  };
  // A missing layout becomes a fixed default of its type (zero, false, an empty TimeSpan or an
  // empty string), and no type at all is treated as string. Only the object type Value gets a
  // source that is not fixed.
  const Row rows[] = {
      {&TypeOf<int32_t>(), true, Value(int32_t{0})},
      {&TypeOf<bool>(), true, Value(false)},
      {&TypeOf<Platform::TimeSpan>(), true, Value(Platform::TimeSpan())},
      {&TypeOf<std::string>(), true, Value(std::string())},
      {nullptr, true, Value(std::string())},
      {&TypeOf<Value>(), false, Value()},  // the object type renders the shared empty layout
  };
  for (const Row& row : rows) {
    const auto source = BuildLayoutTypeValue(nullptr, row.type, std::nullopt, nullptr);
    const auto* fixed = dynamic_cast<const FixedLayoutTypeValue*>(source.get());
    ASSERT_EQ(fixed != nullptr, row.fixed) << (row.type ? row.type->FullName() : "unset");
    if (fixed != nullptr) {
      EXPECT_EQ(fixed->Value(), row.fixedValue);
    }
  }
  // A real layout whose type is string gets a StringLayoutTypeValue.
  EXPECT_NE(dynamic_cast<StringLayoutTypeValue*>(
                BuildLayoutTypeValue(Rendering(std::make_shared<TextRenderer>("a")), &TypeOf<std::string>(),
                                     std::nullopt, nullptr)
                    .get()),
            nullptr);
  EXPECT_EQ(FixedLayoutTypeValue(Value()).ToString(), "null");
  // A null fixed value prints as "null" and has no inner type.
  EXPECT_EQ(FixedLayoutTypeValue(Value()).InnerType(), nullptr);
}

TEST(LayoutTypeValue, OneEntryCacheKeepsShortOrFirstTexts) {
  RegisterTestTypes();
  auto renderer = std::make_shared<TextRenderer>("12");
  auto converter = std::make_shared<CountingConverter>();
  LayoutTypeValue source(Rendering(renderer), TypeOf<int32_t>(), std::nullopt, nullptr, converter);
  const auto event = LogEventInfo::CreateNullEvent();

  EXPECT_EQ(source.RenderObjectValue(*event, nullptr), Value(int32_t{12}));
  EXPECT_EQ(source.RenderObjectValue(*event, nullptr), Value(int32_t{12}));
  // "12" has fewer than 3 units, so the second render hits the one-entry cache and the converter
  // runs once.
  EXPECT_EQ(converter->calls, 1);

  // "345" is not shorter than 3 units and the cached text is not empty: it is parsed every time.
  renderer->text = "345";
  EXPECT_EQ(source.RenderObjectValue(*event, nullptr), Value(int32_t{345}));
  EXPECT_EQ(source.RenderObjectValue(*event, nullptr), Value(int32_t{345}));
  // Each render of "345" converts again, so calls go from 1 to 2 to 3.
  EXPECT_EQ(converter->calls, 3);

  // Rendering into an empty builder leaves it empty.
  std::string builder;
  renderer->text = "7";
  EXPECT_EQ(source.RenderObjectValue(*event, &builder), Value(int32_t{7}));
  EXPECT_EQ(builder, "");

  LayoutTypeValue withoutConverter(Rendering(renderer), TypeOf<int32_t>(), std::nullopt, nullptr, nullptr);
  // Without a converter the text cannot be converted, and the result is null.
  EXPECT_TRUE(withoutConverter.RenderObjectValue(*event, nullptr).IsNull());
}

TEST(LayoutTypeValue, ConverterIsTheGlobalFactorysServiceWithoutAConfiguration) {
  RegisterTestTypes();
  const std::shared_ptr<Inkwell::Config::ServiceRepository> repository = Inkwell::Config::GlobalServiceRepository();
  auto converter = std::make_shared<CountingConverter>();
  Inkwell::Config::ServiceRepositoryExtensions::RegisterPropertyTypeConverter(*repository, converter);
  TypedLayout<int32_t> parsed(Rendering(std::make_shared<TextRenderer>("31")));
  // The counting converter is registered only while parsed is constructed, and the library
  // converter is restored before rendering.
  Inkwell::Config::ServiceRepositoryExtensions::RegisterPropertyTypeConverter(
      *repository, Inkwell::Config::PropertyTypeConverter::Instance());

  EXPECT_EQ(parsed.RenderTypedValue(LogEventInfo::CreateNullEvent().get()), 31);
  // The single call on the counting converter shows that parsed kept the converter it found when
  // it was constructed.
  EXPECT_EQ(converter->calls, 1);
}

// ---- ValueTypeLayoutInfo ----

TEST(ValueTypeLayoutInfo, MissingValueTakesTheDefault) {
  RegisterTestTypes();
  ValueTypeLayoutInfo info;
  info.SetValueType(&TypeOf<int32_t>());
  info.SetLayout(Rendering(std::make_shared<PropertyRenderer>()));
  // int32_t is neither a string nor an object type, so empty text counts as missing.
  EXPECT_TRUE(info.UseDefaultWhenEmptyString());

  // Without a default, a missing x stays null instead of becoming 0.
  EXPECT_TRUE(info.RenderValue(*EventWithX(Value())).IsNull());
  EXPECT_EQ(info.RenderValue(*EventWithX(Value("3"))), Value(int32_t{3}));

  info.SetDefaultValue(Layout::FromLiteral("0"));
  EXPECT_EQ(info.RenderValue(*EventWithX(Value())), Value(int32_t{0}));
  // The literal default "0" parses into a fixed source, and a missing x now yields 0.
  EXPECT_NE(dynamic_cast<FixedLayoutTypeValue*>(info.DefaultLayoutValue().get()), nullptr);
}

TEST(ValueTypeLayoutInfo, FixedTextLayoutIsAFixedSource) {
  RegisterTestTypes();
  ValueTypeLayoutInfo info;
  info.SetValueType(&TypeOf<int32_t>());
  info.SetLayout(Layout::FromLiteral("42"));
  const auto* fixed = dynamic_cast<FixedLayoutTypeValue*>(info.LayoutValue().get());
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->Value(), Value(int32_t{42}));

  // A typed layout sets an unset ValueType and is its own source.
  ValueTypeLayoutInfo typed;
  auto size = std::make_shared<TypedLayout<int64_t>>(int64_t{9});
  typed.SetLayout(size);
  // With no type set, SetLayout takes int64_t from the typed layout, and the typed layout itself
  // becomes the value source.
  EXPECT_EQ(typed.ValueType(), &TypeOf<int64_t>());
  EXPECT_EQ(typed.LayoutValue().get(), static_cast<Inkwell::Layouts::ILayoutTypeValue*>(size.get()));
  EXPECT_EQ(typed.RenderValue(*LogEventInfo::CreateNullEvent()), Value(int64_t{9}));
}

TEST(ValueTypeLayoutInfo, NullDefaultKeepsEmptyTextForStringsButNotForObjects) {
  RegisterTestTypes();
  const auto event = LogEventInfo::CreateNullEvent();
  ValueTypeLayoutInfo info;
  info.SetLayout(Rendering(std::make_shared<TextRenderer>("")));
  info.SetValueType(&TypeOf<std::string>());
  info.SetForceDefaultValueNull(true);
  EXPECT_TRUE(info.ForceDefaultValueNull());
  EXPECT_EQ(info.DefaultValue(), Inkwell::Layouts::NullValueLayout());
  // With the string type and the forced null default, empty text is not treated as missing, so ""
  // is returned.
  EXPECT_EQ(info.RenderValue(*event), Value(std::string()));

  info.SetValueType(&TypeOf<Value>());
  // For the object type the null default does apply to empty text, so the result is null.
  EXPECT_TRUE(info.RenderValue(*event).IsNull());

  info.SetForceDefaultValueNull(false);
  EXPECT_FALSE(info.ForceDefaultValueNull());
  EXPECT_EQ(info.DefaultValue(), nullptr);
  info.SetLayout(nullptr);
  // A null layout is replaced by the shared empty layout.
  EXPECT_EQ(info.Layout(), Layout::Empty());
}

TEST(ValueTypeLayoutInfo, FailedConversionIsLoggedOncePerRenderingAndTakesTheDefault) {
  RegisterTestTypes();
  ValueTypeLayoutInfo info;
  info.SetValueType(&TypeOf<int32_t>());
  info.SetLayout(Rendering(std::make_shared<TextRenderer>("abc")));
  info.SetDefaultValue(Layout::FromLiteral("7"));
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  const auto event = LogEventInfo::CreateNullEvent();

  // Each render fails to convert "abc", logs a warning carrying the exception and returns the
  // default 7, so two renders give two records.
  EXPECT_EQ(info.RenderValue(*event), Value(int32_t{7}));
  EXPECT_EQ(info.RenderValue(*event), Value(int32_t{7}));
  const auto records = log.Records();
  ASSERT_EQ(records.size(), 2u);
  for (const auto& record : records) {
    EXPECT_EQ(record.message, "Failed converting object 'abc' of type System.String into type System.Int32");
    EXPECT_NE(record.exception, nullptr);
  }
}

}  // namespace
}  // namespace TestSupport::TypedLayoutTests
