// LayoutBasedFilter: the base of the filters that decide on the text a layout renders for the event
// (the four text-comparison filters and the repetition filter).
//
// Layout defaults to the shared empty layout, so an unconfigured filter sees "" for every event.
// The layout is held in a published slot: replacing it while other threads check events is safe
// (they finish with the layout they loaded).
#pragma once

#include <memory>

#include "logging/filters/Filter.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/Layout.h"

namespace Inkwell::Filters {

class LayoutBasedFilter : public Filter {
 public:
  std::shared_ptr<Layouts::Layout> Layout() const { return layout_.Load(); }
  // A null layout restores the shared empty layout.
  void SetLayout(std::shared_ptr<Layouts::Layout> layout);

 protected:
  LayoutBasedFilter();

 private:
  Internal::PublishedPointer<Layouts::Layout> layout_;
};

}  // namespace Inkwell::Filters
