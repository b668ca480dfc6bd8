#include "testing/SourceFolder.h"

#ifndef QUILLON_SOURCE_FOLDER
#error "QUILLON_SOURCE_FOLDER is defined by quillon_folder for each test executable"
#endif

namespace TestSupport {

std::filesystem::path SourceFolder() { return QUILLON_SOURCE_FOLDER; }

}  // namespace TestSupport
