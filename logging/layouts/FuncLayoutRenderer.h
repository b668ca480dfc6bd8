// FuncLayoutRenderer (no traits): a renderer backed by a function of the event and the
// configuration, made by code that registers a renderer name together with a function. It has no
// registered name of its own. The type registry describes both classes (LayoutRendererName,
// Format, Culture; the function is not a configurable value) without a creator.
//
// FuncThreadAgnosticLayoutRenderer (trait ThreadAgnostic): the same for a function whose result
// does not depend on the rendering thread; it offers the function's result as its raw value.
//
// Example:
//   auto renderer = std::make_shared<FuncThreadAgnosticLayoutRenderer>(
//       "build", [](const LogEventInfo&, Config::LoggingConfiguration*) { return Platform::Value("1.2"); });
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "logging/layouts/LayoutRenderer.h"

namespace Inkwell::LayoutRenderers {

class FuncLayoutRenderer : public LayoutRenderer {
 public:
  using RenderMethodType = std::function<Platform::Value(const LogEventInfo&, Config::LoggingConfiguration*)>;

  // An empty `renderMethod` raises ArgumentNullException naming "renderMethod".
  FuncLayoutRenderer(std::string layoutRendererName, RenderMethodType renderMethod);

  const std::string& LayoutRendererName() const noexcept { return layoutRendererName_; }
  const RenderMethodType& RenderMethod() const noexcept { return renderMethod_; }
  // The format the value is written with ("" for none; "@" for the serialised form).
  const std::string& Format() const noexcept { return format_; }
  void SetFormat(std::string format) { format_ = std::move(format); }
  // The culture the value is written under (default the invariant culture; null: none given).
  const Platform::CultureInfo* Culture() const noexcept { return culture_; }
  void SetCulture(const Platform::CultureInfo* culture) noexcept { culture_ = culture; }

  // nullopt when Format is "@"; else the value as text under Format and
  // GetFormatProvider(event, Culture) (empty text for a null value).
  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

  // The type's name (no registered renderer name).
  std::string ToString() const override;

 protected:
  // Calls RenderMethod with the event and this renderer's configuration.
  Platform::Value RenderValue(const LogEventInfo& logEvent) const;
  // Appends RenderValue through AppendFormattedValue with Format and Culture.
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  std::string layoutRendererName_;
  RenderMethodType renderMethod_;
  std::string format_;
  const Platform::CultureInfo* culture_ = &Platform::CultureInfo::InvariantCulture();
};

class FuncThreadAgnosticLayoutRenderer final : public FuncLayoutRenderer {
 public:
  using FuncLayoutRenderer::FuncLayoutRenderer;

  // Always true, with RenderValue.
  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override {
    value = RenderValue(logEvent);
    return true;
  }
};

}  // namespace Inkwell::LayoutRenderers
