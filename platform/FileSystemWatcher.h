// Watching one folder for changes to the entries with a given name.
//
// A FileSystemWatcher watches a folder (Path) and reports changes to the entries named Filter
// (compared exactly; an empty filter means every entry) through five events: Created, Changed,
// Deleted, Renamed and Error. The folder is watched, not the file, so a file replaced by a rename
// ("save to a temporary name, rename over") or deleted and made again is still followed.
//
// Watchers come from IFileSystemWatcherFactory::Current(): the process-wide inotify factory
// (FileSystemWatcherFactory::Shared()) unless a test installed another
// (TestSupport::ScopedFileSystemWatcherFactory with TestSupport::FakeFileSystemWatcherFactory).
//
// What is reported:
// - Changed, for the kinds chosen in NotifyFilter: Attributes, CreationTime and Security on an
//   attribute change (Linux reports no creation-time change of its own); Size and LastWrite on a
//   write and on closing a file written to; LastAccess on a read.
// - Created, Deleted, and Renamed (old and new name, either one matching the filter) whatever the
//   kinds. An entry moved in from another folder is Created, one moved out Deleted.
// - Error: changes were lost (the system's queue overflowed; the exception's text names the
//   folder), or the folder itself was deleted, moved or unmounted (then nothing more is reported
//   until events are enabled again).
//
// Threads: handlers run on the factory's reader thread, one event at a time, over a snapshot of the
// handlers taken when the raise starts and outside every lock of the watcher. An exception that
// escapes a handler is written to Platform::Trace and the next handler still runs. After
// SetEnableRaisingEvents(false) or Dispose() returns no new event starts; one already being
// delivered may finish, and neither call waits for it, so a handler may stop or dispose its own
// watcher (and drop the last reference to it).
//
// Example:
//   auto watcher = Platform::IFileSystemWatcherFactory::Current()->Create(
//       "/etc/quillon", "Inkwell.config", Platform::NotifyFilters::LastWrite);
//   Platform::ScopedEventConnection c = watcher->Changed().Add(
//       [](Platform::FileSystemWatcher&, const Platform::FileSystemEventArgs& e) { ... e.FullPath() ... });
//   watcher->SetEnableRaisingEvents(true);  // may raise the set-up errors below
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Event.h"

namespace Platform {

// The kinds of change a watcher reports as Changed (flags; FileName and DirectoryName are accepted
// and change nothing: entries created, deleted and renamed are reported whatever the kinds).
enum class NotifyFilters : uint32_t {
  None = 0,
  FileName = 1,
  DirectoryName = 2,
  Attributes = 4,
  Size = 8,
  LastWrite = 16,
  LastAccess = 32,
  CreationTime = 64,
  Security = 256,
};

constexpr NotifyFilters operator|(NotifyFilters a, NotifyFilters b) noexcept {
  return static_cast<NotifyFilters>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr NotifyFilters operator&(NotifyFilters a, NotifyFilters b) noexcept {
  return static_cast<NotifyFilters>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
// HasAny: whether value holds at least one of the flags.
constexpr bool HasAny(NotifyFilters value, NotifyFilters flags) noexcept {
  return (value & flags) != NotifyFilters::None;
}

enum class WatcherChangeTypes : uint32_t {
  Created = 1,
  Deleted = 2,
  Changed = 4,
  Renamed = 8,
  All = 15,
};

// One reported change: its kind, the entry's name and its full path (the watcher's Path joined
// with the name).
class FileSystemEventArgs {
 public:
  FileSystemEventArgs(WatcherChangeTypes changeType, const std::string& directory, std::string name);
  virtual ~FileSystemEventArgs() = default;
  FileSystemEventArgs(const FileSystemEventArgs&) = default;
  FileSystemEventArgs& operator=(const FileSystemEventArgs&) = default;

  WatcherChangeTypes ChangeType() const noexcept { return changeType_; }
  const std::string& Name() const noexcept { return name_; }
  const std::string& FullPath() const noexcept { return fullPath_; }

  // The folder joined with a name ("/a" + "b" and "/a/" + "b" are both "/a/b").
  static std::string Combine(const std::string& directory, const std::string& name);

 private:
  WatcherChangeTypes changeType_;
  std::string name_;
  std::string fullPath_;
};

// A rename inside the folder (ChangeType Renamed): the new name and path, and the old ones.
class RenamedEventArgs final : public FileSystemEventArgs {
 public:
  RenamedEventArgs(const std::string& directory, std::string name, std::string oldName);

  const std::string& OldName() const noexcept { return oldName_; }
  const std::string& OldFullPath() const noexcept { return oldFullPath_; }

 private:
  std::string oldName_;
  std::string oldFullPath_;
};

// A failure of the watcher while it runs.
class ErrorEventArgs {
 public:
  explicit ErrorEventArgs(std::exception_ptr error) noexcept : error_(std::move(error)) {}
  const std::exception_ptr& GetException() const noexcept { return error_; }

 private:
  std::exception_ptr error_;
};

class FileSystemWatcher;
using FileSystemEventHandler = Event<FileSystemWatcher&, const FileSystemEventArgs&>;
using RenamedEventHandler = Event<FileSystemWatcher&, const RenamedEventArgs&>;
using ErrorEventHandler = Event<FileSystemWatcher&, const ErrorEventArgs&>;

// The watcher of one folder. Made by a factory and owned through std::shared_ptr; destroying it
// disposes it. Thread-safe.
class FileSystemWatcher {
 public:
  virtual ~FileSystemWatcher() = default;
  FileSystemWatcher(const FileSystemWatcher&) = delete;
  FileSystemWatcher& operator=(const FileSystemWatcher&) = delete;

  // The folder as given, the entry name watched, and the kinds reported as Changed.
  const std::string& Path() const noexcept { return path_; }
  const std::string& Filter() const noexcept { return filter_; }
  NotifyFilters NotifyFilter() const noexcept { return notifyFilter_; }

  bool EnableRaisingEvents() const;
  // SetEnableRaisingEvents(true) starts watching. The folder must exist: a missing one (or a path
  // that is not a folder) is DirectoryNotFoundException, a denied one UnauthorizedAccessException,
  // a system limit reached (watches, inotify instances, descriptors) or too little memory
  // IOException; the watcher then stays disabled. On a disposed watcher ObjectDisposedException.
  // SetEnableRaisingEvents(false) stops watching (nothing on a disposed watcher).
  void SetEnableRaisingEvents(bool enable);
  // Dispose: removes every handler (Clear on each event), then stops watching. Idempotent.
  void Dispose() noexcept;
  bool IsDisposed() const;

  FileSystemEventHandler& Created() noexcept { return created_; }
  FileSystemEventHandler& Changed() noexcept { return changed_; }
  FileSystemEventHandler& Deleted() noexcept { return deleted_; }
  RenamedEventHandler& Renamed() noexcept { return renamed_; }
  ErrorEventHandler& Error() noexcept { return error_; }

 protected:
  // path must not be empty; path and filter must not hold NUL, and filter no "/"
  // (ArgumentException "path" / "filter").
  FileSystemWatcher(std::string path, std::string filter, NotifyFilters notifyFilter);

  // Start: begin watching (raise the set-up errors). Stop: end watching; never raises. Both are
  // called under the watcher's state lock, which delivery takes only for its check.
  virtual void Start() = 0;
  virtual void Stop() noexcept = 0;

  // Deliver: raises the event its ChangeType names (a Renamed one must be a RenamedEventArgs), or
  // Error, when events are enabled and the watcher is not disposed; false when nothing started.
  // Each handler is guarded: an exception goes to Platform::Trace and the next handler runs.
  bool Deliver(const FileSystemEventArgs& change);
  bool DeliverError(const ErrorEventArgs& error);

 private:
  bool MayDeliver() const;

  const std::string path_;
  const std::string filter_;
  const NotifyFilters notifyFilter_;
  mutable std::mutex mutex_;
  bool enabled_ = false;
  bool disposed_ = false;
  FileSystemEventHandler created_;
  FileSystemEventHandler changed_;
  FileSystemEventHandler deleted_;
  RenamedEventHandler renamed_;
  ErrorEventHandler error_;
};

class IFileSystemWatcherFactory {
 public:
  virtual ~IFileSystemWatcherFactory() = default;
  // Create: a disabled watcher of folder `path` for the entries named `filter`.
  virtual std::shared_ptr<FileSystemWatcher> Create(std::string path, std::string filter,
                                                    NotifyFilters notifyFilter) = 0;

  // Current: the installed factory, else FileSystemWatcherFactory::Shared().
  static std::shared_ptr<IFileSystemWatcherFactory> Current();
  // Install: installs a factory for the whole process (null restores the real one) and returns the
  // one it replaces (null for the real one). Safe from any thread.
  static std::shared_ptr<IFileSystemWatcherFactory> Install(std::shared_ptr<IFileSystemWatcherFactory> factory);
};

// The inotify factory: one inotify descriptor and one reader thread for all its watchers, made when
// the first watcher starts and ended when the last one stops; one kernel watch per folder, shared by
// the watchers of that folder (counted), each watcher filtering by name. Its state lives as long as
// its watchers, so a watcher may outlive the factory object.
class FileSystemWatcherFactory final : public IFileSystemWatcherFactory {
 public:
  FileSystemWatcherFactory();

  std::shared_ptr<FileSystemWatcher> Create(std::string path, std::string filter,
                                            NotifyFilters notifyFilter) override;
  // Shared: the process-wide factory (never destroyed).
  static std::shared_ptr<FileSystemWatcherFactory> Shared();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace Platform
