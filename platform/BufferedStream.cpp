/*
 * Implements a stream with a single buffer in front of a shared inner stream. buffer_ holds either
 * read-ahead, the range readPos_ to readLen_, or pending writes, the range 0 to writePos_, and
 * never both. Read, Seek, SetLength and Flush write pending bytes through FlushWrite first. Write,
 * SetLength and Flush (when seekable) drop the read-ahead through DropReadBuffer, which moves the
 * inner stream back to the logical position. Position and Length are computed from the inner
 * stream plus these counters. Dispose(bool) writes any pending bytes once, then disposes or
 * flushes the inner stream according to leaveOpen_.
 */
#include "platform/BufferedStream.h"

#include <algorithm>
#include <cstring>

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Platform {

BufferedStream::BufferedStream(std::shared_ptr<Stream> stream, int32_t bufferSize, bool leaveOpen)
    : inner_(std::move(stream)), bufferSize_(bufferSize), leaveOpen_(leaveOpen) {
  // The buffer itself is not allocated here; Buffer() does that on first use.
  if (!inner_) {
    throw ArgumentNullException("stream");
  }
  if (bufferSize <= 0) {
    throw ArgumentOutOfRangeException("bufferSize", Wordings::NeedPositive);
  }
}

BufferedStream::~BufferedStream() { DisposeFromDestructor(); }

void BufferedStream::ThrowIfClosed() const {
  if (!open_) {
    throw ObjectDisposedException({}, Wordings::StreamClosed);
  }
}

void BufferedStream::ThrowIfNotSeekable() const {
  if (!inner_->CanSeek()) {
    throw NotSupportedException(Wordings::StreamNoSeek);
  }
}

uint8_t* BufferedStream::Buffer() {
  if (buffer_.empty()) {
    // bufferSize_ was checked positive, so after this the buffer is never empty and data() points
    // to bufferSize_ bytes.
    buffer_.resize(static_cast<size_t>(bufferSize_));
  }
  return buffer_.data();
}

void BufferedStream::FlushWrite() {
  if (writePos_ == 0) {
    return;
  }
  // Forget the bytes only once they were written: a failed write keeps them for a retry.
  inner_->Write(std::span<const uint8_t>(buffer_.data(), static_cast<size_t>(writePos_)));
  writePos_ = 0;
}

void BufferedStream::DropReadBuffer() {
  // The inner stream is ahead by the undelivered bytes: with 16 read ahead and 2 delivered it
  // seeks by -14 and lands at logical position 2, which needs a seekable inner stream.
  if (readPos_ < readLen_) {
    ThrowIfNotSeekable();
    inner_->Seek(static_cast<int64_t>(readPos_) - readLen_, SeekOrigin::Current);
  }
  readPos_ = readLen_ = 0;
}

int64_t BufferedStream::Length() const {
  ThrowIfClosed();
  ThrowIfNotSeekable();
  const int64_t length = inner_->Length();
  // Pending bytes may end past the inner end: inner length 40 with the inner position at 38 and 5
  // pending gives 43.
  return writePos_ > 0 ? std::max(length, inner_->Position() + writePos_) : length;
}

int64_t BufferedStream::Position() const {
  ThrowIfClosed();
  ThrowIfNotSeekable();
  // Since only one counter group is ever non-zero, this is either the inner position minus the
  // undelivered read-ahead, or the inner position plus the pending writes; for example 16 - 14
  // gives 2.
  return inner_->Position() + readPos_ - readLen_ + writePos_;
}

void BufferedStream::SetPosition(int64_t value) {
  if (value < 0) {
    throw ArgumentOutOfRangeException("value", Wordings::NeedNonNegative);
  }
  Seek(value, SeekOrigin::Begin);
}

int64_t BufferedStream::Seek(int64_t offset, SeekOrigin origin) {
  ThrowIfClosed();
  ThrowIfNotSeekable();
  ValidateSeekOrigin(origin);
  // Pending bytes are written first so that Position() and the inner Length below already include
  // them.
  FlushWrite();
  int64_t base = 0;
  if (origin == SeekOrigin::Current) {
    base = Position();
  } else if (origin == SeekOrigin::End) {
    base = inner_->Length();
  }
  const int64_t target = SeekTarget(base, offset);
  if (readLen_ > 0) {
    // The inner stream sits just past the read-ahead, so the buffer covers the range bufferStart
    // to bufferStart + readLen_: with 16 bytes read from 0, a target of 10 only sets readPos_ to
    // 10.
    const int64_t bufferStart = inner_->Position() - readLen_;
    if (target >= bufferStart && target < bufferStart + readLen_) {
      readPos_ = static_cast<int32_t>(target - bufferStart);
      return target;
    }
    // No rewind is needed here, because the inner position is set absolutely just below.
    readPos_ = readLen_ = 0;
  }
  inner_->SetPosition(target);
  return target;
}

int32_t BufferedStream::Read(std::span<uint8_t> buffer) {
  ThrowIfClosed();
  if (!inner_->CanRead()) {
    throw NotSupportedException(Wordings::StreamNoRead);
  }
  if (buffer.empty()) {
    return 0;
  }
  FlushWrite();
  if (readPos_ == readLen_) {
    readPos_ = readLen_ = 0;
    // With the buffer empty and a request at least as large as it, reading straight into the
    // caller's span saves a copy.
    if (buffer.size() >= static_cast<size_t>(bufferSize_)) {
      return inner_->Read(buffer);
    }
    readLen_ = inner_->Read(std::span<uint8_t>(Buffer(), static_cast<size_t>(bufferSize_)));
    // End of the inner stream: 0 is returned and the buffer stays empty.
    if (readLen_ == 0) {
      return 0;
    }
  }
  // Serves only what is buffered, even when more was asked, so a Read may return fewer bytes than
  // requested before the end.
  const size_t count = std::min(buffer.size(), static_cast<size_t>(readLen_ - readPos_));
  std::memcpy(buffer.data(), buffer_.data() + readPos_, count);
  readPos_ += static_cast<int32_t>(count);
  return static_cast<int32_t>(count);
}

void BufferedStream::Write(std::span<const uint8_t> buffer) {
  ThrowIfClosed();
  if (!inner_->CanWrite()) {
    throw NotSupportedException(Wordings::StreamNoWrite);
  }
  if (buffer.empty()) {
    return;
  }
  // The inner stream is moved back over undelivered read-ahead so the write lands at the logical
  // position.
  DropReadBuffer();
  const size_t room = static_cast<size_t>(bufferSize_ - writePos_);
  // Pending bytes are flushed only when the new ones do not fit: with a size of 16, 10 pending and
  // 7 new, 10 are written and then 7 are buffered.
  if (writePos_ > 0 && buffer.size() > room) {
    FlushWrite();
  }
  // Such a write never fits the remaining room, so any pending bytes were already written above
  // and the order is kept.
  if (buffer.size() >= static_cast<size_t>(bufferSize_)) {
    inner_->Write(buffer);
    return;
  }
  std::memcpy(Buffer() + writePos_, buffer.data(), buffer.size());
  writePos_ += static_cast<int32_t>(buffer.size());
  // A full buffer is written at once, so writePos_ stays below bufferSize_ between calls.
  if (writePos_ == bufferSize_) {
    FlushWrite();
  }
}

void BufferedStream::SetLength(int64_t value) {
  if (value < 0) {
    throw ArgumentOutOfRangeException("value", Wordings::NeedNonNegative);
  }
  ThrowIfClosed();
  ThrowIfNotSeekable();
  if (!inner_->CanWrite()) {
    throw NotSupportedException(Wordings::StreamNoWrite);
  }
  FlushWrite();
  DropReadBuffer();
  inner_->SetLength(value);
}

void BufferedStream::Flush() {
  ThrowIfClosed();
  FlushWrite();
  // Read-ahead is dropped only on a seekable inner stream, so Flush still works on one that cannot
  // seek.
  if (readLen_ > 0 && inner_->CanSeek()) {
    DropReadBuffer();
  }
  inner_->Flush();
}

void BufferedStream::Dispose(bool /*disposing*/) {
  if (!open_) {
    return;
  }
  // open_ is cleared first, so a second Dispose returns at once even when the write below throws.
  open_ = false;
  try {
    if (writePos_ > 0) {
      const int32_t pending = writePos_;
      writePos_ = 0;
      inner_->Write(std::span<const uint8_t>(buffer_.data(), static_cast<size_t>(pending)));
    }
  } catch (...) {
    // On failure the inner stream is still disposed unless left open, and the original write error
    // is rethrown.
    if (!leaveOpen_) {
      try {
        inner_->Dispose();
      } catch (...) {
        // The failed write is the failure to report.
      }
    }
    throw;
  }
  if (!leaveOpen_) {
    inner_->Dispose();
  } else if (inner_->CanWrite()) {
    inner_->Flush();
  }
}

}  // namespace Platform
