/*
 * A file stream over a POSIX descriptor: the constructor validates mode, access, share and buffer
 * size, then Open turns them into open(2) flags, takes a non-blocking flock, truncates when asked
 * and notes whether the file can seek. One byte buffer holds either read-ahead (readPos_ up to
 * readLen_) or pending writes (writePos_ bytes), and filePosition_ is the file offset past the
 * read-ahead and before the pending writes, so Position() is derived from the three. Seekable
 * files are read and written with pread and pwrite at filePosition_, except appends at the end,
 * which write through O_APPEND. Dispose flushes, then closes, and a flush failure is raised ahead
 * of a close failure.
 */
#include "platform/FileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/Exception.h"
#include "platform/Wordings.h"
#include "platform/internal/FileErrors.h"

namespace Platform {

namespace {

// Largest single transfer: Linux moves at most 0x7ffff000 bytes per call anyway.
constexpr size_t kMaxTransfer = 0x7ffff000;

const char* ModeName(FileMode mode) {
  switch (mode) {
    case FileMode::CreateNew: return "CreateNew";
    case FileMode::Create: return "Create";
    case FileMode::Open: return "Open";
    case FileMode::OpenOrCreate: return "OpenOrCreate";
    case FileMode::Truncate: return "Truncate";
    case FileMode::Append: return "Append";
  }
  return "";
}

const char* AccessName(FileAccess access) {
  switch (access) {
    case FileAccess::Read: return "Read";
    case FileAccess::Write: return "Write";
    case FileAccess::ReadWrite: return "ReadWrite";
  }
  return "";
}

bool HasWrite(FileAccess access) { return access == FileAccess::Write || access == FileAccess::ReadWrite; }
bool HasRead(FileAccess access) { return access == FileAccess::Read || access == FileAccess::ReadWrite; }

// The checks run in this order, so an empty path is reported before a bad mode; mode Truncate with
// Read access, for example, fails with InvalidFileModeAndAccess filled with "Truncate" and "Read".
void ValidateArguments(std::string_view path, FileMode mode, FileAccess access, FileShare share, int32_t bufferSize) {
  if (path.empty()) {
    throw ArgumentException(Wordings::EmptyPath, "path");
  }
  if (path.find('\0') != std::string_view::npos) {
    throw ArgumentException(Wordings::NullCharInPath, "path");
  }
  // The Inheritable bit is masked out, so only ReadWrite and Delete bits may remain in share.
  int32_t shareBits = static_cast<int32_t>(share) & ~static_cast<int32_t>(FileShare::Inheritable);
  constexpr int32_t kAllShareBits = static_cast<int32_t>(FileShare::ReadWrite) | static_cast<int32_t>(FileShare::Delete);
  if (mode < FileMode::CreateNew || mode > FileMode::Append) {
    throw ArgumentOutOfRangeException("mode", Wordings::EnumOutOfRange);
  }
  if (access < FileAccess::Read || access > FileAccess::ReadWrite) {
    throw ArgumentOutOfRangeException("access", Wordings::EnumOutOfRange);
  }
  if (shareBits < 0 || shareBits > kAllShareBits) {
    throw ArgumentOutOfRangeException("share", Wordings::EnumOutOfRange);
  }
  if (bufferSize < 0) {
    throw ArgumentOutOfRangeException("bufferSize", Wordings::NeedNonNegative);
  }
  // Modes that create or cut data need write access; Open and OpenOrCreate do not.
  bool needsWrite = mode == FileMode::CreateNew || mode == FileMode::Create || mode == FileMode::Truncate ||
                    mode == FileMode::Append;
  if (needsWrite && !HasWrite(access)) {
    throw ArgumentException(Internal::FillFileText(Wordings::InvalidFileModeAndAccess, ModeName(mode), AccessName(access)), "access");
  }
  // ReadWrite also counts as read here, so Append accepts only Write.
  if (mode == FileMode::Append && HasRead(access)) {
    throw ArgumentException(Wordings::InvalidAppendMode, "access");
  }
}

// The exception for a failed system call on `path`. `creating` blames a missing folder rather
// than a missing file.
[[noreturn]] void ThrowFor(int error, const std::string& path, bool creating = false) {
  Internal::ThrowFileError(error, path, creating);
}

}  // namespace

FileStream::FileStream(std::string_view path, FileMode mode, FileAccess access, FileShare share, int32_t bufferSize)
    : bufferSize_(bufferSize) {
  ValidateArguments(path, mode, access, share, bufferSize);
  // name_ becomes the full path, which every later error message names.
  name_ = Internal::FullFilePath(path);
  Open(mode, access, share);
}

FileStream::~FileStream() { DisposeFromDestructor(); }

void FileStream::Open(FileMode mode, FileAccess access, FileShare share) {
  // O_CLOEXEC keeps the descriptor out of programs started with exec.
  int flags = O_CLOEXEC;
  flags |= access == FileAccess::Read ? O_RDONLY : access == FileAccess::Write ? O_WRONLY : O_RDWR;
  switch (mode) {
    case FileMode::CreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
    case FileMode::Create:
    case FileMode::OpenOrCreate:
      flags |= O_CREAT;
      break;
    case FileMode::Append:
      // Every write lands at the file's end as it is then, so writers in other processes that
      // append to the same file never overwrite each other.
      flags |= O_CREAT | O_APPEND;
      break;
    case FileMode::Open:
    case FileMode::Truncate:
      // No O_TRUNC for Create or Truncate: the cut is made after the lock below, so a file that
      // another stream holds exclusively fails before anything is cut.
      break;
  }
  int fd = -1;
  do {
    // Mode 0666 applies only when a file is created, narrowed by the process umask.
    fd = ::open(name_.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // With O_CREAT the error blames a missing folder rather than a missing file.
    ThrowFor(errno, name_, (flags & O_CREAT) != 0);
  }

  // fd_ is assigned only at the end, so any failure from here must close fd itself before
  // rethrowing.
  try {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
      ThrowFor(errno, name_);
    }
    if (S_ISDIR(status.st_mode)) {
      // A directory can be opened read-only without error, so it is refused here with EACCES.
      ThrowFor(EACCES, name_);
    }

    // FileShare::None takes an exclusive lock and any other share a shared one; LOCK_NB makes a
    // conflicting lock fail at once instead of blocking.
    int lock = share == FileShare::None ? LOCK_EX : LOCK_SH;
    int locked = 0;
    do {
      locked = ::flock(fd, lock | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    // File systems without flock support (ENOLCK, ENOTSUP, EOPNOTSUPP) open without a lock rather
    // than fail.
    if (locked != 0 && errno != ENOLCK && errno != ENOTSUP && errno != EOPNOTSUPP) {
      ThrowFor(errno, name_);
    }

    if (mode == FileMode::Create || mode == FileMode::Truncate) {
      int cut = 0;
      do {
        cut = ::ftruncate(fd, 0);
      } while (cut != 0 && errno == EINTR);
      // Devices and pipes cannot be cut (EINVAL); there is nothing to cut there.
      if (cut != 0 && errno != EINVAL) {
        ThrowFor(errno, name_);
      }
    }

    // Pipes, sockets, terminals and anything lseek refuses count as unseekable; those are read and
    // written at the descriptor's own offset.
    canSeek_ = !S_ISFIFO(status.st_mode) && !S_ISSOCK(status.st_mode) && !::isatty(fd) &&
               ::lseek(fd, 0, SEEK_CUR) >= 0;
    if (mode == FileMode::Append && canSeek_) {
      if (::fstat(fd, &status) != 0) {
        ThrowFor(errno, name_);
      }
      // Appending to a 100-byte file starts at position 100, and appendStart_ 100 is the floor
      // that Seek and SetLength refuse to go below.
      appendStart_ = filePosition_ = status.st_size;
      appendAtEnd_ = true;
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  fd_ = fd;
  canRead_ = HasRead(access);
  canWrite_ = HasWrite(access);
}

void FileStream::Dispose(bool /*disposing*/) {
  // A closed stream returns at once, so a second Dispose does nothing.
  if (fd_ < 0) {
    return;
  }
  std::exception_ptr failure;
  try {
    // A flush failure is kept so that close still runs; it is rethrown only after the descriptor
    // is released.
    FlushWriteBuffer();
  } catch (...) {
    failure = std::current_exception();
  }
  int closed = ::close(fd_);
  // errno is saved right after close, before any other call can change it.
  int closeError = errno;
  fd_ = -1;
  writePos_ = readPos_ = readLen_ = 0;
  // Swapping with an empty vector frees the buffer's memory, which clear would keep.
  Bytes().swap(buffer_);
  if (failure) {
    std::rethrow_exception(failure);
  }
  // EINTR from close still releases the descriptor on Linux.
  if (closed != 0 && closeError != EINTR) {
    ThrowFor(closeError, name_);
  }
}

int64_t FileStream::Length() const {
  ThrowIfClosed();
  ThrowIfNotSeekable();
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    ThrowFor(errno, name_);
  }
  int64_t length = status.st_size;
  if (writePos_ > 0) {
    // Pending writes may reach past the file's current size: a 10-byte file with filePosition_ 10
    // and 4 bytes pending has length 14.
    length = std::max(length, filePosition_ + writePos_);
  }
  return length;
}

int64_t FileStream::Position() const {
  ThrowIfClosed();
  ThrowIfNotSeekable();
  // After a 4096-byte read-ahead from offset 0 with readPos_ 100, filePosition_ is 4096 and the
  // position is 4096 - 3996 = 100.
  return filePosition_ - (readLen_ - readPos_) + writePos_;
}

void FileStream::SetPosition(int64_t value) {
  if (value < 0) {
    throw ArgumentOutOfRangeException("value", Wordings::NeedNonNegative);
  }
  Seek(value, SeekOrigin::Begin);
}

int32_t FileStream::Read(std::span<uint8_t> buffer) {
  ThrowIfClosed();
  if (!canRead_) {
    throw NotSupportedException(Wordings::StreamNoRead);
  }
  if (buffer.empty()) {
    return 0;
  }
  // Counts are int32_t, so one call moves at most INT32_MAX bytes.
  buffer = buffer.first(std::min(buffer.size(), size_t{INT32_MAX}));
  if (readPos_ == readLen_) {
    // The read-ahead is used up; pending writes go out first so the read sees them.
    FlushWriteBuffer();
    readPos_ = readLen_ = 0;
    // Unseekable files, streams for which Buffered() is false and reads of bufferSize_ bytes or
    // more go straight into the caller's buffer.
    if (!canSeek_ || !Buffered() || buffer.size() >= static_cast<size_t>(bufferSize_)) {
      return static_cast<int32_t>(ReadOnce(buffer));
    }
    readLen_ = static_cast<int32_t>(ReadOnce(std::span<uint8_t>(Buffer(), static_cast<size_t>(bufferSize_))));
    // Nothing was read ahead: end of file.
    if (readLen_ == 0) {
      return 0;
    }
  }
  // Served from the read-ahead, which may be fewer bytes than asked for.
  size_t count = std::min(buffer.size(), static_cast<size_t>(readLen_ - readPos_));
  std::memcpy(buffer.data(), buffer_.data() + readPos_, count);
  readPos_ += static_cast<int32_t>(count);
  return static_cast<int32_t>(count);
}

int32_t FileStream::ReadByte() {
  ThrowIfClosed();
  if (readPos_ < readLen_) {
    // Fast path from the read-ahead only; otherwise Stream::ReadByte handles the byte.
    return buffer_[static_cast<size_t>(readPos_++)];
  }
  return Stream::ReadByte();
}

void FileStream::Write(std::span<const uint8_t> buffer) {
  ThrowIfClosed();
  if (!canWrite_) {
    throw NotSupportedException(Wordings::StreamNoWrite);
  }
  if (buffer.empty()) {
    return;
  }
  // position + size must fit in int64_t, otherwise EFBIG.
  if (canSeek_ && Position() > INT64_MAX - static_cast<int64_t>(std::min(buffer.size(), size_t{INT64_MAX}))) {
    ThrowFor(EFBIG, name_);
  }
  // Drops the read-ahead and moves filePosition_ back to the logical position, so the write lands
  // where reading stopped.
  GiveBackReadAhead();
  // Flushes when the new bytes do not fit behind the pending ones: with bufferSize_ 4096,
  // writePos_ 4000 and 200 new bytes, the 4000 go out and the 200 are buffered.
  if (writePos_ > 0 && buffer.size() > static_cast<size_t>(bufferSize_ - writePos_)) {
    FlushWriteBuffer();
  }
  // Writes of bufferSize_ bytes or more, or when Buffered() is false, go straight to the file.
  if (!Buffered() || buffer.size() >= static_cast<size_t>(bufferSize_)) {
    WriteAll(buffer);
    return;
  }
  std::memcpy(Buffer() + writePos_, buffer.data(), buffer.size());
  writePos_ += static_cast<int32_t>(buffer.size());
}

void FileStream::WriteByte(uint8_t value) {
  // Fast path only while the buffer already holds pending bytes and has room; the first byte and a
  // full buffer go through Stream::WriteByte.
  if (fd_ >= 0 && writePos_ > 0 && writePos_ < bufferSize_) {
    buffer_[static_cast<size_t>(writePos_++)] = value;
    return;
  }
  Stream::WriteByte(value);
}

int64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
  ThrowIfClosed();
  ThrowIfNotSeekable();
  ValidateSeekOrigin(origin);
  // Current starts from the logical Position() and End from Length(), so both count pending
  // writes.
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? Position() : Length();
  int64_t target = SeekTarget(base, offset);
  if (appendStart_ >= 0 && target < appendStart_) {
    throw IOException(Wordings::SeekAppendOverwrite);
  }
  // Pending writes go out at the old filePosition_ before it changes.
  FlushWriteBuffer();
  if (appendStart_ >= 0) {
    // Back over this stream's own bytes (or past the end) a write goes where the position says;
    // at the end it appends again.
    SetAppendAtEnd(target == Length());
  }
  int64_t readAheadStart = filePosition_ - readLen_;
  // A target inside the bytes already read keeps them: with the read-ahead covering 4096 to 8192,
  // target 5000 sets readPos_ to 904.
  if (readPos_ < readLen_ && target >= readAheadStart && target <= filePosition_) {
    // Still inside the read-ahead: keep it.
    readPos_ = static_cast<int32_t>(target - readAheadStart);
    return target;
  }
  // Otherwise the read-ahead is dropped and the next read or write starts at target.
  readPos_ = readLen_ = 0;
  filePosition_ = target;
  return target;
}

void FileStream::SetLength(int64_t value) {
  if (value < 0) {
    throw ArgumentOutOfRangeException("value", Wordings::NeedNonNegative);
  }
  ThrowIfClosed();
  ThrowIfNotSeekable();
  if (!canWrite_) {
    throw NotSupportedException(Wordings::StreamNoWrite);
  }
  // An append stream may not cut off bytes that were in the file before it opened.
  if (appendStart_ >= 0 && value < appendStart_) {
    throw IOException(Wordings::SetLengthAppendTruncate);
  }
  FlushWriteBuffer();
  // After flushing, the read-ahead is given back so filePosition_ is the logical position before
  // the cut.
  GiveBackReadAhead();
  int cut = 0;
  do {
    cut = ::ftruncate(fd_, value);
  } while (cut != 0 && errno == EINTR);
  if (cut != 0) {
    ThrowFor(errno, name_);
  }
  // A position past the new end is pulled back to it.
  filePosition_ = std::min(filePosition_, value);
}

// Writes the pending bytes and drops the read-ahead; there is no fsync call here.
void FileStream::Flush() {
  ThrowIfClosed();
  FlushWriteBuffer();
  GiveBackReadAhead();
}

void FileStream::ThrowIfClosed() const {
  if (fd_ < 0) {
    throw ObjectDisposedException({}, Wordings::FileClosed);
  }
}

void FileStream::ThrowIfNotSeekable() const {
  if (!canSeek_) {
    throw NotSupportedException(Wordings::StreamNoSeek);
  }
}

// The buffer is allocated at bufferSize_ on first use.
uint8_t* FileStream::Buffer() {
  if (buffer_.empty()) {
    buffer_.resize(static_cast<size_t>(bufferSize_));
  }
  return buffer_.data();
}

size_t FileStream::ReadOnce(std::span<uint8_t> target) {
  size_t count = std::min(target.size(), kMaxTransfer);
  for (;;) {
    // pread at filePosition_ leaves the descriptor's offset untouched; read on an unseekable file
    // consumes from its shared offset.
    ssize_t read = canSeek_ ? ::pread(fd_, target.data(), count, filePosition_) : ::read(fd_, target.data(), count);
    if (read >= 0) {
      if (canSeek_) {
        filePosition_ += read;
      }
      return static_cast<size_t>(read);
    }
    // EINTR retries; any other error throws for name_.
    if (errno != EINTR) {
      ThrowFor(errno, name_);
    }
  }
}

size_t FileStream::WriteOnce(std::span<const uint8_t> source) {
  size_t count = std::min(source.size(), kMaxTransfer);
  // Positional unless appending at the end, where O_APPEND chooses where the data goes.
  const bool positional = canSeek_ && !appendAtEnd_;
  for (;;) {
    ssize_t written =
        positional ? ::pwrite(fd_, source.data(), count, filePosition_) : ::write(fd_, source.data(), count);
    if (written > 0) {
      if (positional) {
        filePosition_ += written;
      } else if (canSeek_) {
        // Appended at the end as it was then (other writers may have moved it): the descriptor's
        // offset is where this write ended.
        const off_t end = ::lseek(fd_, 0, SEEK_CUR);
        filePosition_ = end >= 0 ? static_cast<int64_t>(end) : filePosition_ + written;
      }
      return static_cast<size_t>(written);
    }
    // A write of zero bytes without an error would loop forever, so it is reported as EIO.
    if (written == 0) {
      // No progress and no error: report it rather than spin.
      ThrowFor(EIO, name_);
    }
    if (errno != EINTR) {
      ThrowFor(errno, name_);
    }
  }
}

void FileStream::WriteAll(std::span<const uint8_t> source) {
  while (!source.empty()) {
    // WriteOnce may write fewer bytes than given; the loop goes on until all are written.
    source = source.subspan(WriteOnce(source));
  }
}

void FileStream::FlushWriteBuffer() {
  while (writePos_ > 0) {
    size_t written = WriteOnce(std::span<const uint8_t>(buffer_.data(), static_cast<size_t>(writePos_)));
    // After a short write the unwritten tail moves to the front, so writePos_ still counts exactly
    // the pending bytes.
    std::memmove(buffer_.data(), buffer_.data() + written, static_cast<size_t>(writePos_) - written);
    writePos_ -= static_cast<int32_t>(written);
  }
}

void FileStream::SetAppendAtEnd(bool atEnd) {
  // O_APPEND on the descriptor is changed only when the state actually differs.
  if (atEnd == appendAtEnd_) {
    return;
  }
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, atEnd ? flags | O_APPEND : flags & ~O_APPEND) != 0) {
    ThrowFor(errno, name_);
  }
  appendAtEnd_ = atEnd;
}

void FileStream::GiveBackReadAhead() noexcept {
  // Moves filePosition_ back by the unread read-ahead so it equals the logical position; only
  // arithmetic, hence noexcept.
  filePosition_ -= readLen_ - readPos_;
  readPos_ = readLen_ = 0;
}

}  // namespace Platform
