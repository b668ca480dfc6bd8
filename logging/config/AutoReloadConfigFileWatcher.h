// AutoReloadConfigFileWatcher: watches the files of a log factory's active XML configuration
// (through an Internal::MultiFileWatcher) and, 1000 ms after the last change (the timer restarts on
// each change), reads the configuration again and makes the new one the factory's. One watcher per
// factory, in a process-wide table keyed by the factory's identity (a weak_ptr: the table neither
// keeps a factory alive nor lets a new factory at a reused address find an old watcher).
//
// Threads: change events arrive on the platform's watcher thread and the timer fires on a pool
// thread. The watcher's lock guards only the timer and the disposing flag; the reload runs outside
// it. The change handler never takes the factory's lock (it reads the active configuration through
// its atomic read), because the factory holds that lock while it starts (a file changed since its
// read counts as a change then) and disposes this watcher. Activating the new configuration
// disposes this watcher from its own timer callback: the timer is disposed without waiting, and
// callbacks hold shared_ptrs to the watcher. The reload replaces only the configuration it read
// (LogFactory::ReplaceConfiguration checks under the factory's lock), so a configuration the
// application sets meanwhile is never replaced by the file.
//
// No change is lost across a reload: a watcher is started once its configuration is active (the
// factory tells the configuration after publishing it) and disposed before another one is, so
// every change it hears reloads that configuration. From the read to the new watcher's start no
// platform watcher listens, so as it starts each watched file is compared with the stamp (size,
// last write and status change times) it had before it was read
// (XmlLoggingConfiguration::FilesLookedAt); one that differs starts its timer as a change would.
// The same holds where watching starts again: when the application sets the active configuration
// again, and after an activation that fails, where the old files are watched again and compared
// with the stamps of the failed read (so an activation that keeps failing is not tried again
// without a further change). A reload that fails keeps the old configuration and its files
// watched, and watches the files the failed read tried as well (an include that does not parse,
// or is new), so that correcting any of them reloads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "logging/internal/MultiFileWatcher.h"
#include "platform/Event.h"

namespace Platform {
class ITimer;
}  // namespace Platform

namespace Inkwell {
class LogFactory;
}

namespace Inkwell::Config {

class LoggingConfiguration;
class XmlLoggingConfiguration;

class AutoReloadConfigFileWatcher : public std::enable_shared_from_this<AutoReloadConfigFileWatcher> {
  struct Passkey {};

 public:
  static constexpr int64_t kReloadDelayMs = 1000;
  // The changes watched: attributes, size, last write, creation time and security.
  static constexpr Platform::NotifyFilters kWatchedChanges =
      Platform::NotifyFilters::Attributes | Platform::NotifyFilters::Size | Platform::NotifyFilters::LastWrite |
      Platform::NotifyFilters::CreationTime | Platform::NotifyFilters::Security;

  // A watcher for the factory, subscribed to its file watcher's FileChanged.
  static std::shared_ptr<AutoReloadConfigFileWatcher> Create(std::weak_ptr<Inkwell::LogFactory> logFactory);
  AutoReloadConfigFileWatcher(Passkey, std::weak_ptr<Inkwell::LogFactory> logFactory);
  ~AutoReloadConfigFileWatcher();
  AutoReloadConfigFileWatcher(const AutoReloadConfigFileWatcher&) = delete;
  AutoReloadConfigFileWatcher& operator=(const AutoReloadConfigFileWatcher&) = delete;

  // The factory's watcher (none when it has none).
  static std::shared_ptr<AutoReloadConfigFileWatcher> Find(const std::weak_ptr<Inkwell::LogFactory>& logFactory);
  // Stores the watcher as the factory's, replacing any other.
  static void Store(const std::weak_ptr<Inkwell::LogFactory>& logFactory,
                    std::shared_ptr<AutoReloadConfigFileWatcher> watcher);

  // Watches the files too (paths already watched stay as they are).
  void Watch(std::span<const std::string> fullPaths);
  // Watches the configuration's AutoReloadFileNames too; one that looks different now than before
  // the configuration read it changed while no watcher listened, and counts as a change.
  void WatchSinceRead(const XmlLoggingConfiguration& configuration);
  // Stops watching every file; a failure is written at Warn and thrown on under ThrowExceptions
  // (the process-wide setting or the factory's).
  void TryUnwatchConfigFile();
  bool IsDisposing() const;
  // Unsubscribes, disposes the pending timer (without waiting: this may run inside its callback)
  // and the file watcher. Idempotent.
  void Dispose();

  // A watched file changed (the file watcher's FileChanged calls it; tests may too).
  void OnFileChanged();

 private:
  void ReloadTimer(const std::shared_ptr<LoggingConfiguration>& oldConfiguration);
  // A file `read` watches that looks different now than before it was read counts as a change.
  void FollowChangesSinceRead(const XmlLoggingConfiguration& read);
  // After a reload failed: the files its read tried are watched as well (the old configuration's
  // stay), so that correcting one of them reloads; one changed since it was read counts as a change.
  void WatchFailedRead(const XmlLoggingConfiguration& attempt);

  std::weak_ptr<Inkwell::LogFactory> logFactory_;
  Internal::MultiFileWatcher fileWatcher_{kWatchedChanges};
  mutable std::mutex lock_;
  std::shared_ptr<Platform::ITimer> reloadTimer_;  // under lock_
  bool disposing_ = false;                         // under lock_
  Platform::ScopedEventConnection fileChanged_;
};

}  // namespace Inkwell::Config
