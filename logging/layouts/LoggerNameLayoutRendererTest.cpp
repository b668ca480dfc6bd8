/*
 * Checks the logger renderer on a table of names and options, including a dot at either end and
 * the empty name, and checks that the "loggername" alias builds the same renderer type.
 */
#include "logging/layouts/LoggerNameLayoutRenderer.h"

#include <gtest/gtest.h>

#include <string>

#include "logging/layouts/RendererTestSupport.h"
#include "testing/LogEventFixtures.h"

namespace Inkwell::LayoutRenderers {
namespace {

TEST(LoggerNameLayoutRenderer, WritesThePartTheOptionsSelect) {
  using RendererTestSupport::Options;
  const Options shortName = {{"shortName", "true"}};
  const Options prefixName = {{"prefixName", "true"}};
  // With both options set, ShortName wins, so "A.B.C" gives "C".
  const Options both = {{"prefixName", "true"}, {"shortName", "true"}};
  struct Row {
    const char* logger;
    Options options;
    const char* expected;
  };
  // The edge rows: ".A" keeps its whole name under PrefixName because its only dot is the first
  // character, and "A." gives "" under ShortName because nothing follows the dot.
  const Row rows[] = {
      {"A.B.C", {}, "A.B.C"},     {"A.B.C", shortName, "C"}, {"A.B.C", prefixName, "A.B"},
      {"A.B.C", both, "C"},       {"ABC", shortName, "ABC"}, {"ABC", prefixName, "ABC"},
      {".A", prefixName, ".A"},   {".A", shortName, "A"},    {"A.", shortName, ""},
      {"A.", prefixName, "A"},    {"", shortName, ""},       {"", {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.logger) + " -> " + row.expected);
    const auto event = TestSupport::LogEvents::MakeEvent(LogLevel::Info, row.logger, "m");
    EXPECT_EQ(RendererTestSupport::Render(*RendererTestSupport::Make("logger", row.options), *event), row.expected);
  }
  // The alias is checked by type alone, with no options and no render.
  EXPECT_NE(std::dynamic_pointer_cast<LoggerNameLayoutRenderer>(RendererTestSupport::Make("loggername")), nullptr);
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
