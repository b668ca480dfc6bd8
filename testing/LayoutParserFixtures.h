// Renderers and wrappers for the layout parser's tests and fuzz target, described in the type
// registry under the module "TestSupport.LayoutParser", and an item registry that knows them under
// the names a configuration would use. Header only, so the fuzz target can use it without linking
// the test library. ToString of each shows the options the parser set ("level[uppercase]",
// "pad[6,'*']").
//
//   name            class                    options (default option first)
//   message         TestMessageRenderer      WithException (appends "|" and the exception's message)
//   level           TestLevelRenderer        Uppercase (its own, not the ambient option)
//   logger          TestLoggerRenderer
//   longdate        TestDateRenderer         (the event's stamp as "yyyy-MM-dd HH:mm:ss.ffff")
//   processid       TestProcessIdRenderer    fixed output (trait declared): "4242", raw value 4242
//   derived-fixed   TestDerivedFixedRenderer derives from processid, declares no trait: never folded
//   literal         LiteralLayoutRenderer    Text
//   choose          TestConditionRenderer    Inner; When (a TestCondition, a condition-typed option)
//   pad             TestPaddingWrapper       Inner; Padding, PadCharacter (ambient: padding, padcharacter)
//   uppercase       TestUppercaseWrapper     Inner; Uppercase (ambient: uppercase)
//   fail-init       (no class): a creator that throws InvalidOperationException
//
// MakeLayoutParserFactory() gives a registry of its own with only these names.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "logging/LogEventInfo.h"
#include "logging/config/ConfigurationAttributes.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/ServiceRepositoryInternal.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRegistration.h"
#include "logging/layouts/LiteralLayoutRenderer.h"
#include "logging/layouts/WrapperLayoutRendererBase.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/Text.h"
#include "platform/TypeRegistry.h"
#include "platform/Value.h"

namespace TestSupport::LayoutParserItems {

using Inkwell::LogEventInfo;
using Inkwell::LayoutRenderers::LayoutRenderer;
using Inkwell::LayoutRenderers::WrapperLayoutRendererBase;

class TestMessageRenderer : public LayoutRenderer {
 public:
  bool withException_ = false;
  std::string ToString() const override { return withException_ ? "message[withexception]" : "message"; }

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override {
    builder += logEvent.FormattedMessage();
    if (withException_ && logEvent.Exception()) builder += "|" + Platform::ExceptionMessage(logEvent.Exception());
  }
};

class TestLevelRenderer : public LayoutRenderer {
 public:
  bool uppercase_ = false;
  std::string ToString() const override { return uppercase_ ? "level[uppercase]" : "level"; }

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override {
    const std::string name(logEvent.Level().Name());
    builder += uppercase_ ? Platform::ToUpperInvariant(name) : name;
  }
};

class TestLoggerRenderer : public LayoutRenderer {
 public:
  std::string ToString() const override { return "logger"; }

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override { builder += logEvent.LoggerName(); }
};

class TestDateRenderer : public LayoutRenderer {
 public:
  std::string ToString() const override { return "longdate"; }

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override {
    builder += logEvent.TimeStamp().ToString("yyyy-MM-dd HH:mm:ss.ffff", Platform::CultureInfo::InvariantCulture());
  }
};

class TestProcessIdRenderer : public LayoutRenderer {
 public:
  std::string ToString() const override { return "processid"; }
  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo&, Platform::Value& value) override {
    value = Platform::Value(4242);
    return true;
  }

 protected:
  void Append(std::string& builder, const LogEventInfo&) override { builder += "4242"; }
};

class TestDerivedFixedRenderer : public TestProcessIdRenderer {
 public:
  std::string ToString() const override { return "derived-fixed"; }
};

// Stands in for a condition: holds the text it was parsed from.
class TestCondition : public Platform::Object {
 public:
  explicit TestCondition(std::string text = {}) : text_(std::move(text)) {}
  std::string ToString() const override { return text_; }
  std::string text_;
};

class TestConditionRenderer : public WrapperLayoutRendererBase {
 public:
  std::shared_ptr<TestCondition> when_;
  std::string ToString() const override { return when_ ? "choose[" + when_->ToString() + "]" : "choose"; }

 protected:
  std::string Transform(std::string text) override { return text; }
};

class TestPaddingWrapper : public WrapperLayoutRendererBase {
 public:
  int32_t padding_ = 0;
  std::string padCharacter_ = " ";
  std::string ToString() const override {
    return "pad[" + std::to_string(padding_) + (padCharacter_ == " " ? "" : ",'" + padCharacter_ + "'") + "]";
  }

 protected:
  // Pads to |Padding| bytes, on the left for a positive width and on the right for a negative one.
  std::string Transform(std::string text) override {
    const std::size_t width = static_cast<std::size_t>(padding_ < 0 ? -static_cast<int64_t>(padding_) : padding_);
    const std::string fill = padCharacter_.empty() ? std::string(" ") : padCharacter_.substr(0, 1);
    std::string padding;
    for (std::size_t length = text.size(); length < width; ++length) padding += fill;
    return padding_ < 0 ? text + padding : padding + text;
  }
};

class TestUppercaseWrapper : public WrapperLayoutRendererBase {
 public:
  bool uppercase_ = true;
  std::string ToString() const override { return uppercase_ ? "uppercase" : "uppercase[false]"; }

 protected:
  std::string Transform(std::string text) override { return uppercase_ ? Platform::ToUpperInvariant(text) : text; }
};

inline const Platform::ModuleInfo& RegisterLayoutParserItems() {
  static std::once_flag once;
  static const Platform::ModuleInfo* registered = nullptr;
  std::call_once(once, [] {
    Inkwell::Internal::RegisterLibrary();
    using Inkwell::Config::DefaultParameter;
    using Inkwell::Layouts::LayoutTraits;
    const std::string nameAttribute(Inkwell::LayoutRenderers::kRendererNameAttribute);
    Platform::ModuleBuilder module("TestSupport.LayoutParser", "1.0.0.0");
    module.Class<TestMessageRenderer>("TestSupport.LayoutParser.TestMessageRenderer")
        .Base<LayoutRenderer>()
        .Attribute(nameAttribute, {Platform::Value("message")})
        .Attribute(std::string(LayoutTraits::ThreadAgnostic))
        .Property("WithException", &TestMessageRenderer::withException_);
    module.Class<TestLevelRenderer>("TestSupport.LayoutParser.TestLevelRenderer")
        .Base<LayoutRenderer>()
        .Attribute(nameAttribute, {Platform::Value("level")})
        .Attribute(std::string(LayoutTraits::ThreadAgnostic))
        .Property("Uppercase", &TestLevelRenderer::uppercase_);
    module.Class<TestLoggerRenderer>("TestSupport.LayoutParser.TestLoggerRenderer")
        .Base<LayoutRenderer>()
        .Attribute(nameAttribute, {Platform::Value("logger")})
        .Attribute(std::string(LayoutTraits::ThreadAgnostic));
    module.Class<TestDateRenderer>("TestSupport.LayoutParser.TestDateRenderer")
        .Base<LayoutRenderer>()
        .Attribute(nameAttribute, {Platform::Value("longdate")})
        .Attribute(std::string(LayoutTraits::ThreadAgnostic));
    module.Class<TestProcessIdRenderer>("TestSupport.LayoutParser.TestProcessIdRenderer")
        .Base<LayoutRenderer>()
        .Attribute(nameAttribute, {Platform::Value("processid")})
        .Attribute(std::string(LayoutTraits::ThreadAgnostic))
        .Attribute(std::string(LayoutTraits::AppDomainFixedOutput));
    module.Class<TestDerivedFixedRenderer>("TestSupport.LayoutParser.TestDerivedFixedRenderer")
        .Base<TestProcessIdRenderer>()
        .Attribute(nameAttribute, {Platform::Value("derived-fixed")});
    module.Class<TestCondition>("TestSupport.LayoutParser.TestCondition").Base<Platform::Object>();
    module.Class<TestConditionRenderer>("TestSupport.LayoutParser.TestConditionRenderer")
        .Base<WrapperLayoutRendererBase>()
        .Attribute(nameAttribute, {Platform::Value("choose")})
        .Property("When", &TestConditionRenderer::when_);
    module.Class<TestPaddingWrapper>("TestSupport.LayoutParser.TestPaddingWrapper")
        .Base<WrapperLayoutRendererBase>()
        .Attribute(nameAttribute, {Platform::Value("pad")})
        .Attribute(std::string(LayoutTraits::ThreadAgnostic))
        .Property("Padding", &TestPaddingWrapper::padding_)
        .Property("PadCharacter", &TestPaddingWrapper::padCharacter_);
    module.Class<TestUppercaseWrapper>("TestSupport.LayoutParser.TestUppercaseWrapper")
        .Base<WrapperLayoutRendererBase>()
        .Attribute(nameAttribute, {Platform::Value("uppercase")})
        .Attribute(std::string(LayoutTraits::ThreadAgnostic))
        .Property("Uppercase", &TestUppercaseWrapper::uppercase_);
    registered = &Platform::TypeRegistry::Instance().Register(std::move(module));
  });
  return *registered;
}

// A registry of its own (over a fresh service repository, no built-in names) that knows the
// renderers and ambient options above.
inline std::unique_ptr<Inkwell::Config::ConfigurationItemFactory> MakeLayoutParserFactory() {
  RegisterLayoutParserItems();
  auto factory = std::make_unique<Inkwell::Config::ConfigurationItemFactory>(
      Inkwell::Config::ServiceRepositoryInternal::Create(), Inkwell::Config::ConfigurationItemFactory::KindRegistrations{});
  auto& renderers = factory->GetLayoutRendererFactory();
  renderers.RegisterType<TestMessageRenderer>("message");
  renderers.RegisterType<TestLevelRenderer>("level");
  renderers.RegisterType<TestLoggerRenderer>("logger");
  renderers.RegisterType<TestDateRenderer>("longdate");
  renderers.RegisterType<TestProcessIdRenderer>("processid");
  renderers.RegisterType<TestDerivedFixedRenderer>("derived-fixed");
  renderers.RegisterType<Inkwell::LayoutRenderers::LiteralLayoutRenderer>("literal");
  renderers.RegisterType<TestConditionRenderer>("choose");
  renderers.RegisterType<TestPaddingWrapper>("pad");
  renderers.RegisterType<TestUppercaseWrapper>("uppercase");
  renderers.RegisterType("fail-init", Platform::TypeOf<TestMessageRenderer>(), []() -> std::shared_ptr<Platform::Object> {
    throw Platform::InvalidOperationException("The renderer cannot be made.");
  });
  auto& ambient = factory->GetAmbientRendererFactory();
  ambient.RegisterType<TestPaddingWrapper>("padding");
  ambient.RegisterType<TestPaddingWrapper>("padcharacter");
  ambient.RegisterType<TestUppercaseWrapper>("uppercase");
  return factory;
}

}  // namespace TestSupport::LayoutParserItems
