// PooledMemoryStream is a seekable, readable and writable in-memory stream whose bytes live in
// memory borrowed from a PooledMemoryStreamManager. It starts in block mode: the content is a list
// of BlockSize blocks (block i holds bytes [i x BlockSize, (i + 1) x BlockSize)), and growth appends
// blocks without copying. The first GetBuffer (or TryGetBuffer) on a stream of two or more blocks
// copies the content into one pooled large buffer, and from then on the stream works on large
// buffers only (large-buffer mode; a constructor given a buffer starts there). Dispose gives every
// block and buffer back; a stream destroyed without Dispose does the same and reports "finalized".
//
// Contents never leak between streams: memory taken from the manager is cleared beyond the content
// copied into it (each appended block, a new large buffer beyond Length), and whenever Length grows
// (a write past the end, WriteByte there, SetLength) the bytes between the old Length and the new
// data read as zeros. So GetBuffer shows this stream's bytes and zeros, never another stream's.
//
// Limits: Length and Position are signed 64-bit. A write whose end would pass INT64_MAX raises
// IOException ("Stream was too long.") and changes nothing; a Seek target that overflows counts as
// before the beginning. Large buffers are at most 2147483591 bytes. A new stream reserves at most
// kMaximumReservation bytes whatever size it was asked for; writes grow it block by block.
//
// After Dispose, every member except Dispose, Close, the Can* tests, Flush and ToString raises
// ObjectDisposedException; a second Dispose only reports. A stream is used by one thread at a time.
//
// Example:
//   PooledMemoryStream stream(manager, Platform::Guid::NewGuid(), "body", declaredLength);
//   source.CopyTo(stream);
//   std::span<uint8_t> all = stream.GetBuffer();  // all.first(stream.Length()) is the content
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Bytes.h"
#include "platform/CancellationToken.h"
#include "platform/Guid.h"
#include "platform/Stream.h"
#include "pooled_streams/PooledMemoryStreamEvents.h"

namespace PooledStreams {

class PooledMemoryStreamManager;

class PooledMemoryStream final : public Platform::Stream {
 public:
  // The most a constructor reserves, whatever size it was asked for (rounded up to whole blocks).
  static constexpr int64_t kMaximumReservation = 1 << 20;

  // A stream of requested size requestedSize: it reserves max(requestedSize, BlockSize) bytes of
  // blocks, at most kMaximumReservation, after checking that size against StreamCapacityLimit
  // (over it: the over-capacity report, then OutOfMemoryException "Requested capacity is too large:
  // <n>. Limit is <limit>."). Given initialLargeBuffer, the stream starts in large-buffer mode on
  // that buffer (cleared, no blocks taken); Dispose returns it to the manager, which must accept its
  // length as a size class. ArgumentNullException ("manager") for a null manager;
  // InvalidOperationException when BlockSize is no longer positive.
  PooledMemoryStream(std::shared_ptr<PooledMemoryStreamManager> manager, const Platform::Guid& id,
                     StreamTag tag = std::nullopt, int64_t requestedSize = 0,
                     std::optional<Platform::Bytes> initialLargeBuffer = std::nullopt);
  ~PooledMemoryStream() override;

  using Stream::Dispose;
  using Stream::Read;
  using Stream::Write;

  const Platform::Guid& Id() const noexcept { return id_; }
  const StreamTag& Tag() const noexcept { return tag_; }
  const std::shared_ptr<PooledMemoryStreamManager>& Manager() const noexcept { return manager_; }

  bool CanRead() const override { return !disposed_; }
  bool CanSeek() const override { return !disposed_; }
  bool CanWrite() const override { return !disposed_; }
  bool CanTimeout() const noexcept { return false; }

  int64_t Length() const override;
  int64_t Position() const override;
  // Any non-negative value in block mode; in large-buffer mode at most 2147483591, else
  // InvalidOperationException. Negative: ArgumentOutOfRangeException ("value").
  void SetPosition(int64_t value) override;

  // The bytes of memory held: the large buffer's length, else blocks x BlockSize.
  int64_t Capacity64() const;
  // Capacity64 as int32; in block mode InvalidOperationException when it does not fit.
  int32_t Capacity() const;
  // Grows the memory to at least value bytes (never shrinks).
  void SetCapacity(int32_t value);

  // Reads at Position. The array form checks offset ("offset cannot be negative."), count ("count
  // cannot be negative.") and their sum against the buffer ("buffer length must be at least offset
  // + count."), in that order.
  int32_t Read(std::span<uint8_t> buffer) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t ReadByte() override;
  // The same reads at a position the caller holds, which they advance; Position stays. A negative
  // position raises ArgumentOutOfRangeException ("position").
  int32_t SafeRead(std::span<uint8_t> buffer, int32_t offset, int32_t count, int64_t& position);
  int32_t SafeReadByte(int64_t& position);

  // Writes at Position. The array form checks offset ("offset must be in the range of 0 -
  // buffer.Length-1."), count ("count must be non-negative.") and the space from offset to the
  // buffer's end, in that order. Length becomes max(Length, Position + count), even for no bytes.
  void Write(std::span<const uint8_t> buffer) override;
  void Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
  void WriteByte(uint8_t value) override;

  // IOException "Seek before beginning." for a negative or overflowing target (Position stays);
  // ArgumentException "Invalid seek origin." ("loc") for another origin. No large-buffer limit.
  int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override;
  // Grows the memory as needed; never gives memory back. Position moves back to a shorter end.
  void SetLength(int64_t value) override;
  // Nothing to flush; answers after Dispose too.
  void Flush() override {}

  // The whole block or large buffer (Capacity64 bytes; the first Length are the content), valid
  // until the next call that changes the stream's memory. A stream of two or more blocks moves to a
  // large buffer first (with ReturnBuffersEagerly its blocks go back to the pool at once).
  std::span<uint8_t> GetBuffer();
  // The content as one span: false (and an empty span) when Length exceeds 2147483591 or the large
  // buffer cannot be had (OutOfMemoryException, std::bad_alloc).
  [[nodiscard]] bool TryGetBuffer(std::span<uint8_t>& segment);
  // A copy of the content. Reports first; then NotSupportedException when RejectToArray is set.
  // Never changes the mode.
  Platform::Bytes ToArray();

  // Writes [offset, offset + count) of the content to destination (one Write per block, or one in
  // large-buffer mode); count <= 0 writes nothing. ArgumentNullException ("stream") for a null
  // destination; ArgumentOutOfRangeException (no parameter) when offset < 0 or offset + count
  // exceeds Length. Position does not change.
  void WriteTo(Platform::Stream* destination, int64_t offset, int64_t count);
  // Writes everything from Position to the end; bufferSize is ignored and Position stays.
  void CopyTo(Platform::Stream& destination, int32_t bufferSize = kDefaultCopyBufferSize) override;
  // Runs synchronously: ArgumentNullException ("destination") for a null destination; an empty
  // stream returns at once; otherwise Position moves to Length and the bytes from the old Position
  // are written, the token checked (OperationCanceledException) before each write. bufferSize is
  // ignored.
  void CopyToAsync(Platform::Stream* destination, int32_t bufferSize = kDefaultCopyBufferSize,
                   const Platform::CancellationToken& token = Platform::CancellationToken::None());

  // ObjectDisposedException "Cannot access a disposed object." with the object name "The stream
  // with Id <id> and Tag <tag> is disposed." (nothing for a missing tag).
  [[noreturn]] void ThrowDisposedException() const;
  // "Id = <id>, Tag = <tag>, Length = <n> bytes", or once disposed "Disposed: Id = <id>, Tag =
  // <tag>, Final Length: <n> bytes"; n in the current culture's "N0" form.
  std::string ToString() const;

 protected:
  void Dispose(bool disposing) override;
  void OnDisposeRepeated() override;

 private:
  void CheckDisposed() const {
    if (disposed_) ThrowDisposedException();
  }
  // StreamCapacityLimit: the over-capacity report and OutOfMemoryException when capacity exceeds it.
  void CheckCapacityLimit(int64_t capacity) const;
  // The limit check, then Grow.
  void EnsureCapacity(int64_t newCapacity);
  // Block mode: appends blocks until Capacity64 >= newCapacity (never copies). Large-buffer mode:
  // moves the content to a larger buffer when the current one is shorter.
  void Grow(int64_t newCapacity);
  int64_t CurrentCapacity() const noexcept;
  // Takes count blocks from the manager, cleared.
  void AppendBlocks(int64_t count);
  // The replaced large buffer goes back at once with ReturnBuffersEagerly, else waits for Dispose.
  void ReleaseLargeBuffer(Platform::Bytes&& buffer);
  // Gives every block, large and dirty buffer back; the first failure is rethrown after the rest.
  void ReturnMemory();

  // Copies between the memory and a span; the range lies within Capacity64.
  void CopyIn(int64_t at, std::span<const uint8_t> source);
  void CopyOut(int64_t from, std::span<uint8_t> destination) const;
  void ZeroRange(int64_t from, int64_t to);
  int64_t InternalRead(std::span<uint8_t> destination, int64_t from) const;
  void WriteRange(Platform::Stream& destination, int64_t offset, int64_t count,
                  const Platform::CancellationToken* token);

  std::shared_ptr<PooledMemoryStreamManager> manager_;
  Platform::Guid id_;
  StreamTag tag_;
  int32_t blockSize_;  // the length of every block of this stream
  std::vector<Platform::Bytes> blocks_;
  Platform::Bytes largeBuffer_;
  bool largeMode_ = false;
  std::vector<Platform::Bytes> dirtyBuffers_;
  int64_t length_ = 0;
  int64_t position_ = 0;
  bool disposed_ = false;
  std::chrono::steady_clock::time_point created_;
  CallStackText allocationStack_;
  CallStackText disposeStack_;
};

}  // namespace PooledStreams
