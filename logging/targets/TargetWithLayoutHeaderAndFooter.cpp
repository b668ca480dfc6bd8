/*
 * Keeps a target's body layout apart from an optional header and footer. A
 * LayoutWithHeaderAndFooter wrapper sits in the base slot, and the body is stored separately in
 * body_. SetLayout updates both slots, and Header and Footer read through the wrapper. The
 * constructor routes the default layout through SetLayout, so the wrapper exists from the start.
 */
#include "logging/targets/TargetWithLayoutHeaderAndFooter.h"

#include <utility>

namespace Inkwell::Targets {

using Layouts::LayoutWithHeaderAndFooter;

TargetWithLayoutHeaderAndFooter::TargetWithLayoutHeaderAndFooter() {
  // The base constructor stored the default layout in the plain slot; give it the structure the
  // setter gives every other layout.
  SetLayout(TargetWithLayout::Layout());
}

std::shared_ptr<LayoutWithHeaderAndFooter> TargetWithLayoutHeaderAndFooter::HeaderAndFooter() const {
  // Null when the base slot holds a plain layout rather than a wrapper.
  return std::dynamic_pointer_cast<LayoutWithHeaderAndFooter>(BaseLayout());
}

std::shared_ptr<LayoutWithHeaderAndFooter> TargetWithLayoutHeaderAndFooter::EnsureHeaderAndFooter() {
  // Creating a wrapper leaves body_ as it is, since the wrapped base layout is already the body.
  if (auto existing = HeaderAndFooter()) return existing;
  auto created = std::make_shared<LayoutWithHeaderAndFooter>();
  created->SetLayout(BaseLayout());
  TargetWithLayout::SetLayout(created);
  return created;
}

std::shared_ptr<Layouts::Layout> TargetWithLayoutHeaderAndFooter::Layout() const { return body_.Load(); }

void TargetWithLayoutHeaderAndFooter::SetLayout(std::shared_ptr<Layouts::Layout> layout) {
  // A wrapper passed in replaces the current one outright, so a header or footer set earlier is
  // dropped in favour of the wrapper's own.
  if (auto carried = std::dynamic_pointer_cast<LayoutWithHeaderAndFooter>(layout)) {
    TargetWithLayout::SetLayout(carried);
    body_.Store(carried->Layout());
    return;
  }
  // A plain layout goes inside the existing wrapper, keeping its header and footer.
  if (auto existing = HeaderAndFooter()) {
    existing->SetLayout(layout);
  } else {
    auto created = std::make_shared<LayoutWithHeaderAndFooter>();
    created->SetLayout(layout);
    TargetWithLayout::SetLayout(std::move(created));
  }
  // body_ ends up holding the passed layout itself, so Layout() returns exactly what was set.
  body_.Store(std::move(layout));
}

std::shared_ptr<Layouts::Layout> TargetWithLayoutHeaderAndFooter::Header() const {
  const auto existing = HeaderAndFooter();
  return existing ? existing->Header() : nullptr;
}

void TargetWithLayoutHeaderAndFooter::SetHeader(std::shared_ptr<Layouts::Layout> header) {
  // Avoids creating an empty wrapper just to store a null header; with a wrapper present, the null
  // is stored and clears the header.
  if (!header && !HeaderAndFooter()) return;
  EnsureHeaderAndFooter()->SetHeader(std::move(header));
}

std::shared_ptr<Layouts::Layout> TargetWithLayoutHeaderAndFooter::Footer() const {
  const auto existing = HeaderAndFooter();
  return existing ? existing->Footer() : nullptr;
}

void TargetWithLayoutHeaderAndFooter::SetFooter(std::shared_ptr<Layouts::Layout> footer) {
  if (!footer && !HeaderAndFooter()) return;
  EnsureHeaderAndFooter()->SetFooter(std::move(footer));
}

}  // namespace Inkwell::Targets
