// SourceFolder: the source folder of the running test executable's own folder (for
// charset_detection_tests, <repository root>/charset_detection), so a test reads its folder's files
// (a README, test data) whatever the working folder it was started from.
//
// quillon_test_executable (cmake/QuillonFolder.cmake) gives every test executable a generated
// source that holds its folder's absolute path; only a test executable can call this.
//
// Example:
//   std::ifstream readme(TestSupport::SourceFolder() / "README.md");
#pragma once

#include <filesystem>

namespace TestSupport {

std::filesystem::path SourceFolder();

}  // namespace TestSupport
