// File: storage/StorageType.h
//
// The small enumerations of the format: the major version, the entry kinds seen by callers
// (EntryType), the directory entry's type and colour bytes, with their member names as text.
#pragma once

#include <cstdint>
#include <string>

namespace Cfb {

enum class Version : uint16_t { Unknown = 0, V3 = 3, V4 = 4 };

// What EntryInfo reports: a storage (the root included) or a stream.
enum class EntryType : int32_t { Storage = 0, Stream = 1 };

// The directory entry's type byte.
enum class StorageType : uint8_t { Unallocated = 0, Storage = 1, Stream = 2, Root = 5 };

// The directory entry's colour byte.
enum class NodeColor : uint8_t { Red = 0, Black = 1 };

// Member names ("Storage", "Unallocated", "Black"); a value outside an enumeration gives its number.
std::string ToString(EntryType type);
std::string ToString(StorageType type);
std::string ToString(NodeColor color);

}  // namespace Cfb
