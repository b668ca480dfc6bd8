// File: storage/CfbBinaryWriter.h
//
// The little-endian writer of a compound file's structures: class ids in the standard GUID byte
// layout, the 512-byte header and 128-byte directory entries. Every span write first flushes the
// stream below and then writes straight to it, so bytes land where the stream was positioned even
// when a buffered stream lies beneath. The writer never closes its stream.
//
// Entries are written with the colour byte Black whatever the entry holds, and with an 8-byte size
// in both versions.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/BinaryWriter.h"
#include "platform/Guid.h"
#include "platform/Stream.h"
#include "storage/DirectoryEntry.h"
#include "storage/Header.h"

namespace Cfb {

class CfbBinaryWriter : public Platform::BinaryWriter {
 public:
  // ArgumentException ("Stream was not writable.") when the stream cannot write.
  explicit CfbBinaryWriter(Platform::Stream& stream);

  using BinaryWriter::Write;
  void Write(std::span<const uint8_t> bytes) override;
  void Write(const Platform::Guid& classId);
  // At the stream's position (WriteHeader positions it at 0).
  void Write(const Header& header);
  void Write(const DirectoryEntry& entry);

  // The 512 bytes of `header` and the 128 bytes of `entry` as written.
  static std::array<uint8_t, 512> HeaderBytes(const Header& header);
  static std::array<uint8_t, DirectoryEntry::Length> EntryBytes(const DirectoryEntry& entry);
};

}  // namespace Cfb
