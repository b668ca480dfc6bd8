// File: mime/io/MemoryBlockStream.h
//
// An in-memory stream made of 2048-byte blocks from one process-wide pool (at most 200 idle blocks
// are kept), so large contents grow without copying and blocks are recycled. No earlier stream's
// content can ever be read: every byte that becomes readable without being written (SetLength
// growing the stream) is zeroed. Blocks that a write fills are not cleared first.
//
// The position never passes the length: seeking beyond the end raises IOException. Lengths and
// positions are limited to MaxLength = 2048 x 2147483647 bytes.
//
// The asynchronous forms and time-outs of the stream interface are not provided.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mime/utils/BufferPool.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"

namespace Missive::IO {

class MemoryBlockStream final : public Platform::Stream {
 public:
  static constexpr int32_t BlockSize = 2048;
  static constexpr int64_t MaxLength = int64_t{BlockSize} * 2147483647;

  // Takes one block from the pool.
  MemoryBlockStream();
  ~MemoryBlockStream() override;

  using Stream::Dispose;
  using Stream::Read;
  using Stream::Write;

  bool CanRead() const override { return true; }
  bool CanWrite() const override { return true; }
  bool CanSeek() const override { return true; }

  int64_t Length() const override;
  int64_t Position() const override;
  void SetPosition(int64_t value) override;

  int32_t Read(std::span<uint8_t> buffer) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  // IOException "Cannot exceed {MaxLength} bytes" when the write would reach MaxLength.
  void Write(std::span<const uint8_t> buffer) override;
  void Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
  // IOException for a target before 0, above MaxLength or beyond the length.
  int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override;
  // ArgumentOutOfRangeException ("value") outside 0..MaxLength. Growing adds blocks and zeroes the
  // new bytes; shrinking returns whole blocks past the new end to the pool and zeroes the rest of
  // the block that holds it.
  void SetLength(int64_t value) override;
  void Flush() override;

  // The pool every instance rents its blocks from.
  static Utils::BufferPool& Pool();
  // The number of blocks this stream holds (for tests and measurements).
  size_t BlockCount() const noexcept { return blocks_.size(); }

 protected:
  void Dispose(bool disposing) override;

 private:
  void CheckDisposed() const;
  int32_t ReadCore(std::span<uint8_t> buffer);
  void WriteCore(std::span<const uint8_t> buffer);
  void AddBlocksUpTo(int64_t length);
  void ZeroRange(int64_t from, int64_t to);

  std::vector<Platform::Bytes> blocks_;
  int64_t position_ = 0;
  int64_t length_ = 0;
  bool disposed_ = false;
};

}  // namespace Missive::IO
