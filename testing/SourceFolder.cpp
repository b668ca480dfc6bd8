#include "testing/SourceFolder.h"

namespace TestSupport {

// Defined in a source that quillon_test_executable generates for each test executable.
extern const char* const SourceFolderPath;

std::filesystem::path SourceFolder() { return SourceFolderPath; }

}  // namespace TestSupport
