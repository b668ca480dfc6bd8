/*
 * Checks GlobalDiagnosticsContext from a single thread. It covers names matched ignoring case, the
 * order the read-only view lists them in, and when a new view replaces the shared one. The fixture
 * clears the global map before and after each test, so no test sees another's entries.
 */
#include "logging/GlobalDiagnosticsContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Inkwell {
namespace {

using Platform::Value;

class GlobalDiagnosticsContextTest : public ::testing::Test {
 protected:
  void SetUp() override { GlobalDiagnosticsContext::Clear(); }
  void TearDown() override { GlobalDiagnosticsContext::Clear(); }

  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    // Lists names in the order the current view yields them, spelled as first set.
    for (const auto& [name, value] : *GlobalDiagnosticsContext::GetReadOnlyDict()) names.push_back(name);
    return names;
  }
};

TEST_F(GlobalDiagnosticsContextTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  GlobalDiagnosticsContext::Set("Build", "1.0");
  EXPECT_EQ(GlobalDiagnosticsContext::GetObject("BUILD"), Value("1.0"));
  GlobalDiagnosticsContext::Set("build", 2);
  EXPECT_EQ(GlobalDiagnosticsContext::GetObject("Build"), Value(2));
  // Setting "build" replaced the value but kept the first spelling "Build".
  EXPECT_EQ(Names(), std::vector<std::string>{"Build"});
  EXPECT_TRUE(GlobalDiagnosticsContext::GetObject("missing").IsNull());

  GlobalDiagnosticsContext::Set("b", 0);
  GlobalDiagnosticsContext::Set("c", 0);
  EXPECT_TRUE(GlobalDiagnosticsContext::Remove("B"));
  EXPECT_FALSE(GlobalDiagnosticsContext::Remove("b"));
  GlobalDiagnosticsContext::Set("d", 0);
  // The expected order puts "d" ahead of "c", in the place the removed "b" held.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Build", "d", "c"}));
  GlobalDiagnosticsContext::Clear();
  EXPECT_TRUE(GlobalDiagnosticsContext::GetReadOnlyDict()->Empty());
}

TEST_F(GlobalDiagnosticsContextTest, TheViewIsSharedUntilTheNextChangeAndNeverChanges) {
  GlobalDiagnosticsContext::Set("a", 1);
  auto view = GlobalDiagnosticsContext::GetReadOnlyDict();
  // Without a change in between, both calls return the very same view.
  EXPECT_EQ(GlobalDiagnosticsContext::GetReadOnlyDict(), view);
  GlobalDiagnosticsContext::Set("a", 2);
  auto next = GlobalDiagnosticsContext::GetReadOnlyDict();
  EXPECT_NE(next, view);
  // The old view still holds 1 after the change that produced the next one.
  EXPECT_EQ(*view->Find("a"), Value(1));
  EXPECT_EQ(*next->Find("a"), Value(2));
  GlobalDiagnosticsContext::Remove("absent");  // no change, same view
  EXPECT_EQ(GlobalDiagnosticsContext::GetReadOnlyDict(), next);
}

}  // namespace
}  // namespace Inkwell
