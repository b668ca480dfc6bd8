// File: platform/encoding/UnicodeBackend.h
//
// Backends of the Unicode encodings, written directly (no ICU): UTF-8 (validating copy, invalid
// input by maximal subpart), UTF-16 and UTF-32 in either byte order (a lone surrogate unit or an
// out-of-range UTF-32 unit is one invalid sequence). Internal to platform/.
#pragma once

#include <memory>

#include "platform/encoding/EncodingBackend.h"

namespace Platform::EncodingInternal {

std::shared_ptr<const Backend> MakeUtf8Backend();
std::shared_ptr<const Backend> MakeUtf16Backend(bool bigEndian);
std::shared_ptr<const Backend> MakeUtf32Backend(bool bigEndian);

}  // namespace Platform::EncodingInternal
