// File: msg_reader/support/MimeTypesTables.h
//
// The generated media-type tables behind MimeTypes (MimeTypesTables.cpp, written by
// tools/mime_types/generate.pl). Both arrays are sorted by the bytes of their keys.
#pragma once

#include <cstddef>

namespace RivUroraz::Helpers::MimeTypesTables {

struct MimeTypePair {
  const char* key;
  const char* value;
};

// ".pdf" -> "application/pdf"; keys are lower-case and start with a dot.
extern const MimeTypePair kExtensionToMimeType[];
extern const std::size_t kExtensionToMimeTypeCount;
// "image/jpeg" -> ".jpg"; keys are lower-case.
extern const MimeTypePair kMimeTypeToExtension[];
extern const std::size_t kMimeTypeToExtensionCount;

}  // namespace RivUroraz::Helpers::MimeTypesTables
