// File: platform/encoding/IconvBackend.h
//
// Multi-byte code pages that only glibc's iconv has (JOHAB, T.61, ISO 6937). iconv reports only
// where it stopped, so an invalid byte is one invalid sequence and an incomplete tail waits for
// the next call (at flush it reaches the fallback once). The single-byte glibc pages become
// tables instead (SingleByteBackend). Internal to platform/.
#pragma once

#include <memory>
#include <string>

#include "platform/encoding/EncodingBackend.h"

namespace Platform::EncodingInternal {

// Null when iconv does not know the name.
std::shared_ptr<const Backend> MakeIconvBackend(const std::string& iconvName, int maxBytesPerChar);

}  // namespace Platform::EncodingInternal
