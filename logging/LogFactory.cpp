#include "logging/LogFactory.h"

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <thread>
#include <utility>

#include "logging/IValueFormatter.h"
#include "logging/InkwellRuntimeException.h"
#include "logging/InternalLogger.h"
#include "logging/LogFactoryFormatting.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/LoggingConfigurationFileLoader.h"
#include "logging/config/ServiceRepositoryInternal.h"
#include "logging/internal/AppEnvironmentWrapper.h"
#include "logging/internal/AsyncHelpers.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/message_templates/ILogMessageFormatter.h"
#include "logging/message_templates/LogMessageTemplateFormatter.h"
#include "logging/targets/Target.h"
#include "platform/Exception.h"
#include "platform/ManualResetEvent.h"
#include "platform/ThreadPool.h"
#include "platform/Timer.h"

namespace Inkwell {

namespace {

using Internal::ExceptionHelper;

std::atomic<int64_t> gDisposeLockTimeoutMs{500};
// A replaced configuration's time for the writes still on it and its flush.
constexpr std::chrono::milliseconds kReplacedFlushTimeout = std::chrono::seconds(15);
std::atomic<int64_t> gShutdownFlushTimeoutMs{1500};
// When the exit handlers have to be done (steady clock ticks): one shutdown flush time-out from
// their start, for all of their flushing and waiting.
std::atomic<std::chrono::steady_clock::rep> gExitDeadline{0};

// The time `timeout` from now (the clock's far end for a time-out longer than it can hold).
std::chrono::steady_clock::time_point DeadlineAfter(std::chrono::milliseconds timeout) {
  const auto now = std::chrono::steady_clock::now();
  const auto room =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::time_point::max() - now);
  return timeout >= room ? std::chrono::steady_clock::time_point::max() : now + timeout;
}

std::chrono::milliseconds TimeLeftUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

// What is left of the exit handlers' time.
std::chrono::milliseconds ExitTimeLeft() {
  return TimeLeftUntil(std::chrono::steady_clock::time_point(
      std::chrono::steady_clock::duration(gExitDeadline.load(std::memory_order_relaxed))));
}

// Changes the calling thread is making now (of any factory): a change it asks for meanwhile is
// posted, made after the one under way.
thread_local int tMakingChanges = 0;

// The process-wide application environment of factories made without one (never destroyed).
const std::shared_ptr<Internal::IAppEnvironment>& DefaultAppEnvironment() {
  static const auto* environment =
      new std::shared_ptr<Internal::IAppEnvironment>(std::make_shared<Internal::AppEnvironmentWrapper>());
  return *environment;
}

// The process-wide LoggerShutdown event: the stop handlers of the factories. The first handler
// subscribes the exit handler to the process-exit event, the last one to go unsubscribes it.
//
// At exit the handlers run one after the other. A handler removed before its turn never runs;
// Remove waits for a handler of that id that is running on another thread (what it uses goes with
// the caller). A handler may come with a pin, taken under the lock just before it runs: it keeps
// what the handler uses whole while it runs, and when it cannot (false: that is being destroyed,
// and its destructor removes the handler) the handler is skipped.
class LoggerShutdown {
 public:
  using Pin = std::function<bool(std::shared_ptr<const void>&)>;

  static LoggerShutdown& Instance() {
    static auto* instance = new LoggerShutdown();  // never destroyed: raised at process exit
    return *instance;
  }

  uint64_t Add(std::function<void()> handler, Internal::IAppEnvironment& environment, Pin pin = nullptr) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (handlers_.empty()) {
      InternalLogger::Debug("Registered shutdown event handler for ProcessExit.");
      processExit_ = environment.ProcessExit().Add([this] { OnLoggerShutdown(); });
    }
    const uint64_t id = nextId_++;
    handlers_.push_back(Entry{id, std::move(handler), std::move(pin)});
    return id;
  }

  void Remove(uint64_t id) {
    std::unique_lock<std::mutex> guard(mutex_);
    if (EraseEntry(handlers_, id)) {
      if (handlers_.empty()) {
        InternalLogger::Debug("Unregistered shutdown event handler for ProcessExit.");
        processExit_.Disconnect();
      }
    } else {
      EraseEntry(due_, id);  // its turn has not come: it never runs
    }
    // Not for the handler's own thread: a factory disposed or destroyed inside its own handler.
    const std::thread::id self = std::this_thread::get_id();
    finished_.wait(guard, [this, id, self] { return running_ != id || runningThread_ == self; });
  }

 private:
  struct Entry {
    uint64_t id = 0;
    std::function<void()> handler;
    Pin pin;
  };

  static bool EraseEntry(std::vector<Entry>& entries, uint64_t id) {
    const auto found = std::find_if(entries.begin(), entries.end(), [id](const Entry& entry) { return entry.id == id; });
    if (found == entries.end()) return false;
    entries.erase(found);
    return true;
  }

  void OnLoggerShutdown() {
    std::unique_lock<std::mutex> guard(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + LogFactory::ShutdownFlushTimeout();
    gExitDeadline.store(deadline.time_since_epoch().count(), std::memory_order_relaxed);
    due_.insert(due_.end(), std::make_move_iterator(handlers_.begin()), std::make_move_iterator(handlers_.end()));
    handlers_.clear();
    processExit_.Disconnect();
    while (!due_.empty()) {
      Entry entry = std::move(due_.front());
      due_.erase(due_.begin());
      std::shared_ptr<const void> pin;
      if (entry.pin && !entry.pin(pin)) continue;
      running_ = entry.id;
      runningThread_ = std::this_thread::get_id();
      guard.unlock();
      std::exception_ptr rethrow;
      try {
        entry.handler();
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (ExceptionHelper::MustBeRethrownImmediately(error)) {
          rethrow = error;
        } else {
          InternalLogger::Error(error, "LogFactory failed to shutdown properly.");
        }
      }
      // Let go without the lock: the pin may be the last owner, whose destructor removes the handler.
      pin.reset();
      entry = Entry{};
      guard.lock();
      running_ = 0;
      runningThread_ = std::thread::id();
      finished_.notify_all();
      if (rethrow) std::rethrow_exception(rethrow);
    }
  }

  std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<Entry> handlers_;  // under mutex_
  std::vector<Entry> due_;       // taken out at exit, not run yet; under mutex_
  uint64_t running_ = 0;         // the id of the handler running now (0: none); under mutex_
  std::thread::id runningThread_;  // under mutex_
  uint64_t nextId_ = 1;
  Platform::EventConnection processExit_;
};

// Whether the calling thread is inside a target's write or holds a target's lock: it may hold
// what initialising, flushing or closing targets needs (a target lock, a wrapper's write lock), so
// a change asked for there is posted, and a flush there does not wait for the changes.
bool InsideTargetWork() noexcept {
  return TargetWithFilterChain::CurrentThreadIsWriting() || Targets::Target::CurrentThreadHoldsALock();
}

// Releases of the library's holds on factories under way on this thread.
thread_local int tLibraryReleases = 0;

// What a synchronous flush shares with the targets' callbacks, which may come after it gave up.
struct FlushWait {
  Platform::ManualResetEvent done;
  AsyncContinuation continuation;
};

// Flushes the configuration's targets and waits for them at most `timeout`; the continuation runs
// once, with "LogFactory Flush Timeout" after a time-out. Whether the flush completed.
bool FlushAndWait(Config::LoggingConfiguration& configuration, std::chrono::milliseconds timeout,
                  const AsyncContinuation& continuation) {
  auto wait = std::make_shared<FlushWait>();
  wait->continuation = continuation;
  const Config::LoggingConfiguration::TimeoutAction pending =
      configuration.FlushAllTargets([wait](const std::exception_ptr& error) {
        wait->continuation(error);
        wait->done.Set();
      });
  if (!pending) {
    continuation(nullptr);
    return true;
  }
  const bool completed = wait->done.WaitOne(timeout.count());
  pending();
  if (!completed) continuation(std::make_exception_ptr(InkwellRuntimeException("LogFactory Flush Timeout")));
  return completed;
}

// The configuration of a factory that a library hold destroyed: flushed and closed once, by a
// thread of its own or by the exit handler, whichever comes first; after a flush that did not
// complete in time the targets stay open.
struct LeftConfiguration {
  std::mutex mutex;  // held while it is flushed and closed
  std::shared_ptr<Config::LoggingConfiguration> configuration;  // under mutex; null once taken
  std::atomic<uint64_t> exitHandler{0};  // set before its thread starts
};

void CloseLeftConfiguration(LeftConfiguration& left, bool atExit) {
  std::unique_lock<std::mutex> guard(left.mutex, std::defer_lock);
  if (!atExit) {
    guard.lock();
  } else {
    // The exit waits for a close under way on the other thread only while its time lasts.
    while (!guard.try_lock()) {
      if (ExitTimeLeft() <= std::chrono::milliseconds(0)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (const std::shared_ptr<Config::LoggingConfiguration> configuration = std::move(left.configuration)) {
    try {
      const auto ignore = [](const std::exception_ptr&) {};
      if (FlushAndWait(*configuration, atExit ? ExitTimeLeft() : kReplacedFlushTimeout, ignore)) {
        configuration->Close();
      } else {
        InternalLogger::Warn(
            "Target flush timeout. One or more targets did not complete flush operation, skipping target close.");
      }
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
      InternalLogger::Error(error, "LogFactory failed to close Inkwell LoggingConfiguration.");
    }
  }
  guard.unlock();
  if (!atExit) {
    if (const uint64_t exitHandler = left.exitHandler.exchange(0)) LoggerShutdown::Instance().Remove(exitHandler);
  }
}

}  // namespace

// The factory as its formatters see it. Held by the formatters weakly; the factory clears its
// back pointer when it goes.
class LogFactory::FactoryFormatting final : public ILogFactoryFormatting {
 public:
  explicit FactoryFormatting(const LogFactory* owner) : owner_(owner) {}

  void SetRepository(const std::shared_ptr<Config::ServiceRepositoryInternal>& repository) { repository_ = repository; }
  void Detach() noexcept { owner_.store(nullptr, std::memory_order_release); }

  std::shared_ptr<IValueFormatter> ValueFormatter() const override {
    const auto repository = repository_.lock();
    return repository ? repository->TryGetService<IValueFormatter>() : nullptr;
  }
  const Platform::CultureInfo* DefaultCulture() const override {
    const LogFactory* owner = owner_.load(std::memory_order_acquire);
    return owner != nullptr ? owner->DefaultCulture() : nullptr;
  }

 private:
  std::atomic<const LogFactory*> owner_;
  std::weak_ptr<Config::ServiceRepositoryInternal> repository_;  // set once, before the factory is shared
};

LogFactory::LogFactory(std::shared_ptr<ILoggingConfigurationLoader> configLoader,
                       std::shared_ptr<Internal::IAppEnvironment> appEnvironment)
    : configLoader_(configLoader ? std::move(configLoader)
                                 : std::make_shared<Config::LoggingConfigurationFileLoader>(
                                       appEnvironment ? appEnvironment : DefaultAppEnvironment())),
      appEnvironment_(appEnvironment ? std::move(appEnvironment) : DefaultAppEnvironment()),
      globalThreshold_(LogLevel::Trace.Ordinal()) {
  // Nothing here (nor in the repository's defaults) may reach ConfigurationItemFactory::Default or
  // the global repository: the shared factory is made by their first use, which would recurse.
  Internal::RegisterLibrary();
  formatting_ = std::make_shared<FactoryFormatting>(this);
  repository_ = Config::ServiceRepositoryInternal::Create(formatting_);
  formatting_->SetRepository(repository_);
  repositoryConnection_ = repository_->TypeRegistered().Add(
      [this](Config::ServiceRepository*, const Config::ServiceRepositoryUpdateEventArgs& args) {
        OnServiceTypeRegistered(args.ServiceType());
      });
  RebuildMessageFormatters();
  RefreshValueFormatter();
  SubscribeShutdown();
}

LogFactory::~LogFactory() {
  try {
    // Let go by the library (a target inside a write, say): the thread may hold target locks.
    if (tLibraryReleases > 0 || InsideTargetWork()) {
      DisposeLeftConfiguration();
    } else {
      DisposeInternal(true, std::nullopt);
    }
  } catch (...) {
  }
  repositoryConnection_.Disconnect();
  UnsubscribeShutdown();
  // Its handler may have unsubscribed itself and still be running on the exiting thread.
  uint64_t lastHandler = 0;
  {
    std::lock_guard<std::mutex> guard(shutdownMutex_);
    lastHandler = lastShutdownHandler_;
  }
  if (lastHandler != 0) LoggerShutdown::Instance().Remove(lastHandler);
  formatting_->Detach();
}

// ---- Settings ----

std::optional<bool> LogFactory::ThrowConfigExceptions() const {
  const int8_t value = throwConfigExceptions_.load(std::memory_order_relaxed);
  return value < 0 ? std::nullopt : std::optional<bool>(value != 0);
}

void LogFactory::SetThrowConfigExceptions(std::optional<bool> value) noexcept {
  throwConfigExceptions_.store(value ? static_cast<int8_t>(*value ? 1 : 0) : static_cast<int8_t>(-1),
                               std::memory_order_relaxed);
}

LogLevel LogFactory::GlobalThreshold() const noexcept {
  return LogLevel::FromOrdinal(globalThreshold_.load(std::memory_order_acquire));
}

void LogFactory::SetGlobalThreshold(const std::optional<LogLevel>& level) {
  {
    std::lock_guard<FactoryLock> guard(lock_);
    const LogLevel value = level.value_or(LogLevel::Trace);
    if (value.Ordinal() == globalThreshold_.load(std::memory_order_relaxed)) return;
    InternalLogger::Info("LogFactory GlobalThreshold changing to LogLevel: {0}", value);
    globalThreshold_.store(value.Ordinal(), std::memory_order_release);
  }
  ReconfigExistingLoggers();
}

void LogFactory::SuspendLogging() {
  if (suspendCounter_.fetch_add(1, std::memory_order_acq_rel) == 0) ReconfigExistingLoggers();
}

void LogFactory::ResumeLogging() {
  if (suspendCounter_.fetch_sub(1, std::memory_order_acq_rel) == 1) ReconfigExistingLoggers();
}

void LogFactory::SetAutoShutdown(bool value) {
  autoShutdown_.store(value, std::memory_order_relaxed);
  if (value && !IsDisposing()) {
    SubscribeShutdown();
  } else {
    UnsubscribeShutdown();
  }
}

const Platform::CultureInfo* LogFactory::DefaultCulture() const {
  if (const auto configuration = configuration_.Load()) {
    if (const Platform::CultureInfo* culture = configuration->DefaultCultureInfo()) return culture;
  }
  return defaultCulture_.load();
}

void LogFactory::SetThreadPool(std::shared_ptr<Platform::IThreadPool> pool) {
  std::lock_guard<std::mutex> guard(servicesMutex_);
  pool_ = std::move(pool);
}

void LogFactory::SetTimerFactory(std::shared_ptr<Platform::ITimerFactory> timerFactory) {
  std::lock_guard<std::mutex> guard(servicesMutex_);
  timerFactory_ = std::move(timerFactory);
}

std::shared_ptr<Platform::IThreadPool> LogFactory::Pool() const {
  std::lock_guard<std::mutex> guard(servicesMutex_);
  return pool_ ? pool_ : Platform::IThreadPool::Current();
}

std::shared_ptr<Platform::ITimerFactory> LogFactory::Timers() const {
  std::lock_guard<std::mutex> guard(servicesMutex_);
  return timerFactory_ ? timerFactory_ : Platform::ITimerFactory::Current();
}

std::chrono::milliseconds LogFactory::DisposeLockTimeout() noexcept {
  return std::chrono::milliseconds(gDisposeLockTimeoutMs.load(std::memory_order_relaxed));
}
void LogFactory::SetDisposeLockTimeout(std::chrono::milliseconds timeout) noexcept {
  gDisposeLockTimeoutMs.store(timeout.count(), std::memory_order_relaxed);
}
std::chrono::milliseconds LogFactory::ShutdownFlushTimeout() noexcept {
  return std::chrono::milliseconds(gShutdownFlushTimeoutMs.load(std::memory_order_relaxed));
}
void LogFactory::SetShutdownFlushTimeout(std::chrono::milliseconds timeout) noexcept {
  gShutdownFlushTimeoutMs.store(timeout.count(), std::memory_order_relaxed);
}

// ---- Services and formatters ----

std::shared_ptr<const ILogFactoryFormatting> LogFactory::Formatting() const { return formatting_; }

void LogFactory::RebuildMessageFormatters() {
  std::lock_guard<std::mutex> guard(formattersMutex_);
  std::shared_ptr<const ILogMessageFormatter> formatter = repository_->TryGetService<const ILogMessageFormatter>();
  if (!formatter) return;  // registered as another type: the previous formatters stay
  std::shared_ptr<const ILogMessageFormatter> singleTarget;
  const auto* templates = dynamic_cast<const MessageTemplates::LogMessageTemplateFormatter*>(formatter.get());
  if (templates != nullptr && !templates->ForceTemplateRenderer()) {
    singleTarget = std::make_shared<const MessageTemplates::LogMessageTemplateFormatter>(formatting_, false, true);
  }
  messageFormatter_.Store(std::move(formatter));
  singleTargetMessageFormatter_.Store(std::move(singleTarget));
}

void LogFactory::RefreshValueFormatter() {
  std::lock_guard<std::mutex> guard(formattersMutex_);
  if (auto formatter = repository_->TryGetService<IValueFormatter>()) valueFormatter_.Store(std::move(formatter));
}

void LogFactory::OnServiceTypeRegistered(const Config::ServiceType& serviceType) {
  if (const auto configuration = configuration_.Load()) configuration->CheckForMissingServiceTypes(serviceType);
  if (serviceType == Config::ServiceType::Of<ILogMessageFormatter>()) RebuildMessageFormatters();
  if (serviceType == Config::ServiceType::Of<IValueFormatter>()) RefreshValueFormatter();
}

// ---- Changes ----

bool LogFactory::MayMakeChangesHere() const noexcept {
  return tMakingChanges == 0 && !InsideTargetWork() && !lock_.HeldByCurrentThread();
}

std::optional<bool> LogFactory::MakeChange(std::function<bool(Notifications&)> make,
                                           std::optional<std::chrono::milliseconds> wait) {
  auto change = std::make_shared<Change>();
  change->make = std::move(make);
  std::shared_ptr<LogFactory> self;  // owned by the thread that makes a posted change
  const bool here = MayMakeChangesHere() || !(self = weak_from_this().lock());
  bool startThread = false;
  {
    std::lock_guard<std::mutex> guard(changeMutex_);
    change->waited = here;
    changes_.push_back(change);
    ++changesAsked_;
    if (!here && changer_ == std::thread::id() && !changeThreadStarting_) {
      changeThreadStarting_ = true;
      startThread = true;
    }
  }
  if (!here) {
    InternalLogger::Debug("LogFactory posted a configuration change: this thread may hold what it needs.");
    if (startThread) {
      try {
        std::thread([self = std::move(self)] {
          try {
            self->MakeQueuedChanges(nullptr, std::nullopt, true);
          } catch (...) {
          }
        }).detach();
      } catch (...) {
        {
          std::lock_guard<std::mutex> guard(changeMutex_);
          changeThreadStarting_ = false;
        }
        // The next change asked for makes it.
        InternalLogger::Error(std::current_exception(),
                              "LogFactory could not start a thread to make a configuration change.");
      }
    }
    return std::nullopt;
  }
  if (!MakeQueuedChanges(change.get(), wait, false)) return std::nullopt;
  RunNotifications(change->notifications);
  if (change->failure) std::rethrow_exception(change->failure);
  return change->result;
}

bool LogFactory::MakeQueuedChanges(Change* until, std::optional<std::chrono::milliseconds> wait, bool changeThread) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(changeMutex_);
  const auto free = [this, until] { return changer_ == std::thread::id() || (until != nullptr && until->made); };
  if (!wait) {
    changeProgress_.wait(guard, free);
  } else if (!changeProgress_.wait_for(guard, *wait, free)) {
    // Left to the thread making changes, which makes this one too and runs its handlers.
    until->waited = false;
    return false;
  }
  if (until != nullptr && until->made) return true;
  changer_ = self;
  if (changeThread) changeThreadStarting_ = false;
  Notifications notifications;  // of the changes made here that nobody waits for
  std::vector<std::exception_ptr> failures;
  while (!changes_.empty()) {
    const std::shared_ptr<Change> next = std::move(changes_.front());
    changes_.pop_front();
    guard.unlock();
    ++tMakingChanges;
    try {
      next->result = next->make(next->notifications);
    } catch (...) {
      next->failure = std::current_exception();
    }
    --tMakingChanges;
    guard.lock();
    next->made = true;
    ++changesMade_;
    if (!next->waited) {
      std::move(next->notifications.begin(), next->notifications.end(), std::back_inserter(notifications));
      if (next->failure) failures.push_back(next->failure);
    }
    changeProgress_.notify_all();
  }
  changer_ = std::thread::id();
  guard.unlock();
  changeProgress_.notify_all();
  for (const std::exception_ptr& failure : failures) {
    try {
      InternalLogger::Error(failure, "LogFactory failed to make a queued configuration change.");
    } catch (...) {
    }
  }
  RunNotifications(notifications);
  return true;
}

bool LogFactory::WaitForChanges(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> guard(changeMutex_);
  const uint64_t asked = changesAsked_;
  if (changesMade_ >= asked) return true;
  // They may need what this thread holds.
  if (!MayMakeChangesHere()) return false;
  return changeProgress_.wait_until(guard, deadline, [this, asked] { return changesMade_ >= asked; });
}

void LogFactory::RunNotifications(Notifications& notifications) noexcept {
  for (const auto& notification : notifications) {
    try {
      notification();
    } catch (...) {
      try {
        InternalLogger::Error(std::current_exception(), "LogFactory event handler failed.");
      } catch (...) {
      }
    }
  }
  notifications.clear();
}

// ---- Configuration ----

std::shared_ptr<Config::LoggingConfiguration> LogFactory::Configuration() {
  if (configLoaded_.load(std::memory_order_acquire) || IsDisposing()) return configuration_.Load();
  MakeChange([this](Notifications& notifications) {
    if (configLoaded_.load(std::memory_order_acquire) || IsDisposing()) return false;
    std::shared_ptr<Config::LoggingConfiguration> loaded = configLoader_->Load(*this);
    if (!loaded) return false;
    const std::shared_ptr<Config::LoggingConfiguration> none;
    return SetConfigurationNow(&none, loaded, notifications);
  });
  return configuration_.Load();
}

void LogFactory::SetConfiguration(std::shared_ptr<Config::LoggingConfiguration> configuration) {
  MakeChange([this, configuration = std::move(configuration)](Notifications& notifications) {
    return SetConfigurationNow(nullptr, configuration, notifications);
  });
}

bool LogFactory::ReplaceConfiguration(const std::shared_ptr<Config::LoggingConfiguration>& expected,
                                      std::shared_ptr<Config::LoggingConfiguration> configuration) {
  return MakeChange([this, expected, configuration = std::move(configuration)](Notifications& notifications) {
           return SetConfigurationNow(&expected, configuration, notifications);
         }).value_or(false);
}

void LogFactory::ReconfigExistingLoggers() {
  MakeChange([this](Notifications& notifications) {
    ReconfigExistingLoggersNow(notifications);
    return true;
  });
}

bool LogFactory::SetConfigurationNow(const std::shared_ptr<Config::LoggingConfiguration>* expected,
                                     const std::shared_ptr<Config::LoggingConfiguration>& configuration,
                                     Notifications& notifications) {
  // Only changes, made one at a time, set the active configuration.
  const std::shared_ptr<Config::LoggingConfiguration> old = configuration_.Load();
  if (expected != nullptr && old != *expected) return false;
  if (IsDisposing()) {
    // Disposal closes what is active: a configuration activated now would stay open.
    if (configuration && configuration != old) {
      InternalLogger::Info("LogFactory is disposed: closing the configuration instead of activating it.");
      CloseUnactivatedConfiguration(*configuration);
    }
    return false;
  }
  if (old && old == configuration) {
    ReopenActiveConfiguration(configuration, notifications);
    return true;
  }
  // Initialised before it is published: one that fails never becomes active.
  if (configuration) InitializeForActivation(*configuration);
  std::vector<std::weak_ptr<const TargetWithFilterChain>> oldChains;
  {
    std::lock_guard<FactoryLock> guard(lock_);
    if (old) {
      InternalLogger::Info("Closing old configuration.");
      old->OnConfigurationAssigned(nullptr);
      oldChains = LoggerChainsUnderLock();
    }
    // The loggers leave the old configuration before it is flushed and closed: an event logged
    // meanwhile lands in the new one or in the old one while it is still open.
    PublishUnderLock(configuration, notifications);
  }
  notifications.push_back([this, configuration, old] {
    configurationChanged_.Raise(LoggingConfigurationChangedEventArgs{configuration, old});
  });
  if (configuration) InternalLogger::Info("Configuration initialized: {0}", configuration->ToString());
  if (old) RetireConfiguration(old, std::move(oldChains));
  return true;
}

void LogFactory::InitializeForActivation(Config::LoggingConfiguration& configuration) {
  // The factory's default culture is the configuration's unless it names its own.
  if (configuration.DefaultCultureInfo() == nullptr) configuration.SetDefaultCultureInfo(DefaultCultureInfo());
  try {
    configuration.InitializeAll();
    // The layouts and renderers it keeps from the active one render with it from now on, each
    // handed over in one step. Before it is active: a render that still reads the active one
    // writes through that one's chains, which its retirement waits for.
    configuration.BindSharedItems();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Not activated: what it initialised is closed, what the active configuration holds stays
    // open and bound to that one.
    CloseUnactivatedConfiguration(configuration);
    std::rethrow_exception(error);
  }
}

void LogFactory::PublishUnderLock(const std::shared_ptr<Config::LoggingConfiguration>& configuration,
                                  Notifications& notifications) {
  if (configuration) {
    if (!everActivated_) {
      everActivated_ = true;
      try {
        InternalLogger::Info("{0}", Internal::RegisterLibrary().FullName());
      } catch (...) {
        InternalLogger::Debug(std::current_exception(), "Not running in full trust");
      }
    }
    configuration->Dump();
  }
  // The loggers write into it once it reads as active.
  RefreshLoggersUnderLock(configuration.get(), notifications);
  configuration_.Store(configuration);
  configLoaded_.store(configuration != nullptr, std::memory_order_release);
  // Told once it reads as active: what it starts then (an XML configuration's file watcher) works
  // for the active configuration from its first event on.
  if (configuration) configuration->OnConfigurationAssigned(this);
}

void LogFactory::ReopenActiveConfiguration(const std::shared_ptr<Config::LoggingConfiguration>& configuration,
                                           Notifications& notifications) {
  {
    std::lock_guard<FactoryLock> guard(lock_);
    InternalLogger::Info("Closing old configuration.");
    configuration->OnConfigurationAssigned(nullptr);
  }
  // With no other configuration to take the events meanwhile, it is closed first.
  FlushConfiguration(configuration, kReplacedFlushTimeout, nullptr);
  configuration->Close();
  std::exception_ptr failure;
  try {
    configuration->InitializeAll();
  } catch (...) {
    failure = std::current_exception();
  }
  {
    std::lock_guard<FactoryLock> guard(lock_);
    PublishUnderLock(configuration, notifications);
  }
  notifications.push_back([this, configuration] {
    configurationChanged_.Raise(LoggingConfigurationChangedEventArgs{configuration, configuration});
  });
  if (failure) std::rethrow_exception(failure);
  InternalLogger::Info("Configuration initialized: {0}", configuration->ToString());
}

std::vector<std::weak_ptr<const TargetWithFilterChain>> LogFactory::LoggerChainsUnderLock() {
  std::vector<std::weak_ptr<const TargetWithFilterChain>> chains;
  for (const auto& logger : LiveLoggersUnderLock()) {
    for (const LogLevel& level : LogLevel::AllLoggingLevels()) {
      if (TargetWithFilterChain::NodePtr head = logger->GetTargetsForLevel(level)) chains.emplace_back(head);
    }
  }
  return chains;
}

void LogFactory::RetireConfiguration(const std::shared_ptr<Config::LoggingConfiguration>& old,
                                     std::vector<std::weak_ptr<const TargetWithFilterChain>> oldChains) {
  const auto deadline = std::chrono::steady_clock::now() + kReplacedFlushTimeout;
  // A write holds its chain until it returns: one that took an old chain before the refresh
  // writes into the old targets, which stay open until it is done. (This thread writes nothing:
  // a thread inside a write posts its changes.)
  for (int attempt = 0;; ++attempt) {
    std::erase_if(oldChains, [](const auto& chain) { return chain.expired(); });
    if (oldChains.empty()) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      InternalLogger::Warn("Closing old configuration while writes through it have not finished.");
      break;
    }
    if (attempt < 8) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  FlushConfiguration(old, TimeLeftUntil(deadline), nullptr);
  // What the active configuration holds stays open.
  CloseUnactivatedConfiguration(*old);
}

void LogFactory::CloseUnactivatedConfiguration(Config::LoggingConfiguration& configuration) {
  try {
    configuration.Close(configuration_.Load().get());
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Error(error, "LogFactory failed to close Inkwell LoggingConfiguration.");
  }
}

std::vector<std::shared_ptr<Logger>> LogFactory::LiveLoggersUnderLock() {
  std::vector<std::shared_ptr<Logger>> loggers;
  loggers.reserve(loggerCache_.size());
  for (auto entry = loggerCache_.begin(); entry != loggerCache_.end();) {
    if (auto logger = entry->second.lock()) {
      loggers.push_back(std::move(logger));
      ++entry;
    } else {
      entry = loggerCache_.erase(entry);
    }
  }
  return loggers;
}

TargetWithFilterChain::LevelChainsPtr LogFactory::BuildLoggerConfiguration(
    std::string_view name, const Config::LoggingConfiguration* configuration) const {
  const LogLevel threshold = IsLoggingEnabled() ? GlobalThreshold() : LogLevel::Off;
  return configuration != nullptr ? configuration->BuildLoggerConfiguration(name, threshold)
                                  : TargetWithFilterChain::EmptyConfiguration();
}

void LogFactory::RefreshLoggersUnderLock(const Config::LoggingConfiguration* configuration,
                                         Notifications& notifications) {
  const uint64_t version = configurationVersion_.fetch_add(1, std::memory_order_acq_rel) + 1;
  for (const auto& logger : LiveLoggersUnderLock()) {
    if (logger->InstallConfiguration(BuildLoggerConfiguration(logger->Name(), configuration), version)) {
      notifications.push_back([logger] { logger->RaiseLoggerReconfigured(); });
    }
  }
}

void LogFactory::ReconfigExistingLoggersNow(Notifications& notifications) {
  const std::shared_ptr<Config::LoggingConfiguration> configuration = configuration_.Load();
  if (configuration) configuration->InitializeAll();
  std::lock_guard<FactoryLock> guard(lock_);
  RefreshLoggersUnderLock(configuration.get(), notifications);
}

std::vector<std::string> LogFactory::GetCandidateConfigFilePaths(std::optional<std::string_view> fileName) const {
  {
    std::lock_guard<FactoryLock> guard(lock_);
    if (candidateConfigFilePaths_ && !fileName) return *candidateConfigFilePaths_;
  }
  return configLoader_->GetDefaultCandidateConfigFilePaths(fileName);
}

void LogFactory::SetCandidateConfigFilePaths(std::vector<std::string> paths) {
  std::lock_guard<FactoryLock> guard(lock_);
  candidateConfigFilePaths_ = std::move(paths);
}

void LogFactory::ResetCandidateConfigFilePath() {
  std::lock_guard<FactoryLock> guard(lock_);
  candidateConfigFilePaths_.reset();
}

// ---- Loggers ----

std::shared_ptr<Logger> LogFactory::GetLogger(std::string name) {
  return GetLoggerThreadSafe(std::move(name), typeid(Logger), Platform::NameOf<Logger>(),
                             [] { return std::make_shared<Logger>(); });
}

std::shared_ptr<Logger> LogFactory::GetLoggerThreadSafe(std::string name, std::type_index type,
                                                        const std::string& typeName, const LoggerFactory& create) {
  LoggerCacheKey key{std::move(name), type};
  bool firstLogger = false;
  {
    std::lock_guard<FactoryLock> guard(lock_);
    if (const auto found = loggerCache_.find(key); found != loggerCache_.end()) {
      if (auto logger = found->second.lock()) return logger;
    }
    LiveLoggersUnderLock();  // drops expired entries, so "empty" means no live logger
    firstLogger = !configuration_.Load() && loggerCache_.empty();
  }
  if (firstLogger) Configuration();

  std::shared_ptr<Logger> logger;
  try {
    logger = create();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Error(error,
                          "GetLogger / GetCurrentClassLogger. Cannot create instance of type '{0}'. It should have an "
                          "default constructor.",
                          typeName);
    if (ThrowExceptions() || ExceptionHelper::MustBeRethrown(error)) throw;
  }
  if (!logger) logger = std::make_shared<Logger>();

  bool reconfigured = false;
  {
    std::lock_guard<FactoryLock> guard(lock_);
    // Another thread may have made it meanwhile: one logger per name and type.
    if (const auto found = loggerCache_.find(key); found != loggerCache_.end()) {
      if (auto made = found->second.lock()) return made;
    }
    const uint64_t version = configurationVersion_.fetch_add(1, std::memory_order_acq_rel) + 1;
    logger->Initialize(key.name, weak_from_this().lock());
    reconfigured =
        logger->InstallConfiguration(BuildLoggerConfiguration(key.name, configuration_.Load().get()), version);
    loggerCache_[key] = logger;
  }
  // Its handlers (its constructor may have subscribed one) run without the lock: a thread that
  // still holds it (an internal-log subscriber) leaves them to the thread making changes.
  if (reconfigured && lock_.HeldByCurrentThread()) {
    MakeChange([logger](Notifications& notifications) {
      notifications.push_back([logger] { logger->RaiseLoggerReconfigured(); });
      return true;
    });
  } else if (reconfigured) {
    logger->RaiseLoggerReconfigured();
  }
  if (firstLogger && !configuration_.Load()) InternalLogger::Info("Inkwell Configuration has not been loaded.");
  return logger;
}

// ---- Flush ----

bool LogFactory::Flush(std::chrono::milliseconds timeout) { return FlushInternal(timeout, nullptr); }

void LogFactory::Flush(AsyncContinuation asyncContinuation, std::chrono::milliseconds timeout) {
  FlushInternal(timeout, std::move(asyncContinuation));
}

bool LogFactory::FlushInternal(std::chrono::milliseconds timeout, AsyncContinuation asyncContinuation) {
  return FlushConfiguration(nullptr, timeout, std::move(asyncContinuation));
}

bool LogFactory::FlushConfiguration(std::shared_ptr<Config::LoggingConfiguration> configuration,
                                    std::chrono::milliseconds timeout, AsyncContinuation asyncContinuation) {
  const AsyncContinuation continuation = Internal::AsyncHelpers::PreventMultipleCalls(std::move(asyncContinuation));
  try {
    InternalLogger::Debug("LogFactory Starting Flush with timeout={0} secs", static_cast<double>(timeout.count()) / 1000.0);
    bool changesMade = true;
    if (!configuration) {
      // What the changes asked for before still have to write (a replaced configuration's
      // events) is part of the flush.
      const auto deadline = DeadlineAfter(timeout);
      changesMade = WaitForChanges(deadline);
      timeout = TimeLeftUntil(deadline);
      std::lock_guard<FactoryLock> guard(lock_);
      if (configLoaded_.load(std::memory_order_acquire)) configuration = configuration_.Load();
    }
    const AsyncContinuation flushed = changesMade ? continuation : [](const std::exception_ptr&) {};
    const bool completed = !configuration || FlushAndWait(*configuration, timeout, flushed);
    if (!configuration) flushed(nullptr);
    if (!changesMade) continuation(std::make_exception_ptr(InkwellRuntimeException("LogFactory Flush Timeout")));
    return changesMade && completed;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Error(error, "LogFactory failed to flush targets.");
    continuation(error);
    return false;
  }
}

namespace {

// What an asynchronous flush shares with the targets' callbacks, the timer and the cancellation.
struct AsyncFlush {
  std::atomic<bool> finished{false};
  std::function<void(const std::exception_ptr&)> done;
  std::mutex mutex;
  std::shared_ptr<Platform::ITimer> timer;
  Platform::CancellationTokenRegistration registration;
  Config::LoggingConfiguration::TimeoutAction pending;

  static void Finish(const std::shared_ptr<AsyncFlush>& state, const std::exception_ptr& error, bool timedOut) {
    if (state->finished.exchange(true, std::memory_order_acq_rel)) return;
    std::shared_ptr<Platform::ITimer> timer;
    Config::LoggingConfiguration::TimeoutAction pending;
    Platform::CancellationTokenRegistration registration;
    {
      std::lock_guard<std::mutex> guard(state->mutex);
      timer = std::move(state->timer);
      pending = std::move(state->pending);
      registration = std::move(state->registration);
    }
    if (timer) timer->Dispose();
    if (timedOut && pending) pending();
    auto done = std::move(state->done);
    done(error);
  }
};

}  // namespace

void LogFactory::StartFlushAsync(const Platform::CancellationToken& cancellationToken,
                                 std::function<void(const std::exception_ptr&)> done) {
  InternalLogger::Debug("LogFactory Starting Flush Async");
  std::shared_ptr<Config::LoggingConfiguration> configuration;
  if (configLoaded_.load(std::memory_order_acquire)) configuration = configuration_.Load();
  if (!configuration) {
    done(nullptr);
    return;
  }
  auto state = std::make_shared<AsyncFlush>();
  state->done = std::move(done);
  Config::LoggingConfiguration::TimeoutAction pending = configuration->FlushAllTargets(
      [state](const std::exception_ptr& error) { AsyncFlush::Finish(state, error, false); });
  if (!pending) {
    AsyncFlush::Finish(state, nullptr, false);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    if (!state->finished.load(std::memory_order_acquire)) state->pending = std::move(pending);
  }
  if (cancellationToken.CanBeCanceled()) {
    Platform::CancellationTokenRegistration registration = cancellationToken.Register([state] {
      AsyncFlush::Finish(state, std::make_exception_ptr(Platform::OperationCanceledException()), true);
    });
    std::lock_guard<std::mutex> guard(state->mutex);
    if (!state->finished.load(std::memory_order_acquire)) state->registration = std::move(registration);
  } else {
    std::shared_ptr<Platform::ITimer> timer = Timers()->CreateTimer(
        [state] {
          AsyncFlush::Finish(
              state, std::make_exception_ptr(Platform::OperationCanceledException("Inkwell LogFactory Flush Timeout")),
              true);
        },
        15000, Platform::ITimer::Infinite);
    std::unique_lock<std::mutex> guard(state->mutex);
    if (!state->finished.load(std::memory_order_acquire)) {
      state->timer = std::move(timer);
    } else {
      guard.unlock();
      timer->Dispose();
    }
  }
}

std::future<void> LogFactory::FlushAsync(Platform::CancellationToken cancellationToken) {
  auto promise = std::make_shared<std::promise<void>>();
  std::future<void> future = promise->get_future();
  StartFlushAsync(cancellationToken, [promise](const std::exception_ptr& error) {
    if (error) {
      promise->set_exception(error);
    } else {
      promise->set_value();
    }
  });
  return future;
}

// ---- Disposal and shutdown ----

void LogFactory::Dispose() { DisposeInternal(true, DisposeLockTimeout()); }

void LogFactory::DisposeInternal(bool flushed, std::optional<std::chrono::milliseconds> wait) {
  if (isDisposing_.exchange(true, std::memory_order_acq_rel)) return;
  repositoryConnection_.Disconnect();
  UnsubscribeShutdown();
  const bool made = MakeChange(
                        [this, flushed](Notifications& notifications) {
                          DisposeNow(flushed, notifications);
                          return true;
                        },
                        wait)
                        .has_value();
  if (!made && MayMakeChangesHere()) {
    InternalLogger::Warn(
        "LogFactory could not take its lock to close the configuration: the thread holding the lock closes it when it "
        "releases the lock.");
  }
}

void LogFactory::DisposeNow(bool flushed, Notifications& notifications) {
  std::shared_ptr<Config::LoggingConfiguration> detached;
  {
    std::lock_guard<FactoryLock> guard(lock_);
    detached = DetachForDisposalUnderLock(flushed, notifications);
  }
  if (detached) {
    try {
      detached->Close();
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
      InternalLogger::Error(error, "LogFactory failed to close Inkwell LoggingConfiguration.");
    }
  }
  InternalLogger::Info("LogFactory has been disposed.");
}

std::shared_ptr<Config::LoggingConfiguration> LogFactory::DetachForDisposalUnderLock(bool flushed,
                                                                                    Notifications& notifications) {
  std::shared_ptr<Config::LoggingConfiguration> detached;
  if (const std::shared_ptr<Config::LoggingConfiguration> active = configuration_.Load()) {
    if (flushed) {
      try {
        active->OnConfigurationAssigned(nullptr);
        RefreshLoggersUnderLock(nullptr, notifications);
        configuration_.Store(nullptr);  // still counted as loaded, so nothing is loaded again
        notifications.push_back([this, active] {
          configurationChanged_.Raise(LoggingConfigurationChangedEventArgs{nullptr, active});
        });
        detached = active;
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
        InternalLogger::Error(error, "LogFactory failed to close Inkwell LoggingConfiguration.");
      }
    } else {
      InternalLogger::Warn(
          "Target flush timeout. One or more targets did not complete flush operation, skipping target close.");
    }
  }
  notifications.push_back([this] { configurationChanged_.Clear(); });
  return detached;
}

void LogFactory::DisposeLeftConfiguration() {
  if (isDisposing_.exchange(true, std::memory_order_acq_rel)) return;
  repositoryConnection_.Disconnect();
  UnsubscribeShutdown();
  // No lock: nobody else owns the factory, and this thread may hold target locks.
  std::shared_ptr<Config::LoggingConfiguration> configuration = configuration_.Exchange(nullptr);
  if (!configuration) return;
  configuration->OnConfigurationAssigned(nullptr);
  InternalLogger::Debug("LogFactory let go by the library: its configuration is closed by a thread of its own.");
  auto left = std::make_shared<LeftConfiguration>();
  left->configuration = std::move(configuration);
  // Registered before the thread starts, so that its close finds the handler to remove.
  left->exitHandler.store(
      LoggerShutdown::Instance().Add([left] { CloseLeftConfiguration(*left, true); }, *appEnvironment_));
  std::thread([left] { CloseLeftConfiguration(*left, false); }).detach();
}

std::shared_ptr<LogFactory> LogFactory::HoldForLibrary(std::shared_ptr<LogFactory> factory) {
  if (!factory) return nullptr;
  LogFactory* const held = factory.get();
  return std::shared_ptr<LogFactory>(held, [owner = std::move(factory)](LogFactory*) mutable {
    ++tLibraryReleases;
    owner.reset();
    --tLibraryReleases;
  });
}

std::future<void> LogFactory::DisposeAsync(Platform::CancellationToken cancellationToken) {
  auto promise = std::make_shared<std::promise<void>>();
  std::future<void> future = promise->get_future();
  if (!configuration_.Load() || IsDisposing()) {
    DisposeInternal(false, DisposeLockTimeout());
    promise->set_value();
    return future;
  }
  std::shared_ptr<LogFactory> self = shared_from_this();
  StartFlushAsync(cancellationToken, [self, promise](const std::exception_ptr& flushError) {
    if (flushError) InternalLogger::Error(flushError, "LogFactory DisposeAsync Flush Failed.");
    const bool flushed = !flushError;
    // The disposal runs on the pool; the first of its end and the 15-second timer settles the future.
    auto settled = std::make_shared<std::atomic<bool>>(false);
    auto timerSlot = std::make_shared<Internal::PublishedPointer<Platform::ITimer>>();
    auto settle = [promise, settled, timerSlot](const std::exception_ptr& error) {
      if (settled->exchange(true, std::memory_order_acq_rel)) return;
      if (auto timer = timerSlot->Exchange(nullptr)) timer->Dispose();
      if (error) {
        InternalLogger::Error(error, "LogFactory DisposeAsync Failed.");
        promise->set_exception(error);
      } else {
        promise->set_value();
      }
    };
    timerSlot->Store(self->Timers()->CreateTimer(
        [settle] {
          settle(std::make_exception_ptr(Platform::OperationCanceledException("Inkwell LogFactory Dispose Timeout")));
        },
        15000, Platform::ITimer::Infinite));
    if (settled->load(std::memory_order_acquire)) {
      if (auto timer = timerSlot->Exchange(nullptr)) timer->Dispose();
    }
    self->Pool()->QueueUserWorkItem([self, settle, flushed] {
      try {
        self->DisposeInternal(flushed, DisposeLockTimeout());
        settle(nullptr);
      } catch (...) {
        settle(std::current_exception());
      }
    });
  });
  return future;
}

void LogFactory::SubscribeShutdown() {
  std::lock_guard<std::mutex> guard(shutdownMutex_);
  if (shutdownHandler_ != 0) return;
  // The handler keeps the factory whole while it runs: it owns it when a std::shared_ptr does (the
  // factory's destructor then never runs meanwhile), and it is skipped when the factory is being
  // destroyed. A factory no shared_ptr ever owned runs unpinned: its destructor waits instead.
  const auto pin = [this](std::shared_ptr<const void>& held) {
    const std::weak_ptr<const LogFactory> weak = weak_from_this();
    if (std::shared_ptr<const LogFactory> owner = weak.lock()) {
      held = std::move(owner);
      return true;
    }
    const std::weak_ptr<const LogFactory> none;
    return !weak.owner_before(none) && !none.owner_before(weak);  // never owned by a shared_ptr
  };
  shutdownHandler_ = LoggerShutdown::Instance().Add([this] { OnStopLogging(); }, *appEnvironment_, pin);
  lastShutdownHandler_ = shutdownHandler_;
}

void LogFactory::UnsubscribeShutdown() {
  uint64_t handler = 0;
  {
    std::lock_guard<std::mutex> guard(shutdownMutex_);
    handler = std::exchange(shutdownHandler_, 0);
  }
  if (handler != 0) LoggerShutdown::Instance().Remove(handler);
}

void LogFactory::OnStopLogging() {
  try {
    InternalLogger::Info("AppDomain Shutting down. LogFactory closing...");
    // Every factory's flush and disposal share the exit handlers' time.
    const bool flushed = FlushInternal(ExitTimeLeft(), nullptr);
    DisposeInternal(flushed, std::min(ExitTimeLeft(), DisposeLockTimeout()));
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Error(error, "LogFactory failed to close down.");
  }
}

}  // namespace Inkwell
