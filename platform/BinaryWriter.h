// Writes little-endian integers and byte runs straight to a stream (no buffer of its own).
//
// The writer does not own the stream object; Dispose() disposes the stream, or only flushes it when
// the writer was made with leaveOpen. After Dispose the writes raise ObjectDisposedException.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Stream.h"

namespace Platform {

class BinaryWriter {
 public:
  // ArgumentException ("Stream was not writable.") when the stream cannot write.
  explicit BinaryWriter(Stream& output, bool leaveOpen = false);
  BinaryWriter(const BinaryWriter&) = delete;
  BinaryWriter& operator=(const BinaryWriter&) = delete;
  virtual ~BinaryWriter();

  Stream& BaseStream() const;

  void Write(uint8_t value);
  void Write(int8_t value);
  void Write(int16_t value);
  void Write(uint16_t value);
  void Write(int32_t value);
  void Write(uint32_t value);
  void Write(int64_t value);
  void Write(uint64_t value);
  virtual void Write(std::span<const uint8_t> bytes);

  void Flush();
  // Seeks the stream and returns the new position.
  int64_t Seek(int64_t offset, SeekOrigin origin);

  // Runs Dispose(true) once; later calls do nothing.
  void Dispose();

 protected:
  virtual void Dispose(bool disposing);
  void ThrowIfDisposed() const;

 private:
  template <typename T>
  void WriteLittleEndian(T value);

  Stream* stream_;
  bool leaveOpen_;
  bool disposed_ = false;
};

}  // namespace Platform
