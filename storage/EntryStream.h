// File: storage/EntryStream.h
//
// EntryStream: what FatStream and MiniFatStream share, a stream over the chain of one directory
// entry. Length is the entry's StreamSize; Position may lie beyond it. The stream keeps its own
// copy of the entry and marks it changed when the first sector or the size changes; WriteEntry
// writes a changed entry back.
//
// Lengths: Resize (and SetLength) grow or shrink the chain to ceil(length / unit) sectors, judged
// by the chain's real length, not by the stored size. Bytes a stream gains read as zeros: growing
// from L0 to L1 clears [L0, L1) in the file, except a window the caller is about to write.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/Stream.h"
#include "storage/DirectoryEntry.h"

namespace Cfb {

class RootContext;

class EntryStream : public Platform::Stream {
 public:
  using Stream::Dispose;
  using Stream::Read;
  using Stream::Write;

  bool CanRead() const override { return true; }
  bool CanSeek() const override { return true; }
  // True while the file is open and has a writer.
  bool CanWrite() const override;
  int64_t Length() const override { return entry_.StreamSize; }
  int64_t Position() const override { return position_; }
  // Seek(value, Begin).
  void SetPosition(int64_t value) override;
  void SetLength(int64_t value) override { Resize(value, 0, 0); }

  // Sets the length to `value`. The bytes gained read as zeros, except [keepFrom, keepTo), which
  // the caller writes next.
  virtual void Resize(int64_t value, int64_t keepFrom, int64_t keepTo) = 0;

  const DirectoryEntry& Entry() const noexcept { return entry_; }
  bool EntryDirty() const noexcept { return entryDirty_; }
  // Writes the entry back when it changed.
  void WriteEntry();
  // The changed entry, handed over for someone else to write (the mark is cleared); nothing when
  // unchanged.
  std::optional<DirectoryEntry> TakeDirtyEntry();

 protected:
  EntryStream(RootContext& context, DirectoryEntry entry);

  virtual std::string_view ObjectName() const noexcept = 0;
  void ThrowIfDisposed() const;
  // Writes `bytes` at `position` inside the chain, which covers them already.
  virtual void WriteWithin(int64_t position, std::span<const uint8_t> bytes) = 0;
  // Writes zeros over [from, to) except [keepFrom, keepTo).
  void ClearGained(int64_t from, int64_t to, int64_t keepFrom, int64_t keepTo);
  void SetFirstSector(uint32_t sector);
  void SetStreamSize(int64_t size);

  RootContext& context_;
  DirectoryEntry entry_;
  int64_t position_ = 0;
  bool entryDirty_ = false;
  bool disposed_ = false;

 private:
  void WriteZeros(int64_t from, int64_t to);
};

}  // namespace Cfb
