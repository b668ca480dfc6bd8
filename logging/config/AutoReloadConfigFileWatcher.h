// AutoReloadConfigFileWatcher: watches the files of a log factory's active XML configuration and,
// 1000 ms after the last change (the timer restarts on each change), reads the configuration again
// and makes the new one the factory's. One watcher per factory, in a process-wide table keyed by the
// factory's identity (a weak_ptr: the table neither keeps a factory alive nor lets a new factory at
// a reused address find an old watcher).
//
// Threads: change events arrive on the platform's watcher thread and the timer fires on a pool
// thread. The watcher's lock guards only the timer and the disposing flag; the reload runs outside
// it. The change handler never takes the factory's lock (it reads the active configuration through
// its atomic read), because the factory holds that lock while it disposes this watcher. Activating
// the new configuration disposes this watcher from its own timer callback: the timer is disposed
// without waiting, and callbacks hold shared_ptrs to the watcher.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Platform {
class FileSystemWatcher;
class ITimer;
}  // namespace Platform

namespace Inkwell {
class LogFactory;
}

namespace Inkwell::Config {

class LoggingConfiguration;

class AutoReloadConfigFileWatcher : public std::enable_shared_from_this<AutoReloadConfigFileWatcher> {
 public:
  static constexpr int64_t kReloadDelayMs = 1000;

  explicit AutoReloadConfigFileWatcher(std::weak_ptr<Inkwell::LogFactory> logFactory);
  ~AutoReloadConfigFileWatcher();
  AutoReloadConfigFileWatcher(const AutoReloadConfigFileWatcher&) = delete;
  AutoReloadConfigFileWatcher& operator=(const AutoReloadConfigFileWatcher&) = delete;

  // The factory's watcher (none when it has none, or only a disposed one).
  static std::shared_ptr<AutoReloadConfigFileWatcher> Find(const std::weak_ptr<Inkwell::LogFactory>& logFactory);
  // Stores the watcher as the factory's, replacing any other.
  static void Store(const std::weak_ptr<Inkwell::LogFactory>& logFactory,
                    std::shared_ptr<AutoReloadConfigFileWatcher> watcher);

  // Watches the files too (paths already watched stay as they are).
  void Watch(const std::vector<std::string>& fullPaths);
  // Stops watching every file; a failure is written at Warn and thrown on under ThrowExceptions.
  void TryUnwatchConfigFile();
  bool IsDisposing() const;
  void Dispose();

  // A watched file changed (the platform watchers call it; tests may too).
  void OnFileChanged();

 private:
  void ReloadTimer(const std::shared_ptr<LoggingConfiguration>& oldConfiguration);
  void StopWatching();

  std::weak_ptr<Inkwell::LogFactory> logFactory_;
  mutable std::mutex lock_;
  std::shared_ptr<Platform::ITimer> reloadTimer_;
  bool disposing_ = false;
  std::mutex watchersLock_;
  std::map<std::string, std::shared_ptr<Platform::FileSystemWatcher>> watchers_;
};

}  // namespace Inkwell::Config
