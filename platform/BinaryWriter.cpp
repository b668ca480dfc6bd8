/*
 * Implements a writer that encodes integers little-endian and hands them to a stream it points to
 * but does not own, with one stream call per value and no buffering. Each public operation checks
 * disposed_ first. Dispose() sets that flag and runs Dispose(true), which disposes the stream, or
 * only flushes it when leaveOpen_. The destructor runs Dispose(false), which returns without
 * touching the stream.
 */
#include "platform/BinaryWriter.h"

#include <array>
#include <type_traits>

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Platform {

namespace {

constexpr const char* kObjectName = "BinaryWriter";

}  // namespace

BinaryWriter::BinaryWriter(Stream& output, bool leaveOpen) : stream_(&output), leaveOpen_(leaveOpen) {
  // Rejecting an unwritable stream here means later writes never check CanWrite again.
  if (!output.CanWrite()) {
    throw ArgumentException(Wordings::StreamNotWritable);
  }
}

BinaryWriter::~BinaryWriter() {
  // disposed_ is set first so the override runs once, and any exception is swallowed because a
  // destructor must not throw.
  if (!disposed_) {
    disposed_ = true;
    try {
      // Never touches the stream: it may already be gone when the writer is destroyed.
      Dispose(false);
    } catch (...) {
    }
  }
}

Stream& BinaryWriter::BaseStream() const {
  ThrowIfDisposed();
  return *stream_;
}

template <typename T>
void BinaryWriter::WriteLittleEndian(T value) {
  ThrowIfDisposed();
  // The unsigned copy makes right shifts bring in zeros, so int16_t -2 is encoded as 0xFFFE.
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  std::array<uint8_t, sizeof(T)> bytes{};
  // Emits the lowest byte first: 0x0102 becomes {0x02, 0x01}.
  for (uint8_t& byte : bytes) {
    byte = static_cast<uint8_t>(bits & 0xFF);
    bits = static_cast<std::make_unsigned_t<T>>(bits >> 8);
  }
  stream_->Write(bytes);
}

void BinaryWriter::Write(uint8_t value) {
  ThrowIfDisposed();
  stream_->WriteByte(value);
}

// The bits are reused as they are, so -127 is written as 0x81.
void BinaryWriter::Write(int8_t value) { Write(static_cast<uint8_t>(value)); }
void BinaryWriter::Write(int16_t value) { WriteLittleEndian(value); }
void BinaryWriter::Write(uint16_t value) { WriteLittleEndian(value); }
void BinaryWriter::Write(int32_t value) { WriteLittleEndian(value); }
void BinaryWriter::Write(uint32_t value) { WriteLittleEndian(value); }
void BinaryWriter::Write(int64_t value) { WriteLittleEndian(value); }
void BinaryWriter::Write(uint64_t value) { WriteLittleEndian(value); }

void BinaryWriter::Write(std::span<const uint8_t> bytes) {
  ThrowIfDisposed();
  stream_->Write(bytes);
}

void BinaryWriter::Flush() {
  ThrowIfDisposed();
  stream_->Flush();
}

int64_t BinaryWriter::Seek(int64_t offset, SeekOrigin origin) {
  ThrowIfDisposed();
  return stream_->Seek(offset, origin);
}

void BinaryWriter::Dispose() {
  if (disposed_) {
    return;
  }
  disposed_ = true;
  Dispose(true);
}

void BinaryWriter::Dispose(bool disposing) {
  if (!disposing) {
    return;
  }
  // Flushing when left open makes the written bytes reach whatever the caller keeps using the
  // stream for.
  if (leaveOpen_) {
    stream_->Flush();
  } else {
    stream_->Dispose();
  }
}

void BinaryWriter::ThrowIfDisposed() const {
  if (disposed_) {
    throw ObjectDisposedException(kObjectName, Wordings::FileClosed);
  }
}

}  // namespace Platform
