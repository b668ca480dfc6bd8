// TargetWithLayoutHeaderAndFooter: a target with a body layout and an optional header and footer
// (written by the targets that use them at the start and end of an output).
//
// The base Layout slot holds the plain body layout or a LayoutWithHeaderAndFooter carrying body,
// header and footer; Layout() always reads the body.
// - SetLayout(header/footer layout): stored as it is; its inner layout becomes the body.
// - SetLayout(other): replaces the body inside the existing header/footer layout, or wraps the
//   value in a new one.
// - SetHeader/SetFooter: stored in the existing header/footer layout; without one, a non-null value
//   creates one around the current layout; null then does nothing.
// A new target holds the default layout inside a header/footer layout without header or footer.
#pragma once

#include <memory>

#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/LayoutWithHeaderAndFooter.h"
#include "logging/targets/TargetWithLayout.h"

namespace Inkwell::Targets {

class TargetWithLayoutHeaderAndFooter : public TargetWithLayout {
 public:
  std::shared_ptr<Layouts::Layout> Layout() const override;
  void SetLayout(std::shared_ptr<Layouts::Layout> layout) override;
  // Null when there is no header/footer layout or it has none.
  std::shared_ptr<Layouts::Layout> Header() const;
  void SetHeader(std::shared_ptr<Layouts::Layout> header);
  std::shared_ptr<Layouts::Layout> Footer() const;
  void SetFooter(std::shared_ptr<Layouts::Layout> footer);

 protected:
  TargetWithLayoutHeaderAndFooter();

 private:
  std::shared_ptr<Layouts::LayoutWithHeaderAndFooter> HeaderAndFooter() const;
  // The header/footer layout, created around the current base layout when there is none.
  std::shared_ptr<Layouts::LayoutWithHeaderAndFooter> EnsureHeaderAndFooter();

  Internal::PublishedPointer<Layouts::Layout> body_;
};

}  // namespace Inkwell::Targets
