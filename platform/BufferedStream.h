// BufferedStream: one buffer in front of another stream. Small reads are served from a buffer that
// one read of the inner stream filled; small writes collect in the same buffer and reach the inner
// stream as one write. The usual rules keep the two views in step:
//  - pending writes are written before a read, a seek, a length change and a flush (and when the
//    buffer is full);
//  - the read buffer is dropped on a write, on a flush and on a seek to a position outside it, and
//    the inner stream is moved back over the bytes not yet delivered, so a write lands at the
//    logical position (this needs an inner stream that can seek);
//  - Position and Length account for the buffered bytes without touching the inner stream.
// A read or write at least as large as the buffer goes straight to the inner stream.
//
// Dispose writes the pending bytes and then disposes the inner stream unless `leaveOpen`; the inner
// stream is disposed even when that write fails, and the failure is raised. Destroying the stream
// without Dispose does the same but swallows failures.
//
// Example:
//   auto buffered = std::make_shared<Platform::BufferedStream>(file, 512);
//   buffered->Write(header);   // stays in the buffer
//   buffered->SetPosition(0);  // the header reaches the file first
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/Bytes.h"
#include "platform/Stream.h"

namespace Platform {

class BufferedStream : public Stream {
 public:
  static constexpr int32_t kDefaultBufferSize = 4096;

  // ArgumentNullException ("stream") for a null stream; ArgumentOutOfRangeException ("bufferSize")
  // for a size of 0 or less.
  explicit BufferedStream(std::shared_ptr<Stream> stream, int32_t bufferSize = kDefaultBufferSize,
                          bool leaveOpen = false);
  ~BufferedStream() override;

  using Stream::Dispose;
  using Stream::Read;
  using Stream::Write;

  Stream& UnderlyingStream() const noexcept { return *inner_; }
  int32_t BufferSize() const noexcept { return bufferSize_; }

  bool CanRead() const override { return open_ && inner_->CanRead(); }
  bool CanSeek() const override { return open_ && inner_->CanSeek(); }
  bool CanWrite() const override { return open_ && inner_->CanWrite(); }

  // The inner length, or the end of the pending writes when that lies further.
  int64_t Length() const override;
  int64_t Position() const override;
  // ArgumentOutOfRangeException ("value") for a negative value.
  void SetPosition(int64_t value) override;

  int32_t Read(std::span<uint8_t> buffer) override;
  void Write(std::span<const uint8_t> buffer) override;
  // A target inside the read buffer only moves within it; any other target drops the buffer.
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void SetLength(int64_t value) override;
  // Writes the pending bytes, drops the read buffer and flushes the inner stream.
  void Flush() override;

 protected:
  void Dispose(bool disposing) override;

 private:
  void ThrowIfClosed() const;
  void ThrowIfNotSeekable() const;
  uint8_t* Buffer();
  void FlushWrite();
  // Forgets the read buffer, moving the inner stream back over the bytes not yet delivered.
  void DropReadBuffer();

  std::shared_ptr<Stream> inner_;
  int32_t bufferSize_;
  bool leaveOpen_;
  bool open_ = true;
  Bytes buffer_;           // allocated on first use
  int32_t readPos_ = 0;    // buffer_[readPos_, readLen_) is read ahead and not yet delivered
  int32_t readLen_ = 0;
  int32_t writePos_ = 0;   // buffer_[0, writePos_) waits to be written; never together with read-ahead
};

}  // namespace Platform
