#include "logging/layouts/VariableRenderer.h"

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/layouts/RenderReferenceGuard.h"

namespace Inkwell::LayoutRenderers {

bool VariableLayoutRenderer::TryGetLayout(std::shared_ptr<Layouts::Layout>& layout) const {
  Config::LoggingConfiguration* configuration = LoggingConfiguration();
  if (configuration == nullptr || name_.empty()) return false;
  return configuration->Variables().TryLookupDynamicVariable(name_, layout);
}

std::shared_ptr<Layouts::Layout> VariableLayoutRenderer::ActiveLayout() const {
  std::shared_ptr<Layouts::Layout> layout;
  return TryGetLayout(layout) ? layout : nullptr;
}

void VariableLayoutRenderer::InitializeLayoutRenderer() {
  if (name_.empty()) {
    throw InkwellConfigurationException(
        "Var-LayoutRenderer Name-property must be assigned. Lookup blank value not supported.");
  }
  // Looking the variable up initialises its layout with the configuration, which initialises the
  // renderers inside it; a variable that refers to itself must not start that again.
  const RenderReferenceGuard guard(RenderReferenceGuard::Kind::Variable, name_);
  if (!guard.Entered()) return;
  std::shared_ptr<Layouts::Layout> layout;
  TryGetLayout(layout);
}

void VariableLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  if (name_.empty()) return;
  std::shared_ptr<Layouts::Layout> layout;
  if (!TryGetLayout(layout)) {
    builder += default_;
    return;
  }
  if (!layout) return;
  const RenderReferenceGuard guard(RenderReferenceGuard::Kind::Variable, name_);
  if (!guard.Entered()) {
    if (!warnedSelfReference_.exchange(true, std::memory_order_relaxed)) {
      InternalLogger::Warn("Var-LayoutRenderer Name={0} refers to itself; nothing rendered.", name_);
    }
    return;
  }
  layout->Render(logEvent, builder);
}

}  // namespace Inkwell::LayoutRenderers
