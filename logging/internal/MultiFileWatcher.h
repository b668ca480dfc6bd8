// MultiFileWatcher: watches a set of single files and raises one event, FileChanged, when any of
// them is changed, created, deleted or renamed (away or over). Each file gets its own platform
// folder watcher (Platform::IFileSystemWatcherFactory::Current()) on the file's folder, filtered by
// the file's name, so a file replaced by a rename or deleted and made again is still followed.
//
// Paths are the keys as given (compared exactly): watching a path twice makes one platform watcher.
// A file whose folder does not exist is not watched (a Warn line), and stays unwatched when the
// folder appears later. Failures of the platform watchers go to the internal logger and are
// swallowed, except under LogManager::ThrowExceptions() (see Watch, TryAddWatch, StopWatching).
//
// Threads: FileChanged handlers run on the platform's watcher thread, one event at a time, outside
// every lock of this class; a handler that throws is written at Error and the next handler and the
// next event still run. The map of watchers is guarded by its own lock; adding and removing
// FileChanged handlers never takes it. After StopWatching() or Dispose() returns no new event
// starts; one already being delivered may finish, and neither call waits for it, so a handler may
// stop or dispose the watcher that called it. The object may be destroyed while an event is being
// delivered: the delivery keeps the shared state alive until it ends.
//
// Example:
//   Inkwell::Internal::MultiFileWatcher watcher(Platform::NotifyFilters::LastWrite);
//   Platform::ScopedEventConnection c = watcher.FileChanged().Add(
//       [](Platform::FileSystemWatcher&, const Platform::FileSystemEventArgs& e) { ... e.FullPath() ... });
//   watcher.Watch("/etc/quillon/Inkwell.config");
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/FileSystemWatcher.h"

namespace Inkwell::Internal {

class MultiFileWatcher {
 public:
  using FileChangedEvent = Platform::FileSystemEventHandler;

  // notifyFilters: the kinds of change reported as Changed, for every file watched.
  explicit MultiFileWatcher(Platform::NotifyFilters notifyFilters);
  // Disposes: no event afterwards, every platform watcher released.
  ~MultiFileWatcher();
  MultiFileWatcher(const MultiFileWatcher&) = delete;
  MultiFileWatcher& operator=(const MultiFileWatcher&) = delete;

  Platform::NotifyFilters NotifyFilters() const noexcept;

  // Raised for a change of any watched file: the platform watcher that saw it and the change (a
  // rename comes as its RenamedEventArgs).
  FileChangedEvent& FileChanged() noexcept;

  // Watch(path) for each path.
  void Watch(std::span<const std::string> paths);
  // Starts watching one file (its folder made absolute, its name as filter). A missing folder:
  // Warn "Cannot watch file-filter '<name>' when non-existing directory: <folder>", nothing else. A
  // new watcher: Debug "Start watching file-filter '<name>' in directory: <folder>". A failure:
  // Debug "Failed to start FileSystemWatcher with file-path: <path>", thrown on only under
  // LogManager::ThrowExceptions().
  void Watch(const std::string& path);
  // Makes, starts and keeps the platform watcher for path (folder, name filter) unless the path is
  // already watched (false). A failure: Error "Failed to start FileSystemWatcher with file-filter
  // '<filter>' in directory: <folder>"; then false for UnauthorizedAccessException and the not
  // supported / not implemented kinds; otherwise thrown on under LogManager::ThrowExceptions(), else
  // the half-made watcher is stopped and false.
  bool TryAddWatch(const std::string& path, const std::string& folder, const std::string& filter);

  // Stops and forgets every platform watcher (outside the map's lock; all are stopped even when one
  // fails, and the first failure is thrown on).
  void StopWatching();
  // Stops one platform watcher: Debug "Stop watching file-filter '<filter>' in directory: <folder>",
  // events disabled, its handlers removed, disposed. A failure: Error "Failed to stop
  // FileSystemWatcher with file-filter '<filter>' in directory: <folder>", thrown on only under
  // LogManager::ThrowExceptions().
  void StopWatching(const std::shared_ptr<Platform::FileSystemWatcher>& watcher);

  // Removes every FileChanged handler, then StopWatching(). Idempotent.
  void Dispose();

  // The handlers of every platform watcher (public so the reporting can be driven directly).
  // OnFileChanged raises FileChanged, each handler guarded: a failure is written at Error "Error
  // handling event from FileSystemWatcher with file-filter: '<name>' in directory: <full path>".
  void OnFileChanged(Platform::FileSystemWatcher& sender, const Platform::FileSystemEventArgs& change);
  // Warn "Error from FileSystemWatcher with file-filter '<filter>' in directory: <folder>" with the
  // reported exception (empty texts without a sender).
  void OnWatcherError(const Platform::FileSystemWatcher* sender, const Platform::ErrorEventArgs& error);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace Inkwell::Internal
