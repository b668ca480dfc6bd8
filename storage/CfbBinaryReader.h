// File: storage/CfbBinaryReader.h
//
// The little-endian reader through which every structure of a compound file is read: the header
// (ReadHeader, with its checks in the format's order) and directory entries (ReadDirectoryEntry).
// Reads are exact: a structure cut short by the end of the stream raises EndOfStreamException.
// The reader never closes its stream.
#pragma once

#include <array>
#include <cstdint>

#include "platform/BinaryReader.h"
#include "platform/Guid.h"
#include "platform/Stream.h"
#include "storage/DirectoryEntry.h"
#include "storage/Header.h"
#include "storage/StorageType.h"

namespace Cfb {

class CfbBinaryReader : public Platform::BinaryReader {
 public:
  explicit CfbBinaryReader(Platform::Stream& stream);

  // 16 bytes in the standard GUID layout (first three groups little-endian).
  Platform::Guid ReadGuid();
  // Reads and checks the header at the stream's current position, stopping at the first failure
  // with FileFormatException. A minor version other than 0x3E is only traced.
  Header ReadHeader();
  // One byte: 0, 1, 2 or 5, else FileFormatException "Invalid storage type: 7.".
  StorageType ReadStorageType();
  // One byte: 0 or 1, else FileFormatException "Invalid node color: 2.".
  NodeColor ReadColor();
  // The 128-byte entry at the current position, checked; `id` becomes its EntryId. Out-of-range
  // FILETIMEs raise the platform's ArgumentOutOfRangeException.
  DirectoryEntry ReadDirectoryEntry(Version version, uint32_t id);

 private:
  std::array<uint8_t, 16> guidBuffer_{};
  std::array<uint8_t, 64> nameBuffer_{};
};

}  // namespace Cfb
