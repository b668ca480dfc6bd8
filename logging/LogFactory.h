// LogFactory: owns the active logging configuration and the loggers made from it.
//
// A factory is always held by a std::shared_ptr (make it with std::make_shared): its loggers hold
// it. It loads a configuration through its loader when the first logger is made, hands each logger
// its per-level target chains, rebuilds them when the configuration or the threshold changes,
// flushes and closes the targets, and shuts itself down when the process ends (AutoShutdown).
//
// Locks: a re-entrant factory lock guards the configuration pointer, the logger cache and the
// settings that shape chains; it is held only for that bookkeeping, never while targets are
// initialised, written, flushed or closed and never while handlers run. A second re-entrant lock
// (the change lock) makes configuration changes one at a time: it is held while a configuration
// is initialised and activated and while a replaced one is closed, not while the replacement waits
// for writes or flushes. Lock order: change lock, factory lock, configuration, targets. The
// active configuration is published under the factory lock and read without it.
//
// A thread inside a target's write (or holding a target's lock) never waits for the change lock,
// since the change in progress may need what that thread holds: when another thread holds it, the
// change (SetConfiguration, ReplaceConfiguration, ReconfigExistingLoggers and the settings that
// call it, a first load) is queued and made by that thread, in order, before it lets the lock go
// (it holds the lock throughout, also while such a change waits for writes and flushes).
// SetConfiguration then returns before the configuration is active, ReplaceConfiguration returns
// false, and a failure of the queued change goes to the internal log.
//
// Replacing the configuration: the new one is initialised (outside the factory lock); if that
// fails (under ThrowConfigExceptions) it is closed, the active one stays as it was and the failure
// reaches the caller. Else, under the factory lock, it becomes active and the loggers get its
// chains; then, without the factory lock, the factory waits for the writes still going through the
// old chains (within the flush's 15 s; a write made by the calling thread itself is not waited
// for), flushes the old configuration and closes what of it the active configuration does not
// hold. The active configuration set again is flushed, closed and initialised anew, in that order.
// From inside a target's write (on any thread, a wrapper's worker too) the change returns once the
// new configuration is active, and the thread pool retires the old one as above: this thread may
// hold locks that its flush and close need. The exit waits at most the shutdown flush time-out
// for a retirement the pool has not finished.
//
// Handlers of LoggerReconfigured and ConfigurationChanged run after the change is complete (but for
// the pool's retirement of a configuration replaced from inside a write) and no factory lock is
// held by the thread that made it (when a change is made while that thread holds one, at its
// release). A handler that throws is written to the internal log at Error.
//
// Dispose waits at most 500 ms for the factory lock. When another thread holds it longer, Dispose
// says so at Warn and returns; that thread closes the active configuration when it lets the lock
// go. A disposing factory activates no configuration: one set then is closed instead.
//
// A factory destroyed without Dispose closes its configuration in its destructor, unless its last
// owner was a pointer the library held (LoggingConfiguration::LogFactory() and the like, read by a
// target inside a write): then the configuration is closed on the thread pool, or at process exit
// should the pool not have done it by then.
//
// At process exit every factory with AutoShutdown flushes for at most 1.5 seconds and then
// disposes itself: after a completed flush its configuration is closed (footers written, files
// closed); after a time-out the targets stay open and a Warn says so. The stop handler owns its
// factory while it runs (a factory dropped meanwhile is destroyed as the handler ends); a factory
// destroyed before its handler's turn is skipped.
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
  // SetConfiguration only while `expected` is the active configuration (checked under the lock);
  // false, changing nothing, when another one was set meanwhile (a reload never replaces it), and
  // false when the factory is disposing (the new configuration is closed). Also false when the
  // replacement is queued behind another thread's change (see "Locks" above): it is made then,
  // while `expected` is still active.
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

  // Flushes every target, waiting at most the time-out (default 15 s); false when it ran out.
  bool Flush(std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Flushes and then calls the continuation (with the failure, "LogFactory Flush Timeout" after a
  // time-out).
  void Flush(AsyncContinuation asyncContinuation, std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // Flushes without blocking. The future fails with OperationCanceledException "Inkwell LogFactory
  // Flush Timeout" after 15 s when the token cannot be cancelled, or when the token is cancelled.
  std::future<void> FlushAsync(Platform::CancellationToken cancellationToken = {});
  // Disposes once: closes the active configuration (its targets) and drops the subscribers. When
  // the lock stays held by another thread, that thread does it as it releases the lock.
  void Dispose();
  // Flushes without blocking, then disposes on the thread pool (at most 15 s).
  std::future<void> DisposeAsync(Platform::CancellationToken cancellationToken = {});
  bool IsDisposing() const noexcept { return isDisposing_.load(std::memory_order_acquire); }

  // A pointer that owns `factory` for the library's short holds (a target reading its
  // configuration's factory while it handles a write). When it turns out to be the last owner, the
  // factory closes its configuration on the thread pool instead of in the frame that let it go.
  static std::shared_ptr<LogFactory> HoldForLibrary(std::shared_ptr<LogFactory> factory);

  // ---- Test hooks ----

  // The factory lock's wait in Dispose (500 ms).
  static std::chrono::milliseconds DisposeLockTimeout() noexcept;
  static void SetDisposeLockTimeout(std::chrono::milliseconds timeout) noexcept;
  // The flush limit at process exit (1.5 s).
  static std::chrono::milliseconds ShutdownFlushTimeout() noexcept;
  static void SetShutdownFlushTimeout(std::chrono::milliseconds timeout) noexcept;

 private:
  class FactoryFormatting;
  class NotificationHold;
  class ChangeScope;
  // The change lock: re-entrant, one configuration change at a time. A thread inside a target's
  // work never waits for it (it may hold what the change in progress needs, such as a target's
  // lock): its change is queued instead, and the thread holding the lock makes the queued changes,
  // in order, before it lets the lock go.
  class ChangeLock {
   public:
    ChangeLock() = default;
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;
    // Waits for the lock.
    void lock();
    // Takes the lock when it is free or held by this thread; otherwise queues `change` and returns false.
    bool LockOrQueue(std::function<void()> change);
    // Lets go of one level; the outermost release first makes the queued changes.
    void unlock();
    // Lets go of one level without making the queued changes (whoever releases the lock next
    // makes them).
    void UnlockForWait();

   private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id owner_;  // under mutex_
    int depth_ = 0;          // under mutex_
    std::vector<std::function<void()>> queued_;  // under mutex_
  };
  // The factory lock: a re-entrant mutex that knows its owner thread. Its outermost release first
  // detaches the configuration a Dispose left to the thread holding it, then closes it and raises
  // the handlers waiting to run.
  class FactoryLock {
   public:
    explicit FactoryLock(LogFactory& owner) noexcept : owner_(owner) {}
    FactoryLock(const FactoryLock&) = delete;
    FactoryLock& operator=(const FactoryLock&) = delete;
    void lock() {
      mutex_.lock();
      if (++depth_ == 1) ownerThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    bool try_lock() {
      if (!mutex_.try_lock()) return false;
      if (++depth_ == 1) ownerThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
      return true;
    }
    void unlock();
    bool HeldByCurrentThread() const noexcept {
      return ownerThread_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

   private:
    LogFactory& owner_;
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
  // Under the lock: the chains a logger of that name gets now.
  TargetWithFilterChain::LevelChainsPtr BuildLoggerConfiguration(std::string_view name);
  // SetConfiguration, or ReplaceConfiguration when `expected` is given.
  bool SetConfigurationIf(const std::shared_ptr<Config::LoggingConfiguration>* expected,
                          std::shared_ptr<Config::LoggingConfiguration> configuration);
  // Under the change lock: initialises a configuration about to be activated; when that throws,
  // closes what it initialised (leaving what the active configuration holds) and throws on.
  void InitializeForActivation(Config::LoggingConfiguration& configuration);
  // Under the lock: makes the (initialised) configuration, or none, the active one and gives the
  // loggers its chains.
  void PublishUnderLock(const std::shared_ptr<Config::LoggingConfiguration>& configuration);
  // The active configuration set again: flushed, closed and initialised anew.
  void ReopenActiveConfiguration(const std::shared_ptr<Config::LoggingConfiguration>& configuration);
  // A chain head the loggers write through, held weakly, and its address.
  struct HeldChain {
    std::weak_ptr<const TargetWithFilterChain> chain;
    const TargetWithFilterChain* head;
  };
  // Under the lock: the chains the live loggers write through now.
  std::vector<HeldChain> LoggerChainsUnderLock();
  // After the loggers left the old configuration, without the factory lock: waits for the writes
  // still going through its chains (but the calling thread's own), flushes it, then (under the
  // change lock, taken again) closes what of it the active configuration does not hold. From
  // inside a target's work all of that is left to the thread pool.
  void RetireConfiguration(const std::shared_ptr<Config::LoggingConfiguration>& old, std::vector<HeldChain> oldChains,
                           ChangeScope& change);
  // From inside a target's work: hands the retirement to the thread pool (which takes the change
  // lock itself); false, changing nothing, when no shared_ptr owns the factory.
  bool RetireOnPool(const std::shared_ptr<Config::LoggingConfiguration>& old, std::vector<HeldChain>& oldChains);
  // Under the change lock: closes what of the retired configuration the active one does not hold.
  void CloseRetiredConfiguration(const std::shared_ptr<Config::LoggingConfiguration>& old);
  // Under the lock: the live loggers (expired cache entries are dropped).
  std::vector<std::shared_ptr<Logger>> LiveLoggersUnderLock();
  // Under the lock: gives each live logger its rebuilt chains; their handlers run later.
  void RefreshLoggersUnderLock();
  // Queues a handler call; it runs once the thread that made the change holds no factory lock.
  void Notify(std::function<void()> notification);
  // Runs the queued handler calls, unless the calling thread is inside a change or holds the lock.
  void RaisePendingNotifications() noexcept;
  void RebuildMessageFormatters();
  void RefreshValueFormatter();
  void OnServiceTypeRegistered(const Config::ServiceType& serviceType);
  bool FlushInternal(std::chrono::milliseconds timeout, AsyncContinuation asyncContinuation);
  // Flushes the configuration (null: the active one, when one was loaded).
  bool FlushConfiguration(std::shared_ptr<Config::LoggingConfiguration> configuration,
                          std::chrono::milliseconds timeout, AsyncContinuation asyncContinuation);
  // Starts a flush of the active configuration; `done` runs once with the outcome (at once when
  // there is nothing to flush).
  void StartFlushAsync(const Platform::CancellationToken& cancellationToken,
                       std::function<void(const std::exception_ptr&)> done);
  void DisposeInternal(bool flushed);
  // Under the lock: takes the active configuration out (unless a flush timed out), leaves the
  // loggers without targets and queues the end of the disposal; returns what is to be closed.
  std::shared_ptr<Config::LoggingConfiguration> DetachForDisposalUnderLock(bool flushed);
  // Without the lock: closes what the disposal detached and reports the disposal.
  void CompleteDisposal(const std::shared_ptr<Config::LoggingConfiguration>& detached);
  // In the destructor, when the last owner was a library hold: the configuration is closed on the pool.
  void DisposeOnPool();
  // Flushes a configuration that is being replaced: waits at most `timeout`, or, from inside a
  // write (`writing`), starts the flushes on this thread without waiting for them.
  void FlushReplacedConfiguration(const std::shared_ptr<Config::LoggingConfiguration>& configuration,
                                  std::chrono::milliseconds timeout, bool writing);
  // Closes a configuration that did not become active, but what the active one holds.
  void CloseUnactivatedConfiguration(Config::LoggingConfiguration& configuration);
  void OnStopLogging();
  void SubscribeShutdown();
  void UnsubscribeShutdown();
  std::shared_ptr<Platform::IThreadPool> Pool() const;
  std::shared_ptr<Platform::ITimerFactory> Timers() const;

  ChangeLock changeLock_;
  mutable FactoryLock lock_{*this};
  std::mutex notificationsMutex_;
  std::vector<std::function<void()>> notifications_;  // under notificationsMutex_
  std::atomic<bool> hasNotifications_{false};
  std::mutex handoffMutex_;         // the close a Dispose left: set under it, taken at the last release
  bool closeLeftToHolder_ = false;  // under handoffMutex_
  bool closeLeftFlushed_ = true;    // under handoffMutex_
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
