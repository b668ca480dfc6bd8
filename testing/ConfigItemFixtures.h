// Configuration items for the tests of the property helper and the object graph scanner, described
// in the type registry under the module "TestSupport.ConfigItems" (RegisterConfigItemFixtures()).
// Header only, so the fuzz targets can use them without linking this library.
//
//   TestItem       one property of each kind the property helper converts (numbers, optional
//                  number, boolean, enum, flags enum, text, encoding, culture, type, line ending,
//                  URI, time span, lists of texts and of numbers, a set of texts whose comparer is chosen at run
//                  time (ignore-case here), an array parameter of TestChild items, a property whose
//                  setter throws)
//   TestChild      a plain configuration item (its class carries the configuration-item attribute)
//   TestRenderer   a layout renderer that appends its Text (its default parameter), upper-cased
//                  when UpperCase is set
//   TestTarget, TestLayout   a small graph: a target with two layout slots, a wrapped target (a
//                  cycle when it is the target itself), a list of any values, and a property whose
//                  getter throws (declared first, so a scan meets it before the others)
//   MakeConfigItemFactory()  a registry of its own for one test
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "logging/config/ConfigurationAttributes.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/ServiceRepositoryInternal.h"
#include "logging/internal/ISupportsInitialize.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/LayoutRenderer.h"
#include "logging/targets/LineEndingMode.h"
#include "platform/CultureInfo.h"
#include "platform/Encoding.h"
#include "platform/Enum.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/Text.h"
#include "platform/TimeSpan.h"
#include "platform/TypeOf.h"
#include "platform/TypeRegistry.h"
#include "platform/Uri.h"
#include "platform/Value.h"

namespace TestSupport::ConfigItems {

enum class TestColor { Red, Green, Blue };
PLATFORM_DECLARE_ENUM(TestColor, "TestSupport.ConfigItems.TestColor", Red, Green, Blue)

enum class TestStyle : uint32_t { None = 0, Bold = 1, Italic = 2, Underline = 4 };
PLATFORM_DECLARE_FLAGS_ENUM(TestStyle, "TestSupport.ConfigItems.TestStyle", None, Bold, Italic, Underline)

// Text hash and equality whose case rule is chosen when the set is made (a default-made set
// compares ordinally).
struct SwitchableTextHash {
  bool ignoreCase = false;
  std::size_t operator()(const std::string& text) const noexcept {
    return ignoreCase ? Platform::HashOrdinalIgnoreCase(text) : std::hash<std::string>()(text);
  }
};
struct SwitchableTextEqual {
  bool ignoreCase = false;
  bool operator()(const std::string& a, const std::string& b) const noexcept {
    return ignoreCase ? Platform::EqualsOrdinalIgnoreCase(a, b) : a == b;
  }
};
using TextSet = std::unordered_set<std::string, SwitchableTextHash, SwitchableTextEqual>;

inline TextSet IgnoreCaseTextSet() { return TextSet(0, SwitchableTextHash{true}, SwitchableTextEqual{true}); }

class TestChild : public Platform::Object {
 public:
  std::string name_;
};

class TestItem : public Platform::Object, public Inkwell::Internal::ISupportsInitialize {
 public:
  void Initialize(Inkwell::Config::LoggingConfiguration*) override {}
  void Close() override {}

  int32_t number_ = 0;
  std::optional<int32_t> optionalNumber_ = 7;
  bool flag_ = false;
  TestColor color_ = TestColor::Red;
  TestStyle style_ = TestStyle::None;
  std::string text_;
  std::shared_ptr<const Platform::Encoding> encoding_;
  const Platform::CultureInfo* culture_ = nullptr;
  const Platform::TypeInfo* itemType_ = nullptr;
  Inkwell::Targets::LineEndingMode lineEnding_ = Inkwell::Targets::LineEndingMode::Default;
  std::optional<Platform::Uri> address_;
  Platform::TimeSpan interval_;
  std::vector<std::string> names_;
  std::vector<int32_t> ports_;
  TextSet tags_ = IgnoreCaseTextSet();
  std::vector<std::shared_ptr<TestChild>> children_;

  int32_t Failing() const { return 0; }
  void SetFailing(int32_t value) {
    if (value < 0) throw Platform::InvalidOperationException("Negative values are refused.");
  }
};

class TestRenderer : public Inkwell::LayoutRenderers::LayoutRenderer {
 public:
  std::string text_;
  bool upperCase_ = false;

 protected:
  void Append(std::string& builder, const Inkwell::LogEventInfo&) override {
    builder += upperCase_ ? Platform::ToUpperInvariant(text_) : text_;
  }
};

class TestLayout : public Platform::Object, public Inkwell::Internal::ISupportsInitialize {
 public:
  explicit TestLayout(std::string name = {}) : name_(std::move(name)) {}
  void Initialize(Inkwell::Config::LoggingConfiguration*) override {}
  void Close() override {}
  std::string ToString() const override { return name_; }

  std::string name_;
  std::shared_ptr<TestLayout> inner_;
};

class TestTarget : public Platform::Object, public Inkwell::Internal::ISupportsInitialize {
 public:
  explicit TestTarget(std::string name = {}) : name_(std::move(name)) {}
  void Initialize(Inkwell::Config::LoggingConfiguration*) override {}
  void Close() override {}
  std::string ToString() const override { return name_; }

  std::shared_ptr<TestLayout> Broken() const {
    if (failingGetter_) throw Platform::InvalidOperationException("The broken property cannot be read.");
    return nullptr;
  }

  std::string name_;
  bool failingGetter_ = false;
  std::shared_ptr<TestLayout> layout_;
  std::shared_ptr<TestLayout> footer_;
  std::shared_ptr<TestTarget> wrapped_;
  std::vector<Platform::Value> entries_;
};

// Registers the classes above once per process (after the logging library, whose types they use).
inline const Platform::ModuleInfo& RegisterConfigItemFixtures() {
  static std::once_flag once;
  static const Platform::ModuleInfo* registered = nullptr;
  std::call_once(once, [] {
    Inkwell::Internal::RegisterLibrary();
    using Inkwell::Internal::ISupportsInitialize;
    Platform::ModuleBuilder module("TestSupport.ConfigItems", "1.0.0.0");
    module.Enum<TestColor>().Enum<TestStyle>();
    module.Class<TestChild>("TestSupport.ConfigItems.TestChild")
        .Attribute(Inkwell::Config::kInkwellConfigurationItemAttribute)
        .Property("Name", &TestChild::name_);
    module.Class<TestItem>("TestSupport.ConfigItems.TestItem")
        .Implements<ISupportsInitialize>()
        .Property("Number", &TestItem::number_)
        .Property("OptionalNumber", &TestItem::optionalNumber_)
        .Property("Flag", &TestItem::flag_)
        .Property("Color", &TestItem::color_)
        .Property("Style", &TestItem::style_)
        .Property("Text", &TestItem::text_)
        .Property("Encoding", &TestItem::encoding_)
        .Property("Culture", &TestItem::culture_)
        .Property("ItemType", &TestItem::itemType_)
        .Property("LineEnding", &TestItem::lineEnding_)
        .Property("Address", &TestItem::address_)
        .Property("Interval", &TestItem::interval_)
        .Property("Names", &TestItem::names_)
        .Property("Ports", &TestItem::ports_)
        .Property("Tags", &TestItem::tags_)
        .Property("Children", &TestItem::children_,
                  {Inkwell::Config::ArrayParameter(Platform::TypeOf<TestChild>(), "child")})
        .Property("Failing", &TestItem::Failing, &TestItem::SetFailing);
    module.Class<TestRenderer>("TestSupport.ConfigItems.TestRenderer")
        .Base<Inkwell::LayoutRenderers::LayoutRenderer>()
        .Property("Text", &TestRenderer::text_, {Inkwell::Config::DefaultParameter()})
        .Property("UpperCase", &TestRenderer::upperCase_);
    module.Class<TestLayout>("TestSupport.ConfigItems.TestLayout")
        .Implements<ISupportsInitialize>()
        .Property("Name", &TestLayout::name_)
        .Property("Inner", &TestLayout::inner_);
    module.Class<TestTarget>("TestSupport.ConfigItems.TestTarget")
        .Implements<ISupportsInitialize>()
        .ReadOnly("Broken", &TestTarget::Broken)
        .Property("Name", &TestTarget::name_)
        .Property("Layout", &TestTarget::layout_)
        .Property("Footer", &TestTarget::footer_)
        .Property("Wrapped", &TestTarget::wrapped_)
        .Property("Entries", &TestTarget::entries_);
    registered = &Platform::TypeRegistry::Instance().Register(std::move(module));
  });
  return *registered;
}

// An item registry of its own (over a fresh service repository) with no built-in kinds, after
// registering the classes above.
inline std::unique_ptr<Inkwell::Config::ConfigurationItemFactory> MakeConfigItemFactory() {
  RegisterConfigItemFixtures();
  return std::make_unique<Inkwell::Config::ConfigurationItemFactory>(
      Inkwell::Config::ServiceRepositoryInternal::Create(), Inkwell::Config::ConfigurationItemFactory::KindRegistrations{});
}

}  // namespace TestSupport::ConfigItems
