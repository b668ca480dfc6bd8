#include "logging/layouts/RenderReferenceGuard.h"

#include "platform/Text.h"

namespace Inkwell::LayoutRenderers {

namespace {

// The innermost guard entered on this thread.
thread_local const RenderReferenceGuard* tInnermost = nullptr;

bool SameName(RenderReferenceGuard::Kind kind, std::string_view left, std::string_view right) {
  if (kind == RenderReferenceGuard::Kind::Variable) return Platform::OrdinalIgnoreCaseEqual()(left, right);
  return left == right;
}

}  // namespace

RenderReferenceGuard::RenderReferenceGuard(Kind kind, std::string_view name) : kind_(kind) {
  for (const RenderReferenceGuard* active = tInnermost; active; active = active->outer_) {
    if (active->kind_ == kind && SameName(kind, active->name_, name)) return;
  }
  name_.assign(name);
  outer_ = tInnermost;
  tInnermost = this;
  entered_ = true;
}

RenderReferenceGuard::~RenderReferenceGuard() {
  if (entered_) tInnermost = outer_;
}

}  // namespace Inkwell::LayoutRenderers
