#include "logging/layouts/VariableRenderer.h"

#include <algorithm>
#include <cstddef>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/layouts/RenderReferenceGuard.h"

namespace Inkwell::LayoutRenderers {

namespace {

// What the rendering of a variable under way on this thread has used, the variables its layout
// renders in turn included.
struct RenderBudget {
  std::size_t depth = 0;                // renderings of variables under way, one in another
  std::size_t rendered = 0;             // variables rendered, the outermost included
  std::size_t written = 0;              // characters the finished layouts wrote themselves
  std::size_t* enclosingNested = nullptr;  // where the innermost one adds what its nested variables wrote
  bool exhausted = false;               // a bound was reached: the variables still to come write nothing
};

thread_local RenderBudget renderBudget;

// One rendering of a variable, from construction to destruction (also when the layout throws);
// the outermost one leaves the budget fresh for the next.
class RenderingScope {
 public:
  RenderingScope(RenderBudget& budget, std::size_t* nested) : budget_(budget), enclosing_(budget.enclosingNested) {
    budget_.enclosingNested = nested;
    ++budget_.depth;
    ++budget_.rendered;
  }
  ~RenderingScope() {
    budget_.enclosingNested = enclosing_;
    if (--budget_.depth == 0) budget_ = RenderBudget();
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
  RenderBudget& budget = renderBudget;
  if (budget.depth > 0 && (budget.exhausted || budget.rendered >= kMaxRenderedVariables ||
                           budget.written > kMaxRenderLength)) {
    budget.exhausted = true;
    return;
  }
  std::size_t nested = 0;
  const RenderingScope scope(budget, &nested);
  const std::size_t start = builder.size();
  layout->Render(logEvent, builder);
  if (builder.size() < start) return;  // layouts only append
  if (builder.size() - start > kMaxRenderLength) {
    std::size_t end = start + kMaxRenderLength;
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
