// SourceFolder: the source folder of the running test executable's own folder (for
// charset_detection_tests, <repository root>/charset_detection), so a test reads its folder's files
// (a README, test data) whatever the working folder it was started from.
//
// quillon_folder (cmake/QuillonFolder.cmake) compiles SourceFolder.cpp into every test executable
// with QUILLON_SOURCE_FOLDER set to that folder's absolute path.
//
// Example:
//   std::ifstream readme(TestSupport::SourceFolder() / "README.md");
#pragma once

#include <filesystem>

namespace TestSupport {

std::filesystem::path SourceFolder();

}  // namespace TestSupport
