// CorpusLocator: finds the real-world sample files, kept outside the repository in
// ../shared/corpus (relative to the repository root), and lets tests skip when they are absent.
//
// Example:
//   TEST(StorageCorpus, ReadsEveryMessage) {
//     QUILLON_REQUIRE_CORPUS(corpus);  // skips with a clear message when the folder is absent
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

}  // namespace TestSupport

// Declares `variable` (a std::filesystem::path) as the corpus folder, or skips the current test
// when the folder is absent. Use at the top of a test body.
#define QUILLON_REQUIRE_CORPUS(variable)                                      \
  const auto variable##Located = ::TestSupport::CorpusDirectory();           \
  if (!variable##Located) {                                                  \
    GTEST_SKIP() << ::TestSupport::CorpusMissingMessage();                   \
  }                                                                          \
  const std::filesystem::path variable = *variable##Located
