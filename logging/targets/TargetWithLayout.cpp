/*
 * Builds a target's default layout in code and keeps the target's layout in a PublishedPointer
 * slot that is read and replaced whole.
 */
#include "logging/targets/TargetWithLayout.h"

#include <utility>

#include "logging/layouts/DateLayoutRenderers.h"
#include "logging/layouts/LevelLayoutRenderer.h"
#include "logging/layouts/LiteralLayoutRenderer.h"
#include "logging/layouts/LoggerNameLayoutRenderer.h"
#include "logging/layouts/MessageLayoutRenderer.h"

namespace Inkwell::Targets {

namespace {
// Stored as the layout's original text, so the renderer list in CreateDefaultLayout must stay in
// step with it.
constexpr const char* kDefaultLayoutText = "${longdate}|${level:uppercase=true}|${logger}|${message:withexception=true}";
}  // namespace

std::shared_ptr<Layouts::SimpleLayout> TargetWithLayout::CreateDefaultLayout() {
  using namespace Inkwell::LayoutRenderers;
  auto level = std::make_shared<LevelLayoutRenderer>();
  level->SetUppercase(true);
  auto message = std::make_shared<MessageLayoutRenderer>();
  message->SetWithException(true);
  // Puts "|" between the message and the exception text, matching the last field of the text.
  message->SetExceptionSeparator("|");
  // Every call makes fresh renderers and a fresh layout, so no two targets share one.
  return std::make_shared<Layouts::SimpleLayout>(
      Layouts::SimpleLayout::RendererList{std::make_shared<LongDateLayoutRenderer>(),
                                          std::make_shared<LiteralLayoutRenderer>("|"), std::move(level),
                                          std::make_shared<LiteralLayoutRenderer>("|"),
                                          std::make_shared<LoggerNameLayoutRenderer>(),
                                          std::make_shared<LiteralLayoutRenderer>("|"), std::move(message)},
      kDefaultLayoutText);
}

// Each target starts with its own default layout.
TargetWithLayout::TargetWithLayout() : layout_(CreateDefaultLayout()) {}

std::shared_ptr<Layouts::Layout> TargetWithLayout::Layout() const { return layout_.Load(); }

void TargetWithLayout::SetLayout(std::shared_ptr<Layouts::Layout> layout) { layout_.Store(std::move(layout)); }

}  // namespace Inkwell::Targets
