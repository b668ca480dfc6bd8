/*
 * Sets LANG through a fake environment and checks that the user-interface culture picks the
 * expected text, including the parent fallback and the neutral default.
 */
#include "msg_reader/support/LanguageConsts.h"

#include <gtest/gtest.h>

#include "testing/FakeEnvironment.h"

namespace {

using RivUroraz::Localization::LanguageConsts;

TEST(LanguageConsts, FollowsTheUserInterfaceCulture) {
  struct Case {
    const char* lang;
    const char* expected;
  };
  const Case cases[] = {
      {"da_DK.UTF-8", "Navnl\u00F8s"}, {"pt_PT.UTF-8", "Namenlos"}, {"pt_BR.UTF-8", "Sem nome"},
      {"en_US.UTF-8", "Nameless"},     {"de_AT.UTF-8", "Namenlos"}, {"zh_TW.UTF-8", "\u7121\u540D\u7684\u6587\u4EF6\u540D\u7A31"},
      {"C", "Nameless"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    auto fake = std::make_shared<TestSupport::FakeEnvironment>();
    fake->SetVariable("LANG", c.lang);
    // The environment source is installed for one iteration only, so each LANG applies just to
    // that case's lookup.
    TestSupport::ScopedEnvironmentSource installed(fake);
    EXPECT_EQ(LanguageConsts::NameLessFileName(), c.expected);
  }
  EXPECT_EQ(LanguageConsts::NameLessFileName("fr-CA"), "(Sans nom)");
}

}  // namespace
