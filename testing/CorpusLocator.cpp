#include "testing/CorpusLocator.h"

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
         " (it lives beside the checkout in ../shared/corpus); skipping this test";
}

}  // namespace TestSupport
