// A stream over bytes in memory, in one of three forms:
//  - expandable (MemoryStream(), MemoryStream(capacity)): owns its memory and grows on writes;
//    GetBuffer/TryGetBuffer expose that memory;
//  - fixed over a caller's buffer (MemoryStream(span)): reads and writes the caller's bytes in
//    place and never grows beyond them; the caller keeps the buffer alive;
//  - read-only over SharedBytes (whole or a slice): holds the shared_ptr, copies nothing.
//
// The length is at most 2^31 - 1: a write whose end would pass it raises IOException ("Stream was too
// long.") and changes nothing. A write past the end, or a growing SetLength, reads back zeros in the
// gap, never bytes that were there before. The position may lie anywhere at or after 0.
//
// After Dispose the Stream members raise ObjectDisposedException ("Cannot access a closed
// Stream."), but ToArray and GetBuffer still answer, so a caller can
// collect the bytes after a writer closed the stream.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Bytes.h"
#include "platform/Stream.h"

namespace Platform {

class MemoryStream : public Stream {
 public:
  static constexpr int64_t kMaxLength = INT32_MAX;

  // Expandable and empty; capacity < 0 raises ArgumentOutOfRangeException ("capacity").
  MemoryStream();
  explicit MemoryStream(int32_t capacity);
  // Fixed over the caller's buffer: length and capacity are buffer.size(). writable = false makes
  // it read-only. A buffer longer than kMaxLength raises ArgumentOutOfRangeException ("buffer").
  explicit MemoryStream(std::span<uint8_t> buffer, bool writable = true);
  // Read-only over shared bytes, without copying. A null pointer raises ArgumentNullException
  // ("buffer"); the slice form checks index and count like the array forms of Read.
  explicit MemoryStream(SharedBytes buffer);
  MemoryStream(SharedBytes buffer, int32_t index, int32_t count);
  ~MemoryStream() override;

  using Stream::Dispose;
  using Stream::Read;
  using Stream::Write;

  bool CanRead() const override { return open_; }
  bool CanSeek() const override { return open_; }
  bool CanWrite() const override { return writable_ && open_; }

  int64_t Length() const override;
  int64_t Position() const override;
  void SetPosition(int64_t value) override;

  int32_t Read(std::span<uint8_t> buffer) override;
  int32_t ReadByte() override;
  void Write(std::span<const uint8_t> buffer) override;
  void WriteByte(uint8_t value) override;

  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  // Shortening keeps the capacity and moves the position back to the new end when it lay beyond.
  // Raises ArgumentOutOfRangeException for a value outside 0..kMaxLength, NotSupportedException for
  // a read-only stream or a fixed one asked to grow past its buffer.
  void SetLength(int64_t value) override;
  void Flush() override;
  // Writes everything from the position to the end in one Write and moves to the end.
  void CopyTo(Stream& destination, int32_t bufferSize = kDefaultCopyBufferSize) override;

  // A copy of the content (all of it, whatever the position). Works after Dispose.
  Bytes ToArray() const;
  // The whole memory of an expandable stream (capacity bytes, the first Length of them content),
  // valid until the next write or SetLength. Other forms raise UnauthorizedAccessException.
  std::span<uint8_t> GetBuffer();
  // The content of an expandable stream as a span; false for the other forms.
  [[nodiscard]] bool TryGetBuffer(std::span<uint8_t>& content);

 protected:
  void Dispose(bool disposing) override;

 private:
  enum class Form { Expandable, Fixed, Shared };

  void ThrowIfClosed() const;
  void ThrowIfNotWritable() const;
  // Readable memory: capacity bytes, the first length_ of them content.
  std::span<const uint8_t> Memory() const;
  std::span<uint8_t> WritableMemory();
  // Makes room for `size` bytes, growing the expandable form; NotSupportedException for a fixed one.
  void EnsureCapacity(int64_t size);
  // Zero-fills [length_, newLength) and sets length_ = newLength (newLength > length_).
  void Extend(int64_t newLength);

  Form form_;
  Bytes owned_;                // Expandable: capacity = owned_.size()
  std::span<uint8_t> fixed_;   // Fixed: the caller's buffer
  SharedBytes shared_;         // Shared: keeps the bytes alive
  std::span<const uint8_t> sharedView_;
  int64_t length_ = 0;
  int64_t position_ = 0;
  bool writable_;
  bool open_ = true;
};

}  // namespace Platform
