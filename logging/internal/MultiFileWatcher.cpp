/*
 * Watches individual files with one platform FileSystemWatcher per requested path. Each platform
 * watcher watches the file's folder with the file name as its filter. The change events of all of
 * them are forwarded to a single FileChanged event. The filters, that event and the
 * path-to-watcher map live in State, which is held through a shared_ptr. The platform handlers
 * therefore keep only a weak_ptr and drop events once the MultiFileWatcher is gone. Watch
 * normalises a path and calls TryAddWatch; StopWatching and Dispose empty the map and stop each
 * watcher.
 */
#include "logging/internal/MultiFileWatcher.h"

#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "logging/InternalLogger.h"
#include "logging/LogManager.h"
#include "logging/internal/ExceptionHelper.h"
#include "platform/Exception.h"

namespace Inkwell::Internal {

struct MultiFileWatcher::State {
  explicit State(Platform::NotifyFilters filters) : notifyFilters(filters) {}

  void RaiseFileChanged(Platform::FileSystemWatcher& sender, const Platform::FileSystemEventArgs& change) {
    // Each handler is called separately, so a failing handler is logged at Error and the remaining
    // handlers still run.
    fileChanged.RaiseEach([&](const FileChangedEvent::Handler& handler) {
      try {
        handler(sender, change);
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
        InternalLogger::Error(error, "Error handling event from FileSystemWatcher with file-filter: '{0}' in directory: {1}",
                              change.Name(), change.FullPath());
      }
    });
  }

  // Static, so it works without the object; a null sender logs empty filter and directory strings.
  static void ReportWatcherError(const Platform::FileSystemWatcher* sender, const Platform::ErrorEventArgs& error) {
    InternalLogger::Warn(error.GetException(), "Error from FileSystemWatcher with file-filter '{0}' in directory: {1}",
                         sender != nullptr ? sender->Filter() : std::string(),
                         sender != nullptr ? sender->Path() : std::string());
  }

  const Platform::NotifyFilters notifyFilters;
  FileChangedEvent fileChanged;
  std::mutex mutex;
  // Keyed by the path exactly as passed to Watch, so two spellings of one file get two watchers.
  std::map<std::string, std::shared_ptr<Platform::FileSystemWatcher>> watchers;  // under mutex
};

namespace {

// The set-up failures that only mean "this file cannot be watched here".
bool IsAccessOrSupportFailure(const std::exception_ptr& error) {
  // Classifies the exception by rethrowing it and matching catch clauses in order.
  try {
    std::rethrow_exception(error);
  } catch (const Platform::UnauthorizedAccessException&) {
    return true;
  } catch (const Platform::NotSupportedException&) {
    return true;
  } catch (const Platform::NotImplementedException&) {
    return true;
  } catch (...) {
    return false;
  }
}

void DetachHandlers(Platform::FileSystemWatcher& watcher) noexcept {
  watcher.Created().Clear();
  watcher.Changed().Clear();
  watcher.Deleted().Clear();
  watcher.Renamed().Clear();
  watcher.Error().Clear();
}

}  // namespace

MultiFileWatcher::MultiFileWatcher(Platform::NotifyFilters notifyFilters)
    : state_(std::make_shared<State>(notifyFilters)) {}

// Dispose may rethrow under ThrowExceptions, and a destructor must not let that escape.
MultiFileWatcher::~MultiFileWatcher() {
  try {
    Dispose();
  } catch (...) {
    // Only a stop failure under ThrowExceptions gets here: the platform watchers dispose themselves.
  }
}

Platform::NotifyFilters MultiFileWatcher::NotifyFilters() const noexcept { return state_->notifyFilters; }

MultiFileWatcher::FileChangedEvent& MultiFileWatcher::FileChanged() noexcept { return state_->fileChanged; }

void MultiFileWatcher::Watch(std::span<const std::string> paths) {
  for (const std::string& path : paths) Watch(path);
}

void MultiFileWatcher::Watch(const std::string& path) {
  try {
    const std::filesystem::path file(path);
    const std::string filter = file.filename().string();
    // Example: "logs/app.log" gives filter "app.log" and folder "logs", then an absolute,
    // normalised folder such as "/srv/logs". A bare "app.log" has no parent, so "." is used.
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    std::string fullFolder = std::filesystem::absolute(folder).lexically_normal().string();
    // Normalising "/cwd/." leaves a trailing '/', which is removed here; a root of "/" is kept.
    if (fullFolder.size() > 1 && fullFolder.back() == '/') fullFolder.pop_back();
    std::error_code ignored;
    // The error_code overload turns a missing or unreadable folder into a warning and a return
    // instead of an exception.
    if (!std::filesystem::is_directory(fullFolder, ignored)) {
      InternalLogger::Warn("Cannot watch file-filter '{0}' when non-existing directory: {1}", filter, fullFolder);
      return;
    }
    if (TryAddWatch(path, fullFolder, filter)) {
      InternalLogger::Debug("Start watching file-filter '{0}' in directory: {1}", filter, fullFolder);
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Debug(error, "Failed to start FileSystemWatcher with file-path: {0}", path);
    // The failure is always logged at Debug and is rethrown only under ThrowExceptions.
    if (LogManager::ThrowExceptions()) throw;
  }
}

bool MultiFileWatcher::TryAddWatch(const std::string& path, const std::string& folder, const std::string& filter) {
  // The lock is held through creation, handler set-up and insertion, so two concurrent calls for
  // one path cannot both create a watcher.
  std::lock_guard<std::mutex> guard(state_->mutex);
  // A path already watched returns false, so Watch writes no Debug line for it.
  if (state_->watchers.count(path) != 0) return false;

  std::shared_ptr<Platform::FileSystemWatcher> watcher;
  try {
    watcher = Platform::IFileSystemWatcherFactory::Current()->Create(folder, filter, state_->notifyFilters);
    const std::weak_ptr<State> weakState = state_;
    const auto changed = [weakState](Platform::FileSystemWatcher& sender, const Platform::FileSystemEventArgs& change) {
      if (const auto state = weakState.lock()) state->RaiseFileChanged(sender, change);
    };
    // The handlers belong to the platform watcher alone: StopWatching clears its events.
    static_cast<void>(watcher->Created().Add(changed));
    static_cast<void>(watcher->Changed().Add(changed));
    static_cast<void>(watcher->Deleted().Add(changed));
    // RenamedEventArgs is passed to the shared forwarding lambda as a FileSystemEventArgs.
    static_cast<void>(watcher->Renamed().Add(
        [changed](Platform::FileSystemWatcher& sender, const Platform::RenamedEventArgs& change) { changed(sender, change); }));
    static_cast<void>(watcher->Error().Add(
        [weakState](Platform::FileSystemWatcher& sender, const Platform::ErrorEventArgs& error) {
          if (const auto state = weakState.lock()) State::ReportWatcherError(&sender, error);
        }));
    // Raising is enabled only after every handler is attached, and the watcher is stored only
    // after enabling succeeds.
    watcher->SetEnableRaisingEvents(true);
    state_->watchers.emplace(path, watcher);
    return true;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Error(error, "Failed to start FileSystemWatcher with file-filter '{0}' in directory: {1}", filter,
                          folder);
    // A watcher not kept is released here; destroying it disposes it.
    if (IsAccessOrSupportFailure(error)) return false;
    // Only failures other than access or support failures get here: they are rethrown under
    // ThrowExceptions, and otherwise a watcher that was created is stopped.
    if (LogManager::ThrowExceptions()) throw;
    if (watcher) StopWatching(watcher);
    return false;
  }
}

void MultiFileWatcher::StopWatching() {
  std::map<std::string, std::shared_ptr<Platform::FileSystemWatcher>> watchers;
  {
    std::lock_guard<std::mutex> guard(state_->mutex);
    // Swapping under the lock empties the map at once, so Watch may add paths again while the old
    // watchers are stopped.
    watchers.swap(state_->watchers);
  }
  // Stopped outside the lock: the internal log's subscribers may call back into this watcher.
  std::exception_ptr failure;
  for (const auto& [path, watcher] : watchers) {
    try {
      StopWatching(watcher);
    } catch (...) {
      // Only the first failure is kept; every remaining watcher is still stopped before it is
      // rethrown.
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void MultiFileWatcher::StopWatching(const std::shared_ptr<Platform::FileSystemWatcher>& watcher) {
  if (!watcher) return;
  try {
    InternalLogger::Debug("Stop watching file-filter '{0}' in directory: {1}", watcher->Filter(), watcher->Path());
    // Raising is turned off first, then the handlers are cleared, and only then is the watcher
    // disposed.
    watcher->SetEnableRaisingEvents(false);
    DetachHandlers(*watcher);
    watcher->Dispose();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Error(error, "Failed to stop FileSystemWatcher with file-filter '{0}' in directory: {1}",
                          watcher->Filter(), watcher->Path());
    if (LogManager::ThrowExceptions()) throw;
  }
}

void MultiFileWatcher::Dispose() {
  // Subscribers are removed first, so events arriving while the watchers stop reach no one.
  state_->fileChanged.Clear();
  StopWatching();
}

void MultiFileWatcher::OnFileChanged(Platform::FileSystemWatcher& sender, const Platform::FileSystemEventArgs& change) {
  state_->RaiseFileChanged(sender, change);
}

void MultiFileWatcher::OnWatcherError(const Platform::FileSystemWatcher* sender, const Platform::ErrorEventArgs& error) {
  State::ReportWatcherError(sender, error);
}

}  // namespace Inkwell::Internal
