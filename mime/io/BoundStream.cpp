/*
 * position_ is kept relative to start_, and an end_ of -1 marks a window without an end. Every
 * read, write and seek works from start_ + position_ as the absolute place in the base. ReadCore
 * and WriteCore resynchronise a seekable base, clamp or refuse the request against end_, and then
 * advance position_ by what was moved. eos_ records that the end was met; it makes Length report
 * position_ for an open window and is cleared when a seek moves back.
 */
#include "mime/io/BoundStream.h"

#include <algorithm>

#include "mime/io/StreamChecks.h"
#include "platform/Exception.h"

namespace Missive::IO {

namespace {

constexpr const char* kName = "BoundStream";

// a + b, with an overflow counting as a target before the beginning.
int64_t Add(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    Internal::ThrowIO(Internal::SeekBeforeBegin);
  }
  return sum;
}

}  // namespace

BoundStream::BoundStream(std::shared_ptr<Platform::Stream> baseStream, int64_t startBoundary, int64_t endBoundary,
                         bool leaveOpen)
    : base_(std::move(baseStream)), start_(startBoundary), end_(endBoundary < 0 ? -1 : endBoundary),
      leaveOpen_(leaveOpen) {
  if (!base_) {
    throw Platform::ArgumentNullException("baseStream");
  }
  if (startBoundary < 0) {
    throw Platform::ArgumentOutOfRangeException("startBoundary");
  }
  if (endBoundary >= 0 && endBoundary < startBoundary) {
    throw Platform::ArgumentOutOfRangeException("endBoundary");
  }
}

BoundStream::~BoundStream() { DisposeFromDestructor(); }

void BoundStream::CheckDisposed() const {
  if (disposed_) Internal::ThrowDisposed(kName);
}

int64_t BoundStream::Length() const {
  CheckDisposed();
  if (Bounded()) return end_ - start_;
  if (eos_) return position_;
  return base_->Length() - start_;
}

int64_t BoundStream::Position() const {
  CheckDisposed();
  return position_;
}

void BoundStream::SetPosition(int64_t value) { Seek(value, Platform::SeekOrigin::Begin); }

void BoundStream::PositionBase() {
  // Over a base that cannot seek nothing is done, so reads continue from wherever the base is.
  if (base_->CanSeek() && base_->Position() != start_ + position_) {
    base_->Seek(start_ + position_, Platform::SeekOrigin::Begin);
  }
}

int32_t BoundStream::Read(std::span<uint8_t> buffer) {
  CheckDisposed();
  if (!base_->CanRead()) Internal::ThrowNotSupported(Internal::NoRead);
  return ReadCore(buffer);
}

int32_t BoundStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  CheckDisposed();
  if (!base_->CanRead()) Internal::ThrowNotSupported(Internal::NoRead);
  Internal::ValidateArguments(buffer.size(), offset, count);
  return ReadCore(buffer.subspan(static_cast<size_t>(offset), static_cast<size_t>(count)));
}

int32_t BoundStream::ReadCore(std::span<uint8_t> buffer) {
  // At or past a bounded end no base call is made, and eos_ is set even for an empty buffer.
  if (Bounded() && start_ + position_ >= end_) {
    eos_ = true;
    return 0;
  }
  PositionBase();
  if (Bounded()) {
    const auto left = static_cast<uint64_t>(end_ - (start_ + position_));
    // Example: a window from 10 to 20 at position 6 has 4 bytes left, so a 50-byte read asks the
    // base for 4.
    if (buffer.size() > left) buffer = buffer.first(static_cast<size_t>(left));
  }
  const int32_t read = base_->Read(buffer);
  if (read > 0) {
    position_ += read;
  } else if (read == 0 && !buffer.empty()) {
    eos_ = true;
  }
  return read;
}

void BoundStream::Write(std::span<const uint8_t> buffer) {
  CheckDisposed();
  if (!base_->CanWrite()) Internal::ThrowNotSupported(Internal::NoWrite);
  WriteCore(buffer);
}

void BoundStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  CheckDisposed();
  if (!base_->CanWrite()) Internal::ThrowNotSupported(Internal::NoWrite);
  Internal::ValidateArguments(buffer.size(), offset, count);
  WriteCore(buffer.subspan(static_cast<size_t>(offset), static_cast<size_t>(count)));
}

void BoundStream::WriteCore(std::span<const uint8_t> buffer) {
  const auto count = static_cast<int64_t>(buffer.size());
  if (Bounded() && start_ + position_ + count > end_) {
    // The write is refused before PositionBase, so neither the base nor position_ moves; eos_ only
    // records whether the window was already full.
    eos_ = start_ + position_ >= end_;
    throw Platform::IOException();
  }
  PositionBase();
  base_->Write(buffer);
  position_ += count;
  if (Bounded() && start_ + position_ >= end_) {
    eos_ = true;
  }
}

int64_t BoundStream::Seek(int64_t offset, Platform::SeekOrigin origin) {
  CheckDisposed();
  if (!base_->CanSeek()) Internal::ThrowNotSupported(Internal::NoSeek);

  const int64_t current = start_ + position_;
  int64_t target = 0;
  switch (origin) {
    case Platform::SeekOrigin::Begin:
      target = Add(start_, offset);
      break;
    case Platform::SeekOrigin::Current:
      target = Add(current, offset);
      break;
    case Platform::SeekOrigin::End:
      // Only offsets of 0 or less are worked out inside a bounded window; a positive one goes to
      // the base and then fails the end check below.
      if (Bounded() && offset <= 0) {
        target = end_ + offset;
      } else if (!Bounded() && offset < 0 && eos_) {
        // eos_ means a read met the end at current, so the target is taken from there rather than
        // from the base's present length.
        target = current + offset;
      } else {
        // From the base stream's own end; a sum past 64 bits counts as before the beginning.
        Add(base_->Length(), offset);
        target = base_->Seek(offset, Platform::SeekOrigin::End);
      }
      break;
    default:
      Internal::ThrowInvalidOrigin();
  }

  if (target < start_) Internal::ThrowIO(Internal::SeekBeforeBegin);
  // Seeking to where the window already is makes no base call and keeps eos_.
  if (target == current) return position_;
  if (Bounded() && target > end_) Internal::ThrowIO(Internal::SeekBeyondEnd);

  const int64_t real = base_->Seek(target, Platform::SeekOrigin::Begin);
  // eos_ is cleared when a bounded window lands before its end, or when a seek moves back from the
  // end that was met.
  if ((Bounded() && real < end_) || (eos_ && real < current)) {
    eos_ = false;
  }
  position_ = real - start_;
  return position_;
}

void BoundStream::SetLength(int64_t value) {
  CheckDisposed();
  if (value < 0) {
    throw Platform::ArgumentOutOfRangeException("value");
  }
  const int64_t newEnd = Add(start_, value);
  // Shrinking a bounded window only moves end_ and does not touch the base.
  if (Bounded() && end_ >= newEnd) {
    end_ = newEnd;
    return;
  }
  // Otherwise the base is lengthened only when it is too short, and an open window becomes
  // bounded.
  if (base_->Length() < newEnd) {
    base_->SetLength(newEnd);
  }
  end_ = newEnd;
}

void BoundStream::Flush() {
  CheckDisposed();
  if (!base_->CanWrite()) Internal::ThrowNotSupported(Internal::NoWrite);
  base_->Flush();
}

void BoundStream::Dispose(bool disposing) {
  // Only a disposing call with leaveOpen false disposes the base; disposed_ is set in every case.
  if (disposing && !leaveOpen_) {
    base_->Dispose();
  }
  disposed_ = true;
}

}  // namespace Missive::IO
