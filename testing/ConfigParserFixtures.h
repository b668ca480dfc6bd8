// Items for the tests of the configuration section parser, described once in the type registry
// (module "TestSupport.ConfigParser") and offered by an item registry of the tests
// (MakeParserItemFactory: the library's own names, wrappers and groups included, plus the ones below).
//
//   "Recording"   RecordingTarget: keeps every line it writes (Layout), with a second layout
//                 (Header) and a number (Count)
//   "testFilter"  TestFilter: Action when the message contains Text
//   "TestList"    ListLayout: a list property Fields (items "field": Name and a layout Value), a
//                 nested object Options (Indent, Separator, made with the layout) and a layout Inner
//
// The module "SomeAssembly" holds one more target, "OnlyInModule", that no registry knows until
// the module is loaded by name.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/config/ConfigurationAttributes.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/ServiceRepositoryInternal.h"
#include "logging/filters/Filter.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/Target.h"
#include "logging/targets/TargetWithLayout.h"
#include "platform/ModuleBuilder.h"
#include "platform/Text.h"
#include "platform/TypeOf.h"
#include "platform/TypeRegistry.h"

namespace TestSupport::ConfigParser {

class RecordingTarget : public Inkwell::Targets::TargetWithLayout {
 public:
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return lines_;
  }
  int count_ = 0;
  std::shared_ptr<Inkwell::Layouts::Layout> header_;

 protected:
  void Write(const Inkwell::LogEventInfo& logEvent) override {
    std::string line = RenderLogEvent(Layout(), &logEvent);
    std::lock_guard<std::mutex> guard(mutex_);
    lines_.push_back(std::move(line));
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A second target class, only in the module "SomeAssembly".
class ModuleTarget final : public RecordingTarget {};

class TestFilter final : public Inkwell::Filters::Filter {
 public:
  std::string text_;

 protected:
  Inkwell::Filters::FilterResult Check(const Inkwell::LogEventInfo& logEvent) override {
    return logEvent.FormattedMessage().find(text_) != std::string::npos ? Action() : Inkwell::Filters::FilterResult::Neutral;
  }
};

class ListField final : public Platform::Object {
 public:
  std::string name_;
  std::shared_ptr<Inkwell::Layouts::Layout> value_;
};

class ListOptions final : public Platform::Object {
 public:
  int indent_ = 0;
  std::string separator_ = ",";
};

class ListLayout final : public Inkwell::Layouts::Layout {
 public:
  std::vector<std::shared_ptr<ListField>> fields_;
  std::shared_ptr<ListOptions> options_ = std::make_shared<ListOptions>();
  std::shared_ptr<Inkwell::Layouts::Layout> inner_;

 protected:
  std::optional<std::string> GetFormattedMessage(const Inkwell::LogEventInfo&) override { return std::string(); }
};

inline const Platform::ModuleInfo& RegisterParserFixtures() {
  static std::once_flag once;
  static const Platform::ModuleInfo* registered = nullptr;
  std::call_once(once, [] {
    Inkwell::Internal::RegisterLibrary();
    using Inkwell::Targets::kTargetAttribute;
    Platform::ModuleBuilder module("TestSupport.ConfigParser", "1.0.0.0");
    module.Class<RecordingTarget>("TestSupport.ConfigParser.RecordingTarget")
        .Base<Inkwell::Targets::TargetWithLayout>()
        .Attribute(kTargetAttribute, {Platform::Value("Recording")})
        .Property("Count", &RecordingTarget::count_)
        .Property("Header", &RecordingTarget::header_);
    module.Class<TestFilter>("TestSupport.ConfigParser.TestFilter")
        .Base<Inkwell::Filters::Filter>()
        .Property("Text", &TestFilter::text_);
    module.Class<ListField>("TestSupport.ConfigParser.ListField")
        .Attribute(Inkwell::Config::kInkwellConfigurationItemAttribute)
        .Property("Name", &ListField::name_)
        .Property("Value", &ListField::value_);
    module.Class<ListOptions>("TestSupport.ConfigParser.ListOptions")
        .Attribute(Inkwell::Config::kInkwellConfigurationItemAttribute)
        .Property("Indent", &ListOptions::indent_)
        .Property("Separator", &ListOptions::separator_);
    module.Class<ListLayout>("TestSupport.ConfigParser.ListLayout")
        .Base<Inkwell::Layouts::Layout>()
        .Property("Fields", &ListLayout::fields_,
                  {Inkwell::Config::ArrayParameter(Platform::TypeOf<ListField>(), "field")})
        .Property("Options", &ListLayout::options_)
        .Property("Inner", &ListLayout::inner_);
    registered = &Platform::TypeRegistry::Instance().Register(std::move(module));

    Platform::ModuleBuilder extension("SomeAssembly", "1.0.0.0");
    extension.Class<ModuleTarget>("TestSupport.ConfigParser.ModuleTarget")
        .Base<RecordingTarget>()
        .Attribute(kTargetAttribute, {Platform::Value("OnlyInModule")});
    Platform::TypeRegistry::Instance().Register(std::move(extension));
  });
  return *registered;
}

// A registry of the tests: the library's names, then the test items above.
inline std::unique_ptr<Inkwell::Config::ConfigurationItemFactory> MakeParserItemFactory() {
  RegisterParserFixtures();
  auto factory = std::make_unique<Inkwell::Config::ConfigurationItemFactory>(
      Inkwell::Config::ServiceRepositoryInternal::Create(),
      Inkwell::Config::ConfigurationItemFactory::KindRegistrations::BuiltIn());
  factory->GetTargetFactory().RegisterType<RecordingTarget>("Recording");
  factory->GetFilterFactory().RegisterType<TestFilter>("testFilter");
  factory->GetLayoutFactory().RegisterType<ListLayout>("TestList");
  return factory;
}

}  // namespace TestSupport::ConfigParser
