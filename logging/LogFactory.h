// LogFactory: owns the active logging configuration and the loggers made from it.
//
// A factory is always held by a std::shared_ptr (make it with std::make_shared): its loggers hold
// it. It loads a configuration through its loader when the first logger is made, hands each logger
// its per-level target chains, rebuilds them when the configuration or the threshold changes,
// flushes and closes the targets, and shuts itself down when the process ends (AutoShutdown).
//
// Changes: every configuration change (SetConfiguration, ReplaceConfiguration, the first load,
// ReconfigExistingLoggers and the settings that call it, Dispose) joins one queue per factory and
// is made in the order asked for, one at a time, with the retirement of the configuration it
// replaces: the new one is initialised (a failure under ThrowConfigExceptions closes what it
// initialised, leaves the active one as it was and reaches the caller) and takes over the layouts
// it keeps from the active one, each in one step; it becomes active under the factory lock with
// the loggers' new chains and is told so only then (OnConfigurationAssigned); then the factory
// waits for the writes still going through the old chains, flushes the old configuration (15 s
// in all) and closes what of it the active one does not hold.
//
// An ordinary thread makes its change itself (and any queued ahead of it) and returns once it is
// complete. A thread that may hold what a change needs posts its change and returns at once: one
// inside a target's write or holding a target's lock (a wrapper's worker too), one holding the
// factory lock (an internal-log subscriber) and one making another change. A thread of the
// factory's own, never a pool worker, or the next thread that makes a change, makes it shortly
// after, in order; SetConfiguration then returns before it is active and ReplaceConfiguration
// returns false. A factory no std::shared_ptr owns makes every change on the asking thread.
//
// Handlers of LoggerReconfigured and ConfigurationChanged run on the thread that made the change
// (the asking thread, for a change it waited for), once it is complete and that thread holds no
// lock; a handler that throws is written to the internal log at Error. The factory lock guards
// the bookkeeping only (the configuration pointer, the logger cache, the candidate paths); lock
// order: changes, factory lock, configuration, targets.
//
// Flush waits, within its time-out, for the changes asked for before it (but on a thread that
// would post a change: it cannot wait for them), and says true only when they and the active
// configuration's flush are done. Dispose is a change too: made after those asked before it; it
// waits at most 500 ms to make it, and otherwise leaves it to the thread making changes.
//
// A factory destroyed without Dispose closes its configuration in its destructor, unless its last
// owner was a pointer the library held (LoggingConfiguration::LogFactory() and the like, read by a
// target inside a write): then a thread of its own flushes it (at most 15 s) and closes it.
//
// At process exit every factory with AutoShutdown flushes (with the changes still pending) and
// then disposes itself; the flushes of all factories, and the waits before their closes, end
// within one shutdown flush time-out (1.5 s) from the start of the exit handlers. After a
// completed flush the configuration is closed, which that time does not cut short: the close
// writes what the targets were handed since the flush (an asynchronous wrapper's queue, at most
// its QueueLimit with Discard or Block, all that was queued with Grow; a buffering wrapper's
// buffer; footers), closes the files and waits only for writes under way. After a time-out the
// targets stay open and a Warn says so. A configuration left by a library hold is flushed and
// closed the same way. The stop handler owns its factory while it runs (a factory dropped
// meanwhile is destroyed as the handler ends); a factory destroyed before its handler's turn is
// skipped.
//
// Example:
//   auto factory = std::make_shared<Inkwell::LogFactory>();
//   auto configuration = std::make_shared<Inkwell::Config::LoggingConfiguration>(factory.get());
//   configuration->AddRule(LogLevel::Debug, LogLevel::Fatal, target, "*");
//   factory->SetConfiguration(configuration);
//   factory->GetLogger("MyApp")->Info("started");
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/LogFactoryExceptionSettings.h"
#include "logging/LogLevel.h"
#include "logging/Logger.h"
#include "logging/TargetWithFilterChain.h"
#include "logging/internal/PublishedPointer.h"
#include "platform/CancellationToken.h"
#include "platform/Event.h"
#include "platform/TypeOf.h"

namespace Platform {
class CultureInfo;
class IThreadPool;
class ITimerFactory;
}  // namespace Platform

namespace Inkwell {

class ILogMessageFormatter;
class ILogFactoryFormatting;
class IValueFormatter;

namespace Config {
class LoggingConfiguration;
class ServiceRepository;
class ServiceRepositoryInternal;
class ServiceType;
}  // namespace Config

namespace Internal {
class IAppEnvironment;
}

class LogFactory;

// Finds and reads the configuration a factory starts with.
class ILoggingConfigurationLoader {
 public:
  virtual ~ILoggingConfigurationLoader() = default;
  // The configuration to activate, or null when none is found.
  virtual std::shared_ptr<Config::LoggingConfiguration> Load(LogFactory& logFactory) = 0;
  // The files the loader looks for (with a file name: that file in the usual places).
  virtual std::vector<std::string> GetDefaultCandidateConfigFilePaths(std::optional<std::string_view> fileName) = 0;

 protected:
  ILoggingConfigurationLoader() = default;
  ILoggingConfigurationLoader(const ILoggingConfigurationLoader&) = default;
  ILoggingConfigurationLoader& operator=(const ILoggingConfigurationLoader&) = default;
};

// The loader of a factory made without one: finds nothing.
class NullConfigurationLoader final : public ILoggingConfigurationLoader {
 public:
  std::shared_ptr<Config::LoggingConfiguration> Load(LogFactory&) override { return nullptr; }
  std::vector<std::string> GetDefaultCandidateConfigFilePaths(std::optional<std::string_view>) override { return {}; }
};

// What ConfigurationChanged reports: the configuration now active and the one it replaced.
struct LoggingConfigurationChangedEventArgs {
  std::shared_ptr<Config::LoggingConfiguration> ActivatedConfiguration;
  std::shared_ptr<Config::LoggingConfiguration> DeactivatedConfiguration;
};

class LogFactory : public ILogFactoryExceptionSettings, public std::enable_shared_from_this<LogFactory> {
 public:
  using ConfigurationChangedEvent = Platform::Event<const LoggingConfigurationChangedEventArgs&>;

  // Both optional: the loader (none: Config::LoggingConfigurationFileLoader, which looks for the XML file
  // beside the program) and the application environment
  // (none: the process-wide default).
  explicit LogFactory(std::shared_ptr<ILoggingConfigurationLoader> configLoader = nullptr,
                      std::shared_ptr<Internal::IAppEnvironment> appEnvironment = nullptr);
  ~LogFactory() override;
  LogFactory(const LogFactory&) = delete;
  LogFactory& operator=(const LogFactory&) = delete;

  // ---- Configuration ----

  // The active configuration; the first read asks the loader (unless disposing). Null when none.
  std::shared_ptr<Config::LoggingConfiguration> Configuration();
  // The active configuration without loading one (null when none).
  std::shared_ptr<Config::LoggingConfiguration> ActiveConfiguration() const { return configuration_.Load(); }
  // Activates the new configuration (null: none), then flushes and closes the old one (but what
  // the new one holds). On a disposing factory the new configuration is closed instead. When the
  // new configuration fails to initialise and the policy rethrows (ThrowConfigExceptions), the
  // failure is thrown, what it initialised is closed and the active configuration stays.
  void SetConfiguration(std::shared_ptr<Config::LoggingConfiguration> configuration);
  // SetConfiguration only while `expected` is the active configuration (checked as the change is
  // made); false, changing nothing, when another one was set meanwhile (a reload never replaces
  // it), and false when the factory is disposing (the new configuration is closed). Also false
  // when the change is posted (see "Changes" above): it is made then, if `expected` is still active.
  bool ReplaceConfiguration(const std::shared_ptr<Config::LoggingConfiguration>& expected,
                            std::shared_ptr<Config::LoggingConfiguration> configuration);
  // Rebuilds every live logger's chains from the active configuration.
  void ReconfigExistingLoggers();
  ConfigurationChangedEvent& ConfigurationChanged() noexcept { return configurationChanged_; }

  // The files the application set, else the loader's candidates.
  std::vector<std::string> GetCandidateConfigFilePaths(std::optional<std::string_view> fileName = std::nullopt) const;
  void SetCandidateConfigFilePaths(std::vector<std::string> paths);
  void ResetCandidateConfigFilePath();

  // ---- Loggers ----

  // The logger of that name, made on first request.
  std::shared_ptr<Logger> GetLogger(std::string name);
  // The logger of that name and class TLogger (derived from Logger, default-constructible). When
  // its constructor fails, the failure is written at Error and a plain Logger takes its place
  // (unless the exception policy rethrows).
  template <typename TLogger>
  std::shared_ptr<Logger> GetLogger(std::string name) {
    static_assert(std::is_base_of_v<Logger, TLogger>, "a logger class must derive from Inkwell::Logger");
    static_assert(std::is_default_constructible_v<TLogger>, "a logger class needs a default constructor");
    return GetLoggerThreadSafe(std::move(name), typeid(TLogger), Platform::NameOf<TLogger>(),
                               [] { return std::shared_ptr<Logger>(std::make_shared<TLogger>()); });
  }

  // ---- Settings ----

  // Events below the threshold are not routed (default Trace).
  LogLevel GlobalThreshold() const noexcept;
  void SetGlobalThreshold(const std::optional<LogLevel>& level);
  // While suspended (the counter above 0) every logger is built as if the threshold were Off.
  void SuspendLogging();
  void ResumeLogging();
  bool IsLoggingEnabled() const noexcept { return suspendCounter_.load(std::memory_order_acquire) <= 0; }

  bool ThrowExceptions() const override { return throwExceptions_.load(std::memory_order_relaxed); }
  void SetThrowExceptions(bool value) noexcept { throwExceptions_.store(value, std::memory_order_relaxed); }
  std::optional<bool> ThrowConfigExceptions() const override;
  void SetThrowConfigExceptions(std::optional<bool> value) noexcept;
  bool AutoShutdown() const noexcept { return autoShutdown_.load(std::memory_order_relaxed); }
  void SetAutoShutdown(bool value);
  bool KeepVariablesOnReload() const noexcept { return keepVariablesOnReload_.load(std::memory_order_relaxed); }
  void SetKeepVariablesOnReload(bool value) noexcept { keepVariablesOnReload_.store(value, std::memory_order_relaxed); }
  // The factory's own default culture (null: none); copied into a configuration without one when
  // the configuration is activated.
  const Platform::CultureInfo* DefaultCultureInfo() const noexcept { return defaultCulture_.load(); }
  void SetDefaultCultureInfo(const Platform::CultureInfo* culture) noexcept { defaultCulture_.store(culture); }
  // The active configuration's DefaultCultureInfo, else the factory's (null: none).
  const Platform::CultureInfo* DefaultCulture() const;

  // The pool and timers FlushAsync and DisposeAsync use (null: the process-wide current ones).
  void SetThreadPool(std::shared_ptr<Platform::IThreadPool> pool);
  void SetTimerFactory(std::shared_ptr<Platform::ITimerFactory> timerFactory);

  // ---- Services and formatters ----

  const std::shared_ptr<Config::ServiceRepositoryInternal>& ServiceRepository() const noexcept { return repository_; }
  // The formatter events of this factory's loggers use, and the one for chains of one target (null
  // when the template parser is forced or the registered formatter is not the template formatter).
  std::shared_ptr<const ILogMessageFormatter> ActiveMessageFormatter() const { return messageFormatter_.Load(); }
  std::shared_ptr<const ILogMessageFormatter> SingleTargetMessageFormatter() const {
    return singleTargetMessageFormatter_.Load();
  }
  // The value formatter registered in the repository (kept up to date without a lock; an entry
  // registered as another type leaves the previous one).
  std::shared_ptr<IValueFormatter> ValueFormatterService() const { return valueFormatter_.Load(); }
  // The factory as its formatters see it.
  std::shared_ptr<const ILogFactoryFormatting> Formatting() const;

  // ---- Flush and shutdown ----

  // Waits for the changes asked for before it and flushes every target, at most the time-out
  // (default 15 s) in all; false when it ran out.
  bool Flush(std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Flushes and then calls the continuation (with the failure, "LogFactory Flush Timeout" after a
  // time-out).
  void Flush(AsyncContinuation asyncContinuation, std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Flushes without blocking. The future fails with OperationCanceledException "Inkwell LogFactory
  // Flush Timeout" after 15 s when the token cannot be cancelled, or when the token is cancelled.
  std::future<void> FlushAsync(Platform::CancellationToken cancellationToken = {});
  // Disposes once, after the changes asked for before it: closes the active configuration (its
  // targets) and drops the subscribers. When another thread goes on making changes for longer than
  // 500 ms, that thread disposes the factory after them.
  void Dispose();
  // Flushes without blocking, then disposes on the thread pool (at most 15 s).
  std::future<void> DisposeAsync(Platform::CancellationToken cancellationToken = {});
  bool IsDisposing() const noexcept { return isDisposing_.load(std::memory_order_acquire); }

  // A pointer that owns `factory` for the library's short holds (a target reading its
  // configuration's factory while it handles a write). When it turns out to be the last owner, the
  // factory closes its configuration on the thread pool instead of in the frame that let it go.
  static std::shared_ptr<LogFactory> HoldForLibrary(std::shared_ptr<LogFactory> factory);

  // ---- Test hooks ----

  // How long Dispose waits to make its change itself (500 ms).
  static std::chrono::milliseconds DisposeLockTimeout() noexcept;
  static void SetDisposeLockTimeout(std::chrono::milliseconds timeout) noexcept;
  // The time from the start of the exit handlers within which all their flushes end (1.5 s); a
  // close after a completed flush is not cut short by it.
  static std::chrono::milliseconds ShutdownFlushTimeout() noexcept;
  static void SetShutdownFlushTimeout(std::chrono::milliseconds timeout) noexcept;

 private:
  class FactoryFormatting;
  // Handler calls of a change, made once it is complete and its thread holds no lock.
  using Notifications = std::vector<std::function<void()>>;
  // A change asked for and its outcome (see "Changes" above).
  struct Change {
    std::function<bool(Notifications&)> make;
    bool waited = false;  // the asking thread waits for it and runs its handlers; under changeMutex_
    bool made = false;    // under changeMutex_
    bool result = false;  // set by the thread that made it, before `made`
    std::exception_ptr failure;
    Notifications notifications;
  };
  // The factory lock: a re-entrant mutex that knows its owner thread.
  class FactoryLock {
   public:
    void lock() {
      mutex_.lock();
      if (++depth_ == 1) ownerThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void unlock() {
      if (--depth_ == 0) ownerThread_.store(std::thread::id(), std::memory_order_relaxed);
      mutex_.unlock();
    }
    bool HeldByCurrentThread() const noexcept {
      return ownerThread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

   private:
    std::recursive_mutex mutex_;
    int depth_ = 0;                                 // under mutex_
    std::atomic<std::thread::id> ownerThread_{};  // written by the owner only
  };
  struct LoggerCacheKey {
    std::string name;
    std::type_index type;
    friend bool operator==(const LoggerCacheKey&, const LoggerCacheKey&) = default;
  };
  struct LoggerCacheKeyHash {
    std::size_t operator()(const LoggerCacheKey& key) const noexcept {
      return key.type.hash_code() ^ std::hash<std::string>()(key.name);
    }
  };
  using LoggerFactory = std::function<std::shared_ptr<Logger>()>;

  std::shared_ptr<Logger> GetLoggerThreadSafe(std::string name, std::type_index type, const std::string& typeName,
                                              const LoggerFactory& create);
  // Under the lock: the chains a logger of that name gets from the configuration (null: none).
  TargetWithFilterChain::LevelChainsPtr BuildLoggerConfiguration(
      std::string_view name, const Config::LoggingConfiguration* configuration) const;
  // Asks for a change: made here (waiting at most `wait` for the changes ahead of it, else left
  // to the thread making them) or posted; its result, or nothing when it is not made on return.
  std::optional<bool> MakeChange(std::function<bool(Notifications&)> make,
                                 std::optional<std::chrono::milliseconds> wait = std::nullopt);
  // Whether the calling thread may make changes: it holds nothing a change may need.
  bool MayMakeChangesHere() const noexcept;
  // Makes the queued changes, in order, until none is left; first waits for the thread making
  // changes now, unless `until` is made meanwhile, or `wait` passes (false).
  bool MakeQueuedChanges(Change* until, std::optional<std::chrono::milliseconds> wait, bool changeThread);
  // Waits for the changes asked for so far, at most until `deadline`; whether they are made.
  bool WaitForChanges(std::chrono::steady_clock::time_point deadline);
  static void RunNotifications(Notifications& notifications) noexcept;
  // The changes themselves, made one at a time.
  bool SetConfigurationNow(const std::shared_ptr<Config::LoggingConfiguration>* expected,
                           const std::shared_ptr<Config::LoggingConfiguration>& configuration,
                           Notifications& notifications);
  void ReopenActiveConfiguration(const std::shared_ptr<Config::LoggingConfiguration>& configuration,
                                 Notifications& notifications);
  void ReconfigExistingLoggersNow(Notifications& notifications);
  void DisposeNow(bool flushed, Notifications& notifications);
  // Initialises a configuration about to be activated; when that throws, closes what it
  // initialised (leaving what the active configuration holds) and throws on.
  void InitializeForActivation(Config::LoggingConfiguration& configuration);
  // Under the lock: makes the (initialised) configuration, or none, the active one and gives the
  // loggers its chains.
  void PublishUnderLock(const std::shared_ptr<Config::LoggingConfiguration>& configuration,
                        Notifications& notifications);
  // Under the lock: the chains the live loggers write through now.
  std::vector<std::weak_ptr<const TargetWithFilterChain>> LoggerChainsUnderLock();
  // Waits for the writes still going through the old chains, flushes the old configuration and
  // closes what of it the active configuration does not hold.
  void RetireConfiguration(const std::shared_ptr<Config::LoggingConfiguration>& old,
                           std::vector<std::weak_ptr<const TargetWithFilterChain>> oldChains);
  // Closes a configuration that did not become active (or is retired), but what the active one holds.
  void CloseUnactivatedConfiguration(Config::LoggingConfiguration& configuration);
  // Under the lock: the live loggers (expired cache entries are dropped).
  std::vector<std::shared_ptr<Logger>> LiveLoggersUnderLock();
  // Under the lock: gives each live logger its chains from the configuration (null: none); their
  // handlers run later.
  void RefreshLoggersUnderLock(const Config::LoggingConfiguration* configuration, Notifications& notifications);
  void RebuildMessageFormatters();
  void RefreshValueFormatter();
  void OnServiceTypeRegistered(const Config::ServiceType& serviceType);
  bool FlushInternal(std::chrono::milliseconds timeout, AsyncContinuation asyncContinuation);
  // Flushes the configuration (null: the active one, after the changes asked for before).
  bool FlushConfiguration(std::shared_ptr<Config::LoggingConfiguration> configuration,
                          std::chrono::milliseconds timeout, AsyncContinuation asyncContinuation);
  // Starts a flush of the active configuration; `done` runs once with the outcome (at once when
  // there is nothing to flush).
  void StartFlushAsync(const Platform::CancellationToken& cancellationToken,
                       std::function<void(const std::exception_ptr&)> done);
  // Disposes once; waits at most `wait` to make the disposal itself.
  void DisposeInternal(bool flushed, std::optional<std::chrono::milliseconds> wait);
  // Under the lock: takes the active configuration out (unless a flush timed out) and leaves the
  // loggers without targets; returns what is to be closed.
  std::shared_ptr<Config::LoggingConfiguration> DetachForDisposalUnderLock(bool flushed, Notifications& notifications);
  // In the destructor, when the thread may hold target locks: the configuration is flushed and
  // closed by a thread of its own.
  void DisposeLeftConfiguration();
  void OnStopLogging();
  void SubscribeShutdown();
  void UnsubscribeShutdown();
  std::shared_ptr<Platform::IThreadPool> Pool() const;
  std::shared_ptr<Platform::ITimerFactory> Timers() const;

  std::mutex changeMutex_;
  std::condition_variable changeProgress_;
  std::deque<std::shared_ptr<Change>> changes_;  // asked for, not made yet; under changeMutex_
  std::thread::id changer_;                      // the thread making changes now; under changeMutex_
  bool changeThreadStarting_ = false;  // a change thread started and not yet making them; under changeMutex_
  uint64_t changesAsked_ = 0;          // under changeMutex_
  uint64_t changesMade_ = 0;           // under changeMutex_
  mutable FactoryLock lock_;
  std::unordered_map<LoggerCacheKey, std::weak_ptr<Logger>, LoggerCacheKeyHash> loggerCache_;
  std::shared_ptr<ILoggingConfigurationLoader> configLoader_;
  std::shared_ptr<Internal::IAppEnvironment> appEnvironment_;
  std::shared_ptr<FactoryFormatting> formatting_;
  std::shared_ptr<Config::ServiceRepositoryInternal> repository_;
  Platform::EventConnection repositoryConnection_;
  Internal::PublishedPointer<Config::LoggingConfiguration> configuration_;
  std::atomic<bool> configLoaded_{false};
  bool everActivated_ = false;  // under the lock
  std::optional<std::vector<std::string>> candidateConfigFilePaths_;  // under the lock
  Internal::PublishedPointer<const ILogMessageFormatter> messageFormatter_;
  Internal::PublishedPointer<const ILogMessageFormatter> singleTargetMessageFormatter_;
  Internal::PublishedPointer<IValueFormatter> valueFormatter_;
  std::mutex formattersMutex_;
  std::atomic<int32_t> globalThreshold_;
  std::atomic<int32_t> suspendCounter_{0};
  std::atomic<bool> throwExceptions_{false};
  std::atomic<int8_t> throwConfigExceptions_{-1};  // -1 unset, 0 false, 1 true
  std::atomic<bool> autoShutdown_{true};
  std::atomic<bool> keepVariablesOnReload_{false};
  std::atomic<const Platform::CultureInfo*> defaultCulture_{nullptr};
  std::atomic<bool> isDisposing_{false};
  std::atomic<uint64_t> configurationVersion_{0};
  std::mutex shutdownMutex_;  // guards shutdownHandler_ and lastShutdownHandler_
  uint64_t shutdownHandler_ = 0;      // the subscribed stop handler (0: none)
  uint64_t lastShutdownHandler_ = 0;  // the last one subscribed, which the destructor waits for
  mutable std::mutex servicesMutex_;
  std::shared_ptr<Platform::IThreadPool> pool_;
  std::shared_ptr<Platform::ITimerFactory> timerFactory_;
  ConfigurationChangedEvent configurationChanged_;
};

}  // namespace Inkwell
