#include "testing/CorpusLocator.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace TestSupport {

#ifndef QUILLON_REPOSITORY_ROOT
#error "QUILLON_REPOSITORY_ROOT is defined for this file by testing/CMakeLists.txt"
#endif

std::filesystem::path RepositoryRoot() {
  // Not derived from __FILE__: a compiler cache compiles with paths relative to the build folder,
  // which would make the root depend on the working folder a test runs in.
  return QUILLON_REPOSITORY_ROOT;
}

std::filesystem::path ExpectedCorpusDirectory() {
  return (RepositoryRoot() / ".." / "shared" / "corpus").lexically_normal();
}

std::optional<std::filesystem::path> CorpusDirectory() {
  std::filesystem::path folder = ExpectedCorpusDirectory();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder;
}

std::string CorpusMissingMessage() {
  return "sample corpus not found at " + ExpectedCorpusDirectory().string() +
         " (it lives beside the checkout in ../shared/corpus)";
}

bool SharedFilesRequired() {
  const char* value = std::getenv("QUILLON_REQUIRE_SHARED");
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

::testing::TestPartResult::Type SharedMissingOutcome() {
  return SharedFilesRequired() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

const char* SharedMissingNote() {
  return SharedFilesRequired() ? "QUILLON_REQUIRE_SHARED is set: this run requires ../shared, and the test "
                                 "would have skipped for want of it:"
                               : "";
}

}  // namespace TestSupport
