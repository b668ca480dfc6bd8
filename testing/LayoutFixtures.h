// Layout renderers for the tests of layouts, the layout parser and the renderers built on them,
// described in the type registry under the module "TestSupport.Layouts" (RegisterLayoutFixtures(),
// which tests call before they build a layout with these renderers, so the object scan sees their
// traits). Header only, so the fuzz targets can use them without linking this library.
//
// Each class carries a renderer name (so ToString gives "Layout Renderer: ${test-...}", and
// `factory.RegisterType(Platform::TypeOf<T>())` makes "${test-...}" known to an item registry) and
// a Text option (the default option) unless said otherwise.
//
//   ThreadBoundRenderer      "test-threadbound", no traits (not thread-agnostic): appends Text and
//                            then the rendering thread's own text (SetThreadText, "" by default),
//                            standing in for a renderer of the current thread. It offers direct text
//                            but gives none, so layouts render it through Append.
//   FixedOutputRenderer      "test-fixed", ThreadAgnostic and AppDomainFixedOutput: appends Number
//                            (int, 4242 by default; no Text) in decimal and offers it as its raw
//                            value, standing in for a renderer of the process id.
//   DerivedFixedOutputRenderer "test-derivedfixed": derives from FixedOutputRenderer and declares
//                            no trait of its own (it inherits ThreadAgnostic and AppDomainFixedOutput).
//   ImmutableRenderer        "test-immutable", ThreadAgnostic and ThreadAgnosticImmutable: appends Text.
//   ThrowingRenderer         "test-throwing", ThreadAgnostic: appends Text ("partial" by default),
//                            then throws InvalidOperationException "Test renderer failed.".
//   CountingRenderer         "test-counting", ThreadAgnostic: appends Text and counts its renders,
//                            initialisations and closes (atomic counters).
//   PassThroughWrapper       "test-wrapper", ThreadAgnostic: a wrapper whose Inner (the default
//                            option, from the wrapper base) is appended unchanged.
//   SettableTextLayout       a layout (not registered) whose text the test changes between reads,
//                            as a configuration variable would; safe from several threads.
//
// Options are set before a renderer is shared between threads; the counters and the per-thread
// text may be used from any thread.
//
// Example:
//   TestSupport::Layouts::RegisterLayoutFixtures();
//   auto renderer = std::make_shared<TestSupport::Layouts::ThreadBoundRenderer>();
//   Inkwell::Layouts::SimpleLayout layout({renderer}, "${test-threadbound}");
//   layout.Precalculate(*event);   // not thread-agnostic: the text is cached in the event
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/config/ConfigurationAttributes.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRegistration.h"
#include "logging/layouts/LayoutRenderer.h"
#include "logging/layouts/WrapperLayoutRendererBase.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"
#include "platform/Value.h"

namespace TestSupport::Layouts {

class ThreadBoundRenderer : public Inkwell::LayoutRenderers::LayoutRenderer {
 public:
  ThreadBoundRenderer() = default;
  explicit ThreadBoundRenderer(std::string text) : text_(std::move(text)) {}

  const std::string& Text() const noexcept { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

  // The calling thread's text, appended after Text by every instance.
  static void SetThreadText(std::string text) { ThreadText() = std::move(text); }

  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const Inkwell::LogEventInfo&) override { return std::nullopt; }

 protected:
  void Append(std::string& builder, const Inkwell::LogEventInfo&) override {
    builder += text_;
    builder += ThreadText();
  }

 private:
  static std::string& ThreadText() {
    thread_local std::string text;
    return text;
  }

  std::string text_;
};

class FixedOutputRenderer : public Inkwell::LayoutRenderers::LayoutRenderer {
 public:
  int32_t Number() const noexcept { return number_; }
  void SetNumber(int32_t number) noexcept { number_ = number; }

  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const Inkwell::LogEventInfo&, Platform::Value& value) override {
    value = Platform::Value(number_);
    return true;
  }

 protected:
  void Append(std::string& builder, const Inkwell::LogEventInfo&) override { builder += std::to_string(number_); }

 private:
  int32_t number_ = 4242;
};

class DerivedFixedOutputRenderer final : public FixedOutputRenderer {};

// Appends Text; the base of the text-only renderers below.
class TextRenderer : public Inkwell::LayoutRenderers::LayoutRenderer {
 public:
  const std::string& Text() const noexcept { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

 protected:
  TextRenderer() = default;
  explicit TextRenderer(std::string text) : text_(std::move(text)) {}

  void Append(std::string& builder, const Inkwell::LogEventInfo&) override { builder += text_; }

 private:
  std::string text_;
};

class ImmutableRenderer final : public TextRenderer {
 public:
  ImmutableRenderer() = default;
  explicit ImmutableRenderer(std::string text) : TextRenderer(std::move(text)) {}
};

class ThrowingRenderer final : public TextRenderer {
 public:
  ThrowingRenderer() : TextRenderer("partial") {}
  explicit ThrowingRenderer(std::string text) : TextRenderer(std::move(text)) {}

 protected:
  void Append(std::string& builder, const Inkwell::LogEventInfo& logEvent) override {
    TextRenderer::Append(builder, logEvent);
    throw Platform::InvalidOperationException("Test renderer failed.");
  }
};

class CountingRenderer final : public TextRenderer {
 public:
  CountingRenderer() = default;
  explicit CountingRenderer(std::string text) : TextRenderer(std::move(text)) {}

  int Renders() const noexcept { return renders_.load(std::memory_order_relaxed); }
  int Initializations() const noexcept { return initializations_.load(std::memory_order_relaxed); }
  int Closes() const noexcept { return closes_.load(std::memory_order_relaxed); }

 protected:
  void Append(std::string& builder, const Inkwell::LogEventInfo& logEvent) override {
    renders_.fetch_add(1, std::memory_order_relaxed);
    TextRenderer::Append(builder, logEvent);
  }
  void InitializeLayoutRenderer() override { initializations_.fetch_add(1, std::memory_order_relaxed); }
  void CloseLayoutRenderer() override { closes_.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::atomic<int> renders_{0};
  std::atomic<int> initializations_{0};
  std::atomic<int> closes_{0};
};

class PassThroughWrapper final : public Inkwell::LayoutRenderers::WrapperLayoutRendererBase {
 public:
  PassThroughWrapper() = default;
  explicit PassThroughWrapper(std::shared_ptr<Inkwell::Layouts::Layout> inner) { SetInner(std::move(inner)); }

 protected:
  std::string Transform(std::string text) override { return text; }
};

// A layout whose text the test changes between reads, as a configuration variable would.
class SettableTextLayout final : public Inkwell::Layouts::Layout {
 public:
  explicit SettableTextLayout(std::string text) : text_(std::move(text)) {}
  void SetText(std::string text) {
    std::lock_guard<std::mutex> guard(mutex_);
    text_ = std::move(text);
  }

 protected:
  std::optional<std::string> GetFormattedMessage(const Inkwell::LogEventInfo&) override {
    std::lock_guard<std::mutex> guard(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};


// Registers the classes above once per process (after the logging library, whose types they use).
inline const Platform::ModuleInfo& RegisterLayoutFixtures() {
  static std::once_flag once;
  static const Platform::ModuleInfo* registered = nullptr;
  std::call_once(once, [] {
    Inkwell::Internal::RegisterLibrary();
    using Inkwell::Layouts::LayoutTraits;
    using Inkwell::LayoutRenderers::LayoutRenderer;
    const std::string nameAttribute(Inkwell::LayoutRenderers::kRendererNameAttribute);
    const std::string threadAgnostic(LayoutTraits::ThreadAgnostic);
    const auto name = [](const char* text) { return std::vector<Platform::Value>{Platform::Value(std::string(text))}; };

    Platform::ModuleBuilder module("TestSupport.Layouts", "1.0.0.0");
    module.Class<ThreadBoundRenderer>("TestSupport.Layouts.ThreadBoundRenderer")
        .Base<LayoutRenderer>()
        .Attribute(nameAttribute, name("test-threadbound"))
        .Property("Text", &ThreadBoundRenderer::Text, &ThreadBoundRenderer::SetText,
                  {Inkwell::Config::DefaultParameter()});
    module.Class<FixedOutputRenderer>("TestSupport.Layouts.FixedOutputRenderer")
        .Base<LayoutRenderer>()
        .Attribute(nameAttribute, name("test-fixed"))
        .Attribute(threadAgnostic)
        .Attribute(std::string(LayoutTraits::AppDomainFixedOutput))
        .Property("Number", &FixedOutputRenderer::Number, &FixedOutputRenderer::SetNumber);
    module.Class<DerivedFixedOutputRenderer>("TestSupport.Layouts.DerivedFixedOutputRenderer")
        .Base<FixedOutputRenderer>()
        .Attribute(nameAttribute, name("test-derivedfixed"));
    module.Class<TextRenderer>("TestSupport.Layouts.TextRenderer")
        .Base<LayoutRenderer>()
        .Abstract()
        .Property("Text", &TextRenderer::Text, &TextRenderer::SetText, {Inkwell::Config::DefaultParameter()});
    module.Class<ImmutableRenderer>("TestSupport.Layouts.ImmutableRenderer")
        .Base<TextRenderer>()
        .Attribute(nameAttribute, name("test-immutable"))
        .Attribute(threadAgnostic)
        .Attribute(std::string(LayoutTraits::ThreadAgnosticImmutable));
    module.Class<ThrowingRenderer>("TestSupport.Layouts.ThrowingRenderer")
        .Base<TextRenderer>()
        .Attribute(nameAttribute, name("test-throwing"))
        .Attribute(threadAgnostic);
    module.Class<CountingRenderer>("TestSupport.Layouts.CountingRenderer")
        .Base<TextRenderer>()
        .Attribute(nameAttribute, name("test-counting"))
        .Attribute(threadAgnostic);
    module.Class<PassThroughWrapper>("TestSupport.Layouts.PassThroughWrapper")
        .Base<Inkwell::LayoutRenderers::WrapperLayoutRendererBase>()
        .Attribute(nameAttribute, name("test-wrapper"))
        .Attribute(threadAgnostic);
    registered = &Platform::TypeRegistry::Instance().Register(std::move(module));
  });
  return *registered;
}

}  // namespace TestSupport::Layouts
