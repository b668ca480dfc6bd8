// CorpusLocator: finds the real-world sample files, kept outside the repository in
// ../shared/corpus (relative to the repository root), and lets tests skip when they are absent.
//
// Every test that skips for want of something of ../shared (the corpus, a sample in it, the checking
// tools of ../shared/tools) skips through QUILLON_SKIP_WITHOUT_SHARED. A run that sets
// QUILLON_REQUIRE_SHARED=1 (CI, where ../shared is always present) fails such a test instead, so the
// tests that read those files never stop running unnoticed.
//
// Example:
//   TEST(StorageCorpus, ReadsEveryMessage) {
//     QUILLON_REQUIRE_CORPUS(corpus);  // skips with a clear message when the folder is absent
//     if (!std::filesystem::is_directory(corpus / "msg")) QUILLON_SKIP_WITHOUT_SHARED() << "no msg folder";
//     for (const auto& entry : std::filesystem::directory_iterator(corpus / "msg")) ...
//   }
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace TestSupport {

// The repository root this test support was built from (an absolute path fixed at build time).
std::filesystem::path RepositoryRoot();
// The folder where the corpus belongs: <repository root>/../shared/corpus.
std::filesystem::path ExpectedCorpusDirectory();
// CorpusDirectory: that folder when it exists, else nullopt.
std::optional<std::filesystem::path> CorpusDirectory();
// The text a test skips with when the corpus is absent.
std::string CorpusMissingMessage();

// SharedFilesRequired: whether this run requires what lives in ../shared (QUILLON_REQUIRE_SHARED is
// set and neither empty nor "0"; read at each call).
bool SharedFilesRequired();
// The outcome of QUILLON_SKIP_WITHOUT_SHARED: a skip, or a fatal failure where the files are
// required; and the text that comes before the test's own reason (empty for a skip).
::testing::TestPartResult::Type SharedMissingOutcome();
const char* SharedMissingNote();

}  // namespace TestSupport

// Skips the current test for want of something of ../shared, or fails it where the run requires
// those files (SharedFilesRequired). It returns from the function it is used in, as GTEST_SKIP()
// does; stream the reason after it.
#define QUILLON_SKIP_WITHOUT_SHARED() \
  return GTEST_MESSAGE_AT_(__FILE__, __LINE__, ::TestSupport::SharedMissingNote(), ::TestSupport::SharedMissingOutcome())

// Declares `variable` (a std::filesystem::path) as the corpus folder, or skips the current test
// (QUILLON_SKIP_WITHOUT_SHARED) when the folder is absent. Use at the top of a test body.
#define QUILLON_REQUIRE_CORPUS(variable)                                      \
  const auto variable##Located = ::TestSupport::CorpusDirectory();           \
  if (!variable##Located) {                                                  \
    QUILLON_SKIP_WITHOUT_SHARED() << ::TestSupport::CorpusMissingMessage();  \
  }                                                                          \
  const std::filesystem::path variable = *variable##Located
