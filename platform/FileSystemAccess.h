// The file-system layer: every file operation of the logging targets (and of other code that must
// be testable against faults) goes through the process-wide current FileSystemAccess.
//
// Two levels:
//  - the operations (non-virtual): Open, Close, Read, Write (the whole buffer), Sync, Truncate,
//    Lock, Stat, Unlink, CreateDirectories, Copy and Move (neither replaces an existing file),
//    ListFiles, FullPath. They retry EINTR, loop over short transfers and raise exactly what
//    FileStream raises for the same errno (one table): a missing folder is
//    DirectoryNotFoundException, a missing file FileNotFoundException, EACCES, EPERM, EISDIR and
//    EBADF UnauthorizedAccessException, a lock conflict the "being used by another process"
//    IOException, anything else (ENOSPC, EDQUOT, EFBIG, EROFS, EMFILE, EIO...) an IOException with
//    the system's text and the path.
//  - the system calls beneath them (virtual, Sys*): one call each, returning 0 or the errno, never
//    raising. The system layer makes the real calls; a test double (TestSupport::FailingFileSystem)
//    wraps another layer and changes what chosen calls answer, and every operation above runs
//    unchanged over it.
//
// Paths are used and quoted as given: callers that want the full path in messages pass
// FullPath(path). Descriptors are close-on-exec (O_CLOEXEC is always added).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DateTime.h"

namespace Platform {

// An open descriptor and the path it was opened by. Closes the descriptor when destroyed (a failure
// of that close is ignored: use FileSystemAccess::Close to hear of it). Move-only.
class FileHandle {
 public:
  FileHandle() noexcept = default;
  FileHandle(int descriptor, std::string path) noexcept : descriptor_(descriptor), path_(std::move(path)) {}
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool IsOpen() const noexcept { return descriptor_ >= 0; }
  int Descriptor() const noexcept { return descriptor_; }
  const std::string& Path() const noexcept { return path_; }
  // Gives up the descriptor without closing it; the handle is closed afterwards.
  int Release() noexcept;

 private:
  int descriptor_ = -1;
  std::string path_;
};

// What stat(2) knows of a file. Times are UTC (DateTimeKind::Utc), clamped to DateTime's range.
struct FileStatus {
  int64_t size = 0;
  DateTime lastWriteTimeUtc;
  DateTime lastAccessTimeUtc;
  DateTime changeTimeUtc;                 // the last change of the file's status (ctime)
  std::optional<DateTime> birthTimeUtc;   // absent where the file system keeps none
  uint64_t linkCount = 0;                 // 0: every name of the file was removed
  uint64_t device = 0;                    // device and inode tell which file this is: statuses
  uint64_t inode = 0;                     // with the same pair are of one file
  uint32_t permissions = 0;               // the mode's permission bits (07777)
  bool isRegularFile = false;
  bool isDirectory = false;
};

enum class FileLockKind { Shared, Exclusive, Unlock };
enum class LockResult {
  Locked,       // the lock is held (or released, for Unlock)
  Conflict,     // another descriptor holds a lock that excludes it (EWOULDBLOCK)
  Unsupported,  // the file system keeps no locks (ENOLCK, ENOTSUP)
};

enum class DirectoryEntryKind { File, Directory, Other };
// One entry of a folder; symbolic links are followed (a dangling link is Other).
struct DirectoryEntry {
  std::string name;
  DirectoryEntryKind kind = DirectoryEntryKind::Other;
};

class FileSystemAccess {
 public:
  virtual ~FileSystemAccess() = default;

  // ---- The current layer ----------------------------------------------------------------------

  // The system's layer (never destroyed).
  static std::shared_ptr<FileSystemAccess> System();
  // The installed layer, the system's unless replaced. Safe from any thread; keep the pointer for
  // as long as the work that uses it (an open file keeps the layer that opened it).
  static std::shared_ptr<FileSystemAccess> Current();
  // Installs layer for the whole process (null restores the system's) and returns the one it
  // replaces (null for the system's). Safe from any thread.
  static std::shared_ptr<FileSystemAccess> Install(std::shared_ptr<FileSystemAccess> layer);

  // ---- Paths and errors -----------------------------------------------------------------------

  // FileStream's full path: absolute, lexically normalised, no symbolic link resolved, the file
  // need not exist.
  static std::string FullPath(std::string_view path);
  // The exception the layer (and FileStream) raise for errno `error` on path; `creating` reads
  // ENOENT as a missing folder.
  static std::exception_ptr ErrorFor(int error, const std::string& path, bool creating = false);
  [[noreturn]] static void ThrowFor(int error, const std::string& path, bool creating = false);

  // ---- Times ----------------------------------------------------------------------------------

  // The clock the file system stamps files with: the system's coarse real-time clock, which runs
  // up to a tick (a few milliseconds) behind the real one. UTC.
  static DateTime StampClockUtcNow();

  // ---- Operations -----------------------------------------------------------------------------

  // open(2) with flags | O_CLOEXEC and, where the call creates the file, mode less the umask.
  // ENOENT reads as a missing folder when flags hold O_CREAT.
  FileHandle Open(const std::string& path, int flags, uint32_t mode = 0666);
  // Closes the handle (also when the call fails: the descriptor is gone either way) and raises
  // the failure (EIO from a network file system, for instance). EINTR counts as closed.
  void Close(FileHandle& file);
  // One read(2) into buffer; 0 at the end of the file.
  size_t Read(const FileHandle& file, std::span<uint8_t> buffer);
  // Writes all of bytes, going on after short writes. `written` counts the bytes that reached the
  // file, also when a later call raises (a full disk may take part of a buffer).
  void Write(const FileHandle& file, std::span<const uint8_t> bytes, size_t& written);
  void Write(const FileHandle& file, std::span<const uint8_t> bytes);
  // fsync(2).
  void Sync(const FileHandle& file);
  // ftruncate(2).
  void Truncate(const FileHandle& file, int64_t length);
  // flock(2), never waiting. Errors other than a conflict or missing lock support raise.
  LockResult Lock(const FileHandle& file, FileLockKind kind);
  // fstat(2): size, times, link count and type; no birth time (ask by path).
  FileStatus Stat(const FileHandle& file);
  // statx(2) of the path, following symbolic links, with the birth time where the file system
  // keeps one. nullopt when nothing is there (ENOENT, ENOTDIR); other failures raise.
  std::optional<FileStatus> Stat(const std::string& path);
  // unlink(2): a missing file raises FileNotFoundException, a missing folder
  // DirectoryNotFoundException.
  void Unlink(const std::string& path);
  // Creates the folder and every missing folder above it with mode 0777 less the umask; a folder
  // already there is fine, a file in the way raises the "already exists" IOException.
  void CreateDirectories(const std::string& path);
  // Moves source to target unless target exists. Returns false, changing nothing, when the name
  // is taken. rename without replacing (renameat2 RENAME_NOREPLACE); where the file system refuses
  // that flag, link then unlink; where it has no hard links either, a check for the name right
  // before rename (a narrow race). Across file systems: a copy under a new unique name in
  // target's folder, fsync, the no-replace placement, then the source is removed; any failure
  // removes the copy and leaves the source where it was.
  [[nodiscard]] bool Move(const std::string& source, const std::string& target);
  // Copies source to target unless target exists (false then, nothing changed). The copy is made
  // under a new unique name in target's folder, synced, and placed without replacing, so target
  // appears whole or not at all; a failure removes the partial copy. New files get the source's
  // permission bits less the umask.
  [[nodiscard]] bool Copy(const std::string& source, const std::string& target);
  // Names of the files (not folders; symbolic links followed, dangling ones left out) of folder
  // that match wildcard: "*" any run of characters, "?" exactly one, counting as the rest of the
  // platform does (UTF-16 units: a character outside the basic plane takes "??"), case-sensitive,
  // names beginning with "." included. Sorted by ordinal order (UTF-16 units, then bytes).
  // A missing folder raises DirectoryNotFoundException.
  std::vector<std::string> ListFiles(const std::string& folder, std::string_view wildcard);

  // Whether name matches wildcard as ListFiles matches it.
  static bool MatchesWildcard(std::string_view name, std::string_view wildcard);

  // ---- System calls (one call each; 0 or the errno, EINTR included; never raise) -------------
  // Layers and test doubles override these; code that uses the layer calls the operations above.

  virtual int SysOpen(const std::string& path, int flags, uint32_t mode, int& descriptor) = 0;
  virtual int SysClose(int descriptor, const std::string& path) = 0;
  virtual int SysRead(const FileHandle& file, std::span<uint8_t> buffer, size_t& read) = 0;
  virtual int SysWrite(const FileHandle& file, std::span<const uint8_t> bytes, size_t& written) = 0;
  virtual int SysSync(const FileHandle& file) = 0;
  virtual int SysTruncate(const FileHandle& file, int64_t length) = 0;
  // operation: LOCK_SH, LOCK_EX or LOCK_UN, with LOCK_NB.
  virtual int SysLock(const FileHandle& file, int operation) = 0;
  virtual int SysStatDescriptor(const FileHandle& file, FileStatus& status) = 0;
  virtual int SysStatPath(const std::string& path, bool followLinks, FileStatus& status) = 0;
  // renameat2 with RENAME_NOREPLACE.
  virtual int SysRenameNoReplace(const std::string& source, const std::string& target) = 0;
  // rename(2), which replaces.
  virtual int SysRename(const std::string& source, const std::string& target) = 0;
  virtual int SysLink(const std::string& source, const std::string& target) = 0;
  virtual int SysUnlink(const std::string& path) = 0;
  virtual int SysMakeDirectory(const std::string& path, uint32_t mode) = 0;
  // Every entry but "." and "..", in the folder's order.
  virtual int SysReadDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) = 0;

 private:
  // Copies source into a new file under a unique name in target's folder and syncs it; returns
  // that name.
  std::string CopyToTemporary(const std::string& source, const std::string& target);
  // Gives source the name target unless target exists (taken then): 0 or the errno.
  int PlaceWithoutReplacing(const std::string& source, const std::string& target, bool& taken);
  // Copies source to target through a synced temporary, unless target exists (false).
  bool PlaceCopy(const std::string& source, const std::string& target);
  void SyncFolderOf(const std::string& path);
};

// The layer of the running system.
class SystemFileSystemAccess final : public FileSystemAccess {
 public:
  int SysOpen(const std::string& path, int flags, uint32_t mode, int& descriptor) override;
  int SysClose(int descriptor, const std::string& path) override;
  int SysRead(const FileHandle& file, std::span<uint8_t> buffer, size_t& read) override;
  int SysWrite(const FileHandle& file, std::span<const uint8_t> bytes, size_t& written) override;
  int SysSync(const FileHandle& file) override;
  int SysTruncate(const FileHandle& file, int64_t length) override;
  int SysLock(const FileHandle& file, int operation) override;
  int SysStatDescriptor(const FileHandle& file, FileStatus& status) override;
  int SysStatPath(const std::string& path, bool followLinks, FileStatus& status) override;
  int SysRenameNoReplace(const std::string& source, const std::string& target) override;
  int SysRename(const std::string& source, const std::string& target) override;
  int SysLink(const std::string& source, const std::string& target) override;
  int SysUnlink(const std::string& path) override;
  int SysMakeDirectory(const std::string& path, uint32_t mode) override;
  int SysReadDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override;
};

}  // namespace Platform
