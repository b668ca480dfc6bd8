#include "logging/LogFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "logging/InternalLogEventArgs.h"
#include "logging/InternalLogger.h"
#include "logging/LogManager.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/FileTarget.h"
#include "logging/targets/wrappers/AsyncTargetWrapper.h"
#include "logging/targets/wrappers/BufferingTargetWrapper.h"
#include "testing/BoundedRun.h"
#include "testing/FakeAppEnvironment.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogFactoryDoubles.h"
#include "testing/ProbeTarget.h"
#include "testing/RunThreads.h"
#include "testing/ScratchFolder.h"
#include "testing/Watchdog.h"

namespace TestSupport {
namespace {

using Inkwell::LogFactory;
using Inkwell::Logger;
using Inkwell::LogLevel;
using Inkwell::Config::LoggingConfiguration;

// Counts the completions of the writes that reach it.
class CountingTarget : public ProbeTarget {
 public:
  using ProbeTarget::ProbeTarget;
  std::atomic<int> completions{0};

 protected:
  void Write(const Inkwell::AsyncLogEventInfo& logEvent) override {
    const Inkwell::AsyncContinuation inner = logEvent.Continuation();
    ProbeTarget::Write(Inkwell::AsyncLogEventInfo(logEvent.LogEvent(), [this, inner](const std::exception_ptr& error) {
      ++completions;
      inner(error);
    }));
  }
};

TEST(LogFactoryConcurrency, WritersSeeOldOrNewChainsWhileTheConfigurationIsReplacedAndFlushed) {
  Watchdog watchdog(std::chrono::seconds(600));
  constexpr int kWriters = 8;
  constexpr int kEvents = 20000;
  auto factory = std::make_shared<LogFactory>();
  std::vector<std::shared_ptr<CountingTarget>> targets;
  const auto configure = [&] {
    auto target = std::make_shared<CountingTarget>("t" + std::to_string(targets.size()));
    targets.push_back(target);
    auto configuration = std::make_shared<LoggingConfiguration>(factory.get());
    configuration->AddRule(LogLevel::Info, LogLevel::Fatal, target, "*");
    factory->SetConfiguration(configuration);
  };
  configure();
  const auto logger = factory->GetLogger("Busy");

  std::atomic<int> writersDone{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEvents; ++i) logger->Info(std::to_string(w) + "-" + std::to_string(i));
      ++writersDone;
    });
  }
  // At least one replacement and flush, however late the writers start; more while they run.
  int replacements = 0;
  do {
    configure();
    factory->Flush(std::chrono::seconds(30));
    ++replacements;
  } while (writersDone.load() < kWriters && replacements < 200);
  for (std::thread& writer : writers) writer.join();

  // Every event reached exactly one target, once; each write that reached a target completed once.
  std::set<std::string> seen;
  std::size_t received = 0;
  int completions = 0;
  for (const auto& target : targets) {
    for (const auto& event : target->Events()) {
      EXPECT_TRUE(seen.insert(event->FormattedMessage()).second) << event->FormattedMessage();
      ++received;
    }
    completions += target->completions.load();
  }
  EXPECT_EQ(received, static_cast<std::size_t>(kWriters * kEvents));
  EXPECT_EQ(completions, static_cast<int>(received));
  // Once the configuration stays, every event arrives.
  logger->Info("last");
  EXPECT_EQ(targets.back()->Events().back()->FormattedMessage(), "last");
  factory->Dispose();
}

// Writers log into files while another thread replaces the configuration: each configuration has
// a file target of its own, alone or behind an asynchronous wrapper that blocks its producers when
// its queue is full, or every configuration is built around the same file target (and a wrapper of
// its own). Every event reaches a file exactly once.
TEST(LogFactoryConcurrency, EveryEventReachesAFileWhileTheConfigurationIsReplaced) {
  Watchdog watchdog(std::chrono::seconds(300));
  using Inkwell::Layouts::Layout;
  using Inkwell::Targets::FileTarget;
  using Inkwell::Targets::Wrappers::AsyncTargetWrapper;
  using Inkwell::Targets::Wrappers::AsyncTargetWrapperOverflowAction;
  constexpr int kWriters = 4;
  constexpr int kReplacements = 10;
  constexpr int kAtLeast = 1000;          // events per writer, more while the replacements go on
  constexpr int kBetweenReplacements = 200;  // events written, by all writers, before each replacement
  enum class Kind { File, Async, KeptFile, KeptFileNewWrapper };
  for (const Kind kind : {Kind::File, Kind::Async, Kind::KeptFile, Kind::KeptFileNewWrapper}) {
    SCOPED_TRACE(kind == Kind::File       ? "file target"
                 : kind == Kind::Async    ? "asynchronous wrapper, Block"
                 : kind == Kind::KeptFile ? "kept file target"
                                          : "kept file target in a new asynchronous wrapper");
    const bool async = kind == Kind::Async || kind == Kind::KeptFileNewWrapper;
    ScratchFolder folder;
    auto factory = std::make_shared<LogFactory>();
    int files = 0;
    std::shared_ptr<FileTarget> kept;
    const auto configure = [&] {
      auto file = kept;
      if (!file) {
        file = std::make_shared<FileTarget>("file");
        file->SetFileName(Layout::FromString(folder.File("log" + std::to_string(files++) + ".txt")));
        file->SetLayout(Layout::FromString("${message}"));
        if (kind == Kind::KeptFile || kind == Kind::KeptFileNewWrapper) kept = file;
      }
      std::shared_ptr<Inkwell::Targets::Target> target = file;
      if (async) {
        target = std::make_shared<AsyncTargetWrapper>(file, 100, AsyncTargetWrapperOverflowAction::Block);
        target->SetName("async");
      }
      auto configuration = std::make_shared<LoggingConfiguration>(factory.get());
      configuration->AddRule(LogLevel::Info, LogLevel::Fatal, target, "*");
      factory->SetConfiguration(configuration);
    };
    configure();
    const auto logger = factory->GetLogger("Busy");

    std::atomic<int> progress{0};
    std::atomic<int> replacements{0};
    std::vector<int> written(kWriters, 0);
    RunThreads(kWriters + 1, [&](int thread) {
      if (thread == kWriters) {
        for (int r = 1; r <= kReplacements; ++r) {
          while (progress.load() < r * kBetweenReplacements) std::this_thread::yield();
          configure();
          replacements.store(r);
        }
        return;
      }
      int& count = written[thread];
      while (count < kAtLeast || replacements.load() < kReplacements) {
        logger->Info(std::to_string(thread) + "-" + std::to_string(count++));
        progress.fetch_add(1, std::memory_order_relaxed);
      }
    });
    factory->Dispose();  // writes what is queued and closes the last file

    std::vector<std::vector<int>> seen(kWriters);
    for (int w = 0; w < kWriters; ++w) seen[w].assign(static_cast<std::size_t>(written[w]), 0);
    int lines = 0;
    for (int f = 0; f < files; ++f) {
      const Platform::Bytes bytes = ScratchFolder::ReadFile(folder.File("log" + std::to_string(f) + ".txt"));
      std::istringstream text(std::string(bytes.begin(), bytes.end()));
      for (std::string line; std::getline(text, line);) {
        ++lines;
        const std::size_t dash = line.find('-');
        ASSERT_NE(dash, std::string::npos) << line;
        const int w = std::stoi(line.substr(0, dash));
        const int i = std::stoi(line.substr(dash + 1));
        ASSERT_TRUE(w >= 0 && w < kWriters && i >= 0 && i < written[w]) << line;
        ++seen[w][static_cast<std::size_t>(i)];
      }
    }
    int total = 0;
    int missing = 0;
    int repeated = 0;
    for (int w = 0; w < kWriters; ++w) {
      total += written[w];
      for (const int times : seen[w]) {
        missing += times == 0 ? 1 : 0;
        repeated += times > 1 ? 1 : 0;
      }
    }
    EXPECT_EQ(lines, total);
    EXPECT_EQ(missing, 0) << "of " << total;
    EXPECT_EQ(repeated, 0);
  }
}

// Dispose runs while another thread replaces the configuration (it initialises the new one,
// flushes the old one, or blocks inside an internal-log subscriber under the factory lock) for
// longer than Dispose waits to make its change: Dispose says so and returns, and the replacing
// thread disposes the factory once its change is complete. Afterwards no configuration is active,
// every target that was initialised is closed, and no later configuration becomes active.
TEST(LogFactoryConcurrency, DisposeDuringAReplacementLeavesNothingActive) {
  Watchdog watchdog(std::chrono::seconds(120));
  ScopedDisposeLockTimeout shortWait(std::chrono::milliseconds(50));
  enum class Holder { Flush, Initialize, Lock };
  for (const Holder holder : {Holder::Flush, Holder::Initialize, Holder::Lock}) {
    SCOPED_TRACE(holder == Holder::Flush        ? "the replacement flushes the old configuration"
                 : holder == Holder::Initialize ? "the replacement initialises the new configuration"
                                                : "the replacement holds the factory lock");
    InternalLogCapture log(LogLevel::Info);
    auto factory = std::make_shared<LogFactory>();
    const auto configurationOf = [&](const std::shared_ptr<ProbeTarget>& target) {
      auto configuration = std::make_shared<LoggingConfiguration>(factory.get());
      configuration->AddRule(LogLevel::Info, LogLevel::Fatal, target, "*");
      return configuration;
    };
    auto release = std::make_shared<std::latch>(1);
    auto old = std::make_shared<ProbeTarget>("old");
    factory->SetConfiguration(configurationOf(old));
    const auto logger = factory->GetLogger("App");
    logger->Info("before");
    std::shared_ptr<ProbeTarget> next;
    std::function<void()> waitUntilHeld;
    Platform::ScopedEventConnection subscriber;
    auto replacingThread = std::make_shared<std::atomic<std::thread::id>>();
    auto locked = std::make_shared<std::latch>(1);
    if (holder == Holder::Flush) {
      next = std::make_shared<ProbeTarget>("next");
      old->BlockIn(ProbeTarget::Operation::Flush, release);
      waitUntilHeld = [&] { old->WaitUntilBlocked(); };
    } else if (holder == Holder::Initialize) {
      auto slow = std::make_shared<SlowStartTarget>("next", release);
      waitUntilHeld = [slow] { slow->entered.wait(); };
      next = slow;
    } else {
      next = std::make_shared<ProbeTarget>("next");
      // Written under the factory lock, as the old configuration is taken out.
      subscriber = Inkwell::InternalLogger::InternalEventOccurred().Add(
          [replacingThread, locked, release](const Platform::Object*, const Inkwell::InternalLogEventArgs& args) {
            const bool replacing = std::this_thread::get_id() == replacingThread->load();
            if (!replacing || args.Message() != "Closing old configuration.") return;
            locked->count_down();
            release->wait();
          });
      waitUntilHeld = [locked] { locked->wait(); };
    }

    std::thread replacing([&] {
      replacingThread->store(std::this_thread::get_id());
      factory->SetConfiguration(configurationOf(next));
    });
    waitUntilHeld();
    factory->Dispose();
    EXPECT_TRUE(log.Contains("Warn LogFactory could not take its lock to close the configuration"));
    EXPECT_FALSE(log.Contains("Info LogFactory has been disposed."));
    release->count_down();
    replacing.join();
    subscriber.Disconnect();

    EXPECT_FALSE(factory->ActiveConfiguration());
    EXPECT_FALSE(logger->IsInfoEnabled());
    EXPECT_EQ(old->CloseCount(), 1);
    EXPECT_EQ(next->InitializeCount(), 1);
    EXPECT_EQ(next->CloseCount(), 1);
    EXPECT_EQ(old->Events().size(), 1u);
    EXPECT_TRUE(log.Contains("Info LogFactory has been disposed."));

    // A disposed factory activates nothing: the configuration is closed instead.
    auto late = std::make_shared<ProbeTarget>("late");
    const auto lateConfiguration = configurationOf(late);
    factory->SetConfiguration(lateConfiguration);
    EXPECT_FALSE(factory->ReplaceConfiguration(nullptr, lateConfiguration));
    EXPECT_FALSE(factory->ActiveConfiguration());
    EXPECT_FALSE(factory->Configuration());
    EXPECT_EQ(late->InitializeCount(), late->CloseCount());
    logger->Info("after");
    EXPECT_EQ(late->Events().size(), 0u);
    EXPECT_EQ(next->Events().size(), 0u);
  }
}

// Handlers of LoggerReconfigured and ConfigurationChanged run once the factory has let its lock go:
// a handler that hands the news to another thread and waits for it, where that thread asks the
// factory for a logger, finishes whatever refreshed the loggers.
TEST(LogFactoryConcurrency, HandlersThatWaitForAThreadUsingTheFactoryFinish) {
  Watchdog watchdog(std::chrono::seconds(300));
  struct State {
    std::shared_ptr<FakeConfigurationLoader> loader = std::make_shared<FakeConfigurationLoader>();
    std::shared_ptr<LogFactory> factory = std::make_shared<LogFactory>(loader);
    std::shared_ptr<Logger> logger;
    Platform::ScopedEventConnection connection;
    std::atomic<int> calls{0};
  };
  using Act = std::function<void(State&)>;
  const auto configurationOf = [](const std::shared_ptr<LogFactory>& factory) {
    auto configuration = std::make_shared<LoggingConfiguration>(factory.get());
    configuration->AddRule(LogLevel::Info, LogLevel::Fatal, std::make_shared<ProbeTarget>("t"), "*");
    return configuration;
  };
  struct Path {
    const char* name;
    bool changesConfiguration;
    Act act;
    Act setUp = [](State&) {};  // after the first configuration and the logger, before the handler
  };
  const std::vector<Path> paths = {
      {"SetConfiguration", true, [&](State& s) { s.factory->SetConfiguration(configurationOf(s.factory)); }},
      {"SetConfiguration(null)", true, [](State& s) { s.factory->SetConfiguration(nullptr); }},
      {"ReplaceConfiguration", true,
       [&](State& s) {
         s.factory->ReplaceConfiguration(s.factory->ActiveConfiguration(), configurationOf(s.factory));
       }},
      {"ReconfigExistingLoggers", false, [](State& s) { s.factory->ReconfigExistingLoggers(); }},
      {"SetGlobalThreshold", false, [](State& s) { s.factory->SetGlobalThreshold(LogLevel::Warn); }},
      {"SuspendLogging", false, [](State& s) { s.factory->SuspendLogging(); }},
      {"ResumeLogging", false, [](State& s) { s.factory->ResumeLogging(); },
       [](State& s) { s.factory->SuspendLogging(); }},
      {"loading", true, [](State& s) { s.factory->Configuration(); },
       [&](State& s) {
         s.factory->SetConfiguration(nullptr);  // none loaded: the next read asks the loader
         s.loader->SetConfiguration(configurationOf(s.factory));
       }},
      {"Dispose", true, [](State& s) { s.factory->Dispose(); }},
  };
  for (const Path& path : paths) {
    for (const bool configurationChanged : {false, true}) {
      if (configurationChanged && !path.changesConfiguration) continue;
      for (const bool useAsync : {false, true}) {
        SCOPED_TRACE(std::string(path.name) +
                     (configurationChanged ? ", ConfigurationChanged" : ", LoggerReconfigured") +
                     (useAsync ? ", std::async" : ", std::thread"));
        auto state = std::make_shared<State>();
        state->factory->SetConfiguration(configurationOf(state->factory));
        state->logger = state->factory->GetLogger("App");
        path.setUp(*state);
        const std::weak_ptr<State> weak = state;
        const auto waitForAnotherThread = [weak, useAsync] {
          const auto held = weak.lock();
          if (!held) return;
          ++held->calls;
          const std::shared_ptr<LogFactory> factory = held->factory;
          if (useAsync) {
            std::async(std::launch::async, [factory] { factory->GetLogger("Other"); }).get();
          } else {
            std::thread other([factory] { factory->GetLogger("Other"); });
            other.join();
          }
        };
        if (configurationChanged) {
          state->connection = state->factory->ConfigurationChanged().Add(
              [waitForAnotherThread](const Inkwell::LoggingConfigurationChangedEventArgs&) { waitForAnotherThread(); });
        } else {
          state->connection =
              state->logger->LoggerReconfigured().Add([waitForAnotherThread](Logger&) { waitForAnotherThread(); });
        }
        const Act act = path.act;
        EXPECT_TRUE(FinishesWithin(std::chrono::seconds(10), [state, act] { act(*state); }));
        EXPECT_GE(state->calls.load(), 1);
      }
    }
  }
}

// A logger class whose own constructor subscribes a handler that waits for another thread asking
// its factory for a logger.
class WaitingLogger : public Logger {
 public:
  WaitingLogger() {
    connection_ = LoggerReconfigured().Add([this](Logger&) {
      ++calls;
      std::thread other([factory = Factory()] { factory->GetLogger("Other"); });
      other.join();
    });
  }
  std::atomic<int> calls{0};

 private:
  Platform::ScopedEventConnection connection_;
};

// A logger made by GetLogger gets its chains with its handlers run outside the factory lock too.
TEST(LogFactoryConcurrency, AHandlerOfANewLoggerThatWaitsForAThreadUsingTheFactoryFinishes) {
  Watchdog watchdog(std::chrono::seconds(60));
  auto factory = std::make_shared<LogFactory>();
  auto made = std::make_shared<std::shared_ptr<Logger>>();
  EXPECT_TRUE(
      FinishesWithin(std::chrono::seconds(10), [factory, made] { *made = factory->GetLogger<WaitingLogger>("W"); }));
  ASSERT_NE(*made, nullptr);
  EXPECT_GE(std::static_pointer_cast<WaitingLogger>(*made)->calls.load(), 1);
  factory->Dispose();
}

// Signals when it has been initialised.
class StartSignallingTarget : public ProbeTarget {
 public:
  using ProbeTarget::ProbeTarget;
  std::latch started{1};

 protected:
  void InitializeTarget() override {
    ProbeTarget::InitializeTarget();
    started.count_down();
  }
};

// A write that, still on an old chain while the configuration is replaced, needs the factory (a
// logger of it, or its flush) before it returns: the replacement waits for that write without
// holding the factory, so both end and the write lands in the old target before it is closed.
TEST(LogFactoryConcurrency, AWriteThatNeedsTheFactoryDoesNotHoldUpAReplacement) {
  Watchdog watchdog(std::chrono::seconds(120));
  for (const bool flush : {false, true}) {
    SCOPED_TRACE(flush ? "the write flushes the factory" : "the write asks for a logger");
    struct State {
      std::shared_ptr<LogFactory> factory = std::make_shared<LogFactory>();
      std::shared_ptr<CallingTarget> old;
      std::shared_ptr<StartSignallingTarget> next = std::make_shared<StartSignallingTarget>("next");
      std::shared_ptr<Logger> logger;
    };
    auto state = std::make_shared<State>();
    state->old = std::make_shared<CallingTarget>("old", [weak = std::weak_ptr<State>(state), flush] {
      const auto held = weak.lock();
      if (!held) return;
      if (flush) {
        held->factory->Flush(std::chrono::seconds(5));
      } else {
        held->factory->GetLogger("Inner");
      }
    });
    const auto configurationOf = [&](const std::shared_ptr<ProbeTarget>& target) {
      auto configuration = std::make_shared<LoggingConfiguration>(state->factory.get());
      configuration->AddRule(LogLevel::Info, LogLevel::Fatal, target, "*");
      return configuration;
    };
    state->factory->SetConfiguration(configurationOf(state->old));
    state->logger = state->factory->GetLogger("App");
    auto release = std::make_shared<std::latch>(1);
    state->old->BlockIn(ProbeTarget::Operation::Write, release);

    auto writer = std::make_shared<std::thread>([state] { state->logger->Info("held"); });
    state->old->WaitUntilBlocked();
    const auto nextConfiguration = configurationOf(state->next);
    auto replacing = std::make_shared<std::thread>(
        [state, nextConfiguration] { state->factory->SetConfiguration(nextConfiguration); });
    state->next->started.wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // lets the replacement reach its wait
    release->count_down();
    // A hang guard: the write and the replacement end as soon as the write is done.
    const bool ended = FinishesWithin(std::chrono::seconds(10), [writer, replacing] {
      writer->join();
      replacing->join();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(state->old->Events().size(), 1u);
    EXPECT_EQ(state->old->CloseCount(), 1);
    EXPECT_EQ(state->factory->ActiveConfiguration(), nextConfiguration);
    state->factory->Dispose();
  }
}

// Holds its configuration's factory inside each write until released (as the library does while
// it handles a failed write), then fails; records whether it was closed inside one of its writes.
class HoldingTarget : public ProbeTarget {
 public:
  HoldingTarget(std::string name, std::shared_ptr<std::latch> release)
      : ProbeTarget(std::move(name)), release_(std::move(release)) {
    SetFailWrite(true);
  }
  std::latch holding{1};
  std::atomic<bool> closedInsideWrite{false};

 protected:
  void Write(const Inkwell::LogEventInfo& logEvent) override {
    struct Writing {
      std::atomic<bool>& flag;
      explicit Writing(std::atomic<bool>& f) : flag(f) { flag = true; }
      ~Writing() { flag = false; }
    } writing(inWrite_);
    const auto factory = LogFactory();  // let go before `writing`, still inside the write
    holding.count_down();
    release_->wait();
    ProbeTarget::Write(logEvent);
  }
  void CloseTarget() override {
    // Closing takes the target lock, which a write holds: only a close inside a write sees it set.
    if (inWrite_) closedInsideWrite = true;
    ProbeTarget::CloseTarget();
  }

 private:
  std::shared_ptr<std::latch> release_;
  std::atomic<bool> inWrite_{false};
};

// The application drops a factory without disposing it while a worker of an asynchronous wrapper
// holds it inside a failing write: the configuration is closed, but not inside that write (which
// holds the wrapper's and the target's locks).
TEST(LogFactoryConcurrency, AFactoryLeftToAWorkerIsClosedOutsideTheWrite) {
  Watchdog watchdog(std::chrono::seconds(120));
  using Inkwell::Targets::Wrappers::AsyncTargetWrapper;
  auto release = std::make_shared<std::latch>(1);
  auto wrapped = std::make_shared<HoldingTarget>("wrapped", release);
  auto factory = std::make_shared<LogFactory>();
  {
    auto async = std::make_shared<AsyncTargetWrapper>(wrapped);
    async->SetName("async");
    auto configuration = std::make_shared<LoggingConfiguration>(factory.get());
    configuration->AddRule(LogLevel::Info, LogLevel::Fatal, async, "*");
    factory->SetConfiguration(configuration);
  }
  auto logger = factory->GetLogger("App");
  logger->Info("fails");
  wrapped->holding.wait();
  const std::weak_ptr<LogFactory> weak = factory;
  logger.reset();
  factory.reset();
  ASSERT_FALSE(weak.expired());  // the worker holds the last reference
  release->count_down();

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (wrapped->CloseCount() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(wrapped->CloseCount(), 1);
  EXPECT_FALSE(wrapped->closedInsideWrite.load());
  EXPECT_TRUE(weak.expired());
}

// A target that calls a function from its first write.
// A wrapper's worker (the asynchronous wrapper's writer, the buffering wrapper's flush timer)
// writes into a target that sets another configuration: the worker counts as writing, so the
// change is posted and returns at once (the wrapper's flush would wait for the worker itself, and
// closing the wrapper inside its wrapped target's write would take their locks in the reverse
// order); another thread flushes and closes the old configuration, and later events reach the new
// one.
TEST(LogFactoryConcurrency, AReplacementFromAWrappersWorkerDoesNotWaitForItself) {
  Watchdog watchdog(std::chrono::seconds(120));
  using Inkwell::Targets::Target;
  using Inkwell::Targets::Wrappers::AsyncTargetWrapper;
  using Inkwell::Targets::Wrappers::BufferingTargetWrapper;
  struct Case {
    const char* name;
    std::function<std::shared_ptr<Target>(std::shared_ptr<Target>)> wrap;
  };
  const std::vector<Case> cases = {
      {"asynchronous wrapper",
       [](std::shared_ptr<Target> inner) {
         auto wrapper = std::make_shared<AsyncTargetWrapper>(std::move(inner));
         // Long enough that a flush waiting for the worker outlasts the hang guard.
         wrapper->SetLockTimeouts(std::chrono::seconds(60), std::chrono::seconds(60), std::chrono::seconds(60));
         return wrapper;
       }},
      {"buffering wrapper flushed by its timer",
       [](std::shared_ptr<Target> inner) {
         auto wrapper = std::make_shared<BufferingTargetWrapper>(std::move(inner), 100, 10);
         wrapper->SetFlushLockTimeout(std::chrono::seconds(60));
         return wrapper;
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    struct State {
      std::shared_ptr<LogFactory> factory = std::make_shared<LogFactory>();
      std::shared_ptr<ProbeTarget> last = std::make_shared<ProbeTarget>("last");
      std::promise<std::thread::id> changed;
    };
    auto state = std::make_shared<State>();
    const auto configurationOf = [](const std::shared_ptr<LogFactory>& factory, const std::shared_ptr<Target>& target) {
      auto configuration = std::make_shared<LoggingConfiguration>(factory.get());
      configuration->AddRule(LogLevel::Info, LogLevel::Fatal, target, "*");
      return configuration;
    };
    auto inner = std::make_shared<CallingTarget>(
        "inner",
        [weak = std::weak_ptr<State>(state), configurationOf] {
          const auto held = weak.lock();
          held->factory->SetConfiguration(configurationOf(held->factory, held->last));
          held->changed.set_value(std::this_thread::get_id());
        },
        CallingTarget::Calls::AfterFirstWrite);
    std::shared_ptr<Target> wrapper = test.wrap(inner);
    wrapper->SetName("wrapper");
    state->factory->SetConfiguration(configurationOf(state->factory, wrapper));
    const auto logger = state->factory->GetLogger("App");
    logger->Info("first");

    // A hang guard only: the change does not wait at all.
    std::future<std::thread::id> changed = state->changed.get_future();
    ASSERT_EQ(changed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_NE(changed.get(), std::this_thread::get_id());
    EXPECT_TRUE(Eventually([&inner, &wrapper] { return inner->CloseCount() == 1 && !wrapper->IsInitialized(); }));
    EXPECT_EQ(inner->Events().size(), 1u);
    logger->Info("second");
    ASSERT_EQ(state->last->Events().size(), 1u);
    EXPECT_EQ(state->last->Events()[0]->FormattedMessage(), "second");
    state->factory->Dispose();
  }
}

// Counts a latch down when it is initialised or closed (whichever is asked).
class SignallingTarget : public ProbeTarget {
 public:
  SignallingTarget(std::string name, std::shared_ptr<std::latch> signal, bool onClose)
      : ProbeTarget(std::move(name)), signal_(std::move(signal)), onClose_(onClose) {}

 protected:
  void InitializeTarget() override {
    ProbeTarget::InitializeTarget();
    if (!onClose_) signal_->count_down();
  }
  void CloseTarget() override {
    if (onClose_) signal_->count_down();
    ProbeTarget::CloseTarget();
  }

 private:
  std::shared_ptr<std::latch> signal_;
  bool onClose_;
};

// A thread inside target X's write sets a configuration while another thread's change is under way
// and needs X's lock: to close X (which the next configuration drops) or to give the kept X the
// next configuration. The writer's change is posted: it is made right after the other one, by the
// thread making that one (a ReplaceConfiguration returns false, and replaces the configuration
// then, that one being still active). Both end; nothing the active configuration holds is closed,
// what it does not hold is, and the written event is kept.
TEST(LogFactoryConcurrency, AChangeFromInsideAWriteDoesNotDeadlockWithAChangeThatNeedsItsTarget) {
  Watchdog watchdog(std::chrono::seconds(120));
  ScopedFlushLockTimeout flushLockTimeout(std::chrono::milliseconds(50));
  struct Case {
    const char* name;
    bool kept;     // the other change keeps X (else it drops it)
    bool replace;  // the writer replaces the other change's configuration (else it sets one)
  };
  for (const Case& test : {Case{"the other change closes the target", false, false},
                           Case{"the other change initialises the kept target", true, false},
                           Case{"the writer replaces what the other change sets", false, true}}) {
    SCOPED_TRACE(test.name);
    struct State {
      std::shared_ptr<LogFactory> factory = std::make_shared<LogFactory>();
      std::shared_ptr<std::latch> go = std::make_shared<std::latch>(1);
      std::shared_ptr<WaitingWriterTarget> x;
      std::shared_ptr<ProbeTarget> last = std::make_shared<ProbeTarget>("last");
      std::shared_ptr<LoggingConfiguration> next;
      std::shared_ptr<LoggingConfiguration> writersConfiguration;
      std::atomic<bool> replaced{true};
    };
    auto state = std::make_shared<State>();
    const auto configurationOf = [&state](const std::vector<std::shared_ptr<ProbeTarget>>& targets) {
      auto configuration = std::make_shared<LoggingConfiguration>(state->factory.get());
      for (const auto& target : targets) configuration->AddRule(LogLevel::Info, LogLevel::Fatal, target, "*");
      return configuration;
    };
    state->x = std::make_shared<WaitingWriterTarget>("x", state->go, [weak = std::weak_ptr<State>(state), test] {
      const auto held = weak.lock();
      if (test.replace) {
        held->replaced = held->factory->ReplaceConfiguration(held->next, held->writersConfiguration);
      } else {
        held->factory->SetConfiguration(held->writersConfiguration);
      }
    });
    // The other change holds the change lock once `signal` closes (it is closed right before x)
    // or initialises (right before the kept x is given the next configuration).
    auto signal = std::make_shared<SignallingTarget>("signal", state->go, !test.kept);
    auto other = std::make_shared<ProbeTarget>("other");
    state->factory->SetConfiguration(test.kept ? configurationOf({state->x}) : configurationOf({signal, state->x}));
    state->next = test.kept ? configurationOf({state->x, signal}) : configurationOf({other});
    state->writersConfiguration = configurationOf({state->x, state->last});

    auto writer = std::make_shared<std::thread>([state] {
      state->x->WriteAsyncLogEvent(
          Inkwell::AsyncLogEventInfo(std::make_shared<Inkwell::LogEventInfo>(LogLevel::Info, "App", "written"), nullptr));
    });
    state->x->entered.wait();
    auto changer = std::make_shared<std::thread>([state] { state->factory->SetConfiguration(state->next); });
    // A hang guard: both changes are made as soon as the write is done.
    const bool ended = FinishesWithin(std::chrono::seconds(10), [writer, changer] {
      writer->join();
      changer->join();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(state->factory->ActiveConfiguration(), state->writersConfiguration);
    if (test.replace) {
      EXPECT_FALSE(state->replaced.load());
    }
    EXPECT_TRUE(state->x->IsInitialized());
    EXPECT_EQ(state->x->InitializeCount() - state->x->CloseCount(), 1);
    EXPECT_EQ(state->x->CloseCount(), test.kept ? 0 : 1);
    EXPECT_EQ(signal->InitializeCount(), signal->CloseCount());
    EXPECT_EQ(other->InitializeCount(), other->CloseCount());
    const auto logger = state->factory->GetLogger("App");
    logger->Info("later");
    ASSERT_EQ(state->x->Events().size(), 2u);
    EXPECT_EQ(state->x->Events()[0]->FormattedMessage(), "written");
    EXPECT_EQ(state->last->Events().size(), 1u);
    state->factory->Dispose();
    EXPECT_EQ(state->x->InitializeCount(), state->x->CloseCount());
  }
}

// A change made inside X's write is posted; another thread asks for a change while the posted one
// still flushes the configuration it replaced: that change waits, and is made after the posted one
// is complete, in the order asked for. The posted change closes what its configuration drops (X
// too); the next one opens X again, and the event written in X is kept.
TEST(LogFactoryConcurrency, AChangeAskedForWhileAPostedChangeRetiresItsConfigurationComesAfterIt) {
  Watchdog watchdog(std::chrono::seconds(120));
  struct State {
    std::shared_ptr<LogFactory> factory = std::make_shared<LogFactory>();
    std::shared_ptr<WaitingWriterTarget> x;
    std::shared_ptr<LoggingConfiguration> writersConfiguration;
  };
  auto state = std::make_shared<State>();
  const auto configurationOf = [&state](const std::vector<std::shared_ptr<ProbeTarget>>& targets) {
    auto configuration = std::make_shared<LoggingConfiguration>(state->factory.get());
    for (const auto& target : targets) configuration->AddRule(LogLevel::Info, LogLevel::Fatal, target, "*");
    return configuration;
  };
  state->x = std::make_shared<WaitingWriterTarget>("x", std::make_shared<std::latch>(0), [weak = std::weak_ptr<State>(state)] {
    const auto held = weak.lock();
    held->factory->SetConfiguration(held->writersConfiguration);
  });
  auto dropped = std::make_shared<ProbeTarget>("dropped");
  auto writers = std::make_shared<ProbeTarget>("writers");
  state->factory->SetConfiguration(configurationOf({state->x, dropped}));
  state->writersConfiguration = configurationOf({writers});
  // The posted change's flush of the old configuration goes on when the test lets it.
  auto flushGoesOn = std::make_shared<std::latch>(1);
  state->x->BlockIn(ProbeTarget::Operation::Flush, flushGoesOn);
  const auto next = configurationOf({state->x});

  auto writer = std::make_shared<std::thread>([state] {
    state->x->WriteAsyncLogEvent(
        Inkwell::AsyncLogEventInfo(std::make_shared<Inkwell::LogEventInfo>(LogLevel::Info, "App", "written"), nullptr));
  });
  state->x->WaitUntilBlocked();
  auto made = std::make_shared<std::atomic<bool>>(false);
  auto changer = std::make_shared<std::thread>([state, next, made] {
    state->factory->SetConfiguration(next);
    made->store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(made->load());
  EXPECT_EQ(state->factory->ActiveConfiguration(), state->writersConfiguration);
  flushGoesOn->count_down();
  const bool ended = FinishesWithin(std::chrono::seconds(10), [writer, changer] {
    writer->join();
    changer->join();
  });
  ASSERT_TRUE(ended);
  EXPECT_EQ(state->factory->ActiveConfiguration(), next);
  EXPECT_EQ(dropped->CloseCount(), 1);
  EXPECT_EQ(writers->InitializeCount(), 1);
  EXPECT_EQ(writers->CloseCount(), 1);
  EXPECT_EQ(state->x->CloseCount(), 1);
  EXPECT_EQ(state->x->InitializeCount(), 2);
  state->factory->GetLogger("App")->Info("later");
  ASSERT_EQ(state->x->Events().size(), 2u);
  EXPECT_EQ(state->x->Events()[0]->FormattedMessage(), "written");
  state->factory->Dispose();
  EXPECT_EQ(state->x->CloseCount(), 2);
}

// A target whose flush waits, on the pool thread, for the test to let it complete.
class GatedFlushTarget : public ProbeTarget {
 public:
  GatedFlushTarget(std::string name, std::function<void()> gate) : ProbeTarget(std::move(name)), gate_(std::move(gate)) {}
  std::latch flushing{1};

 protected:
  void FlushAsync(Inkwell::AsyncContinuation asyncContinuation) override {
    flushing.count_down();
    gate_();
    ProbeTarget::FlushAsync(std::move(asyncContinuation));
  }

 private:
  std::function<void()> gate_;
};

// In a child process whose first factories take their exit from a test double: the process-exit
// handlers run while other threads destroy two of the factories, one whose handler is still to
// run and one whose handler is running. The first one's handler never runs; the second one is not
// destroyed under its handler. Reports a failure on stderr and ends with status 1.
void DestroyFactoriesWhileTheExitHandlersRun() {
  Watchdog watchdog(std::chrono::seconds(60));  // a handler waiting for itself aborts the child
  const auto fail = [](const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::_Exit(1);
  };
  InternalLogCapture log(LogLevel::Info);
  LogFactory::SetShutdownFlushTimeout(std::chrono::milliseconds(500));
  auto environment = std::make_shared<FakeAppEnvironment>();
  const auto configure = [](const std::shared_ptr<LogFactory>& factory, const std::shared_ptr<ProbeTarget>& target) {
    auto configuration = std::make_shared<LoggingConfiguration>(factory.get());
    configuration->AddRule(LogLevel::Info, LogLevel::Fatal, target, "*");
    factory->SetConfiguration(configuration);
  };
  // Their handlers run in this order, the shared factory's (made here rather than by the first
  // configuration) after the first one.
  auto first = std::make_shared<LogFactory>(nullptr, environment);
  Inkwell::LogManager::LogFactory();
  // Allocated apart from their control blocks, so that a use after destruction reads freed memory.
  std::shared_ptr<LogFactory> second(new LogFactory(nullptr, environment));
  std::shared_ptr<LogFactory> third(new LogFactory(nullptr, environment));

  auto secondDestroyed = std::make_shared<std::latch>(1);
  auto firstGate = std::make_shared<GatedFlushTarget>("first", [secondDestroyed] { secondDestroyed->wait(); });
  auto secondTarget = std::make_shared<ProbeTarget>("second");
  // Its flush never completes: the third handler waits for it (the flush time-out) while the
  // factory is dropped.
  auto thirdGate = std::make_shared<GatedFlushTarget>("third", [] {});
  thirdGate->SetNeverCallBack(true);
  configure(first, firstGate);
  configure(second, secondTarget);
  configure(third, thirdGate);
  const std::weak_ptr<LogFactory> thirdWeak = third;

  std::thread dropSecond([&firstGate, &second, secondDestroyed] {
    firstGate->flushing.wait();  // the first handler runs, the second one is still to run
    second.reset();
    secondDestroyed->count_down();
  });
  std::thread dropThird([&thirdGate, &third] {
    thirdGate->flushing.wait();  // the third handler runs
    third.reset();
  });
  environment->RaiseProcessExit();
  dropSecond.join();
  dropThird.join();

  if (!thirdWeak.expired()) fail("the third factory was not destroyed");
  std::size_t closing = 0;
  for (const std::string& line : log.Lines()) {
    if (line == "Info AppDomain Shutting down. LogFactory closing...") ++closing;
  }
  if (closing != 3) fail("stop handlers run: " + std::to_string(closing));
  for (const auto& target : {std::static_pointer_cast<ProbeTarget>(firstGate), secondTarget}) {
    if (target->CloseCount() != 1) fail(target->Name() + " closed " + std::to_string(target->CloseCount()) + " times");
  }
  std::_Exit(0);
}

TEST(LogFactoryConcurrencyDeathTest, AFactoryDestroyedWhileTheExitHandlersRunIsNotUsedAfterwards) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(DestroyFactoriesWhileTheExitHandlersRun(), testing::ExitedWithCode(0), "");
}

// In a child process whose first factory takes its exit from a test double: a configuration is
// replaced from inside a write, so the change is posted, and the process exits while the posted
// change still flushes the old configuration. The exit waits for the change: the old
// configuration is closed when the exit handlers are done.
void ExitWhileAPostedChangeRetiresAConfiguration() {
  Watchdog watchdog(std::chrono::seconds(60));
  auto environment = std::make_shared<FakeAppEnvironment>();
  auto factory = std::make_shared<LogFactory>(nullptr, environment);
  auto slow = std::make_shared<GatedFlushTarget>("slow", [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
  auto last = std::make_shared<ProbeTarget>("last");
  const auto configurationOf = [&factory](const std::vector<std::shared_ptr<ProbeTarget>>& targets) {
    auto configuration = std::make_shared<LoggingConfiguration>(factory.get());
    for (const auto& target : targets) configuration->AddRule(LogLevel::Info, LogLevel::Fatal, target, "*");
    return configuration;
  };
  const auto next = configurationOf({last});
  auto replacing = std::make_shared<CallingTarget>(
      "replacing", [&factory, next] { factory->SetConfiguration(next); }, CallingTarget::Calls::AfterFirstWrite);
  factory->SetConfiguration(configurationOf({replacing, slow}));
  factory->GetLogger("App")->Info("first");
  slow->flushing.wait();  // the posted change flushes the old configuration
  environment->RaiseProcessExit();
  if (slow->CloseCount() != 1 || replacing->CloseCount() != 1) {
    std::fprintf(stderr, "the old configuration was not closed by the end of the exit\n");
    std::_Exit(1);
  }
  std::_Exit(0);
}

TEST(LogFactoryConcurrencyDeathTest, TheExitWaitsForAPostedChangeThatRetiresAConfiguration) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWhileAPostedChangeRetiresAConfiguration(), testing::ExitedWithCode(0), "");
}

TEST(LogFactoryConcurrency, OneSharedFactoryAndOneLoggerPerNameWhateverTheRace) {
  Watchdog watchdog(std::chrono::seconds(120));
  // Starts without a shared factory, so the threads race to make it.
  Inkwell::LogManager::Shutdown();
  Inkwell::LogManager::ResetForTesting();
  constexpr int kThreads = 8;
  std::barrier start(kThreads);
  std::vector<std::shared_ptr<LogFactory>> factories(kThreads);
  std::vector<std::shared_ptr<Logger>> loggers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      factories[t] = Inkwell::LogManager::LogFactory();
      loggers[t] = Inkwell::LogManager::GetLogger("Same");
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 1; t < kThreads; ++t) {
    EXPECT_EQ(factories[t], factories[0]);
    EXPECT_EQ(loggers[t], loggers[0]);
  }
  EXPECT_FALSE(factories[0]->IsDisposing());
}

}  // namespace
}  // namespace TestSupport
