// File: storage/FatStream.h
//
// A stream over a chain of regular sectors: the bytes of a stream entry of 4096 bytes or more, and
// the mini stream (the root entry's stream). Length is the entry's StreamSize, which a version 4
// file may store as any signed 64-bit value; reads return 0 whenever Position is not below Length.
//
// Reading: sector by sector, continuing the chain from its current step. A chain shorter than the
// length raises FileFormatException "The FAT chain was shorter than the stream length." when the
// missing sector is needed, after the earlier bytes were delivered; sectors past the end of the
// file read short, then 0. Each piece is read until full or until the file ends, so no byte is
// skipped whatever the base stream delivers per read.
//
// Writing (a file with a writer; InvalidOperationException "Stream is not writable" otherwise): a
// write past the end first grows the stream (the gap reads as zeros), then goes out sector by
// sector through the file's writer. A damaged chain is never written through: one shorter than the
// length raises "The FAT chain was shorter than the stream length.", a sector beyond the end of the
// file FileFormatException "Sector <id> lies beyond the end of the file.". Version 3 streams stop at
// 2 GB (IOException "V3 compound files are limited to 2 GB."). Flush writes a changed entry back.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "storage/EntryStream.h"
#include "storage/FatChainEnumerator.h"

namespace Cfb {

class FatStream : public EntryStream {
 public:
  FatStream(RootContext& context, DirectoryEntry entry);
  ~FatStream() override;

  using EntryStream::Dispose;
  using EntryStream::Read;
  using EntryStream::Write;

  int32_t Read(std::span<uint8_t> buffer) override;
  void Write(std::span<const uint8_t> buffer) override;
  // IOException for a target before the beginning or one whose sum overflows, Position unchanged;
  // ArgumentException "Invalid seek origin" for another origin.
  int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override;
  void Resize(int64_t value, int64_t keepFrom, int64_t keepTo) override;
  // Writes a changed entry back and flushes the writer's stream.
  void Flush() override;

 protected:
  void Dispose(bool disposing) override;
  std::string_view ObjectName() const noexcept override { return "Cfb.FatStream"; }
  void WriteWithin(int64_t position, std::span<const uint8_t> bytes) override;

 private:
  // Moves the chain to `step` (FileFormatException when the chain is shorter).
  void ReachStep(uint32_t step);

  FatChainEnumerator chain_;
};

}  // namespace Cfb
