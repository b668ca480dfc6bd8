// File: mime/io/BoundStream.h
//
// A window onto the range [startBoundary, endBoundary) of a base stream; an end boundary of -1
// lets the window run to the base stream's end. Positions are relative to the start boundary.
// Reads and writes reposition a seekable base stream first, so several windows may share one base.
//
// Seeking from the end of a bounded window counts from the window's end for every offset <= 0;
// a target outside the window raises IOException and leaves the position as it was. Targets that
// overflow 64 bits count as before the beginning. A window never lets SetLength make its end lie
// before its start.
//
// The asynchronous forms and time-outs of the stream interface are not provided.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/Stream.h"

namespace Missive::IO {

class BoundStream final : public Platform::Stream {
 public:
  // ArgumentNullException ("baseStream"); ArgumentOutOfRangeException ("startBoundary") when
  // negative, ("endBoundary") when not negative and below the start. A negative end means -1.
  // leaveOpen false: Dispose disposes the base stream too.
  BoundStream(std::shared_ptr<Platform::Stream> baseStream, int64_t startBoundary, int64_t endBoundary,
              bool leaveOpen);
  ~BoundStream() override;

  using Stream::Dispose;
  using Stream::Read;
  using Stream::Write;

  const std::shared_ptr<Platform::Stream>& BaseStream() const noexcept { return base_; }
  int64_t StartBoundary() const noexcept { return start_; }
  int64_t EndBoundary() const noexcept { return end_; }
  bool LeaveOpen() const noexcept { return leaveOpen_; }

  bool CanRead() const override { return base_->CanRead(); }
  bool CanWrite() const override { return base_->CanWrite(); }
  bool CanSeek() const override { return base_->CanSeek(); }

  // end - start when bounded; otherwise the position once a read has met the end, else the base
  // stream's length - start.
  int64_t Length() const override;
  int64_t Position() const override;
  void SetPosition(int64_t value) override;

  int32_t Read(std::span<uint8_t> buffer) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  // IOException (the platform's text) for a write past a bounded window's end; nothing is written.
  void Write(std::span<const uint8_t> buffer) override;
  void Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
  int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override;
  // Moves the window's end to start + value, lengthening the base stream when it is shorter.
  // ArgumentOutOfRangeException ("value") when negative.
  void SetLength(int64_t value) override;
  void Flush() override;

 protected:
  void Dispose(bool disposing) override;

 private:
  bool Bounded() const noexcept { return end_ >= 0; }
  void CheckDisposed() const;
  void PositionBase();
  int32_t ReadCore(std::span<uint8_t> buffer);
  void WriteCore(std::span<const uint8_t> buffer);

  std::shared_ptr<Platform::Stream> base_;
  int64_t start_;
  int64_t end_;
  int64_t position_ = 0;
  bool eos_ = false;
  bool leaveOpen_;
  bool disposed_ = false;
};

}  // namespace Missive::IO
