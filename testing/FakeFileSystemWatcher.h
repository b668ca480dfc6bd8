// FakeFileSystemWatcherFactory: an IFileSystemWatcherFactory whose watchers watch nothing; the test
// raises their events by hand, on its own thread. ScopedFileSystemWatcherFactory installs a factory
// as IFileSystemWatcherFactory::Current() for one scope.
//
// The fake watchers keep the real rules: events reach handlers only while events are enabled and
// the watcher is not disposed (the Raise calls answer whether the event started), a handler's
// exception goes to Platform::Trace and the next handler runs, Dispose clears the handlers, enabling
// a disposed watcher is ObjectDisposedException. They do not check that the folder exists: make
// starting fail with FailStart.
//
// Example:
//   auto watchers = std::make_shared<TestSupport::FakeFileSystemWatcherFactory>();
//   TestSupport::ScopedFileSystemWatcherFactory installed(watchers);
//   ... code under test watches "/etc/quillon/Inkwell.config" ...
//   watchers->RaiseChanged("/etc/quillon/Inkwell.config");   // 1: one enabled watcher saw it
//   watchers->Watchers()[0]->RaiseRenamed("Inkwell.config", "Inkwell.config.tmp");
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/FileSystemWatcher.h"

namespace TestSupport {

class FakeFileSystemWatcher final : public Platform::FileSystemWatcher {
 public:
  FakeFileSystemWatcher(std::string path, std::string filter, Platform::NotifyFilters notifyFilter,
                        std::exception_ptr startFailure);
  ~FakeFileSystemWatcher() override;

  // Each raises one event on the calling thread as the reader thread of the real watcher would
  // (name and full path from the watcher's folder); true when it started (enabled, not disposed).
  // The filter is not applied: the test says what the system reported for this watcher.
  bool RaiseCreated(const std::string& name);
  bool RaiseChanged(const std::string& name);
  bool RaiseDeleted(const std::string& name);
  bool RaiseRenamed(const std::string& name, const std::string& oldName);
  bool RaiseError(std::exception_ptr error);

  // Starts: how many times events were enabled successfully.
  int Starts() const;

 protected:
  void Start() override;
  void Stop() noexcept override {}

 private:
  const std::exception_ptr startFailure_;
  std::atomic<int> starts_{0};
};

class FakeFileSystemWatcherFactory final : public Platform::IFileSystemWatcherFactory {
 public:
  std::shared_ptr<Platform::FileSystemWatcher> Create(std::string path, std::string filter,
                                                      Platform::NotifyFilters notifyFilter) override;

  // Every watcher made so far, in creation order (kept alive by the factory).
  std::vector<std::shared_ptr<FakeFileSystemWatcher>> Watchers() const;
  // The watchers enabled now and not disposed.
  std::vector<std::shared_ptr<FakeFileSystemWatcher>> ActiveWatchers() const;

  // FailCreate: the next Create raises error. FailStart: watchers made from now on for folder path
  // (any folder when empty) raise error whenever events are enabled.
  void FailCreate(std::exception_ptr error);
  void FailStart(std::exception_ptr error, std::string path = {});

  // A change to the file at fullPath, raised on every active watcher of its folder (the path
  // before the last "/", compared with the watcher's Path less trailing "/") whose filter is the
  // file's name or empty; returns how many raised it.
  size_t RaiseChanged(const std::string& fullPath);

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<FakeFileSystemWatcher>> watchers_;
  std::exception_ptr createFailure_;
  std::exception_ptr startFailure_;
  std::string startFailurePath_;
};

// Installs a factory as IFileSystemWatcherFactory::Current() for the lifetime of the object.
class ScopedFileSystemWatcherFactory {
 public:
  explicit ScopedFileSystemWatcherFactory(std::shared_ptr<Platform::IFileSystemWatcherFactory> factory);
  ~ScopedFileSystemWatcherFactory();
  ScopedFileSystemWatcherFactory(const ScopedFileSystemWatcherFactory&) = delete;
  ScopedFileSystemWatcherFactory& operator=(const ScopedFileSystemWatcherFactory&) = delete;

 private:
  std::shared_ptr<Platform::IFileSystemWatcherFactory> previous_;
};

}  // namespace TestSupport
