/*
 * Implements the file-system layer. The non-virtual FileSystemAccess operations check paths, retry
 * EINTR, loop or cap transfers and turn errno values into exceptions, while every real call goes
 * through the virtual Sys* methods; SystemFileSystemAccess answers those with POSIX and Linux
 * calls that return 0 or errno. Install and Current pick the process-wide layer, held in a
 * never-destroyed holder guarded by a mutex and an atomic flag. Move and Copy both end in
 * PlaceWithoutReplacing, which tries renameat2 without replacing, then link and unlink, then a
 * look followed by rename. A copy, or a move across file systems, first writes a synced temporary
 * beside the target through CopyToTemporary and PlaceCopy.
 */
#include "platform/FileSystemAccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/Bytes.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/Wordings.h"
#include "platform/internal/FileErrors.h"

namespace Platform {

namespace {

// Largest single transfer: Linux moves at most 0x7ffff000 bytes per call anyway.
constexpr size_t kMaxTransfer = 0x7ffff000;
// Size of the buffer CopyToTemporary reuses for each round: a 200 KiB source takes four reads with
// data (three full, one of 8 KiB) and a fifth that returns 0.
constexpr size_t kCopyBlock = 64 * 1024;
// Unique names tried for a copy before giving up.
constexpr int kTemporaryNameAttempts = 100;

// Holder of the installed layer: the mutex guards layer, and any is stored under that mutex in
// Install so it is true exactly while layer is non-null.
struct Installed {
  std::mutex mutex;
  std::shared_ptr<FileSystemAccess> layer;
  // Lets the usual case (nothing installed) skip the lock.
  std::atomic<bool> any{false};
};

Installed& GetInstalled() {
  static Installed* installed = new Installed();  // never destroyed: files may be closed during exit
  return *installed;
}

// Throws ArgumentException naming parameter. An embedded NUL is refused because c_str() would end
// the path there, and the call would act on a shorter path.
void CheckPath(const std::string& path, const char* parameter) {
  if (path.empty()) {
    throw ArgumentException(Wordings::EmptyPath, parameter);
  }
  if (path.find('\0') != std::string::npos) {
    throw ArgumentException(Wordings::NullCharInPath, parameter);
  }
}

// The Sys* methods use this instead of CheckPath because they must not raise; they answer EINVAL
// for such a path.
bool HasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// Reruns call while it answers EINTR and returns the first other result, 0 included. call must be
// safe to repeat; ListFiles clears its vector inside the lambda for that reason.
template <typename Call>
int RetryInterrupted(Call&& call) {
  int error = 0;
  do {
    error = call();
  } while (error == EINTR);
  return error;
}

// Errors by which renameat2 or its RENAME_NOREPLACE flag is unavailable on this kernel or file
// system; PlaceWithoutReplacing then falls back to link.
bool RenameFlagRefused(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// Errors by which link reports that the file system makes no hard links (link(2) answers EPERM
// where it does not support them); the last fallback follows.
bool HardLinksMissing(int error) { return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP; }

// The folder part of path without its trailing separator ("" for a bare name, "/" for the root).
std::string FolderOf(const std::string& path) {
  // Example: "a/b//c/" gives end at 'c', slash at the second of the two separators, folderEnd at
  // 'b', so "a/b". "/x" and "///" both give "/", and "name" gives "".
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) {
    return "/";
  }
  size_t slash = path.rfind('/', end);
  if (slash == std::string::npos) {
    return "";
  }
  size_t folderEnd = path.find_last_not_of('/', slash);
  return folderEnd == std::string::npos ? "/" : path.substr(0, folderEnd + 1);
}

// Example: "a/b/" gives "b" because trailing separators are skipped first; "/" and "" give "".
std::string NameOf(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) {
    return "";
  }
  size_t slash = path.rfind('/', end);
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(start, end - start + 1);
}

// Lowercase hex with no leading zeros and at least one digit: 0 gives "0", 4660 gives "1234".
std::string Hex(uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 15]);
    value >>= 4;
  } while (value != 0);
  return text;
}

// A name beside target that no earlier call of this process produced: ".<name>.<pid>-<n>.tmp".
std::string TemporaryNameFor(const std::string& target) {
  // fetch_add hands each call, on any thread, a distinct value; relaxed order is enough since only
  // uniqueness counts. Example: target "logs/app.log", pid 4660 and counter 0 give
  // "logs/.app.log.1234-0.tmp".
  static std::atomic<uint64_t> counter{0};
  std::string folder = FolderOf(target);
  // The root folder already ends in "/", so it is used bare to avoid "//"; a bare name gets no
  // prefix and lands in the current folder.
  std::string prefix = folder.empty() ? std::string() : folder == "/" ? folder : folder + "/";
  return prefix + "." + NameOf(target) + "." + Hex(static_cast<uint64_t>(::getpid())) + "-" +
         Hex(counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
}

// The range checks run before the multiplication so that seconds * TicksPerSecond cannot overflow.
// Times before tick 0 become tick 0 and times past the end become MaxTicks; nanoseconds / 100
// turns nanoseconds into ticks.
DateTime UtcFromUnix(int64_t seconds, int64_t nanoseconds) {
  constexpr int64_t kMinSeconds = -DateTime::UnixEpochTicks / TimeSpan::TicksPerSecond;
  constexpr int64_t kMaxSeconds = (DateTime::MaxTicks - DateTime::UnixEpochTicks) / TimeSpan::TicksPerSecond;
  int64_t ticks = 0;
  if (seconds < kMinSeconds) {
    ticks = 0;
  } else if (seconds > kMaxSeconds) {
    ticks = DateTime::MaxTicks;
  } else {
    ticks = DateTime::UnixEpochTicks + seconds * TimeSpan::TicksPerSecond + nanoseconds / 100;
    // At seconds == kMaxSeconds the added nanoseconds can pass MaxTicks; the clamp holds the
    // result in range.
    ticks = std::clamp<int64_t>(ticks, 0, DateTime::MaxTicks);
  }
  return DateTime(ticks, DateTimeKind::Utc);
}

// Used by fstat and by the stat fallback, neither of which reports a birth time. The 07777 mask
// keeps setuid, setgid, sticky and rwx bits and drops the file-type bits.
void FillStatus(const struct stat& info, FileStatus& status) {
  status.size = info.st_size;
  status.lastWriteTimeUtc = UtcFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
  status.lastAccessTimeUtc = UtcFromUnix(info.st_atim.tv_sec, info.st_atim.tv_nsec);
  status.changeTimeUtc = UtcFromUnix(info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
  status.birthTimeUtc.reset();
  status.linkCount = info.st_nlink;
  status.device = info.st_dev;
  status.inode = info.st_ino;
  status.permissions = info.st_mode & 07777;
  status.isRegularFile = S_ISREG(info.st_mode);
  status.isDirectory = S_ISDIR(info.st_mode);
}

// The birth time is set only when the kernel marks STATX_BTIME in stx_mask. The device is rebuilt
// with makedev, so it equals st_dev from the stat path and device/inode pairs compare across both.
void FillStatus(const struct statx& info, FileStatus& status) {
  status.size = static_cast<int64_t>(info.stx_size);
  status.lastWriteTimeUtc = UtcFromUnix(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
  status.lastAccessTimeUtc = UtcFromUnix(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);
  status.changeTimeUtc = UtcFromUnix(info.stx_ctime.tv_sec, info.stx_ctime.tv_nsec);
  if ((info.stx_mask & STATX_BTIME) != 0) {
    status.birthTimeUtc = UtcFromUnix(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
  } else {
    status.birthTimeUtc.reset();
  }
  status.linkCount = info.stx_nlink;
  status.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  status.inode = info.stx_ino;
  status.permissions = info.stx_mode & 07777;
  status.isRegularFile = S_ISREG(info.stx_mode);
  status.isDirectory = S_ISDIR(info.stx_mode);
}

// "*" any run of units, "?" one unit; greedy with a single backtrack point, linear in practice.
bool MatchUnits(std::u16string_view name, std::u16string_view pattern) {
  size_t n = 0;
  size_t p = 0;
  size_t starAt = std::u16string_view::npos;
  size_t resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || (pattern[p] != u'*' && pattern[p] == name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starAt = p++;
      resumeAt = n;
    } else if (starAt != std::u16string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') {
    ++p;
  }
  return p == pattern.size();
}

}  // namespace

// ---- FileHandle ----------------------------------------------------------------------------------

FileHandle::~FileHandle() {
  // The result of close is ignored here; FileSystemAccess::Close reports it.
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

// The moved-from handle is left at -1, so its destructor closes nothing.
FileHandle::FileHandle(FileHandle&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // The self-move guard keeps the descriptor open; without it, the descriptor would be closed and
  // then read back as -1.
  if (this != &other) {
    if (descriptor_ >= 0) {
      ::close(descriptor_);
    }
    descriptor_ = std::exchange(other.descriptor_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

int FileHandle::Release() noexcept { return std::exchange(descriptor_, -1); }

// ---- The current layer -----------------------------------------------------------------------------

std::shared_ptr<FileSystemAccess> FileSystemAccess::System() {
  // The shared_ptr is leaked on purpose so that System() still answers during static destruction;
  // every call shares one object.
  static auto* system = new std::shared_ptr<FileSystemAccess>(std::make_shared<SystemFileSystemAccess>());
  return *system;
}

std::shared_ptr<FileSystemAccess> FileSystemAccess::Current() {
  Installed& installed = GetInstalled();
  // The acquire load pairs with the release store in Install. The check is repeated under the lock
  // because Install may clear the layer between the load and the lock.
  if (installed.any.load(std::memory_order_acquire)) {
    std::lock_guard lock(installed.mutex);
    if (installed.layer) {
      return installed.layer;
    }
  }
  return System();
}

std::shared_ptr<FileSystemAccess> FileSystemAccess::Install(std::shared_ptr<FileSystemAccess> layer) {
  Installed& installed = GetInstalled();
  std::lock_guard lock(installed.mutex);
  // Both updates happen under the mutex, so readers that take the lock see the flag and the layer
  // agree.
  installed.any.store(layer != nullptr, std::memory_order_release);
  return std::exchange(installed.layer, std::move(layer));
}

// ---- Paths and errors ------------------------------------------------------------------------------

std::string FileSystemAccess::FullPath(std::string_view path) { return Internal::FullFilePath(path); }

std::exception_ptr FileSystemAccess::ErrorFor(int error, const std::string& path, bool creating) {
  return Internal::FileErrorFor(error, path, creating);
}

void FileSystemAccess::ThrowFor(int error, const std::string& path, bool creating) {
  Internal::ThrowFileError(error, path, creating);
}

bool FileSystemAccess::MatchesWildcard(std::string_view name, std::string_view wildcard) {
  return MatchUnits(ToUtf16(name), ToUtf16(wildcard));
}

// ---- Times -------------------------------------------------------------------------------------------

DateTime FileSystemAccess::StampClockUtcNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return UtcFromUnix(now.tv_sec, now.tv_nsec);
}

// ---- Operations --------------------------------------------------------------------------------------

FileHandle FileSystemAccess::Open(const std::string& path, int flags, uint32_t mode) {
  CheckPath(path, "path");
  // O_CLOEXEC keeps the descriptor out of programs started by exec. When flags hold O_CREAT,
  // ENOENT is raised as a missing folder.
  flags |= O_CLOEXEC;
  int descriptor = -1;
  if (int error = RetryInterrupted([&] { return SysOpen(path, flags, mode, descriptor); })) {
    ThrowFor(error, path, (flags & O_CREAT) != 0);
  }
  return FileHandle(descriptor, path);
}

void FileSystemAccess::Close(FileHandle& file) {
  if (!file.IsOpen()) {
    return;
  }
  std::string path = file.Path();
  // Release comes first so the handle is closed whatever close answers. close is not retried on
  // EINTR: the descriptor is already gone, and a retry could close one another thread was just
  // given.
  int error = SysClose(file.Release(), path);
  // The descriptor is released even when close reports EINTR.
  if (error != 0 && error != EINTR) {
    ThrowFor(error, path);
  }
}

size_t FileSystemAccess::Read(const FileHandle& file, std::span<uint8_t> buffer) {
  // Each call moves at most kMaxTransfer bytes, so callers that need more loop until Read returns
  // 0.
  buffer = buffer.first(std::min(buffer.size(), kMaxTransfer));
  size_t read = 0;
  if (int error = RetryInterrupted([&] { return SysRead(file, buffer, read); })) {
    ThrowFor(error, file.Path());
  }
  return read;
}

// EINTR repeats the same chunk without advancing. If a later chunk raises, written keeps what
// earlier chunks stored: 10 MiB with the disk full after 4 MiB raises with written at 4 MiB.
void FileSystemAccess::Write(const FileHandle& file, std::span<const uint8_t> bytes, size_t& written) {
  written = 0;
  while (written < bytes.size()) {
    std::span<const uint8_t> rest = bytes.subspan(written);
    rest = rest.first(std::min(rest.size(), kMaxTransfer));
    size_t count = 0;
    int error = SysWrite(file, rest, count);
    if (error == EINTR) {
      continue;
    }
    if (error != 0) {
      ThrowFor(error, file.Path());
    }
    if (count == 0) {
      // No progress and no error: report it rather than spin.
      ThrowFor(EIO, file.Path());
    }
    // The min keeps written within bytes.size() even if a layer reports more than it was given.
    written += std::min(count, rest.size());
  }
}

void FileSystemAccess::Write(const FileHandle& file, std::span<const uint8_t> bytes) {
  size_t written = 0;
  Write(file, bytes, written);
}

void FileSystemAccess::Sync(const FileHandle& file) {
  if (int error = RetryInterrupted([&] { return SysSync(file); })) {
    ThrowFor(error, file.Path());
  }
}

void FileSystemAccess::Truncate(const FileHandle& file, int64_t length) {
  // A negative length is refused with ArgumentOutOfRangeException before it reaches ftruncate.
  if (length < 0) {
    throw ArgumentOutOfRangeException("length", Wordings::NeedNonNegative);
  }
  if (int error = RetryInterrupted([&] { return SysTruncate(file, length); })) {
    ThrowFor(error, file.Path());
  }
}

LockResult FileSystemAccess::Lock(const FileHandle& file, FileLockKind kind) {
  // Unlock maps to LOCK_UN. LOCK_NB is always added, so a held lock answers EWOULDBLOCK at once
  // instead of waiting.
  int operation = kind == FileLockKind::Shared ? LOCK_SH : kind == FileLockKind::Exclusive ? LOCK_EX : LOCK_UN;
  int error = RetryInterrupted([&] { return SysLock(file, operation | LOCK_NB); });
  switch (error) {
    case 0:
      return LockResult::Locked;
    case EWOULDBLOCK:
      return LockResult::Conflict;
    case ENOLCK:
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
      return LockResult::Unsupported;
    default:
      // ThrowFor is [[noreturn]], so no value has to follow.
      ThrowFor(error, file.Path());
  }
}

FileStatus FileSystemAccess::Stat(const FileHandle& file) {
  FileStatus status;
  if (int error = RetryInterrupted([&] { return SysStatDescriptor(file, status); })) {
    ThrowFor(error, file.Path());
  }
  return status;
}

std::optional<FileStatus> FileSystemAccess::Stat(const std::string& path) {
  CheckPath(path, "path");
  FileStatus status;
  // Links are followed. ENOTDIR, where a file stands in place of a folder in the path, counts as
  // nothing there, the same as ENOENT.
  int error = RetryInterrupted([&] { return SysStatPath(path, true, status); });
  if (error == ENOENT || error == ENOTDIR) {
    return std::nullopt;
  }
  if (error != 0) {
    ThrowFor(error, path);
  }
  return status;
}

void FileSystemAccess::Unlink(const std::string& path) {
  CheckPath(path, "path");
  if (int error = RetryInterrupted([&] { return SysUnlink(path); })) {
    ThrowFor(error, path);
  }
}

void FileSystemAccess::CreateDirectories(const std::string& path) {
  CheckPath(path, "path");
  // 0 when folder was made or is a folder already; a file in the way raises.
  auto make = [this](const std::string& folder) {
    int error = RetryInterrupted([&] { return SysMakeDirectory(folder, 0777); });
    if (error == EEXIST) {
      FileStatus status;
      if (RetryInterrupted([&] { return SysStatPath(folder, true, status); }) != 0 || !status.isDirectory) {
        ThrowFor(EEXIST, folder);
      }
      error = 0;
    }
    return error;
  };
  // Walk up to the first folder that exists or can be made, then make the rest downwards.
  std::vector<std::string> missing{path};
  // Example: "a/b/c" with only "a" present: "a/b/c" and "a/b" answer ENOENT and are stacked, "a"
  // answers EEXIST as a folder and is popped, and the second loop then makes "a/b" and "a/b/c" in
  // that order.
  for (;;) {
    int error = make(missing.back());
    if (error == 0) {
      missing.pop_back();
      break;
    }
    std::string parent = FolderOf(missing.back());
    // The walk stops and raises when the parent is empty (a relative bare name) or equal to the
    // folder itself, as at "/", since going further up would not help.
    if (error != ENOENT || parent.empty() || parent == missing.back()) {
      ThrowFor(error, missing.back(), true);
    }
    missing.push_back(std::move(parent));
  }
  // A folder made meanwhile by another process is fine, because make answers 0 for an existing
  // folder.
  for (; !missing.empty(); missing.pop_back()) {
    if (int error = make(missing.back())) {
      ThrowFor(error, missing.back(), true);
    }
  }
}

int FileSystemAccess::PlaceWithoutReplacing(const std::string& source, const std::string& target, bool& taken) {
  taken = false;
  // When 0 is returned, taken tells apart "source now has the name target" (false) from "nothing
  // changed" (true).
  int error = RetryInterrupted([&] { return SysRenameNoReplace(source, target); });
  if (error == EEXIST) {
    taken = true;
    return 0;
  }
  if (!RenameFlagRefused(error)) {
    return error;
  }
  // The file system refuses RENAME_NOREPLACE: a hard link cannot replace either.
  error = RetryInterrupted([&] { return SysLink(source, target); });
  if (error == 0) {
    // After link, both names refer to the file; unlinking source completes the move. If that
    // fails, the target link is removed so that source stays the only name, and the error is
    // returned.
    error = RetryInterrupted([&] { return SysUnlink(source); });
    if (error != 0) {
      RetryInterrupted([&] { return SysUnlink(target); });
    }
    return error;
  }
  if (error == EEXIST) {
    taken = true;
    return 0;
  }
  if (!HardLinksMissing(error)) {
    return error;
  }
  // No hard links either: look, then rename. Another process may create target in between.
  FileStatus status;
  // Links are not followed, so a dangling symbolic link at target also counts as taken.
  error = RetryInterrupted([&] { return SysStatPath(target, false, status); });
  if (error == 0) {
    taken = true;
    return 0;
  }
  if (error != ENOENT) {
    return error;
  }
  // rename replaces, so a file created at target since the stat is overwritten.
  return RetryInterrupted([&] { return SysRename(source, target); });
}

std::string FileSystemAccess::CopyToTemporary(const std::string& source, const std::string& target) {
  // Opens the source first so that a missing source raises before any temporary exists. The source
  // descriptor is closed by input's destructor on every exit.
  FileHandle input = Open(source, O_RDONLY);
  FileStatus status = Stat(input);

  std::string temporary;
  int descriptor = -1;
  for (int attempt = 0;; ++attempt) {
    temporary = TemporaryNameFor(target);
    int error = RetryInterrupted([&] {
      // O_EXCL makes open fail with EEXIST on any existing name, so a name in use is skipped,
      // never overwritten. permissions & 0777 drops setuid, setgid and sticky bits.
      return SysOpen(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.permissions & 0777, descriptor);
    });
    if (error == 0) {
      break;
    }
    // Up to kTemporaryNameAttempts names are tried. Errors are raised on target with creating set,
    // so a missing target folder reads as DirectoryNotFoundException.
    if (error != EEXIST || attempt + 1 == kTemporaryNameAttempts) {
      ThrowFor(error, target, true);
    }
  }
  FileHandle output(descriptor, temporary);
  try {
    Bytes block(kCopyBlock);
    for (;;) {
      size_t count = Read(input, block);
      if (count == 0) {
        break;
      }
      Write(output, std::span<const uint8_t>(block.data(), count));
    }
    // Sync comes before Close so the content is on disk before the temporary can be placed. A
    // failing close, such as EIO, reaches the catch like any other failure.
    Sync(output);
    Close(output);
  } catch (...) {
    // Assigning an empty handle closes the descriptor before the unlink. An unlink failure is
    // ignored so the original exception is the one rethrown.
    output = FileHandle();
    RetryInterrupted([&] { return SysUnlink(temporary); });
    throw;
  }
  return temporary;
}

void FileSystemAccess::SyncFolderOf(const std::string& path) {
  // fsync on the folder makes the new entry durable. Any failure to open, sync or close is
  // ignored, because the placement has already happened.
  std::string folder = FolderOf(path);
  if (folder.empty()) {
    folder = ".";
  }
  int descriptor = -1;
  if (RetryInterrupted([&] { return SysOpen(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, descriptor); }) != 0) {
    return;
  }
  FileHandle handle(descriptor, folder);
  RetryInterrupted([&] { return SysSync(handle); });
  SysClose(handle.Release(), folder);
}

namespace {

// A failed move names the source, unless the source is there and a folder on the target's side is
// missing.
[[noreturn]] void ThrowMoveError(FileSystemAccess& layer, int error, const std::string& source,
                                 const std::string& target) {
  // Example: Move("a.log", "gone/a.log") with "a.log" present and "gone" absent raises
  // DirectoryNotFoundException for "gone/a.log", not FileNotFoundException for the source.
  if (error == ENOENT || error == ENOTDIR) {
    FileStatus status;
    if (layer.SysStatPath(source, false, status) == 0) {
      FileSystemAccess::ThrowFor(error, target, true);
    }
  }
  FileSystemAccess::ThrowFor(error, source);
}

}  // namespace

bool FileSystemAccess::Move(const std::string& source, const std::string& target) {
  CheckPath(source, "source");
  CheckPath(target, "target");
  bool taken = false;
  int error = PlaceWithoutReplacing(source, target, taken);
  if (error == 0) {
    // true when source was moved; false when target was taken and nothing changed.
    return !taken;
  }
  // EXDEV means the two paths lie on different file systems, which rename cannot cross; every
  // other error raises.
  if (error != EXDEV) {
    ThrowMoveError(*this, error, source, target);
  }
  // Another file system: copy beside the target, place the copy, then remove the source.
  if (!PlaceCopy(source, target)) {
    // false only when target was taken; the source is untouched.
    return false;
  }
  error = RetryInterrupted([&] { return SysUnlink(source); });
  // ENOENT is accepted: the source is already gone, so the placed copy stands as the result of the
  // move.
  if (error != 0 && error != ENOENT) {
    // The source stays: take the copy back so the content is not there twice.
    RetryInterrupted([&] { return SysUnlink(target); });
    ThrowFor(error, source);
  }
  return true;
}

bool FileSystemAccess::Copy(const std::string& source, const std::string& target) {
  CheckPath(source, "source");
  CheckPath(target, "target");
  return PlaceCopy(source, target);
}

bool FileSystemAccess::PlaceCopy(const std::string& source, const std::string& target) {
  FileStatus status;
  // An early lstat-style check saves copying when target already exists; PlaceWithoutReplacing
  // still decides, since target can appear during the copy.
  if (RetryInterrupted([&] { return SysStatPath(target, false, status); }) == 0) {
    return false;
  }
  std::string temporary = CopyToTemporary(source, target);
  bool taken = false;
  int error = PlaceWithoutReplacing(temporary, target, taken);
  // The temporary is removed whether placement failed or the name was taken, so no stray ".tmp"
  // file remains.
  if (error != 0 || taken) {
    RetryInterrupted([&] { return SysUnlink(temporary); });
    if (error != 0) {
      ThrowFor(error, target, true);
    }
    return false;
  }
  SyncFolderOf(target);
  return true;
}

std::vector<std::string> FileSystemAccess::ListFiles(const std::string& folder, std::string_view wildcard) {
  CheckPath(folder, "path");
  std::vector<DirectoryEntry> entries;
  // entries is cleared inside the lambda, so a retry after EINTR starts from an empty list instead
  // of adding to one. creating is passed as true, so a missing folder raises
  // DirectoryNotFoundException.
  if (int error = RetryInterrupted([&] {
        entries.clear();
        return SysReadDirectory(folder, entries);
      })) {
    ThrowFor(error, folder, true);
  }
  std::u16string pattern = ToUtf16(wildcard);
  std::vector<std::string> names;
  for (DirectoryEntry& entry : entries) {
    // Only File entries count. SysReadDirectory has already resolved links, so a link to a file is
    // listed and a dangling one is not.
    if (entry.kind == DirectoryEntryKind::File && MatchUnits(ToUtf16(entry.name), pattern)) {
      names.push_back(std::move(entry.name));
    }
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    int order = CompareOrdinal(a, b);
    // Names that CompareOrdinal ranks equal are ordered by their bytes, which keeps the order
    // total and the same from run to run.
    return order != 0 ? order < 0 : a < b;
  });
  return names;
}

// ---- The system's calls ------------------------------------------------------------------------------

int SystemFileSystemAccess::SysOpen(const std::string& path, int flags, uint32_t mode, int& descriptor) {
  if (HasNul(path)) {
    return EINVAL;
  }
  // descriptor is written only on success, so callers that keep -1 can tell nothing was opened.
  int opened = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
  if (opened < 0) {
    return errno;
  }
  descriptor = opened;
  return 0;
}

// The path is unused by the system layer; it is passed so that other layers can see it.
int SystemFileSystemAccess::SysClose(int descriptor, const std::string& /*path*/) {
  return ::close(descriptor) == 0 ? 0 : errno;
}

int SystemFileSystemAccess::SysRead(const FileHandle& file, std::span<uint8_t> buffer, size_t& read) {
  // A single read, not retried here; EINTR goes back to the caller, which retries it.
  ssize_t count = ::read(file.Descriptor(), buffer.data(), buffer.size());
  if (count < 0) {
    return errno;
  }
  read = static_cast<size_t>(count);
  return 0;
}

int SystemFileSystemAccess::SysWrite(const FileHandle& file, std::span<const uint8_t> bytes, size_t& written) {
  ssize_t count = ::write(file.Descriptor(), bytes.data(), bytes.size());
  if (count < 0) {
    return errno;
  }
  written = static_cast<size_t>(count);
  return 0;
}

int SystemFileSystemAccess::SysSync(const FileHandle& file) { return ::fsync(file.Descriptor()) == 0 ? 0 : errno; }

int SystemFileSystemAccess::SysTruncate(const FileHandle& file, int64_t length) {
  return ::ftruncate(file.Descriptor(), static_cast<off_t>(length)) == 0 ? 0 : errno;
}

int SystemFileSystemAccess::SysLock(const FileHandle& file, int operation) {
  return ::flock(file.Descriptor(), operation) == 0 ? 0 : errno;
}

int SystemFileSystemAccess::SysStatDescriptor(const FileHandle& file, FileStatus& status) {
  struct stat info {};
  if (::fstat(file.Descriptor(), &info) != 0) {
    return errno;
  }
  FillStatus(info, status);
  return 0;
}

int SystemFileSystemAccess::SysStatPath(const std::string& path, bool followLinks, FileStatus& status) {
  if (HasNul(path)) {
    return EINVAL;
  }
  struct statx info {};
  // followLinks false uses AT_SYMLINK_NOFOLLOW, so the link itself is described, as lstat would.
  int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
  if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &info) == 0) {
    FillStatus(info, status);
    return 0;
  }
  if (errno != ENOSYS) {
    return errno;
  }
  // A kernel (or sandbox) without statx: no birth time.
  struct stat plain {};
  if ((followLinks ? ::stat(path.c_str(), &plain) : ::lstat(path.c_str(), &plain)) != 0) {
    return errno;
  }
  FillStatus(plain, status);
  return 0;
}

int SystemFileSystemAccess::SysRenameNoReplace(const std::string& source, const std::string& target) {
  if (HasNul(source) || HasNul(target)) {
    return EINVAL;
  }
  // With RENAME_NOREPLACE, an existing target answers EEXIST and is left as it is.
  return ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

int SystemFileSystemAccess::SysRename(const std::string& source, const std::string& target) {
  if (HasNul(source) || HasNul(target)) {
    return EINVAL;
  }
  return ::rename(source.c_str(), target.c_str()) == 0 ? 0 : errno;
}

int SystemFileSystemAccess::SysLink(const std::string& source, const std::string& target) {
  if (HasNul(source) || HasNul(target)) {
    return EINVAL;
  }
  return ::link(source.c_str(), target.c_str()) == 0 ? 0 : errno;
}

int SystemFileSystemAccess::SysUnlink(const std::string& path) {
  if (HasNul(path)) {
    return EINVAL;
  }
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int SystemFileSystemAccess::SysMakeDirectory(const std::string& path, uint32_t mode) {
  if (HasNul(path)) {
    return EINVAL;
  }
  return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int SystemFileSystemAccess::SysReadDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
  if (HasNul(path)) {
    return EINVAL;
  }
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) {
    return errno;
  }
  int error = 0;
  for (;;) {
    // readdir returns nullptr both at the end and on error; only errno, reset before each call,
    // tells the two apart.
    errno = 0;
    struct dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") {
      continue;
    }
    DirectoryEntryKind kind = DirectoryEntryKind::Other;
    if (entry->d_type == DT_REG) {
      kind = DirectoryEntryKind::File;
    } else if (entry->d_type == DT_DIR) {
      kind = DirectoryEntryKind::Directory;
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat info {};
      if (::fstatat(::dirfd(folder), entry->d_name, &info, 0) == 0) {
        kind = S_ISREG(info.st_mode) ? DirectoryEntryKind::File
               : S_ISDIR(info.st_mode) ? DirectoryEntryKind::Directory
                                       : DirectoryEntryKind::Other;
      }
    }
    // Entries are appended, never cleared; the caller empties the vector before a retry.
    entries.push_back({std::string(name), kind});
  }
  ::closedir(folder);
  // closedir's result is ignored. A readdir error is returned, and the entries read before it
  // remain in the vector.
  return error;
}

}  // namespace Platform
