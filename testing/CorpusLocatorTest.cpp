/*
 * Tests the corpus locator and its skip macro, and checks the project's Markdown documents. The
 * skip test sets QUILLON_REQUIRE_SHARED through ScopedRequireShared and captures the outcome of
 * QUILLON_SKIP_WITHOUT_SHARED with a fake result reporter. Each case can then be examined without
 * skipping or failing the enclosing test.
 */
#include "testing/CorpusLocator.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Called only under the fake reporter below. The macro returns, so the ADD_FAILURE line is never
// reached, and the single recorded result confirms it.
void SkipForWantOfASample() {
  QUILLON_SKIP_WITHOUT_SHARED() << "no sample.msg";
  ADD_FAILURE() << "went on after the skip";
}

// QUILLON_REQUIRE_SHARED as a test sets it, put back as it was afterwards.
class ScopedRequireShared {
 public:
  explicit ScopedRequireShared(const char* value) {
    // The old value is copied into old_ before setenv runs, since the pointer that getenv returns
    // may not stay valid once the environment changes.
    if (const char* old = ::getenv(kName)) old_ = old;
    if (value != nullptr) {
      ::setenv(kName, value, 1);
    } else {
      ::unsetenv(kName);
    }
  }
  ~ScopedRequireShared() {
    if (old_) {
      ::setenv(kName, old_->c_str(), 1);
    } else {
      ::unsetenv(kName);
    }
  }

 private:
  static constexpr const char* kName = "QUILLON_REQUIRE_SHARED";
  std::optional<std::string> old_;
};

TEST(CorpusLocator, SkipWithoutSharedFailsWhereTheRunRequiresShared) {
  struct Case {
    const char* value;  // of QUILLON_REQUIRE_SHARED; nullptr: unset
    ::testing::TestPartResult::Type outcome;
  };
  // Unset, empty and "0" all count as not required, as in SharedFilesRequired; any other value,
  // here "1", turns the skip into a fatal failure.
  const Case cases[] = {{nullptr, ::testing::TestPartResult::kSkip},
                        {"", ::testing::TestPartResult::kSkip},
                        {"0", ::testing::TestPartResult::kSkip},
                        {"1", ::testing::TestPartResult::kFatalFailure}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    ScopedRequireShared require(c.value);
    ::testing::TestPartResultArray results;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      // Runs while the reporter is in place, so the skip or fatal failure lands in results and not
      // in this test's outcome.
      SkipForWantOfASample();
    }
    // Exactly one result is expected; a second one would mean that execution went on past the
    // macro.
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.GetTestPartResult(0).type(), c.outcome);
    const std::string message = results.GetTestPartResult(0).message();
    EXPECT_NE(message.find("no sample.msg"), std::string::npos) << message;
    // The note naming QUILLON_REQUIRE_SHARED appears only in the fatal case, because
    // SharedMissingNote is empty for a skip.
    EXPECT_EQ(message.find("QUILLON_REQUIRE_SHARED is set") != std::string::npos,
              c.outcome == ::testing::TestPartResult::kFatalFailure)
        << message;
  }
}

// A clone of the project alone holds what its documents point maintainers to: outside the project
// they name only the sample corpus and the checking tools beside it, whose tests skip without them.
TEST(ProjectDocuments, NameNothingOutsideTheProjectButTheCorpusAndTools) {
  const std::filesystem::path root = TestSupport::RepositoryRoot();
  std::vector<std::filesystem::path> documents;
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().filename().string();
    // Hidden folders at any depth and the top-level build folder are not descended into, so their
    // Markdown files are not checked.
    if (it->is_directory() && (name.starts_with(".") || (it.depth() == 0 && name == "build"))) {
      it.disable_recursion_pending();
    } else if (it->is_regular_file() && it->path().extension() == ".md") {
      documents.push_back(it->path());
    }
  }
  ASSERT_FALSE(documents.empty());
  for (const std::filesystem::path& document : documents) {
    std::ifstream in(document);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = text.find("../shared/"); at != std::string::npos; at = text.find("../shared/", at + 1)) {
      // 10 is the length of "../shared/", so named starts at what follows it; the failure message
      // shows it up to the next space, backtick, parenthesis or newline.
      const std::string_view named = std::string_view(text).substr(at + 10);
      EXPECT_TRUE(named.starts_with("corpus") || named.starts_with("tools"))
          << document << " names ../shared/" << named.substr(0, named.find_first_of(" `)\n"));
    }
  }
  // README.md must also point to docs/design.md, and that file must exist.
  std::ifstream readme(root / "README.md");
  const std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("`docs/design.md`"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(root / "docs" / "design.md"));
}

}  // namespace
