/*
 * Fake watchers keep the base FileSystemWatcher's enable, dispose and delivery rules but watch
 * nothing; tests call the Raise methods to deliver events. The factory records every watcher it
 * creates and fixes any start failure at creation time. It also routes a full-path change to the
 * active watchers whose folder and filter match. All factory state is guarded by one mutex, and
 * events are delivered after that lock is released.
 */
#include "testing/FakeFileSystemWatcher.h"

#include <string_view>
#include <utility>

namespace TestSupport {

namespace {

// Keeps a lone "/" so the root still compares as "/". For example, "/etc/quillon//" becomes
// "/etc/quillon", and "/" stays "/".
std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

FakeFileSystemWatcher::FakeFileSystemWatcher(std::string path, std::string filter,
                                             Platform::NotifyFilters notifyFilter, std::exception_ptr startFailure)
    : FileSystemWatcher(std::move(path), std::move(filter), notifyFilter), startFailure_(std::move(startFailure)) {}

// Disposing here makes sure handlers are cleared even when a test never calls Dispose.
FakeFileSystemWatcher::~FakeFileSystemWatcher() { Dispose(); }

void FakeFileSystemWatcher::Start() {
  // The rethrow comes before the increment, so a failing start is never counted in Starts.
  if (startFailure_) std::rethrow_exception(startFailure_);
  ++starts_;
}

int FakeFileSystemWatcher::Starts() const { return starts_.load(); }

bool FakeFileSystemWatcher::RaiseCreated(const std::string& name) {
  return Deliver(Platform::FileSystemEventArgs(Platform::WatcherChangeTypes::Created, Path(), name));
}

bool FakeFileSystemWatcher::RaiseChanged(const std::string& name) {
  return Deliver(Platform::FileSystemEventArgs(Platform::WatcherChangeTypes::Changed, Path(), name));
}

bool FakeFileSystemWatcher::RaiseDeleted(const std::string& name) {
  return Deliver(Platform::FileSystemEventArgs(Platform::WatcherChangeTypes::Deleted, Path(), name));
}

bool FakeFileSystemWatcher::RaiseRenamed(const std::string& name, const std::string& oldName) {
  return Deliver(Platform::RenamedEventArgs(Path(), name, oldName));
}

bool FakeFileSystemWatcher::RaiseError(std::exception_ptr error) {
  return DeliverError(Platform::ErrorEventArgs(std::move(error)));
}

std::shared_ptr<Platform::FileSystemWatcher> FakeFileSystemWatcherFactory::Create(
    std::string path, std::string filter, Platform::NotifyFilters notifyFilter) {
  std::lock_guard lock(mutex_);
  // std::exchange clears the stored error while taking it, so only the next Create fails and later
  // ones succeed.
  if (createFailure_) std::rethrow_exception(std::exchange(createFailure_, nullptr));
  std::exception_ptr startFailure;
  // The failure is chosen once, when the watcher is made. A later FailStart does not reach
  // existing watchers. Trailing slashes are ignored, so a failure for "/locked" matches a watcher
  // on "/locked/".
  if (startFailure_ && (startFailurePath_.empty() || WithoutTrailingSlashes(startFailurePath_) == WithoutTrailingSlashes(path))) {
    startFailure = startFailure_;
  }
  auto watcher = std::make_shared<FakeFileSystemWatcher>(std::move(path), std::move(filter), notifyFilter, startFailure);
  // The factory keeps a strong reference, so watchers stay listed after the code under test drops
  // its copy.
  watchers_.push_back(watcher);
  return watcher;
}

std::vector<std::shared_ptr<FakeFileSystemWatcher>> FakeFileSystemWatcherFactory::Watchers() const {
  std::lock_guard lock(mutex_);
  return watchers_;
}

std::vector<std::shared_ptr<FakeFileSystemWatcher>> FakeFileSystemWatcherFactory::ActiveWatchers() const {
  std::vector<std::shared_ptr<FakeFileSystemWatcher>> active;
  // Watchers() copies the list under the lock; the filtering then runs without it.
  for (auto& watcher : Watchers()) {
    if (watcher->EnableRaisingEvents() && !watcher->IsDisposed()) active.push_back(watcher);
  }
  return active;
}

void FakeFileSystemWatcherFactory::FailCreate(std::exception_ptr error) {
  std::lock_guard lock(mutex_);
  createFailure_ = std::move(error);
}

void FakeFileSystemWatcherFactory::FailStart(std::exception_ptr error, std::string path) {
  std::lock_guard lock(mutex_);
  startFailure_ = std::move(error);
  startFailurePath_ = std::move(path);
}

size_t FakeFileSystemWatcherFactory::RaiseChanged(const std::string& fullPath) {
  const size_t slash = fullPath.rfind('/');
  // "/etc/quillon/Inkwell.config" splits into "/etc/quillon" and "Inkwell.config". "/x" gives
  // folder "/" because slash is 0. A path without "/" gives an empty folder and the whole path as
  // name.
  const std::string folder = slash == std::string::npos ? "" : fullPath.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
  size_t raised = 0;
  // The mutex is not recursive, so a handler that called Create on this factory would deadlock if
  // the lock were still held.
  for (auto& watcher : ActiveWatchers()) {  // raised outside the factory's lock
    if (WithoutTrailingSlashes(watcher->Path()) != WithoutTrailingSlashes(folder)) continue;
    // Filters compare by exact equality only; an empty filter accepts any name.
    if (!watcher->Filter().empty() && watcher->Filter() != name) continue;
    if (watcher->RaiseChanged(name)) ++raised;
  }
  return raised;
}

ScopedFileSystemWatcherFactory::ScopedFileSystemWatcherFactory(
    std::shared_ptr<Platform::IFileSystemWatcherFactory> factory)
    : previous_(Platform::IFileSystemWatcherFactory::Install(std::move(factory))) {}

// Restores whatever factory was current before this scope began.
ScopedFileSystemWatcherFactory::~ScopedFileSystemWatcherFactory() {
  Platform::IFileSystemWatcherFactory::Install(std::move(previous_));
}

}  // namespace TestSupport
