// A stream over a file descriptor, opened by path with a mode, an access and a sharing
// mode, and one buffer shared by reads and writes.
//
// Opening (path made absolute and normalised first; Name() gives that full path):
//  - ArgumentException for an empty path, a NUL in it, or a mode/access pair that cannot work
//    (Create, CreateNew, Truncate or Append without write access; Append with read access);
//    ArgumentOutOfRangeException for values outside the enumerations or a negative buffer size;
//  - FileNotFoundException "Could not find file '<path>'." (FileName set) for a missing file,
//    DirectoryNotFoundException for a missing folder, UnauthorizedAccessException for EACCES, EPERM
//    or a folder given as the file, IOException "The file '<path>' already exists." under CreateNew,
//    IOException "... because it is being used by another process." for a sharing conflict, and
//    IOException with the system's text for anything else.
// Append opens with O_APPEND: each write lands at the end of the file as it is at that moment, so
// streams of several processes appending to one file keep each other's bytes; Position() then
// follows the end that the stream's own last write reached.
// Sharing: FileShare::None takes an exclusive advisory flock, other values a shared one, never
// waiting; file systems without locks (ENOLCK, ENOTSUP) open unlocked. Create and Truncate cut the
// file only after the lock is held, so a refused open leaves the other owner's data alone.
// New files get mode 0666 less the umask; the descriptor is close-on-exec.
//
// Buffering: reads fill the buffer ahead; a write after a read gives the unread bytes back, so it
// lands at the logical position. Length and Seek see bytes still in the buffer. Transfers of at least
// the buffer size bypass it; a buffer size of 0 or 1 means no buffer. Pipes, sockets and terminals
// cannot seek: Length, Position and Seek raise NotSupportedException and reads are never buffered.
//
// Dispose flushes the buffer, closes the descriptor even when the flush fails, then raises the
// failure. A stream destroyed without Dispose does the same but swallows the failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Bytes.h"
#include "platform/Stream.h"

namespace Platform {

enum class FileMode : int32_t { CreateNew = 1, Create = 2, Open = 3, OpenOrCreate = 4, Truncate = 5, Append = 6 };
enum class FileAccess : int32_t { Read = 1, Write = 2, ReadWrite = 3 };
// Flags; Delete and Inheritable are accepted and have no effect here.
enum class FileShare : int32_t { None = 0, Read = 1, Write = 2, ReadWrite = 3, Delete = 4, Inheritable = 16 };

class FileStream : public Stream {
 public:
  static constexpr int32_t kDefaultBufferSize = 4096;

  FileStream(std::string_view path, FileMode mode, FileAccess access, FileShare share = FileShare::Read,
             int32_t bufferSize = kDefaultBufferSize);
  ~FileStream() override;

  using Stream::Dispose;
  using Stream::Read;
  using Stream::Write;

  // The full path the stream was opened with.
  const std::string& Name() const noexcept { return name_; }

  bool CanRead() const override { return fd_ >= 0 && canRead_; }
  bool CanSeek() const override { return fd_ >= 0 && canSeek_; }
  bool CanWrite() const override { return fd_ >= 0 && canWrite_; }

  int64_t Length() const override;
  int64_t Position() const override;
  void SetPosition(int64_t value) override;

  int32_t Read(std::span<uint8_t> buffer) override;
  int32_t ReadByte() override;
  void Write(std::span<const uint8_t> buffer) override;
  void WriteByte(uint8_t value) override;

  // In Append mode a target before the file's end at opening raises IOException; a target before
  // the file's current end (or past it) makes the following writes land there, a target at the end
  // makes them append again.
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  // Moves the position back to the new end when it lay beyond. In Append mode a value below the
  // end at opening raises IOException.
  void SetLength(int64_t value) override;
  // Writes the buffered bytes and drops the read-ahead (no fsync).
  void Flush() override;

 protected:
  void Dispose(bool disposing) override;

 private:
  void Open(FileMode mode, FileAccess access, FileShare share);
  void ThrowIfClosed() const;
  void ThrowIfNotSeekable() const;
  bool Buffered() const noexcept { return bufferSize_ > 1; }
  uint8_t* Buffer();
  // One read or write of the descriptor at filePosition_ (retrying EINTR); moves filePosition_.
  size_t ReadOnce(std::span<uint8_t> target);
  size_t WriteOnce(std::span<const uint8_t> source);
  void WriteAll(std::span<const uint8_t> source);
  // Writes the buffered bytes. After a failure the buffer holds exactly the bytes not yet written.
  void FlushWriteBuffer();
  // Forgets the unread read-ahead, moving filePosition_ back over it.
  void GiveBackReadAhead() noexcept;
  // Append mode: switches O_APPEND on (writes go to the file's end) or off (writes go to the
  // position, after a Seek back over the stream's own bytes).
  void SetAppendAtEnd(bool atEnd);

  std::string name_;
  int fd_ = -1;
  bool canRead_ = false;
  bool canWrite_ = false;
  bool canSeek_ = false;
  int32_t bufferSize_;
  Bytes buffer_;             // allocated on first use
  int32_t readPos_ = 0;      // read-ahead: buffer_[readPos_, readLen_) is not yet delivered
  int32_t readLen_ = 0;
  int32_t writePos_ = 0;     // buffer_[0, writePos_) is not yet written; never together with read-ahead
  int64_t filePosition_ = 0; // where the next descriptor transfer happens (seekable files)
  int64_t appendStart_ = -1; // Append mode: the end at opening, which seeks may not pass back over
  bool appendAtEnd_ = false; // Append mode on a seekable file: O_APPEND is set, writes go to the end
};

}  // namespace Platform
