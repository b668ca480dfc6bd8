// The three ways a file target holds a file (IFileAppender.h). FileTarget picks one per opened
// file: DiscardAll -> DiscardAllFileAppender; KeepFileOpen without ReplaceFileContentsOnEachWrite
// -> ExclusiveFileLockingAppender; otherwise MinimalFileLockingAppender. Streams always come from
// FileTarget::CreateFileStreamWithRetry (retries, folders, BOM, header). Used under the target lock
// only.
//
// ExclusiveFileLockingAppender keeps one stream open. Before each write it fstats the descriptor:
// a link count of 0 (the file was deleted) reopens at once, with BOM and header as for a new file.
// At most once a second (32-bit tick distance, either direction) it also checks that the path still
// names a file (a renamed log is reopened under its name) and moves LastWriteTime. FileSize is the
// present size of the file held (fstat plus the bytes buffered), so a file that other processes
// filled is due at once; the write that follows that decision uses its fstat instead of taking
// another. A stream other than the target's own (a derived target's) has its size counted: the
// length found on disk plus the bytes written. The birth time (for archiving by period) is the
// file's creation time when its year is after 1980, else the open time.
// FollowRoll (asked only when archiving looks due) compares the descriptor's file with the one the
// path names; when another writer rolled it, the name is opened again and the birth time and size
// are those of the file found there (the reopening time for an empty or new one).
//
// MinimalFileLockingAppender opens, writes and closes the file for every write (buffer: the smaller
// of BufferSize and the write rounded up to the next 4096 bytes). An empty file counts as missing.
// It reads size and creation time by path, so it decides on the file the name names; a file without
// a creation time (none there, or empty) counts as born when the appender was made. FollowRoll asks
// the target to decide again, since another writer may have rolled the file meanwhile; a name that
// names no file or an empty one then counts as a new file, born at that moment.
//
// DiscardAllFileAppender writes nothing, has size 0 and never archives.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "logging/targets/IFileAppender.h"
#include "platform/DateTime.h"
#include "platform/FileSystemAccess.h"
#include "platform/Stream.h"

namespace Inkwell::Targets {

class FileTarget;

class DiscardAllFileAppender final : public IFileAppender {
 public:
  explicit DiscardAllFileAppender(std::string filePath);

  const std::string& FilePath() const override { return filePath_; }
  Platform::DateTime OpenStreamTime() const override { return createTime_; }
  Platform::DateTime LastWriteTime() const override { return createTime_; }
  Platform::DateTime FileLastModified() override { return createTime_; }
  Platform::DateTime NextArchiveTime() override { return Platform::DateTime::MaxValue(); }
  int64_t FileSize() override { return 0; }
  void Write(std::span<const uint8_t>) override {}
  void Flush() override {}
  void Dispose() override {}
  bool VerifyFileExists() override { return true; }
  bool FollowRoll() override { return false; }

 private:
  std::string filePath_;
  Platform::DateTime createTime_;
};

class ExclusiveFileLockingAppender final : public IFileAppender {
 public:
  // Opens the stream (first open).
  ExclusiveFileLockingAppender(FileTarget& target, std::string filePath);
  ~ExclusiveFileLockingAppender() override;

  const std::string& FilePath() const override { return filePath_; }
  Platform::DateTime OpenStreamTime() const override { return openStreamTime_; }
  Platform::DateTime LastWriteTime() const override { return lastWriteTime_; }
  Platform::DateTime FileLastModified() override { return lastWriteTime_; }
  Platform::DateTime NextArchiveTime() override;
  int64_t FileSize() override;
  void Write(std::span<const uint8_t> bytes) override;
  void Flush() override;
  // Closes the stream; a failure is logged as Error and ignored.
  void Dispose() override;
  bool VerifyFileExists() override;
  bool FollowRoll() override;

  // The birth time found on disk, else the open time.
  Platform::DateTime FileBirthTime() const { return birthTime_.value_or(openStreamTime_); }

 private:
  void RecreateStream();
  // Returns the file's length (0 when nothing had to be looked up).
  int64_t RefreshFileBirthTimeUtc(bool firstOpen);
  void RefreshCountedFileSize(int64_t length);
  void CloseStream();

  FileTarget& target_;
  std::string filePath_;
  std::unique_ptr<Platform::Stream> stream_;
  uint32_t lastCheckTick_ = 0;
  std::optional<int64_t> countedSize_;
  // The status FileSize took of the open file, for the write that follows the decision.
  std::optional<Platform::FileStatus> statusForWrite_;
  Platform::DateTime openStreamTime_;
  Platform::DateTime lastWriteTime_;
  std::optional<Platform::DateTime> birthTime_;
  std::optional<Platform::DateTime> nextArchiveTime_;
  Platform::DateTime nextArchiveBirthTime_;
};

class MinimalFileLockingAppender final : public IFileAppender {
 public:
  MinimalFileLockingAppender(FileTarget& target, std::string filePath);

  const std::string& FilePath() const override { return filePath_; }
  Platform::DateTime OpenStreamTime() const override { return openStreamTime_; }
  Platform::DateTime LastWriteTime() const override { return lastWriteTime_; }
  Platform::DateTime FileLastModified() override;
  Platform::DateTime NextArchiveTime() override;
  int64_t FileSize() override;
  void Write(std::span<const uint8_t> bytes) override;
  void Flush() override {}
  void Dispose() override {}
  bool VerifyFileExists() override { return FileSize() != 0; }
  bool FollowRoll() override;

 private:
  FileTarget& target_;
  std::string filePath_;
  bool firstOpen_ = true;
  Platform::DateTime openStreamTime_;
  Platform::DateTime lastWriteTime_;
  std::optional<Platform::DateTime> nextArchiveTime_;
  std::optional<Platform::DateTime> nextArchiveCreationTime_;
  // When a file without a creation time counts as born (the creation, or the last FollowRoll that
  // found no file or an empty one).
  Platform::DateTime newFileTime_;
};

// The 32-bit tick distance in either direction (wrap-around safe).
uint32_t TickDistance(uint32_t a, uint32_t b) noexcept;

// Whether two statuses are of one file (device and inode).
inline bool SameFile(const Platform::FileStatus& a, const Platform::FileStatus& b) noexcept {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace Inkwell::Targets
