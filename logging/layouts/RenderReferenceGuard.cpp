#include "logging/layouts/RenderReferenceGuard.h"

#include <utility>
#include <vector>

#include "platform/Text.h"

namespace Inkwell::LayoutRenderers {

namespace {

struct ActiveReference {
  RenderReferenceGuard::Kind kind;
  std::string name;
};

// The references being rendered on this thread, innermost last. Chains are short, so a list.
thread_local std::vector<ActiveReference> activeReferences;

bool SameName(RenderReferenceGuard::Kind kind, std::string_view left, std::string_view right) {
  if (kind == RenderReferenceGuard::Kind::Variable) return Platform::OrdinalIgnoreCaseEqual()(left, right);
  return left == right;
}

}  // namespace

RenderReferenceGuard::RenderReferenceGuard(Kind kind, std::string_view name) {
  for (const ActiveReference& active : activeReferences) {
    if (active.kind == kind && SameName(kind, active.name, name)) return;
  }
  activeReferences.push_back(ActiveReference{kind, std::string(name)});
  entered_ = true;
}

RenderReferenceGuard::~RenderReferenceGuard() {
  if (entered_) activeReferences.pop_back();
}

}  // namespace Inkwell::LayoutRenderers
