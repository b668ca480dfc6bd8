#include "logging/layouts/RenderReferenceGuard.h"

#include "logging/layouts/RenderBudget.h"
#include "platform/Text.h"

namespace Inkwell::LayoutRenderers {

namespace {

bool SameName(RenderReferenceGuard::Kind kind, std::string_view left, std::string_view right) {
  if (kind == RenderReferenceGuard::Kind::Variable) return Platform::OrdinalIgnoreCaseEqual()(left, right);
  return left == right;
}

}  // namespace

RenderReferenceGuard::RenderReferenceGuard(Kind kind, std::string_view name) : kind_(kind) {
  Internal::RenderBudget& rendering = Internal::threadRenderBudget;
  for (const RenderReferenceGuard* active = rendering.references; active; active = active->outer_) {
    if (active->kind_ == kind && SameName(kind, active->name_, name)) return;
  }
  name_.assign(name);
  outer_ = rendering.references;
  rendering.references = this;
  entered_ = true;
}

RenderReferenceGuard::~RenderReferenceGuard() {
  // Guards and the event scopes that put a chain aside end innermost first, so the chain this
  // guard joined is the one under way again.
  if (entered_) Internal::threadRenderBudget.references = outer_;
}

}  // namespace Inkwell::LayoutRenderers
