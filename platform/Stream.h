// The abstract byte stream every reader and writer of the project works on: capability tests,
// length and position, reads and writes in a span form and an "array" form (span, offset, count),
// seeking, flushing, copying and disposal.
//
// Lengths and positions are int64_t, counts int32_t. Read may return fewer bytes than asked
// (callers loop, or use ReadExactly); it returns 0 only at the end of the data or for an empty
// request.
//
// Disposal: Dispose() (and Close()) run the protected virtual Dispose(bool) once; later calls only
// reach the OnDisposeRepeated() hook, which does nothing by default. Afterwards, unless a stream
// documents otherwise, the capability tests answer false and the other members raise
// ObjectDisposedException. A base destructor cannot reach a derived override, so every concrete
// stream calls DisposeFromDestructor() in its own destructor. A stream that overrides
// Dispose(bool), Read or Write adds `using Stream::Dispose;` (Read, Write) so that the overloads of
// the base stay visible.
//
// Example:
//   Platform::MemoryStream source(bytes);
//   Platform::FileStream target(path, FileMode::Create, FileAccess::Write, FileShare::None);
//   source.CopyTo(target);
//   target.Dispose();  // flushes; raises IOException if the data could not be written
#pragma once

#include <cstdint>
#include <span>

namespace Platform {

// Where a Seek offset counts from. A value outside the three reaches the stream, which raises
// ArgumentException for it.
enum class SeekOrigin : int32_t { Begin = 0, Current = 1, End = 2 };

class Stream {
 public:
  static constexpr int32_t kDefaultCopyBufferSize = 81920;

  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  virtual ~Stream() = default;

  virtual bool CanRead() const = 0;
  virtual bool CanSeek() const = 0;
  virtual bool CanWrite() const = 0;

  // The length in bytes. NotSupportedException when the stream cannot seek.
  virtual int64_t Length() const = 0;
  // The current position (may lie beyond Length). NotSupportedException when the stream cannot
  // seek.
  virtual int64_t Position() const = 0;
  // Moves to an absolute position. Negative values raise ArgumentOutOfRangeException.
  virtual void SetPosition(int64_t value) = 0;

  // Reads up to buffer.size() bytes (at most INT32_MAX) and returns how many were read; 0 at the
  // end.
  virtual int32_t Read(std::span<uint8_t> buffer) = 0;
  // Reads up to count bytes into buffer[offset...]. The arguments are checked first
  // (ValidateBufferArguments); the default then calls Read(span).
  virtual int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count);
  // The next byte, or -1 at the end.
  virtual int32_t ReadByte();

  // Writes all of buffer.
  virtual void Write(std::span<const uint8_t> buffer) = 0;
  // Writes buffer[offset, offset + count) after the argument checks.
  virtual void Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count);
  virtual void WriteByte(uint8_t value);

  // Moves the position and returns the new one. A target before 0, or one that overflows 64 bits,
  // raises IOException and leaves the position unchanged.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual void SetLength(int64_t value) = 0;
  virtual void Flush() = 0;

  // Reads with the array form into a buffer of bufferSize bytes until a read returns 0, writing
  // each piece to destination. A bufferSize of 0 or less raises ArgumentOutOfRangeException
  // ("bufferSize") before anything is read or allocated.
  virtual void CopyTo(Stream& destination, int32_t bufferSize = kDefaultCopyBufferSize);

  // Fills buffer completely; EndOfStreamException when the stream ends first (the bytes read so far
  // stay in buffer and the position has moved over them).
  void ReadExactly(std::span<uint8_t> buffer);

  // Runs Dispose(true) on the first call; later calls run OnDisposeRepeated(). If Dispose(true)
  // raises, the stream still counts as disposed and the exception passes to the caller.
  void Dispose();
  // The same as Dispose().
  void Close() { Dispose(); }

 protected:
  // Releases what the stream holds. `disposing` is false when called from a destructor.
  virtual void Dispose(bool disposing);
  // Called by a second or later Dispose(); does nothing unless a stream wants to notice.
  virtual void OnDisposeRepeated() {}
  // For the destructors of concrete streams: runs Dispose(false) unless the stream was disposed
  // already, and swallows any exception.
  void DisposeFromDestructor() noexcept;

  // The argument checks of the array forms: ArgumentOutOfRangeException for a negative offset
  // ("offset") or count ("count"), then ArgumentException when count exceeds the space from offset
  // to the buffer's end (computed in signed 64 bits, so an offset past the end fails as well).
  static void ValidateBufferArguments(size_t bufferSize, int32_t offset, int32_t count);

  // ArgumentException ("origin") unless origin is Begin, Current or End.
  static void ValidateSeekOrigin(SeekOrigin origin);
  // base + offset for Seek. IOException when the target lies before the beginning or the sum
  // overflows 64 bits (an overflow never wraps around to a valid position).
  static int64_t SeekTarget(int64_t base, int64_t offset);

 private:
  bool disposeCalled_ = false;
};

}  // namespace Platform
