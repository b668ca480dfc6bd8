/*
 * Checks the date and message registrations from the type registry's side. Each alias in the table
 * must make a renderer whose type full name, ThreadAgnostic presence, AppDomainFixedOutput absence
 * and ToString text all match. The test then checks that an empty option name on a date renderer
 * resolves to Format.
 */
#include <gtest/gtest.h>

#include <string>

#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/PropertyHelper.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRegistration.h"
#include "logging/layouts/RendererTestSupport.h"

namespace Inkwell::LayoutRenderers {
namespace {

TEST(DateAndMessageRendererRegistration, NamesClassesAndTraits) {
  // alias is the name the renderer is made from, and primaryName is the name ToString is expected
  // to show; the two differ for "LogLevel" and "loggername".
  struct Row {
    const char* alias;
    const char* className;
    const char* primaryName;
  };
  const Row rows[] = {
      {"date", "DateLayoutRenderer", "date"},
      {"longdate", "LongDateLayoutRenderer", "longdate"},
      {"shortdate", "ShortDateLayoutRenderer", "shortdate"},
      {"time", "TimeLayoutRenderer", "time"},
      {"ticks", "TicksLayoutRenderer", "ticks"},
      {"processtime", "ProcessTimeLayoutRenderer", "processtime"},
      {"counter", "CounterLayoutRenderer", "counter"},
      {"sequenceid", "SequenceIdLayoutRenderer", "sequenceid"},
      {"guid", "GuidLayoutRenderer", "guid"},
      {"message", "MessageLayoutRenderer", "message"},
      {"level", "LevelLayoutRenderer", "level"},
      {"LogLevel", "LevelLayoutRenderer", "level"},
      {"logger", "LoggerNameLayoutRenderer", "logger"},
      {"loggername", "LoggerNameLayoutRenderer", "logger"},
  };
  for (const Row& row : rows) {
    // Adds the alias to any failure message, so a failed row can be told apart inside the loop.
    SCOPED_TRACE(row.alias);
    const auto renderer = RendererTestSupport::Make(row.alias);
    const Platform::TypeInfo& type = renderer->GetType();
    EXPECT_EQ(type.FullName(), std::string("Inkwell.LayoutRenderers.") + row.className);
    EXPECT_NE(type.FindAttribute(Layouts::LayoutTraits::ThreadAgnostic, false), nullptr);
    EXPECT_EQ(type.FindAttribute(Layouts::LayoutTraits::AppDomainFixedOutput, true), nullptr);
    // The expected text is built from primaryName, not alias, so "loggername" must print "Layout
    // Renderer: ${logger}".
    EXPECT_EQ(renderer->ToString(), std::string("Layout Renderer: ${") + row.primaryName + "}");
  }

  // "${date:HH}" gives the format without an option name.
  auto& registry = Config::ConfigurationItemFactory::Default();
  const auto date = RendererTestSupport::Make("date");
  // Looking up an empty option name asks for the default parameter; the result must be non-null
  // and be Format.
  const Platform::PropertyDescriptor* defaultOption = Config::PropertyHelper::TryGetPropertyInfo(registry, *date, "");
  ASSERT_NE(defaultOption, nullptr);
  EXPECT_EQ(defaultOption->Name(), "Format");
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
