#include "testing/CorpusLocator.h"

#include <system_error>

namespace TestSupport {

std::filesystem::path RepositoryRoot() {
  // This file sits in <root>/testing/; the build passes it by its absolute path.
  std::filesystem::path self = std::filesystem::absolute(__FILE__);
  return self.parent_path().parent_path();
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
