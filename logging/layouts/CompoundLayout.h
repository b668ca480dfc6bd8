// CompoundLayout: concatenates a list of layouts, nothing written between them (registered layout
// name "CompoundLayout"; traits ThreadAgnostic and AppDomainFixedOutput, so its own answer comes
// from the scan over its parts). In configuration each part is a nested element named "layout".
//
// Initialisation initialises every part with this layout's configuration, in order, runs the object
// scan and then chooses the parts to precalculate one by one (ResolveLayoutPrecalculation); when it
// chooses none, PrecalculateBuilder precalculates the whole layout. Close forgets the choice and
// closes every initialised part.
//
// Threads: the parts are set at configuration time; the chosen parts are published atomically.
//
// Example:
//   auto layout = std::make_shared<CompoundLayout>();
//   layout->SetLayouts({Layout::FromLiteral("a"), Layout::FromString("${message}")});
//   layout->Render(*event);   // "a" followed by the message
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/Layout.h"

namespace Inkwell::Layouts {

class CompoundLayout : public Layout {
 public:
  using LayoutList = std::vector<std::shared_ptr<Layout>>;

  CompoundLayout() = default;

  // The parts, in order (null entries are skipped when rendering).
  const LayoutList& Layouts() const noexcept { return layouts_; }
  void SetLayouts(LayoutList layouts) { layouts_ = std::move(layouts); }
  void AddLayout(std::shared_ptr<Layout> layout) { layouts_.push_back(std::move(layout)); }

  // The parts chosen for individual precalculation at initialisation (null: the whole layout).
  std::shared_ptr<const LayoutList> PrecalculateLayouts() const noexcept { return precalculateLayouts_.Load(); }

  void PrecalculateBuilder(const LogEventInfo& logEvent, std::string& builder) override;

  // The type name, then ": " and the parts' texts joined by "|" (the type name alone without parts).
  std::string ToString() const override;

 protected:
  std::optional<std::string> GetFormattedMessage(const LogEventInfo& logEvent) override;
  void RenderFormattedMessage(const LogEventInfo& logEvent, std::string& builder) override;
  void InitializeLayout() override;
  void CloseLayout() override;

 private:
  LayoutList layouts_;
  Internal::PublishedPointer<const LayoutList> precalculateLayouts_;
};

}  // namespace Inkwell::Layouts
