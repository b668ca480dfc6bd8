/*
 * Keeps the filter's layout in a published slot, and turns a null layout into the shared empty
 * layout.
 */
#include "logging/filters/LayoutBasedFilter.h"

#include <utility>

#include "logging/layouts/SimpleLayout.h"

namespace Inkwell::Filters {

LayoutBasedFilter::LayoutBasedFilter() : layout_(Layouts::Layout::Empty()) {}

void LayoutBasedFilter::SetLayout(std::shared_ptr<Layouts::Layout> layout) {
  if (!layout) layout = Layouts::Layout::Empty();
  layout_.Store(std::move(layout));
}

}  // namespace Inkwell::Filters
