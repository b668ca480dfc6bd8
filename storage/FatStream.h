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
// Writing is not built: Write and SetLength raise NotSupportedException.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Stream.h"
#include "storage/DirectoryEntry.h"
#include "storage/FatChainEnumerator.h"

namespace Cfb {

class RootContext;

class FatStream : public Platform::Stream {
 public:
  FatStream(RootContext& context, DirectoryEntry entry);
  ~FatStream() override;

  using Stream::Dispose;
  using Stream::Read;
  using Stream::Write;

  bool CanRead() const override { return true; }
  bool CanSeek() const override { return true; }
  bool CanWrite() const override;
  int64_t Length() const override { return entry_.StreamSize; }
  int64_t Position() const override { return position_; }
  // Seek(value, Begin): a negative value raises IOException.
  void SetPosition(int64_t value) override;

  int32_t Read(std::span<uint8_t> buffer) override;
  void Write(std::span<const uint8_t> buffer) override;
  // IOException for a target before the beginning or one whose sum overflows, Position unchanged;
  // ArgumentException "Invalid seek origin" for another origin.
  int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override;
  void SetLength(int64_t value) override;
  void Flush() override;

  const DirectoryEntry& Entry() const noexcept { return entry_; }

 protected:
  void Dispose(bool disposing) override;

 private:
  RootContext& context_;
  DirectoryEntry entry_;
  FatChainEnumerator chain_;
  int64_t position_ = 0;
  bool disposed_ = false;
};

}  // namespace Cfb
