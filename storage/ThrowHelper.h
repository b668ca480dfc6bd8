// File: storage/ThrowHelper.h
//
// The argument and state checks shared by the compound-file classes, each raising the exception
// kind and text the library promises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Cfb::ThrowHelper {

// ArgumentOutOfRangeException ("value") "Invalid sector ID: XXXXXXXX." for an id above MaxRegSect.
void ThrowIfSectorIdIsInvalid(uint32_t id);

// The rule for names given to OpenStorage and OpenStream: ArgumentException ("value") when the
// name holds "\", "/", ":" or "!", or when its UTF-16 form is longer than 62 bytes (31 units).
void ThrowIfNameIsInvalid(std::string_view name);

// ObjectDisposedException naming the object's full type name ("Cfb.CfbStream") when closed.
void ThrowIfDisposed(std::string_view objectName, bool closed);

// The checks of the array forms of Read and Write: ArgumentOutOfRangeException ("offset") for a
// negative offset; ArgumentException when count, taken as unsigned, exceeds the space from offset
// to the buffer's end (compared in signed 64 bits, so an offset past the end fails as well).
void ThrowIfStreamArgumentsAreInvalid(size_t bufferSize, int32_t offset, int32_t count);

}  // namespace Cfb::ThrowHelper
