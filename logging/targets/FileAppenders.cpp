/*
 * Implements the three file appenders and the tick distance helper. ExclusiveFileLockingAppender
 * holds one stream from the target. On each write it uses fstat to see whether its file was
 * unlinked and, throttled by tick distance, checks by path whether the file still exists,
 * recreating the stream in either case. FileSize leaves its fstat in statusForWrite_ for the next
 * Write, and each opening of a stream also refreshes the birth time and the counted size.
 * MinimalFileLockingAppender creates a stream per write and reads size and times by path, caching
 * the next archive time keyed on the creation time.
 */
#include "logging/targets/FileAppenders.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "logging/InternalLogger.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/FileInfoHelper.h"
#include "logging/targets/FileAppendStream.h"
#include "logging/targets/FileTarget.h"
#include "logging/time/TimeSource.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/FileSystemAccess.h"

namespace Inkwell::Targets {

namespace {

Platform::DateTime Now() { return Time::TimeSource::Current()->Time(); }

// Truncating to 32 bits makes the tick wrap around; TickDistance accounts for that.
uint32_t TickNow() { return static_cast<uint32_t>(Platform::Environment::TickCount()); }

}  // namespace

// Unsigned subtraction wraps, so the smaller of the two differences is the real gap. E.g. a=5,
// b=0xFFFFFFFE: a-b is 7 and b-a is huge, giving 7.
uint32_t TickDistance(uint32_t a, uint32_t b) noexcept { return std::min<uint32_t>(a - b, b - a); }

// ---- Discarding ---------------------------------------------------------------------------------

DiscardAllFileAppender::DiscardAllFileAppender(std::string filePath)
    : filePath_(std::move(filePath)), createTime_(Now()) {}

// ---- Exclusive ----------------------------------------------------------------------------------

ExclusiveFileLockingAppender::ExclusiveFileLockingAppender(FileTarget& target, std::string filePath)
    : target_(target), filePath_(std::move(filePath)), lastCheckTick_(TickNow()), openStreamTime_(Now()) {
  lastWriteTime_ = openStreamTime_;
  // The length is read by path before the stream is created, and it then seeds the counted size.
  const int64_t length = RefreshFileBirthTimeUtc(true);
  stream_ = target_.CreateFileStreamWithRetry(*this, target_.BufferSize(), true);
  RefreshCountedFileSize(length);
}

ExclusiveFileLockingAppender::~ExclusiveFileLockingAppender() {
  if (stream_) CloseStream();
}

void ExclusiveFileLockingAppender::Write(std::span<const uint8_t> bytes) {
  if (!stream_) RecreateStream();
  // The status FileSize took for the decision just before this write serves it (nothing was
  // written since); else one is taken now. Taking it also records the length that the stream cuts
  // a failed write back to.
  const std::optional<Platform::FileStatus> decided = std::exchange(statusForWrite_, std::nullopt);
  const auto statReopened = [this] {
    if (auto* appendStream = dynamic_cast<FileAppendStream*>(stream_.get())) appendStream->Stat();
  };
  bool reopened = false;
  // Only the target's own FileAppendStream can be fstat'ed; other streams skip the unlinked check.
  if (auto* appendStream = dynamic_cast<FileAppendStream*>(stream_.get());
      appendStream && (decided ? *decided : appendStream->Stat()).linkCount == 0) {
    RecreateStream();
    // Stat on the reopened stream records the new file's length as the take-back point for this
    // write.
    statReopened();
    reopened = true;
  }
  const uint32_t now = TickNow();
  // E.g. with lastCheckTick_ 10000, a write at tick 10800 skips the check and one at 11001 runs
  // it.
  if (TickDistance(now, lastCheckTick_) > 1000) {
    // A stream just reopened for an unlinked file is not checked a second time.
    if (!reopened && !VerifyFileExists()) {
      RecreateStream();
      statReopened();
    }
    lastCheckTick_ = now;
    lastWriteTime_ = Now();
  }
  stream_->Write(bytes);
  // countedSize_ is set only for a stream other than FileAppendStream when a size limit is on (see
  // RefreshCountedFileSize).
  if (countedSize_) *countedSize_ += static_cast<int64_t>(bytes.size());
}

void ExclusiveFileLockingAppender::RecreateStream() {
  InternalLogger::Debug("{0}: Recreating FileStream because no longer File.Exists: '{1}'", target_, filePath_);
  if (stream_) CloseStream();
  stream_ = target_.CreateFileStreamWithRetry(*this, target_.BufferSize(), false);
  RefreshFileBirthTimeUtc(false);
  countedSize_.reset();
  // A recreated file's counted size starts at 0; the length the birth-time refresh returns is not
  // used.
  RefreshCountedFileSize(0);
}

void ExclusiveFileLockingAppender::Flush() {
  if (stream_) stream_->Flush();
}

void ExclusiveFileLockingAppender::CloseStream() {
  // The cached fstat belongs to the stream being closed, so it is dropped first.
  statusForWrite_.reset();
  // stream_ is emptied before Dispose, so even a failing close leaves no stream and the next Write
  // recreates one.
  std::unique_ptr<Platform::Stream> stream = std::move(stream_);
  try {
    stream->Dispose();
  } catch (...) {
    InternalLogger::Error(std::current_exception(), "{0}: Failed to close file: '{1}'", target_, filePath_);
  }
}

void ExclusiveFileLockingAppender::Dispose() {
  if (stream_) CloseStream();
}

bool ExclusiveFileLockingAppender::VerifyFileExists() {
  try {
    const std::optional<Platform::FileStatus> status = Platform::FileSystemAccess::Current()->Stat(filePath_);
    // A directory at the path counts as no file.
    return status && !status->isDirectory;
  } catch (...) {
    InternalLogger::Error(std::current_exception(), "{0}: Failed to check if File.Exists: '{1}'", target_, filePath_);
    return false;
  }
}

bool ExclusiveFileLockingAppender::FollowRoll() {
  auto* appendStream = dynamic_cast<FileAppendStream*>(stream_.get());
  if (appendStream == nullptr) return false;
  try {
    const Platform::FileStatus held = appendStream->Stat();
    const std::optional<Platform::FileStatus> named = Platform::FileSystemAccess::Current()->Stat(filePath_);
    // Same device and inode with a live link means no roll. An unlinked or replaced file, or a
    // name that names nothing, falls through to reopen.
    if (held.linkCount != 0 && named && SameFile(held, *named)) return false;
  } catch (const Platform::Exception&) {
    InternalLogger::Debug(std::current_exception(), "{0}: Failed to check which file the name names: '{1}'", target_,
                          filePath_);
    return false;
  }
  InternalLogger::Debug("{0}: Reopening file another writer rolled: '{1}'", target_, filePath_);
  CloseStream();
  stream_ = target_.CreateFileStreamWithRetry(*this, target_.BufferSize(), false);
  // The file found there was born when it has lines; an empty or new one starts now.
  birthTime_ = Now();
  RefreshCountedFileSize(RefreshFileBirthTimeUtc(true));
  return true;
}

int64_t ExclusiveFileLockingAppender::FileSize() {
  // The present size of the file held: another writer of the log may have filled it since this
  // one last wrote. The write that follows the decision uses this status instead of its own.
  if (auto* appendStream = dynamic_cast<FileAppendStream*>(stream_.get())) {
    statusForWrite_ = appendStream->Stat();
    // Buffered bytes are added because they will land in the same file.
    return statusForWrite_->size + static_cast<int64_t>(appendStream->BufferedCount());
  }
  if (countedSize_) return *countedSize_;
  return stream_ ? stream_->Length() : 0;
}

Platform::DateTime ExclusiveFileLockingAppender::NextArchiveTime() {
  const Platform::DateTime birth = FileBirthTime();
  // Recomputed only when the birth time changed, e.g. after a reopen found a different file.
  if (!nextArchiveTime_ || nextArchiveBirthTime_ != birth) {
    nextArchiveTime_ = FileTarget::CalculateNextArchiveEventTime(target_.ArchiveEvery(), birth);
    nextArchiveBirthTime_ = birth;
  }
  return *nextArchiveTime_;
}

int64_t ExclusiveFileLockingAppender::RefreshFileBirthTimeUtc(bool firstOpen) {
  lastWriteTime_ = Now();
  // With no period, size limit or archive file name, the file is not looked at; 0 is returned and
  // birthTime_ is left as it was.
  if (target_.ArchiveEvery() == FileArchivePeriod::None && target_.ArchiveAboveSize() < 1 &&
      !target_.HasArchiveFileName()) {
    return 0;
  }
  try {
    const std::optional<Platform::FileStatus> status = Platform::FileSystemAccess::Current()->Stat(filePath_);
    const int64_t length = status ? status->size : 0;
    if (length > 0) {
      const std::optional<Platform::DateTime> created = Internal::FileInfoHelper::LookupValidFileCreationTimeUtc(filePath_);
      Platform::DateTime birth = openStreamTime_;
      // Creation years of 1980 or earlier are treated as invalid, and the open time stays.
      if (created && created->Year() > 1980) birth = Time::TimeSource::Current()->FromSystemTime(*created);
      // On a reopen, a creation date before the known birth date keeps the known birth. E.g. known
      // birth on day 10 and creation found on day 9: day 10 stays.
      if (!firstOpen && birthTime_ && birth.Date() < birthTime_->Date()) birth = *birthTime_;
      birthTime_ = birth;
      lastWriteTime_ = Time::TimeSource::Current()->FromSystemTime(status->lastWriteTimeUtc);
    }
    return length;
  } catch (...) {
    InternalLogger::Debug(std::current_exception(), "{0}: Failed to refresh BirthTime for file: '{1}'", target_,
                          filePath_);
    // A lookup failure reports length 0, so a counted size starts from zero.
    return 0;
  }
}

void ExclusiveFileLockingAppender::RefreshCountedFileSize(int64_t length) {
  // The file target's own stream tells the present size (FileSize); another stream is counted.
  if (target_.ArchiveAboveSize() <= 0 || dynamic_cast<FileAppendStream*>(stream_.get()) != nullptr) {
    countedSize_.reset();
  } else {
    countedSize_ = length;
  }
}

// ---- Minimal ------------------------------------------------------------------------------------

MinimalFileLockingAppender::MinimalFileLockingAppender(FileTarget& target, std::string filePath)
    : target_(target),
      filePath_(std::move(filePath)),
      openStreamTime_(Now()),
      lastWriteTime_(openStreamTime_),
      newFileTime_(openStreamTime_) {}

void MinimalFileLockingAppender::Write(std::span<const uint8_t> bytes) {
  // Always rounds up to the next multiple, even from an exact one: 100 bytes gives 4096, and 4096
  // gives 8192.
  const int64_t rounded = (static_cast<int64_t>(bytes.size()) / 4096 + 1) * 4096;
  // BufferSize caps the result: with BufferSize 32768, a 100-byte write gets a 4096-byte buffer.
  const int bufferSize = static_cast<int>(std::min<int64_t>(target_.BufferSize(), rounded));
  std::unique_ptr<Platform::Stream> stream = target_.CreateFileStreamWithRetry(*this, bufferSize, firstOpen_);
  // Cleared after the first stream is created, so only that call passes true.
  firstOpen_ = false;
  stream->Write(bytes);
  // When contents are replaced on each write, the footer follows the bytes so every version of the
  // file ends with it.
  if (target_.ReplaceFileContentsOnEachWrite()) {
    const Platform::Bytes footer = target_.GetFooterLayoutBytes();
    if (!footer.empty()) stream->Write(footer);
  }
  // Disposed right after writing, so the file is held only for the length of one write.
  stream->Dispose();
  lastWriteTime_ = Now();
}

int64_t MinimalFileLockingAppender::FileSize() {
  try {
    const std::optional<Platform::FileStatus> status = Platform::FileSystemAccess::Current()->Stat(filePath_);
    return status && !status->isDirectory ? status->size : 0;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    InternalLogger::Error(failure, "{0}: Failed to lookup FileInfo.Length for file: {1}", target_, filePath_);
    // Errors that MustBeRethrown propagate after logging; any other error reports size 0.
    if (Internal::ExceptionHelper::MustBeRethrown(failure)) throw;
    return 0;
  }
}

bool MinimalFileLockingAppender::FollowRoll() {
  try {
    const std::optional<Platform::FileStatus> status = Platform::FileSystemAccess::Current()->Stat(filePath_);
    // A missing or empty file counts as new: its birth becomes now and the cached archive time is
    // dropped.
    if (!status || status->size == 0) {
      newFileTime_ = Now();
      nextArchiveTime_.reset();
      nextArchiveCreationTime_.reset();
    }
  } catch (const Platform::Exception&) {
    // decided on what was read before
  }
  // Always true, so the target decides again on the file as it is now.
  return true;
}

Platform::DateTime MinimalFileLockingAppender::FileLastModified() {
  try {
    const std::optional<Platform::FileStatus> status = Platform::FileSystemAccess::Current()->Stat(filePath_);
    // An empty or missing file falls back to the appender's creation time.
    if (status && status->size > 0) return Time::TimeSource::Current()->FromSystemTime(status->lastWriteTimeUtc);
    return openStreamTime_;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    InternalLogger::Error(failure, "{0}: Failed to lookup FileInfo.LastWriteTimeUtc for file: {1}", target_, filePath_);
    if (Internal::ExceptionHelper::MustBeRethrown(failure)) throw;
    return openStreamTime_;
  }
}

Platform::DateTime MinimalFileLockingAppender::NextArchiveTime() {
  if (nextArchiveCreationTime_ && nextArchiveTime_ &&
      !(*nextArchiveTime_ < Now().AddSeconds(60))) {
    return *nextArchiveTime_;
  }
  std::optional<Platform::DateTime> created;
  const std::optional<Platform::FileStatus> status = Platform::FileSystemAccess::Current()->Stat(filePath_);
  if (status && status->size > 0) created = Internal::FileInfoHelper::LookupValidFileCreationTimeUtc(filePath_);
  // The cached time still holds while the file's creation time is no newer than the one it was
  // computed from.
  if (created && nextArchiveCreationTime_ && nextArchiveTime_ && !(*nextArchiveCreationTime_ < *created)) {
    return *nextArchiveTime_;
  }
  Platform::DateTime base = newFileTime_;
  if (created && created->Year() > 1980) base = Time::TimeSource::Current()->FromSystemTime(*created);
  nextArchiveTime_ = FileTarget::CalculateNextArchiveEventTime(target_.ArchiveEvery(), base);
  // When no creation time was found, the stored empty value makes every later call look at the
  // file again.
  nextArchiveCreationTime_ = created;
  return *nextArchiveTime_;
}

}  // namespace Inkwell::Targets
