/*
 * Implements CompoundLayout's life cycle: initialising the parts and choosing which of them to
 * precalculate, rendering by appending each non-null part in order, precalculating through that
 * choice, and closing.
 */
#include "logging/layouts/CompoundLayout.h"

#include <span>

namespace Inkwell::Layouts {

void CompoundLayout::InitializeLayout() {
  for (const auto& part : layouts_) {
    // Null parts are skipped here and in every other loop over the parts.
    if (part) part->Initialize(LoggingConfiguration());
  }
  PerformObjectScanning();
  std::optional<LayoutList> chosen = ResolveLayoutPrecalculation(std::span<const std::shared_ptr<Layout>>(layouts_));
  // Storing null records that no part was chosen, so PrecalculateBuilder passes null on.
  precalculateLayouts_.Store(chosen ? std::make_shared<const LayoutList>(std::move(*chosen)) : nullptr);
}

void CompoundLayout::CloseLayout() {
  // The choice is dropped before the parts close; the next initialisation makes it again.
  precalculateLayouts_.Store(nullptr);
  for (const auto& part : layouts_) {
    if (part && part->IsInitialized()) part->Close();
  }
}

void CompoundLayout::RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) {
  for (const auto& part : layouts_) {
    if (part) part->Render(logEvent, builder);
  }
}

std::optional<std::string> CompoundLayout::GetFormattedMessage(const LogEventInfo& logEvent) {
  return RenderAllocateBuilder(logEvent);
}

void CompoundLayout::PrecalculateBuilder(const LogEventInfo& logEvent, std::string& builder) {
  // Holding the shared_ptr in a local keeps the list alive for the whole call, even if Close
  // stores null at the same time.
  const std::shared_ptr<const LayoutList> chosen = precalculateLayouts_.Load();
  PrecalculateBuilderInternal(logEvent, builder, chosen.get());
}

std::string CompoundLayout::ToString() const {
  return ToStringWithNestedItems<std::shared_ptr<Layout>>(
      *this, std::span<const std::shared_ptr<Layout>>(layouts_),
      [](const std::shared_ptr<Layout>& part) { return part ? part->ToString() : std::string(); });
}

}  // namespace Inkwell::Layouts
