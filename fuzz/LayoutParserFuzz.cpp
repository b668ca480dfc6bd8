// Layout parser fuzz target: LayoutParser::CompileLayout on arbitrary text. The first byte picks
// the throw policy (bit 0: false or true) and the registry (bit 1: the test registry of
// testing/LayoutParserFixtures.h, whose renderers, wrappers and fixed-output renderer exercise
// options, ambient wrappers and folding, or the shared one); the rest is the text. Under policy
// false nothing may escape; under policy true only InkwellConfigurationException (out of memory
// would pass too). A compiled layout renders an event without raising, and its consumed text is the
// input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "logging/InkwellConfigurationException.h"
#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/layouts/LayoutParser.h"
#include "logging/layouts/SimpleLayout.h"
#include "testing/LayoutParserFixtures.h"

namespace {

using Inkwell::Layouts::LayoutParser;
using Inkwell::Layouts::SimpleLayout;

struct Setup {
  std::unique_ptr<Inkwell::Config::ConfigurationItemFactory> registry =
      TestSupport::LayoutParserItems::MakeLayoutParserFactory();
  std::shared_ptr<Inkwell::LogEventInfo> event = std::make_shared<Inkwell::LogEventInfo>(
      Inkwell::LogLevel::Error, "Fuzz.Logger", nullptr, "message {0}", std::vector<Platform::Value>{42}, nullptr);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  static Setup* setup = new Setup();
  const bool policy = (data[0] & 1) != 0;
  Inkwell::Config::ConfigurationItemFactory& factory =
      (data[0] & 2) != 0 ? Inkwell::Config::ConfigurationItemFactory::Default() : *setup->registry;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  LayoutParser::CompiledLayout compiled;
  try {
    compiled = LayoutParser::CompileLayout(text, factory, policy);
  } catch (const Inkwell::InkwellConfigurationException&) {
    if (!policy) std::abort();  // policy false never throws
    return 0;
  } catch (...) {
    std::abort();
  }
  if (compiled.Text != text) std::abort();
  for (const auto& renderer : compiled.Renderers) {
    if (!renderer) std::abort();
  }
  try {
    SimpleLayout layout(compiled.Renderers, compiled.Text);
    (void)layout.Render(*setup->event);
  } catch (...) {
    std::abort();
  }
  return 0;
}
