#include "logging/layouts/VariableRenderer.h"

#include <algorithm>
#include <cstddef>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/layouts/RenderBudget.h"
#include "logging/layouts/RenderReferenceGuard.h"
#include "logging/layouts/SimpleLayout.h"

namespace Inkwell::LayoutRenderers {

namespace {

using Internal::RenderBudget;

// One rendering of a variable, from construction to destruction (also when the layout throws);
// the outermost one leaves the budget fresh unless a layout rendering under way shares it.
class RenderingScope {
 public:
  RenderingScope(RenderBudget& budget, std::size_t* nested) : budget_(budget), enclosing_(budget.enclosingNested) {
    budget_.enclosingNested = nested;
    ++budget_.variableDepth;
    ++budget_.rendered;
  }
  ~RenderingScope() {
    budget_.enclosingNested = enclosing_;
    if (--budget_.variableDepth == 0 && budget_.layoutDepth == 0) budget_.Reset();
  }
  RenderingScope(const RenderingScope&) = delete;
  RenderingScope& operator=(const RenderingScope&) = delete;

  // What the rendering this one is nested in counts as written by its nested variables; null for
  // the outermost.
  std::size_t* Enclosing() const noexcept { return enclosing_; }

 private:
  RenderBudget& budget_;
  std::size_t* const enclosing_;
};

}  // namespace

bool VariableLayoutRenderer::TryGetLayout(std::shared_ptr<Layouts::Layout>& layout) const {
  Config::LoggingConfiguration* configuration = LoggingConfiguration();
  if (configuration == nullptr || name_.empty()) return false;
  return configuration->Variables().TryLookupDynamicVariable(name_, layout);
}

std::shared_ptr<Layouts::Layout> VariableLayoutRenderer::ActiveLayout() const {
  std::shared_ptr<Layouts::Layout> layout;
  return TryGetLayout(layout) ? layout : nullptr;
}

TextVariance VariableLayoutRenderer::Variance() const {
  const RenderReferenceGuard guard(RenderReferenceGuard::Kind::Variable, name_);
  std::shared_ptr<Layouts::Layout> layout;
  if (!guard.Entered() || !TryGetLayout(layout)) return TextVariance::Fixed;
  return Layouts::SimpleLayout::VarianceOf(layout.get());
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
  // A variable of another event rendered on its own: that event's budget and references, made
  // before the guard joins them.
  const Internal::EventBudgetScope eventBudget(logEvent);
  const RenderReferenceGuard guard(RenderReferenceGuard::Kind::Variable, name_);
  if (!guard.Entered()) {
    if (!warnedSelfReference_.exchange(true, std::memory_order_relaxed)) {
      InternalLogger::Warn("Var-LayoutRenderer Name={0} refers to itself; nothing rendered.", name_);
    }
    return;
  }
  RenderBudget& budget = Internal::threadRenderBudget;
  if (budget.exhausted || budget.rendered >= kMaxRenderedVariables || budget.written > kMaxRenderLength) {
    budget.exhausted = true;
    return;
  }
  // What is left for this variable when it is the outermost: the variables before it in the
  // layout rendering under way wrote `written` (each character once).
  const std::size_t left = kMaxRenderLength - budget.written;
  std::size_t nested = 0;
  const RenderingScope scope(budget, &nested);
  const std::size_t start = builder.size();
  layout->Render(logEvent, builder);
  if (builder.size() < start) return;  // layouts only append
  const std::size_t allowed = scope.Enclosing() != nullptr ? kMaxRenderLength : left;
  if (builder.size() - start > allowed) {
    std::size_t end = start + allowed;
    while (end > start && (static_cast<unsigned char>(builder[end]) & 0xC0) == 0x80) --end;
    builder.resize(end);
    budget.exhausted = true;
  }
  const std::size_t grown = builder.size() - start;
  budget.written += grown - std::min(grown, nested);
  if (std::size_t* enclosing = scope.Enclosing()) {
    *enclosing += grown;
  } else if (budget.exhausted && !warnedLimit_.exchange(true, std::memory_order_relaxed)) {
    InternalLogger::Warn("Var-LayoutRenderer Name={0} renders more than {1} characters or {2} variables; the rest is "
                         "left out.",
                         name_, kMaxRenderLength, kMaxRenderedVariables);
  }
}

}  // namespace Inkwell::LayoutRenderers
