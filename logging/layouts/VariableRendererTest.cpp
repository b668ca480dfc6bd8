#include "logging/layouts/VariableRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "logging/config/LoggingConfiguration.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/RendererTestSupport.h"
#include "testing/FakeEnvironment.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"

namespace Inkwell::LayoutRenderers {
namespace {

namespace LogEvents = TestSupport::LogEvents;

// A layout of `text` initialised with `configuration`, rendered for an Info event.
std::string RenderWith(Config::LoggingConfiguration& configuration, const std::string& text) {
  const std::shared_ptr<Layouts::Layout> layout = Layouts::Layout::FromString(text);
  layout->Initialize(&configuration);
  return layout->Render(*LogEvents::MakeEvent(LogLevel::Info, "L", "hello"));
}

TEST(VariableLayoutRenderer, RendersTheConfigurationsVariableForTheEvent) {
  Config::LoggingConfiguration configuration;
  configuration.Variables().Set("dir", Layouts::Layout::FromString("/var/log"));
  configuration.Variables().Set("line", Layouts::Layout::FromString("${level}: ${message} in ${var:dir}"));
  configuration.Variables().Set("nothing", nullptr);
  struct Row {
    const char* text;
    const char* expected;
  };
  const Row rows[] = {
      {"${var:dir}/app.log", "/var/log/app.log"},
      {"${var:name=DIR}", "/var/log"},  // names ignore case
      {"${var:line}", "Info: hello in /var/log"},
      {"[${var:missing}]", "[]"},
      {"${var:missing:default=none}", "none"},
      {"[${var:nothing:default=none}]", "[]"},  // a variable without a layout writes nothing
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(RenderWith(configuration, row.text), row.expected);
  }
  const auto renderer = RendererTestSupport::MakeAs<VariableLayoutRenderer>("var", {{"name", "dir"}});
  EXPECT_EQ(renderer->ActiveLayout(), nullptr);  // no configuration yet
  renderer->Initialize(&configuration);
  ASSERT_NE(renderer->ActiveLayout(), nullptr);
  EXPECT_TRUE(renderer->ActiveLayout()->IsInitialized());
}

TEST(VariableLayoutRenderer, AValueReferringToItselfRendersNothingForTheRepeatAndWarnsOnce) {
  Config::LoggingConfiguration configuration;
  configuration.Variables().Set("a", Layouts::Layout::FromString("x${var:a}"));
  configuration.Variables().Set("b", Layouts::Layout::FromString("b(${var:c})"));
  configuration.Variables().Set("c", Layouts::Layout::FromString("c(${var:B})"));
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  const std::shared_ptr<Layouts::Layout> layout = Layouts::Layout::FromString("${var:a}|${var:b}");
  layout->Initialize(&configuration);
  const auto event = LogEvents::MakeEvent(LogLevel::Info, "L", "m");
  EXPECT_EQ(layout->Render(*event), "x|b(c())");
  EXPECT_EQ(layout->Render(*event), "x|b(c())");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Warn Var-LayoutRenderer Name=a refers to itself; nothing rendered.",
                                                   "Warn Var-LayoutRenderer Name=B refers to itself; nothing rendered."}));
}

TEST(VariableLayoutRenderer, EnvironmentVariablesReferringToThemselvesAlsoThroughVariables) {
  auto fake = std::make_shared<TestSupport::FakeEnvironment>();
  fake->SetVariable("E", "${environment:E}").SetVariable("LOOP", "[${var:v}]");
  TestSupport::ScopedEnvironmentSource installed(fake);
  Config::LoggingConfiguration configuration;
  configuration.Variables().Set("v", Layouts::Layout::FromString("v${environment:LOOP}"));
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  EXPECT_EQ(RenderWith(configuration, "<${environment:E}>"), "<>");
  EXPECT_EQ(RenderWith(configuration, "${var:v}"), "v[]");
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{"Warn Environment-LayoutRenderer Variable=E refers to itself; nothing rendered.",
                                      "Warn Var-LayoutRenderer Name=v refers to itself; nothing rendered."}));
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
