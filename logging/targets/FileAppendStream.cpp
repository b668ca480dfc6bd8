/*
 * Implements an append-only, write-side stream over a descriptor from Platform::FileSystemAccess.
 * The constructor opens the file and takes a shared lock, retrying while the lock conflicts or the
 * file was unlinked. Write either passes bytes straight to WriteToFile or gathers them in buffer_
 * until Flush. WriteToFile keeps lengthBeforeWrite_, which Stat sets and each successful write
 * advances, so that TakeBack can truncate a partly written failure; when it cannot, fragmentLeft_
 * is called. Positioning is accepted only at the current length.
 */
#include "logging/targets/FileAppendStream.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Inkwell::Targets {

namespace {
constexpr const char* kOnlyAtEnd = "An append stream can only be positioned at its end.";
constexpr const char* kFixedLength = "An append stream cannot change its length.";
}  // namespace

FileAppendStream::FileAppendStream(const std::string& path, bool truncate, int bufferSize,
                                   std::function<void()> fragmentLeft)
    : files_(Platform::FileSystemAccess::Current()),
      path_(path),
      bufferSize_(bufferSize > 1 ? static_cast<size_t>(bufferSize) : 0),
      fragmentLeft_(std::move(fragmentLeft)) {
  // Another writer's archive clean-up holds a file's exclusive lock only while it deletes it, and a
  // file whose last name went between the open and the lock is gone: either way the name is opened
  // again (a new file, soon).
  for (int attempt = 1;; ++attempt) {
    // Each attempt opens a fresh descriptor, since the previous one was closed before the retry.
    file_ = files_->Open(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
    try {
      const Platform::LockResult lock = files_->Lock(file_, Platform::FileLockKind::Shared);
      locked_ = lock == Platform::LockResult::Locked;
      // The link count is checked only when the lock was actually taken.
      const bool gone = lock == Platform::LockResult::Conflict || (locked_ && files_->Stat(file_).linkCount == 0);
      // The last attempt does not retry: a conflict then throws, while an unlinked file is kept
      // and used. E.g. with kReopenAttempts 100, attempts 1 to 99 retry and the 100th falls
      // through.
      if (gone && attempt < kReopenAttempts) {
        files_->Close(file_);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (lock == Platform::LockResult::Conflict) Platform::FileSystemAccess::ThrowFor(EWOULDBLOCK, path);
      // Truncation comes only after the lock outcome is settled, so a file under another's
      // exclusive lock is never cut.
      if (truncate) files_->Truncate(file_, 0);
    } catch (...) {
      try {
        files_->Close(file_);
      } catch (...) {
        // the open's failure is the one that matters
      }
      throw;
    }
    break;
  }
  // With bufferSize_ 0 this reserves nothing and buffer_ stays unused, because Write sends every
  // write directly.
  buffer_.reserve(bufferSize_);
}

FileAppendStream::~FileAppendStream() { DisposeFromDestructor(); }

void FileAppendStream::ThrowIfClosed() const {
  if (!file_.IsOpen()) throw Platform::ObjectDisposedException({}, Platform::Wordings::FileClosed);
}

Platform::FileStatus FileAppendStream::Stat() {
  ThrowIfClosed();
  Platform::FileStatus status = files_->Stat(file_);
  lengthBeforeWrite_ = status.size + static_cast<int64_t>(buffer_.size());
  return status;
}

int64_t FileAppendStream::Length() const {
  ThrowIfClosed();
  return files_->Stat(file_).size + static_cast<int64_t>(buffer_.size());
}

void FileAppendStream::SetPosition(int64_t value) {
  // Setting the position to the current end is a no-op; any other value throws.
  if (value != Length()) throw Platform::NotSupportedException(kOnlyAtEnd);
}

int32_t FileAppendStream::Read(std::span<uint8_t>) {
  throw Platform::NotSupportedException(Platform::Wordings::StreamNoRead);
}

int64_t FileAppendStream::Seek(int64_t offset, Platform::SeekOrigin origin) {
  ValidateSeekOrigin(origin);
  const int64_t length = Length();
  // Begin resolves from 0, while End and Current both resolve from the length, since the position
  // always equals it. E.g. with length 500, Seek(500, Begin) and Seek(0, End) succeed, but
  // Seek(-10, End) targets 490 and throws.
  const int64_t base = origin == Platform::SeekOrigin::End ? length : origin == Platform::SeekOrigin::Current ? length : 0;
  const int64_t target = SeekTarget(base, offset);
  if (target != length) throw Platform::NotSupportedException(kOnlyAtEnd);
  return target;
}

void FileAppendStream::SetLength(int64_t) {
  throw Platform::NotSupportedException(kFixedLength);
}

void FileAppendStream::Write(std::span<const uint8_t> bytes) {
  ThrowIfClosed();
  if (bytes.empty()) return;
  if (bufferSize_ == 0) {
    WriteToFile(bytes);
    return;
  }
  // A write that would overflow the buffer first flushes what is held, keeping byte order. E.g.
  // with bufferSize_ 4096, 4000 buffered and a 200-byte write, the 4000 are flushed and the 200
  // buffered. A 5000-byte write is written directly after the flush.
  if (buffer_.size() + bytes.size() > bufferSize_) Flush();
  if (bytes.size() >= bufferSize_) {
    WriteToFile(bytes);
  } else {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  }
}

void FileAppendStream::Flush() {
  ThrowIfClosed();
  if (buffer_.empty()) return;
  // The buffer is emptied before the write: bytes that fail are dropped, never written again.
  std::vector<uint8_t> pending;
  pending.swap(buffer_);
  try {
    WriteToFile(pending);
  } catch (...) {
    pending.clear();
    // The cleared vector is swapped back on both paths, so buffer_ keeps its capacity for later
    // buffering.
    buffer_.swap(pending);
    throw;
  }
  pending.clear();
  buffer_.swap(pending);
}

void FileAppendStream::WriteToFile(std::span<const uint8_t> bytes) {
  // The recorded length is copied before the write because the catch resets the member.
  const std::optional<int64_t> lengthBefore = lengthBeforeWrite_;
  size_t written = 0;
  try {
    files_->Write(file_, bytes, written);
  } catch (...) {
    lengthBeforeWrite_.reset();
    // When no byte reached the file there is nothing to take back, and fragmentLeft_ is not
    // called.
    if (written > 0) {
      try {
        // An unknown recorded length becomes -1, which makes TakeBack skip the truncation and
        // report a fragment.
        TakeBack(lengthBefore.value_or(-1), written);
      } catch (...) {
        if (fragmentLeft_) fragmentLeft_();
      }
    }
    throw;
  }
  // Only a known length is advanced; once reset, it stays unknown until the next Stat.
  if (lengthBeforeWrite_) *lengthBeforeWrite_ += static_cast<int64_t>(written);
}

void FileAppendStream::TakeBack(int64_t lengthBefore, size_t written) {
  bool cut = false;
  if (lengthBefore >= 0 && locked_ &&
      files_->Lock(file_, Platform::FileLockKind::Exclusive) == Platform::LockResult::Locked) {
    // The file is cut only when it grew by exactly this write's bytes. Any other size means
    // another writer appended, and cutting would remove their data.
    if (files_->Stat(file_).size == lengthBefore + static_cast<int64_t>(written)) {
      files_->Truncate(file_, lengthBefore);
      cut = true;
    }
  }
  // Converting the lock may have dropped the shared one: take it again (a conflict leaves the
  // file unlocked, which only weakens the sharing rule).
  if (locked_) locked_ = files_->Lock(file_, Platform::FileLockKind::Shared) == Platform::LockResult::Locked;
  if (!cut && fragmentLeft_) fragmentLeft_();
}

void FileAppendStream::Dispose(bool disposing) {
  // Returns at once when the handle is not open.
  if (!file_.IsOpen()) return;
  std::exception_ptr failure;
  if (disposing) {
    try {
      // Buffered bytes are written only when disposing is true; otherwise they are discarded
      // unwritten.
      Flush();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  buffer_.clear();
  try {
    files_->Close(file_);
  } catch (...) {
    // The first failure wins: a flush error is rethrown ahead of a close error, but only after the
    // close was still tried.
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace Inkwell::Targets
