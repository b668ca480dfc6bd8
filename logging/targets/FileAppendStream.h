// FileAppendStream: the stream a file target writes a log file through, over the installed
// Platform::FileSystemAccess.
//
// - Opened O_WRONLY | O_APPEND | O_CREAT (close-on-exec), 0666 less the umask, so every write(2)
//   lands at the end of the file even when other processes append to it too.
// - Holds a shared, non-blocking flock while open (a file system without locks opens unlocked).
//   A file under another's exclusive lock (an archive clean-up deleting it), or one whose last name
//   went before the lock was taken, is left and the name opened again, 1 ms apart, kReopenAttempts
//   opens in all; then a conflict is the "being used by another process" IOException.
//   With `truncate` the file is cut to length 0 once that lock is held.
// - Buffers up to bufferSize bytes (0 or 1: every Write is one write(2)); Flush writes the buffer.
// - A write that fails drops its bytes: no later Flush or Dispose writes them again. When part of
//   them reached the file, the stream takes them back if it safely can (an exclusive flock taken at
//   once and the file's length exactly the length before the write plus the part written: it cuts
//   the file back and returns to its shared lock); otherwise it calls `fragmentLeft` so the owner
//   can start its next write on a new line. The length before the write is the one Stat() saw,
//   advanced by the stream's own writes since.
// - Length() is the file's length plus the buffered bytes; Position() equals it. Only seeking to
//   the end is supported. Name() is the path it was opened with.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/FileSystemAccess.h"
#include "platform/Stream.h"

namespace Inkwell::Targets {

class FileAppendStream final : public Platform::Stream {
 public:
  using Stream::Dispose;
  using Stream::Read;
  using Stream::Write;

  static constexpr int kReopenAttempts = 100;

  FileAppendStream(const std::string& path, bool truncate, int bufferSize, std::function<void()> fragmentLeft = {});
  ~FileAppendStream() override;

  const std::string& Name() const noexcept { return path_; }
  // fstat of the open descriptor (link count 0: every name of the file was removed). Also records
  // the file's length as the length before the next write.
  Platform::FileStatus Stat();
  // Bytes written to the stream and not yet to the file.
  size_t BufferedCount() const noexcept { return buffer_.size(); }

  bool CanRead() const override { return false; }
  bool CanSeek() const override { return file_.IsOpen(); }
  bool CanWrite() const override { return file_.IsOpen(); }
  int64_t Length() const override;
  int64_t Position() const override { return Length(); }
  void SetPosition(int64_t value) override;
  int32_t Read(std::span<uint8_t> buffer) override;
  void Write(std::span<const uint8_t> buffer) override;
  int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override;
  void SetLength(int64_t value) override;
  void Flush() override;

 protected:
  void Dispose(bool disposing) override;

 private:
  void ThrowIfClosed() const;
  // One write of bytes to the file, with the take-back of a partial failure.
  void WriteToFile(std::span<const uint8_t> bytes);
  void TakeBack(int64_t lengthBefore, size_t written);

  std::shared_ptr<Platform::FileSystemAccess> files_;
  std::string path_;
  Platform::FileHandle file_;
  bool locked_ = false;
  size_t bufferSize_;
  std::vector<uint8_t> buffer_;
  std::optional<int64_t> lengthBeforeWrite_;
  std::function<void()> fragmentLeft_;
};

}  // namespace Inkwell::Targets
