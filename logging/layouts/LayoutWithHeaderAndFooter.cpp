/*
 * Renders an event as its body layout only; the header and footer are stored but never used here.
 * The constructor and SetLayout both put Layout::Empty() in place of a null body, so both render
 * methods call through layout_ without a check.
 */
#include "logging/layouts/LayoutWithHeaderAndFooter.h"

#include "logging/layouts/SimpleLayout.h"

namespace Inkwell::Layouts {

LayoutWithHeaderAndFooter::LayoutWithHeaderAndFooter() : layout_(Layouts::Layout::Empty()) {}

void LayoutWithHeaderAndFooter::SetLayout(std::shared_ptr<Layouts::Layout> layout) {
  layout_ = layout ? std::move(layout) : Layouts::Layout::Empty();
}

std::optional<std::string> LayoutWithHeaderAndFooter::GetFormattedMessage(const LogEventInfo& logEvent) {
  return layout_->Render(logEvent);
}

void LayoutWithHeaderAndFooter::RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) {
  layout_->Render(logEvent, builder);
}

}  // namespace Inkwell::Layouts
