// Reads little-endian integers and byte runs from a stream. Reads are exact: a value the stream
// cannot supply in full raises EndOfStreamException ("Unable to read beyond the end of the
// stream."), looping over short reads first. ReadBytes is the exception: it returns fewer bytes at
// the end.
//
// The reader does not own the stream object; Dispose() disposes the stream unless the reader was
// made with leaveOpen. After Dispose the reads raise ObjectDisposedException. Derived readers add
// their own Dispose(bool) steps and call this one.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Bytes.h"
#include "platform/Stream.h"

namespace Platform {

class BinaryReader {
 public:
  // ArgumentException ("Stream was not readable.") when the stream cannot read.
  explicit BinaryReader(Stream& input, bool leaveOpen = false);
  BinaryReader(const BinaryReader&) = delete;
  BinaryReader& operator=(const BinaryReader&) = delete;
  virtual ~BinaryReader();

  Stream& BaseStream() const;

  uint8_t ReadByte();
  int8_t ReadSByte();
  int16_t ReadInt16();
  uint16_t ReadUInt16();
  int32_t ReadInt32();
  uint32_t ReadUInt32();
  int64_t ReadInt64();
  uint64_t ReadUInt64();

  // Up to count bytes; fewer only at the end of the stream. A negative count raises
  // ArgumentOutOfRangeException ("count"). Memory grows with what is actually read, so a large
  // count taken from damaged input costs nothing unless the stream holds that much.
  Bytes ReadBytes(int32_t count);
  // Fills buffer completely or raises EndOfStreamException.
  void ReadExactly(std::span<uint8_t> buffer);

  // Runs Dispose(true) once; later calls do nothing.
  void Dispose();

 protected:
  virtual void Dispose(bool disposing);
  void ThrowIfDisposed() const;

 private:
  template <typename T>
  T ReadLittleEndian();

  Stream* stream_;
  bool leaveOpen_;
  bool disposed_ = false;
};

}  // namespace Platform
