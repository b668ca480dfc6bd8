// For the renderer tests: renderers made by their registered name with options set from text, as
// "${name:option=value}" sets them, so every table row also checks the registration.
//
//   RendererTestSupport::Make("date", {{"format", "HH:mm"}})   the renderer, options set
//   RendererTestSupport::Render(*renderer, event)               Append's text, checked against
//                                                              the direct text when it gives one
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/config/PropertyHelper.h"
#include "logging/layouts/LayoutRenderer.h"

namespace Inkwell::LayoutRenderers::RendererTestSupport {

using Options = std::vector<std::pair<std::string, std::string>>;

inline std::shared_ptr<LayoutRenderer> Make(std::string_view name, const Options& options = {}) {
  Config::ConfigurationItemFactory& registry = Config::ConfigurationItemFactory::Default();
  std::shared_ptr<LayoutRenderer> renderer =
      Config::FactoryExtensions::CreateInstanceAs<LayoutRenderer>(registry.LayoutRendererFactory(), name);
  for (const auto& [option, text] : options) {
    const Platform::PropertyDescriptor* property = Config::PropertyHelper::TryGetPropertyInfo(registry, *renderer, option);
    if (property == nullptr) {
      ADD_FAILURE() << name << " has no option " << option;
      continue;
    }
    Config::PropertyHelper::SetPropertyFromString(*renderer, *property, text, registry);
  }
  return renderer;
}

template <typename T>
std::shared_ptr<T> MakeAs(std::string_view name, const Options& options = {}) {
  auto renderer = std::dynamic_pointer_cast<T>(Make(name, options));
  EXPECT_NE(renderer, nullptr) << name;
  return renderer;
}

// The text Append writes; when the renderer gives direct text for the event, that text must be
// the same.
inline std::string Render(LayoutRenderer& renderer, const LogEventInfo& logEvent) {
  std::string text = renderer.Render(logEvent);
  if (renderer.OffersStringValue()) {
    const std::optional<std::string> direct = renderer.GetFormattedString(logEvent);
    if (direct) {
      EXPECT_EQ(*direct, text) << renderer.ToString() << ": direct text differs from Append";
    }
  }
  return text;
}

}  // namespace Inkwell::LayoutRenderers::RendererTestSupport
