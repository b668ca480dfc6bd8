/*
 * Implements a reader that decodes little-endian integers and byte runs from a stream it points to
 * but does not own. Fixed-size values go through ReadLittleEndian, which fills a byte array with
 * ReadExactly and folds it from the last byte down. ReadBytes instead loops over Stream::Read and
 * stops early at the end. Every public read first checks disposed_. Dispose() sets that flag
 * before Dispose(true) disposes the stream unless leaveOpen_, while the destructor only reaches
 * Dispose(false), which leaves the stream alone.
 */
#include "platform/BinaryReader.h"

#include <algorithm>
#include <array>

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Platform {

namespace {

constexpr const char* kObjectName = "BinaryReader";
// ReadBytes grows its result in steps of at most this much, so a huge count costs memory only for
// the bytes that really arrive.
constexpr size_t kReadBytesStep = 64 * 1024;

}  // namespace

// Rejecting an unreadable stream here means later reads never check CanRead again.
BinaryReader::BinaryReader(Stream& input, bool leaveOpen) : stream_(&input), leaveOpen_(leaveOpen) {
  if (!input.CanRead()) {
    throw ArgumentException(Wordings::StreamNotReadable);
  }
}

BinaryReader::~BinaryReader() {
  // disposed_ is set before Dispose(false) so the override runs once, and any exception is
  // swallowed because a destructor must not throw.
  if (!disposed_) {
    disposed_ = true;
    try {
      // Never touches the stream: it may already be gone when the reader is destroyed.
      Dispose(false);
    } catch (...) {
    }
  }
}

Stream& BinaryReader::BaseStream() const {
  ThrowIfDisposed();
  return *stream_;
}

template <typename T>
T BinaryReader::ReadLittleEndian() {
  std::array<uint8_t, sizeof(T)> bytes{};
  ReadExactly(bytes);
  // Works in the unsigned type so the shifts are well defined; the final cast restores the sign,
  // so bytes FE FF give 0xFFFE, which is -2 as int16_t.
  std::make_unsigned_t<T> value = 0;
  // Walks from the last (most significant) byte down: for bytes {0x02, 0x01} the value goes 0x01,
  // then 0x0102.
  for (size_t i = sizeof(T); i-- > 0;) {
    // The cast back is needed because small unsigned types are promoted to int by the shift.
    value = static_cast<std::make_unsigned_t<T>>((value << 8) | bytes[i]);
  }
  return static_cast<T>(value);
}

uint8_t BinaryReader::ReadByte() {
  ThrowIfDisposed();
  int32_t value = stream_->ReadByte();
  // Stream::ReadByte signals the end with a negative value, which becomes EndOfStreamException
  // rather than a byte.
  if (value < 0) {
    throw EndOfStreamException(Wordings::ReadBeyondEnd);
  }
  return static_cast<uint8_t>(value);
}

int8_t BinaryReader::ReadSByte() { return static_cast<int8_t>(ReadByte()); }
int16_t BinaryReader::ReadInt16() { return ReadLittleEndian<int16_t>(); }
uint16_t BinaryReader::ReadUInt16() { return ReadLittleEndian<uint16_t>(); }
int32_t BinaryReader::ReadInt32() { return ReadLittleEndian<int32_t>(); }
uint32_t BinaryReader::ReadUInt32() { return ReadLittleEndian<uint32_t>(); }
int64_t BinaryReader::ReadInt64() { return ReadLittleEndian<int64_t>(); }
uint64_t BinaryReader::ReadUInt64() { return ReadLittleEndian<uint64_t>(); }

Bytes BinaryReader::ReadBytes(int32_t count) {
  // The count is checked before disposal, so a negative count raises ArgumentOutOfRangeException
  // even on a disposed reader.
  if (count < 0) {
    throw ArgumentOutOfRangeException("count", Wordings::NeedNonNegative);
  }
  ThrowIfDisposed();
  Bytes result;
  size_t wanted = static_cast<size_t>(count);
  while (result.size() < wanted) {
    size_t done = result.size();
    // For a count of INT32_MAX the first pass allocates only 64 KiB; the next step is taken only
    // after those bytes have really arrived.
    result.resize(done + std::min(wanted - done, kReadBytesStep));
    size_t filled = done;
    // Loops because a single Read may return fewer bytes than asked.
    while (filled < result.size()) {
      int32_t read = stream_->Read(std::span<uint8_t>(result).subspan(filled));
      // A read of 0 marks the end: the result is cut back to the bytes actually filled, which may
      // be none.
      if (read == 0) {
        result.resize(filled);
        return result;
      }
      filled += static_cast<size_t>(read);
    }
  }
  return result;
}

void BinaryReader::ReadExactly(std::span<uint8_t> buffer) {
  ThrowIfDisposed();
  stream_->ReadExactly(buffer);
}

void BinaryReader::Dispose() {
  if (disposed_) {
    return;
  }
  disposed_ = true;
  Dispose(true);
}

void BinaryReader::Dispose(bool disposing) {
  // disposing is false only when called from the destructor, so the stream is reached only through
  // an explicit Dispose().
  if (disposing && !leaveOpen_) {
    stream_->Dispose();
  }
}

void BinaryReader::ThrowIfDisposed() const {
  if (disposed_) {
    throw ObjectDisposedException(kObjectName, Wordings::FileClosed);
  }
}

}  // namespace Platform
