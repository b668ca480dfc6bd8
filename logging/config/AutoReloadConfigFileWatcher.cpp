#include "logging/config/AutoReloadConfigFileWatcher.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "logging/InternalLogger.h"
#include "logging/LogFactory.h"
#include "logging/LogManager.h"
#include "logging/config/XmlLoggingConfiguration.h"
#include "logging/internal/ExceptionHelper.h"
#include "platform/Timer.h"

namespace Inkwell::Config {
namespace {

using Internal::ExceptionHelper;
using WatcherPtr = std::shared_ptr<AutoReloadConfigFileWatcher>;

// Whether a file the configuration watches looks different now than before it was read.
bool ChangedSinceRead(const XmlLoggingConfiguration& configuration) {
  const std::vector<std::string> watched = configuration.AutoReloadFileNames();
  const auto& lookedAt = configuration.FilesLookedAt();
  return std::any_of(lookedAt.begin(), lookedAt.end(), [&](const auto& entry) {
    return std::find(watched.begin(), watched.end(), entry.first) != watched.end() &&
           XmlLoggingConfiguration::StampOf(entry.first) != entry.second;
  });
}

// The factories' watchers. Entries of factories that are gone are dropped when met.
struct WatcherTable {
  std::mutex lock;
  std::vector<std::pair<std::weak_ptr<Inkwell::LogFactory>, WatcherPtr>> entries;

  static WatcherTable& Instance() {
    static auto* table = new WatcherTable();  // never destroyed: factories may outlive static destruction
    return *table;
  }
  static bool SameOwner(const std::weak_ptr<Inkwell::LogFactory>& a, const std::weak_ptr<Inkwell::LogFactory>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
  }
  void DropExpired() {
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const auto& entry) { return entry.first.expired(); }),
                  entries.end());
  }
};

}  // namespace

AutoReloadConfigFileWatcher::AutoReloadConfigFileWatcher(Passkey, std::weak_ptr<Inkwell::LogFactory> logFactory)
    : logFactory_(std::move(logFactory)) {}

// The file watcher stops its platform watchers when it goes.
AutoReloadConfigFileWatcher::~AutoReloadConfigFileWatcher() = default;

WatcherPtr AutoReloadConfigFileWatcher::Create(std::weak_ptr<Inkwell::LogFactory> logFactory) {
  auto watcher = std::make_shared<AutoReloadConfigFileWatcher>(Passkey{}, std::move(logFactory));
  // A delivery may outlive the watcher: the handler holds it only weakly.
  const std::weak_ptr<AutoReloadConfigFileWatcher> self = watcher;
  watcher->fileChanged_ = watcher->fileWatcher_.FileChanged().Add(
      [self](Platform::FileSystemWatcher&, const Platform::FileSystemEventArgs&) {
        if (const auto alive = self.lock()) alive->OnFileChanged();
      });
  return watcher;
}

WatcherPtr AutoReloadConfigFileWatcher::Find(const std::weak_ptr<Inkwell::LogFactory>& logFactory) {
  WatcherTable& table = WatcherTable::Instance();
  std::lock_guard<std::mutex> guard(table.lock);
  table.DropExpired();
  for (const auto& [key, watcher] : table.entries) {
    if (WatcherTable::SameOwner(key, logFactory)) return watcher;
  }
  return nullptr;
}

void AutoReloadConfigFileWatcher::Store(const std::weak_ptr<Inkwell::LogFactory>& logFactory, WatcherPtr watcher) {
  WatcherTable& table = WatcherTable::Instance();
  WatcherPtr replaced;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    table.DropExpired();
    for (auto& entry : table.entries) {
      if (WatcherTable::SameOwner(entry.first, logFactory)) {
        replaced = std::exchange(entry.second, std::move(watcher));
        break;
      }
    }
    if (watcher) table.entries.emplace_back(logFactory, std::move(watcher));
  }
  // `replaced` goes here, outside the table's lock.
}

void AutoReloadConfigFileWatcher::Watch(std::span<const std::string> fullPaths) { fileWatcher_.Watch(fullPaths); }

void AutoReloadConfigFileWatcher::WatchSinceRead(const XmlLoggingConfiguration& configuration) {
  Watch(configuration.AutoReloadFileNames());
  FollowChangesSinceRead(configuration);
}

void AutoReloadConfigFileWatcher::TryUnwatchConfigFile() {
  try {
    fileWatcher_.StopWatching();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Warn(error, "AutoReload Config File Monitor failed to stop file watcher.");
    const auto factory = logFactory_.lock();
    if (LogManager::ThrowExceptions() || (factory && factory->ThrowExceptions())) throw;
  }
}

bool AutoReloadConfigFileWatcher::IsDisposing() const {
  std::lock_guard<std::mutex> guard(lock_);
  return disposing_;
}

void AutoReloadConfigFileWatcher::Dispose() {
  std::shared_ptr<Platform::ITimer> timer;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (disposing_) return;
    disposing_ = true;
    timer = std::move(reloadTimer_);
  }
  fileChanged_.Disconnect();
  // Dispose() of a timer never waits for a running callback, so this may run inside one.
  if (timer) timer->Dispose();
  fileWatcher_.Dispose();
}

void AutoReloadConfigFileWatcher::OnFileChanged() {
  std::lock_guard<std::mutex> guard(lock_);
  if (disposing_) return;
  if (reloadTimer_) {
    reloadTimer_->Change(kReloadDelayMs, Platform::ITimer::Infinite);
    return;
  }
  const auto factory = logFactory_.lock();
  if (!factory) return;
  // The factory's atomic read: its lock may be held by a thread disposing this watcher. This
  // watcher listens only while the configuration it was started for is active (started once it
  // is, disposed before another one is), so that is the one read here.
  std::shared_ptr<LoggingConfiguration> configuration = factory->ActiveConfiguration();
  if (!configuration) return;
  reloadTimer_ = Platform::ITimerFactory::Current()->CreateTimer(
      [self = shared_from_this(), configuration] { self->ReloadTimer(configuration); }, kReloadDelayMs,
      Platform::ITimer::Infinite);
}

void AutoReloadConfigFileWatcher::FollowChangesSinceRead(const XmlLoggingConfiguration& read) {
  // No watcher listened to the files between their read and now.
  if (!ChangedSinceRead(read)) return;
  InternalLogger::Debug("AutoReload Config File Monitor found a file changed since it was read");
  OnFileChanged();
}

void AutoReloadConfigFileWatcher::WatchFailedRead(const XmlLoggingConfiguration& attempt) {
  // A disposed watcher has no subscriber left: files watched for it would report to nobody.
  if (!IsDisposing()) WatchSinceRead(attempt);
}

void AutoReloadConfigFileWatcher::ReloadTimer(const std::shared_ptr<LoggingConfiguration>& oldConfiguration) {
  if (IsDisposing()) return;
  InternalLogger::Info("AutoReload Config File Monitor reloading configuration...");
  std::shared_ptr<Platform::ITimer> timer;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (disposing_) return;
    timer = std::move(reloadTimer_);
  }
  if (timer) timer->Dispose();

  const auto factory = logFactory_.lock();
  if (!factory) return;
  std::shared_ptr<LoggingConfiguration> newConfiguration;
  std::shared_ptr<XmlLoggingConfiguration> attempt;
  try {
    if (factory->ActiveConfiguration() != oldConfiguration) {
      InternalLogger::Debug("AutoReload Config File Monitor skipping reload, since existing Inkwell config has changed.");
      return;
    }
    if (auto xml = std::dynamic_pointer_cast<XmlLoggingConfiguration>(oldConfiguration)) {
      newConfiguration = xml->ReloadConfiguration(&attempt);
    }
    if (!newConfiguration || newConfiguration == oldConfiguration) {
      InternalLogger::Debug("AutoReload Config File Monitor skipping reload, since new configuration has not changed.");
      return;
    }
    if (factory->ActiveConfiguration() != oldConfiguration) {
      InternalLogger::Debug("AutoReload Config File Monitor skipping reload, since existing Inkwell config has changed.");
      return;
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Warn(error, "AutoReload Config File Monitor failed to reload Inkwell LoggingConfiguration.");
    if (attempt) WatchFailedRead(*attempt);
    return;
  }

  try {
    TryUnwatchConfigFile();
    // Only over the configuration read: one the application set since the check above stays.
    // Its watcher starts once it is active, and takes the changes made since it was read.
    if (!factory->ReplaceConfiguration(oldConfiguration, newConfiguration)) {
      InternalLogger::Debug("AutoReload Config File Monitor skipping reload, since existing Inkwell config has changed.");
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Warn(error, "AutoReload Config File Monitor failed to activate new Inkwell LoggingConfiguration.");
    // A disposed watcher has no subscriber left: files watched for it would report to nobody.
    auto xml = std::dynamic_pointer_cast<XmlLoggingConfiguration>(oldConfiguration);
    if (xml && !IsDisposing()) {
      Watch(xml->AutoReloadFileNames());
      // Compared with what the failed read saw, not with the old read: an activation that keeps
      // failing is tried again only after a further change.
      if (attempt) FollowChangesSinceRead(*attempt);
    }
  }
}

}  // namespace Inkwell::Config
