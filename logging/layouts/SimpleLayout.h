// SimpleLayout: the layout written as text with embedded renderer references
// ("${longdate}|${level:uppercase=true}|${message}"). It holds the flat array of renderers the
// layout parser compiled from the text and concatenates their output.
//
// Shortcuts, chosen when the layout is made:
// - FixedText: the layout has no renderer (empty text) or exactly one literal renderer; it is
//   appended as it is and never rendered.
// - raw value renderer: the one renderer, when there is exactly one and it offers a raw value.
// - string value renderer: the layout itself when the text is fixed; else the one renderer when
//   there is exactly one and it offers direct text; else none. A renderer that gives no direct
//   text for an event loses this role for good (an atomic store), so later renders go through a
//   builder.
//
// Traits: ThreadAgnostic, AppDomainFixedOutput. Registered layout name "SimpleLayout".
//
// Example:
//   auto layout = std::make_shared<SimpleLayout>(renderers, "${level}|${message}");
//   SimpleLayout::Evaluate("${level}", nullptr, event.get());   // "Info"
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRenderer.h"

namespace Inkwell::Layouts {

class SimpleLayout : public Layout {
 public:
  using RendererList = std::vector<std::shared_ptr<LayoutRenderers::LayoutRenderer>>;

  // No renderers, empty text.
  SimpleLayout();
  // The renderers (null entries are not allowed) and the text they were compiled from.
  SimpleLayout(RendererList renderers, std::string text);

  // Renders `text` once outside any target: empty text gives empty text; text lacking any one of
  // '$', '{', '}' is returned unchanged; otherwise it is compiled (throw policy: `throwConfigExceptions`
  // when set, else the configuration's factory's ThrowConfigExceptions, else the global factory's
  // ThrowConfigExceptions, else its ThrowExceptions), initialised with `configuration` and rendered
  // with `logEvent` (a new null event when none). A configuration failure is rethrown when the
  // flag, else the global settings, say so; every other failure logs Warn
  // "Failed to Evaluate SimpleLayout: {0}" and returns `text`.
  static std::string Evaluate(std::string_view text, Config::LoggingConfiguration* configuration = nullptr,
                              const LogEventInfo* logEvent = nullptr,
                              std::optional<bool> throwConfigExceptions = std::nullopt);

  // The text the caller passed, and the text the compiler consumed (the same for top-level layouts).
  const std::string& OriginalText() const noexcept { return originalText_; }
  void SetOriginalText(std::string text) { originalText_ = std::move(text); }
  const std::string& Text() const noexcept { return text_; }
  // The renderers, in order.
  std::span<const std::shared_ptr<LayoutRenderers::LayoutRenderer>> Renderers() const noexcept { return renderers_; }
  const RendererList& LayoutRenderers() const noexcept { return renderers_; }
  // The text appended without rendering, when the layout is fixed.
  const std::optional<std::string>& FixedText() const noexcept { return fixedText_; }
  bool IsFixedText() const noexcept { return fixedText_.has_value(); }

  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;
  // FixedText when set; the rendered text when there is a string value renderer; else nullopt.
  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

  void Precalculate(const LogEventInfo& logEvent) override;
  void PrecalculateBuilder(const LogEventInfo& logEvent, std::string& builder) override;

  // Text when not empty or when FixedText is set; else, with renderers, the type name, ": " and the
  // renderers' texts joined by "|"; else Text.
  std::string ToString() const override;

  // Whether a raw value can be read again later instead of being cached: false for null; true for
  // every type code but Object; else whether the value's type is a value type.
  static bool IsRawValueImmutable(const Platform::Value& value);

  // What the text of `layout` changes with: Fixed for none or the shared empty layout, the greatest
  // of its renderers' for a SimpleLayout, Other for any other layout.
  static LayoutRenderers::TextVariance VarianceOf(const Layout* layout);

 protected:
  std::optional<std::string> GetFormattedMessage(const LogEventInfo& logEvent) override;
  void RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) override;
  // Initialises each renderer without a configuration with this layout's configuration (a failure
  // logs Warn "Exception in '{0}.Initialize()'" and the next renderer follows unless it must be
  // rethrown), then runs the object scan.
  void InitializeLayout() override;

 private:
  // Who gives the direct text: none, the layout itself (fixed text), or the one renderer.
  enum class StringValueSource : int { None, Self, Renderer };

  // Asks the raw value renderer, logging Warn "Exception in TryGetRawValue using '{0}.TryGetRawValue()'"
  // on failure (rethrown when it must be).
  bool TryGetSafeRawValue(const LogEventInfo& logEvent, Platform::Value& value);
  // Asks the string value renderer; nullopt drops it for good; a failure logs Warn
  // "Exception in '{0}.GetFormattedString()'" and keeps it (rethrown when it must be).
  bool TryGetSafeStringValue(const LogEventInfo& logEvent, std::string& text);
  // Whether precalculation must render the layout into the event's cache (see Precalculate).
  bool PrecalculateMustRenderLayoutValue(const LogEventInfo& logEvent);

  std::string originalText_;
  std::string text_;
  RendererList renderers_;
  std::optional<std::string> fixedText_;
  std::shared_ptr<LayoutRenderers::LayoutRenderer> rawValueRenderer_;
  // Cleared once, by an atomic store, when the renderer gives no direct text.
  std::atomic<StringValueSource> stringValueSource_{StringValueSource::None};
};

}  // namespace Inkwell::Layouts
