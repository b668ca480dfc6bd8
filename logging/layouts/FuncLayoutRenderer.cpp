/*
 * Renders a value by calling a stored function with the event and the configuration. Append writes
 * that value through AppendFormattedValue with Format and Culture. GetFormattedString formats the
 * same value straight to text, except for the "@" form.
 */
#include "logging/layouts/FuncLayoutRenderer.h"

#include <utility>

#include "logging/internal/LibraryRegistration.h"
#include "logging/message_templates/ValueFormatter.h"
#include "platform/Exception.h"

namespace Inkwell::LayoutRenderers {

FuncLayoutRenderer::FuncLayoutRenderer(std::string layoutRendererName, RenderMethodType renderMethod)
    : layoutRendererName_(std::move(layoutRendererName)), renderMethod_(std::move(renderMethod)) {
  // The check reads the member after the move, so an empty function is refused at construction and
  // RenderValue never calls an empty std::function.
  if (!renderMethod_) throw Platform::ArgumentNullException("renderMethod");
}

Platform::Value FuncLayoutRenderer::RenderValue(const LogEventInfo& logEvent) const {
  // The function runs again on each call and nothing is cached, so the event, the configuration
  // and the function's own state decide each result.
  return renderMethod_(logEvent, LoggingConfiguration());
}

void FuncLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  AppendFormattedValue(builder, logEvent, RenderValue(logEvent), format_, culture_);
}

std::optional<std::string> FuncLayoutRenderer::GetFormattedString(const LogEventInfo& logEvent) {
  // The serialised form needs the value formatter and a builder: rendered through Append.
  if (format_ == "@") return std::nullopt;
  const Platform::Value value = RenderValue(logEvent);
  // The optional provider is passed to the formatter as a pointer, null when GetFormatProvider
  // gives none.
  const std::optional<Platform::FormatProvider> provider = GetFormatProvider(logEvent, culture_);
  std::string text;
  MessageTemplates::ValueFormatter::FormatToString(value, format_, provider ? &*provider : nullptr, text);
  return text;
}

std::string FuncLayoutRenderer::ToString() const {
  Internal::RegisterLibrary();  // the name comes from the registry
  return std::string(GetType().Name());
}

}  // namespace Inkwell::LayoutRenderers
