#include "testing/CorpusLocator.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(CorpusLocator, LooksBesideTheCheckout) {
  EXPECT_TRUE(std::filesystem::exists(TestSupport::RepositoryRoot() / "testing" / "CorpusLocator.h"));
  EXPECT_EQ(TestSupport::ExpectedCorpusDirectory(),
            (TestSupport::RepositoryRoot().parent_path() / "shared" / "corpus").lexically_normal());
  EXPECT_NE(TestSupport::CorpusMissingMessage().find("shared/corpus"), std::string::npos);
}

TEST(CorpusLocator, RequireGivesTheFolderOrSkips) {
  QUILLON_REQUIRE_CORPUS(corpus);
  EXPECT_TRUE(std::filesystem::is_directory(corpus));
}

}  // namespace
