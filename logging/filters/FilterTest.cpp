/*
 * Tests the Filter base. GetFilterResult returns whatever the probe's check answers, while Action
 * keeps its Neutral default. After library registration, the base is a registered type that cannot
 * be instantiated, and its "action" option parses a FilterResult from a name in any letter case
 * with surrounding spaces, or from a number.
 */
#include "logging/filters/Filter.h"

#include <gtest/gtest.h>

#include <memory>

#include "logging/LogLevel.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/PropertyHelper.h"
#include "logging/internal/LibraryRegistration.h"
#include "platform/Enum.h"
#include "platform/TypeRegistry.h"
#include "testing/LogEventFixtures.h"
#include "testing/ProbeFilter.h"

namespace TestSupport {
namespace {

using Inkwell::Filters::Filter;
using Inkwell::Filters::FilterResult;

TEST(Filter, ResultComesFromCheckAndActionDefaultsToNeutral) {
  ProbeFilter filter(FilterResult::IgnoreFinal);
  // The constructor argument sets what the probe's check returns, not its Action, so Action stays
  // Neutral here.
  EXPECT_EQ(filter.Action(), FilterResult::Neutral);
  const auto event = LogEvents::MakeEvent(Inkwell::LogLevel::Info, "Quillon.MyLog", "x");
  EXPECT_EQ(filter.GetFilterResult(*event), FilterResult::IgnoreFinal);
  // One GetFilterResult call runs the check exactly once, and the probe records the message of the
  // event it was given.
  EXPECT_EQ(filter.Calls(), 1);
  EXPECT_EQ(filter.Messages(), std::vector<std::string>{"x"});
}

TEST(Filter, IsTheRegisteredFilterBaseWithActionSetFromText) {
  // Registers the library's types so that the registry lookups below find the filter base and the
  // FilterResult enumeration.
  Inkwell::Internal::RegisterLibrary();
  auto& registry = Platform::TypeRegistry::Instance();
  const Platform::TypeInfo* base = registry.Find("Inkwell.Filters.Filter");
  ASSERT_NE(base, nullptr);
  EXPECT_FALSE(base->CanCreateInstance());
  EXPECT_EQ(registry.Find("Inkwell.Filters.FilterResult"), &Platform::EnumOf<FilterResult>().Type());
  EXPECT_EQ(Platform::EnumOf<FilterResult>().ToString(4), "IgnoreFinal");

  const Platform::PropertyDescriptor* action = base->FindProperty("action");
  ASSERT_NE(action, nullptr);
  auto& items = Inkwell::Config::ConfigurationItemFactory::Default();
  const struct {
    const char* text;
    FilterResult result;
  } rows[] = {{"Log", FilterResult::Log}, {" ignorefinal ", FilterResult::IgnoreFinal}, {"3", FilterResult::LogFinal}};
  for (const auto& row : rows) {
    // A fresh probe for each row starts at Neutral, so a parse that sets nothing fails the check
    // below.
    ProbeFilter filter;
    Inkwell::Config::PropertyHelper::SetPropertyFromString(filter, *action, row.text, items);
    EXPECT_EQ(filter.Action(), row.result) << row.text;
  }
}

}  // namespace
}  // namespace TestSupport
