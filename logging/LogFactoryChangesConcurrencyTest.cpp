// Configuration changes asked for from any thread: from inside a target's write, from a handler, from
// an internal-log subscriber, while another change is under way. They are made in the order they were
// asked for, announced on the thread that made them once they are complete (holding no lock), and
// retire the old configuration without tying up the thread pool; Flush, Dispose and the exit include
// retirements still pending, and the exit is bounded as a whole. A layout kept by every
// configuration keeps its variables while the configuration is replaced.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <iterator>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "logging/InternalLogEventArgs.h"
#include "logging/InternalLogger.h"
#include "logging/LogFactory.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/wrappers/AsyncTargetWrapper.h"
#include "logging/targets/wrappers/RepeatingTargetWrapper.h"
#include "platform/ThreadPool.h"
#include "testing/BoundedRun.h"
#include "testing/FakeAppEnvironment.h"
#include "testing/InternalLogCapture.h"
#include "testing/ProbeTarget.h"
#include "testing/Watchdog.h"

namespace TestSupport {
namespace {

using Inkwell::AsyncLogEventInfo;
using Inkwell::LogEventInfo;
using Inkwell::LogFactory;
using Inkwell::Logger;
using Inkwell::LogLevel;
using Inkwell::Config::LoggingConfiguration;
using Inkwell::Layouts::Layout;
using Inkwell::Targets::Target;
using Inkwell::Targets::Wrappers::AsyncTargetWrapper;
using ConfigurationPtr = std::shared_ptr<LoggingConfiguration>;
using namespace std::chrono_literals;

ConfigurationPtr ConfigurationOf(const std::shared_ptr<LogFactory>& factory,
                                 const std::vector<std::shared_ptr<Target>>& targets) {
  auto configuration = std::make_shared<LoggingConfiguration>(factory.get());
  for (const auto& target : targets) configuration->AddRule(LogLevel::Info, LogLevel::Fatal, target, "*");
  return configuration;
}

AsyncLogEventInfo EventFor(const std::string& message) {
  return AsyncLogEventInfo(std::make_shared<LogEventInfo>(LogLevel::Info, "App", message), nullptr);
}

std::vector<std::string> SortedMessages(const ProbeTarget& target) {
  std::vector<std::string> messages;
  for (const auto& event : target.Events()) messages.push_back(event->FormattedMessage());
  std::sort(messages.begin(), messages.end());
  return messages;
}

// A thread the test waits for within a bound (a hang guard). One that has not ended when the object
// goes is left running, detached: its body must own what it uses (capture shared_ptrs).
class GuardedThread {
 public:
  explicit GuardedThread(std::function<void()> body) : state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_, body = std::move(body)] {
      body();
      std::lock_guard<std::mutex> guard(state->mutex);
      state->finished = true;
      state->done.notify_all();
    });
  }
  ~GuardedThread() {
    if (thread_.joinable()) thread_.detach();
  }
  GuardedThread(const GuardedThread&) = delete;
  GuardedThread& operator=(const GuardedThread&) = delete;

  // Whether the body ended within `limit` (the thread is joined then).
  bool JoinWithin(std::chrono::milliseconds limit) {
    if (!thread_.joinable()) return true;
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (!state_->done.wait_for(lock, limit, [this] { return state_->finished; })) return false;
    lock.unlock();
    thread_.join();
    return true;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
  };
  std::shared_ptr<State> state_;
  std::thread thread_;
};

// A synchronous wrapper (one write per event) that signals when a write has taken its lock.
class EnteringWrapper : public Inkwell::Targets::Wrappers::RepeatingTargetWrapper {
 public:
  explicit EnteringWrapper(std::shared_ptr<Target> wrapped) : RepeatingTargetWrapper(std::move(wrapped), 1) {}
  std::latch entered{1};

 protected:
  void Write(const AsyncLogEventInfo& logEvent) override {
    if (!signalled_.exchange(true)) entered.count_down();
    RepeatingTargetWrapper::Write(logEvent);
  }

 private:
  std::atomic<bool> signalled_{false};
};

// A configuration changed from inside target X's write is made and announced by another thread,
// which holds no lock: a handler may hand work that needs X (its initialisation for a rebuilt
// chain or a configuration that keeps it, its flush) to a thread of its own and wait for it, and
// X's writer goes on meanwhile. The change keeps X and adds a target.
TEST(LogFactoryConcurrencyChanges, AHandlerOfAChangeMadeInsideAWriteMayWaitForWorkThatNeedsTheWrittenTarget) {
  Watchdog watchdog(std::chrono::seconds(300));
  // A flush that waits for X's lock would wait far beyond the hang guard.
  ScopedFlushLockTimeout flushLockTimeout(std::chrono::seconds(60));
  struct State {
    std::shared_ptr<LogFactory> factory = std::make_shared<LogFactory>();
    std::shared_ptr<CallingTarget> x;
    std::shared_ptr<ProbeTarget> last = std::make_shared<ProbeTarget>("last");
    ConfigurationPtr next;                 // set by X's write
    ConfigurationPtr handedConfiguration;  // set by the handler's thread (keeps X)
    std::shared_ptr<Logger> logger;
    Platform::ScopedEventConnection connection;
    std::atomic<bool> handled{false};
    std::atomic<bool> flushed{false};
    std::atomic<std::thread::id> writingThread;
    std::atomic<std::thread::id> handlerThread;
    std::promise<void> done;
  };
  struct Work {
    const char* name;
    std::function<void(State&)> run;
    bool flushes = false;
  };
  const std::vector<Work> works = {
      {"SetGlobalThreshold", [](State& s) { s.factory->SetGlobalThreshold(LogLevel::Warn); }},
      {"SuspendLogging", [](State& s) { s.factory->SuspendLogging(); }},
      {"ReconfigExistingLoggers", [](State& s) { s.factory->ReconfigExistingLoggers(); }},
      {"SetConfiguration keeping the written target",
       [](State& s) { s.factory->SetConfiguration(s.handedConfiguration); }},
      {"Flush", [](State& s) { s.flushed = s.factory->Flush(std::chrono::seconds(30)); }, true},
  };
  for (const Work& work : works) {
    for (const bool configurationChanged : {false, true}) {
      SCOPED_TRACE(std::string(work.name) + (configurationChanged ? ", ConfigurationChanged" : ", LoggerReconfigured"));
      auto state = std::make_shared<State>();
      const std::weak_ptr<State> weak = state;
      state->x = std::make_shared<CallingTarget>(
          "x",
          [weak] {
            if (const auto held = weak.lock()) held->factory->SetConfiguration(held->next);
          },
          CallingTarget::Calls::AfterFirstWrite);
      state->factory->SetConfiguration(ConfigurationOf(state->factory, {state->x}));
      state->next = ConfigurationOf(state->factory, {state->x, state->last});
      state->handedConfiguration = ConfigurationOf(state->factory, {state->x});
      state->logger = state->factory->GetLogger("App");
      const auto handler = [weak, run = work.run] {
        const auto held = weak.lock();
        if (!held || held->handled.exchange(true)) return;
        held->handlerThread = std::this_thread::get_id();
        std::thread other([held, run] { run(*held); });
        other.join();
        held->done.set_value();
      };
      if (configurationChanged) {
        state->connection = state->factory->ConfigurationChanged().Add(
            [handler](const Inkwell::LoggingConfigurationChangedEventArgs&) { handler(); });
      } else {
        state->connection = state->logger->LoggerReconfigured().Add([handler](Logger&) { handler(); });
      }

      std::future<void> done = state->done.get_future();
      // Hang guards: the write returns at once, and the handler's thread ends once the change is made.
      const bool wrote = FinishesWithin(std::chrono::seconds(10), [state] {
        state->writingThread = std::this_thread::get_id();
        state->logger->Info("first");
      });
      const bool handled = wrote && done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
      if (!handled) {
        // The threads that hang keep the state they use.
        ADD_FAILURE() << (wrote ? "the handler's thread did not finish" : "the write did not return");
        continue;
      }
      EXPECT_NE(state->handlerThread.load(), state->writingThread.load());
      if (work.flushes) {
        EXPECT_TRUE(state->flushed.load());
      }
      const ConfigurationPtr active = state->factory->ActiveConfiguration();
      ASSERT_NE(active, nullptr);
      EXPECT_TRUE(active->FindTargetByName("x") == state->x);
      ASSERT_EQ(state->x->Events().size(), 1u);
      EXPECT_EQ(state->x->Events()[0]->FormattedMessage(), "first");
      state->connection.Disconnect();
      state->factory->Dispose();
      EXPECT_EQ(state->x->InitializeCount(), 1);
      EXPECT_EQ(state->x->CloseCount(), 1);
    }
  }
}

// While one thread's replacement flushes the old configuration, another thread asks for a logger,
// directly or from inside a write of a target of another factory: it runs none of that change's
// handlers. They run on the replacing thread, once the old configuration is closed.
TEST(LogFactoryConcurrencyChanges, HandlersRunOnTheChangingThreadOnceTheChangeIsComplete) {
  Watchdog watchdog(std::chrono::seconds(120));
  for (const bool insideAWrite : {false, true}) {
    SCOPED_TRACE(insideAWrite ? "the logger is asked for inside a write" : "the logger is asked for");
    struct Call {
      std::string thread;  // "replacing", "asking" or "other"
      int oldCloses;       // of the old configuration's target, when the handler ran
    };
    struct State {
      std::shared_ptr<LogFactory> factory = std::make_shared<LogFactory>();
      std::shared_ptr<ProbeTarget> old = std::make_shared<ProbeTarget>("old");
      std::shared_ptr<LogFactory> otherFactory = std::make_shared<LogFactory>();
      std::shared_ptr<Logger> logger;
      Platform::ScopedEventConnection onChanged;
      Platform::ScopedEventConnection onReconfigured;
      std::mutex mutex;
      std::vector<Call> calls;
      std::atomic<std::thread::id> replacingThread;
      std::atomic<std::thread::id> askingThread;
    };
    auto state = std::make_shared<State>();
    const std::weak_ptr<State> weak = state;
    auto release = std::make_shared<std::latch>(1);
    state->old->BlockIn(ProbeTarget::Operation::Flush, release);
    state->factory->SetConfiguration(ConfigurationOf(state->factory, {state->old}));
    state->logger = state->factory->GetLogger("App");
    const auto record = [weak] {
      const auto held = weak.lock();
      if (!held) return;
      std::lock_guard<std::mutex> guard(held->mutex);
      const std::thread::id self = std::this_thread::get_id();
      const char* thread = self == held->replacingThread.load() ? "replacing"
                           : self == held->askingThread.load()  ? "asking"
                                                                : "other";
      held->calls.push_back(Call{thread, held->old->CloseCount()});
    };
    state->onChanged = state->factory->ConfigurationChanged().Add(
        [record](const Inkwell::LoggingConfigurationChangedEventArgs&) { record(); });
    state->onReconfigured = state->logger->LoggerReconfigured().Add([record](Logger&) { record(); });
    std::function<void()> ask = [state] { state->factory->GetLogger("Other"); };
    if (insideAWrite) {
      auto asking = std::make_shared<CallingTarget>("asking", [weak] {
        if (const auto held = weak.lock()) held->factory->GetLogger("Other");
      });
      state->otherFactory->SetConfiguration(ConfigurationOf(state->otherFactory, {asking}));
      ask = [logger = state->otherFactory->GetLogger("Asking")] { logger->Info("ask"); };
    }

    const auto next = ConfigurationOf(state->factory, {std::make_shared<ProbeTarget>("next")});
    GuardedThread replacing([state, next] {
      state->replacingThread = std::this_thread::get_id();
      state->factory->SetConfiguration(next);
    });
    state->old->WaitUntilBlocked();  // the replacement flushes the old configuration
    // Whether asking for a logger waits for the change or not, it runs no handler of it.
    GuardedThread asker([state, ask] {
      state->askingThread = std::this_thread::get_id();
      ask();
    });
    asker.JoinWithin(std::chrono::seconds(2));
    release->count_down();
    ASSERT_TRUE(replacing.JoinWithin(std::chrono::seconds(10)));
    ASSERT_TRUE(asker.JoinWithin(std::chrono::seconds(10)));

    std::vector<Call> calls;
    {
      std::lock_guard<std::mutex> guard(state->mutex);
      calls = state->calls;
    }
    EXPECT_EQ(calls.size(), 2u);  // ConfigurationChanged and the logger's LoggerReconfigured
    for (const Call& call : calls) {
      EXPECT_EQ(call.thread, "replacing");
      EXPECT_EQ(call.oldCloses, 1);
    }
    EXPECT_TRUE(state->factory->ActiveConfiguration() == next);
    state->onChanged.Disconnect();
    state->onReconfigured.Disconnect();
    state->factory->Dispose();
    state->otherFactory->Dispose();
  }
}

// Three changes asked for one after the other: A sets C1 (its initialisation waits), a thread inside
// a write of the active configuration's target then sets C2, and once A flushes the old
// configuration, B sets C3. They take effect in that order: C3 stays active, and each configuration
// replaced the one asked for before it.
TEST(LogFactoryConcurrencyChanges, ChangesTakeEffectInTheOrderTheyWereAskedFor) {
  Watchdog watchdog(std::chrono::seconds(120));
  struct State {
    std::shared_ptr<LogFactory> factory = std::make_shared<LogFactory>();
    std::shared_ptr<std::latch> go = std::make_shared<std::latch>(1);
    std::shared_ptr<std::latch> initialised = std::make_shared<std::latch>(1);
    std::shared_ptr<std::latch> flushed = std::make_shared<std::latch>(1);
    std::shared_ptr<WaitingWriterTarget> x;
    std::shared_ptr<ProbeTarget> gate = std::make_shared<ProbeTarget>("gate");
    std::shared_ptr<SlowStartTarget> slow;
    std::shared_ptr<ProbeTarget> second = std::make_shared<ProbeTarget>("second");
    std::shared_ptr<ProbeTarget> third = std::make_shared<ProbeTarget>("third");
    ConfigurationPtr c0, c1, c2, c3;
    Platform::ScopedEventConnection onChanged;
    std::mutex mutex;
    std::vector<std::string> changes;  // "activated<-deactivated"

    std::string NameOf(const ConfigurationPtr& configuration) const {
      if (!configuration) return "none";
      const ConfigurationPtr named[] = {c0, c1, c2, c3};
      for (std::size_t i = 0; i < std::size(named); ++i) {
        if (configuration == named[i]) return "C" + std::to_string(i);
      }
      return "another";
    }
  };
  auto state = std::make_shared<State>();
  const std::weak_ptr<State> weak = state;
  state->x = std::make_shared<WaitingWriterTarget>("x", state->go, [weak] {
    if (const auto held = weak.lock()) held->factory->SetConfiguration(held->c2);
  });
  state->slow = std::make_shared<SlowStartTarget>("slow", state->initialised);
  state->gate->BlockIn(ProbeTarget::Operation::Flush, state->flushed);
  state->c0 = ConfigurationOf(state->factory, {state->x, state->gate});
  state->c1 = ConfigurationOf(state->factory, {state->slow});
  state->c2 = ConfigurationOf(state->factory, {state->second});
  state->c3 = ConfigurationOf(state->factory, {state->third});
  state->factory->SetConfiguration(state->c0);
  state->onChanged =
      state->factory->ConfigurationChanged().Add([weak](const Inkwell::LoggingConfigurationChangedEventArgs& args) {
        const auto held = weak.lock();
        if (!held) return;
        std::lock_guard<std::mutex> guard(held->mutex);
        held->changes.push_back(held->NameOf(args.ActivatedConfiguration) + "<-" +
                                held->NameOf(args.DeactivatedConfiguration));
      });

  GuardedThread writer([state] { state->x->WriteAsyncLogEvent(EventFor("written")); });
  state->x->entered.wait();
  GuardedThread a([state] { state->factory->SetConfiguration(state->c1); });
  state->slow->entered.wait();  // A initialises C1
  state->go->count_down();      // the writer sets C2
  ASSERT_TRUE(writer.JoinWithin(std::chrono::seconds(10)));
  state->initialised->count_down();
  state->gate->WaitUntilBlocked();  // A flushes C0
  GuardedThread b([state] { state->factory->SetConfiguration(state->c3); });
  // B's change comes after the two asked before it: it waits for them (or, made at once, has ended).
  b.JoinWithin(std::chrono::seconds(1));
  state->flushed->count_down();
  ASSERT_TRUE(a.JoinWithin(std::chrono::seconds(10)));
  ASSERT_TRUE(b.JoinWithin(std::chrono::seconds(10)));

  EXPECT_EQ(state->NameOf(state->factory->ActiveConfiguration()), "C3");
  EXPECT_TRUE(Eventually([&state] {
    std::lock_guard<std::mutex> guard(state->mutex);
    return state->changes.size() >= 3;
  }));
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    EXPECT_THAT(state->changes, testing::UnorderedElementsAre("C1<-C0", "C2<-C1", "C3<-C2"));
  }
  EXPECT_EQ(state->second->InitializeCount(), 1);
  EXPECT_EQ(state->second->CloseCount(), 1);
  EXPECT_EQ(state->third->CloseCount(), 0);
  EXPECT_EQ(state->x->Events().size(), 1u);
  state->onChanged.Disconnect();
  state->factory->Dispose();
  for (const auto& target :
       std::vector<std::shared_ptr<ProbeTarget>>{state->x, state->gate, state->slow, state->second, state->third}) {
    EXPECT_EQ(target->InitializeCount(), target->CloseCount()) << target->Name();
  }
}

// An internal-log subscriber sets a configuration while a change writes "Closing old configuration."
// (under the factory lock). Its configuration is made after the change in progress: it becomes
// active, the one it replaces is closed, and it is closed by the disposal.
TEST(LogFactoryConcurrencyChanges, AConfigurationSetByAnInternalLogSubscriberDuringAChangeIsMadeAfterIt) {
  Watchdog watchdog(std::chrono::seconds(120));
  InternalLogCapture log(LogLevel::Info);
  struct State {
    std::shared_ptr<LogFactory> factory = std::make_shared<LogFactory>();
    std::shared_ptr<ProbeTarget> first = std::make_shared<ProbeTarget>("first");
    std::shared_ptr<ProbeTarget> second = std::make_shared<ProbeTarget>("second");
    std::shared_ptr<ProbeTarget> third = std::make_shared<ProbeTarget>("third");
    ConfigurationPtr c1, c2;
    std::atomic<std::thread::id> changingThread;
    std::atomic<bool> asked{false};
  };
  auto state = std::make_shared<State>();
  const std::weak_ptr<State> weak = state;
  state->factory->SetConfiguration(ConfigurationOf(state->factory, {state->first}));
  state->c1 = ConfigurationOf(state->factory, {state->second});
  state->c2 = ConfigurationOf(state->factory, {state->third});
  Platform::ScopedEventConnection subscriber = Inkwell::InternalLogger::InternalEventOccurred().Add(
      [weak](const Platform::Object*, const Inkwell::InternalLogEventArgs& args) {
        const auto held = weak.lock();
        if (!held || std::this_thread::get_id() != held->changingThread.load()) return;
        if (args.Message() != "Closing old configuration." || held->asked.exchange(true)) return;
        held->factory->SetConfiguration(held->c2);
      });

  GuardedThread changing([state] {
    state->changingThread = std::this_thread::get_id();
    state->factory->SetConfiguration(state->c1);
  });
  ASSERT_TRUE(changing.JoinWithin(std::chrono::seconds(10)));
  subscriber.Disconnect();
  ASSERT_TRUE(state->asked.load()) << "the subscriber never saw the change";
  EXPECT_TRUE(Eventually([&state] { return state->factory->ActiveConfiguration() == state->c2; }));
  EXPECT_TRUE(state->factory->Flush(std::chrono::seconds(10)));
  EXPECT_EQ(state->first->CloseCount(), 1);
  EXPECT_EQ(state->second->InitializeCount(), 1);
  EXPECT_EQ(state->second->CloseCount(), 1);
  EXPECT_EQ(state->third->CloseCount(), 0);
  state->factory->Dispose();
  EXPECT_EQ(state->third->InitializeCount(), 1);
  EXPECT_EQ(state->third->CloseCount(), 1);
}

// A burst of changes made from inside writes, with a thread pool of one worker for the factory and
// its configurations: the retirements of the old configurations leave the pool free for other work,
// and every change is complete (each old configuration closed) by the end of a flush.
TEST(LogFactoryConcurrencyChanges, ChangesFromInsideWritesLeaveTheThreadPoolFree) {
  Watchdog watchdog(std::chrono::seconds(120));
  constexpr int kChanges = 16;
  Platform::ThreadPool::Options options;
  options.minWorkers = 1;
  options.maxWorkers = 1;
  auto pool = std::make_shared<Platform::ThreadPool>(options);
  struct State {
    std::shared_ptr<LogFactory> factory = std::make_shared<LogFactory>();
    std::shared_ptr<Platform::IThreadPool> pool;
    std::shared_ptr<CallingTarget> changer;
    std::mutex mutex;
    std::vector<std::shared_ptr<ProbeTarget>> added;  // one per configuration, in the order made
    void Configure() {
      std::shared_ptr<ProbeTarget> target;
      {
        std::lock_guard<std::mutex> guard(mutex);
        target = added.emplace_back(std::make_shared<ProbeTarget>("added-" + std::to_string(added.size())));
      }
      auto configuration = ConfigurationOf(factory, {changer, target});
      configuration->SetThreadPool(pool);
      factory->SetConfiguration(configuration);
    }
  };
  auto state = std::make_shared<State>();
  state->pool = pool;
  state->factory->SetThreadPool(pool);
  state->changer = std::make_shared<CallingTarget>("changer", [weak = std::weak_ptr<State>(state)] {
    if (const auto held = weak.lock()) held->Configure();
  });
  state->Configure();
  const auto logger = state->factory->GetLogger("App");
  for (int i = 0; i < kChanges; ++i) logger->Info("event-" + std::to_string(i));

  // A hang guard: the pool's one worker takes this at once unless a retirement keeps it waiting for
  // flushes queued behind it.
  auto ran = std::make_shared<std::promise<void>>();
  std::future<void> taken = ran->get_future();
  pool->QueueUserWorkItem([ran] { ran->set_value(); });
  ASSERT_TRUE(taken.wait_for(std::chrono::seconds(10)) == std::future_status::ready) << "the pool's worker is held up";

  EXPECT_TRUE(state->factory->Flush(std::chrono::seconds(30)));
  std::vector<std::shared_ptr<ProbeTarget>> added;
  {
    std::lock_guard<std::mutex> guard(state->mutex);
    added = state->added;
  }
  ASSERT_EQ(added.size(), static_cast<size_t>(kChanges + 1));
  std::size_t events = 0;
  for (std::size_t i = 0; i < added.size(); ++i) {
    EXPECT_EQ(added[i]->CloseCount(), i + 1 < added.size() ? 1 : 0) << added[i]->Name();
    events += added[i]->Events().size();
  }
  EXPECT_EQ(events, static_cast<std::size_t>(kChanges));
  EXPECT_EQ(state->changer->Events().size(), static_cast<std::size_t>(kChanges));
  EXPECT_TRUE(state->factory->ActiveConfiguration()->FindTargetByName(added.back()->Name()) == added.back());
  state->factory->Dispose();
  EXPECT_EQ(added.back()->CloseCount(), 1);
  EXPECT_EQ(state->changer->CloseCount(), 1);
}

// Target K is kept by two configurations, each with an asynchronous wrapper of its own around it.
// The old wrapper holds ten events in its queue (it writes only when flushed or closed) when a write
// replaces the configuration; ten more events follow. The factory's own thread pool is kept busy,
// so a retirement left to that pool stays pending. Every one of the twenty events reaches K by the
// end of a flush, a disposal or the exit, before K is closed.
class PendingRetirement {
 public:
  explicit PendingRetirement(std::shared_ptr<Inkwell::Internal::IAppEnvironment> environment = nullptr)
      : factory(std::make_shared<LogFactory>(nullptr, std::move(environment))) {
    Platform::ThreadPool::Options options;
    options.minWorkers = 1;
    options.maxWorkers = 1;
    busyPool_ = std::make_shared<Platform::ThreadPool>(options);
    busyPool_->QueueUserWorkItem([free = poolFree_] { free->wait(); });
    factory->SetThreadPool(busyPool_);

    auto held = std::make_shared<AsyncTargetWrapper>(kept);
    held->SetName("held");
    held->SetTimeToSleepBetweenBatches(600000);  // writes only when flushed or closed
    const std::weak_ptr<LogFactory> weakFactory = factory;
    auto trigger = std::make_shared<CallingTarget>(
        "trigger",
        [weakFactory, this] {
          if (const auto owner = weakFactory.lock()) owner->SetConfiguration(next);
        },
        CallingTarget::Calls::AfterFirstWrite);
    auto old = std::make_shared<LoggingConfiguration>(factory.get());
    old->AddRule(LogLevel::Info, LogLevel::Fatal, held, "App");
    old->AddRule(LogLevel::Info, LogLevel::Fatal, trigger, "Trigger");
    factory->SetConfiguration(old);
    auto wrapper = std::make_shared<AsyncTargetWrapper>(kept);
    wrapper->SetName("wrapper");
    next = std::make_shared<LoggingConfiguration>(factory.get());
    next->AddRule(LogLevel::Info, LogLevel::Fatal, wrapper, "App");

    const auto app = factory->GetLogger("App");
    for (int i = 0; i < 10; ++i) app->Info("before-" + std::to_string(i));
    factory->GetLogger("Trigger")->Info("replace");
    for (int i = 0; i < 10; ++i) app->Info("after-" + std::to_string(i));
  }
  ~PendingRetirement() { poolFree_->count_down(); }
  PendingRetirement(const PendingRetirement&) = delete;
  PendingRetirement& operator=(const PendingRetirement&) = delete;

  // Empty when K holds the twenty events; else what it holds.
  std::string MissingEvents() const {
    std::vector<std::string> expected;
    for (const char* prefix : {"after-", "before-"}) {
      for (int i = 0; i < 10; ++i) expected.push_back(prefix + std::to_string(i));
    }
    std::sort(expected.begin(), expected.end());
    const std::vector<std::string> got = SortedMessages(*kept);
    if (got == expected) return "";
    std::string text = std::to_string(got.size()) + " of 20 events:";
    for (const std::string& message : got) text += " " + message;
    return text;
  }

  std::shared_ptr<LogFactory> factory;
  std::shared_ptr<ProbeTarget> kept = std::make_shared<ProbeTarget>("kept");
  ConfigurationPtr next;

 private:
  std::shared_ptr<std::latch> poolFree_ = std::make_shared<std::latch>(1);
  std::shared_ptr<Platform::ThreadPool> busyPool_;
};

TEST(LogFactoryConcurrencyChanges, FlushAndDisposeIncludeARetirementStillPending) {
  Watchdog watchdog(std::chrono::seconds(120));
  for (const bool dispose : {false, true}) {
    SCOPED_TRACE(dispose ? "Dispose" : "Flush");
    PendingRetirement fixture;
    if (dispose) {
      fixture.factory->Dispose();
      EXPECT_EQ(fixture.MissingEvents(), "");
      EXPECT_EQ(fixture.kept->CloseCount(), 1);
    } else {
      EXPECT_TRUE(fixture.factory->Flush(std::chrono::seconds(10)));
      EXPECT_EQ(fixture.MissingEvents(), "");
      EXPECT_TRUE(fixture.factory->ActiveConfiguration() == fixture.next);
      EXPECT_EQ(fixture.kept->CloseCount(), 0);
      fixture.factory->Dispose();
    }
    EXPECT_EQ(fixture.kept->InitializeCount(), 1);
  }
}

// Ends the child process: status 1 with the reason on stderr.
[[noreturn]] void FailChild(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::_Exit(1);
}

// In a child process whose factory takes its exit from a test double: the exit comes while the
// retirement of the fixture's old configuration is pending. Every event reaches K, which the exit
// closes.
void ExitWithARetirementPending() {
  Watchdog watchdog(std::chrono::seconds(60));
  auto environment = std::make_shared<FakeAppEnvironment>();
  PendingRetirement fixture(environment);
  // The change itself is made (it may have been left to another thread).
  if (!Eventually([&fixture] { return fixture.factory->ActiveConfiguration() == fixture.next; })) {
    FailChild("the configuration set from inside a write was not made");
  }
  // A hang guard only.
  if (!FinishesWithin(std::chrono::seconds(10), [environment] { environment->RaiseProcessExit(); })) {
    FailChild("the exit did not end");
  }
  if (const std::string missing = fixture.MissingEvents(); !missing.empty()) {
    FailChild("the kept target holds " + missing);
  }
  if (fixture.kept->CloseCount() != 1) FailChild("the kept target was not closed by the exit");
  std::_Exit(0);
}

TEST(LogFactoryConcurrencyChangesDeathTest, TheExitWritesWhatAPendingRetirementHolds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWithARetirementPending(), testing::ExitedWithCode(0), "");
}

// In a child process: a factory's last owner is a library hold, let go while a thread is stuck in
// the write of one of its targets (so the target's lock stays taken); the configuration also holds
// an asynchronous wrapper with three queued events. The exit ends within its bound, and the
// queued events are written.
void ExitWithALibraryHeldFactoryWhoseTargetIsStuck() {
  Watchdog watchdog(std::chrono::seconds(60));
  auto environment = std::make_shared<FakeAppEnvironment>();
  auto factory = std::make_shared<LogFactory>(nullptr, environment);
  InternalLogCapture log(LogLevel::Trace);
  LogFactory::SetShutdownFlushTimeout(std::chrono::milliseconds(500));
  auto stuck = std::make_shared<ProbeTarget>("stuck");
  auto queued = std::make_shared<ProbeTarget>("queued");
  auto wrapper = std::make_shared<AsyncTargetWrapper>(queued);
  wrapper->SetName("queue");
  wrapper->SetTimeToSleepBetweenBatches(600000);  // writes only when flushed or closed
  factory->SetConfiguration(ConfigurationOf(factory, {stuck, wrapper}));
  for (int i = 0; i < 3; ++i) wrapper->WriteAsyncLogEvent(EventFor("queued-" + std::to_string(i)));
  stuck->BlockIn(ProbeTarget::Operation::Write, std::make_shared<std::latch>(1));  // never released
  std::thread([stuck] { stuck->WriteAsyncLogEvent(EventFor("stuck")); }).detach();
  stuck->WaitUntilBlocked();
  std::shared_ptr<LogFactory> hold = LogFactory::HoldForLibrary(factory);
  factory.reset();
  hold.reset();  // the last owner: the factory goes, and its configuration is left to be closed
  // Gives the close of the left configuration (which waits for the stuck target) time to start.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!log.Contains("Closing ProbeTarget(Name=stuck)") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A hang guard: the exit waits at most its time-out (0.5 s) for what it flushes and closes.
  if (!FinishesWithin(std::chrono::seconds(10), [environment] { environment->RaiseProcessExit(); })) {
    FailChild("the exit did not end");
  }
  if (queued->Events().size() != 3) {
    FailChild("the queued wrapper wrote " + std::to_string(queued->Events().size()) + " of 3 events");
  }
  std::_Exit(0);
}

// In a child process: 32 configurations are set from inside writes, each replacing one whose flush
// never completes (its target never calls back), so the retirements stay pending. The exit waits
// for them at most its time-out (0.5 s) as a whole.
void ExitWithManyRetirementsPending() {
  Watchdog watchdog(std::chrono::seconds(120));
  constexpr int kChanges = 32;
  auto environment = std::make_shared<FakeAppEnvironment>();
  auto factory = std::make_shared<LogFactory>(nullptr, environment);
  LogFactory::SetShutdownFlushTimeout(std::chrono::milliseconds(500));
  auto stuck = std::make_shared<ProbeTarget>("stuck");
  stuck->SetNeverCallBack(true);
  std::shared_ptr<CallingTarget> changer;
  changer = std::make_shared<CallingTarget>("changer", [&factory, &stuck, &changer] {
    factory->SetConfiguration(ConfigurationOf(factory, {stuck, changer}));
  });
  factory->SetConfiguration(ConfigurationOf(factory, {stuck, changer}));
  const auto logger = factory->GetLogger("App");
  for (int i = 0; i < kChanges; ++i) logger->Info("event-" + std::to_string(i));
  // A hang guard, far beyond the time-out but far below 32 waits of it one after the other.
  if (!FinishesWithin(std::chrono::seconds(8), [environment] { environment->RaiseProcessExit(); })) {
    FailChild("the exit did not end within 8 s");
  }
  if (stuck->Events().size() != static_cast<std::size_t>(kChanges)) FailChild("events were lost");
  std::_Exit(0);
}

TEST(LogFactoryConcurrencyChangesDeathTest, TheExitEndsWithinItsTimeOutWhateverItWaitsFor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWithALibraryHeldFactoryWhoseTargetIsStuck(), testing::ExitedWithCode(0), "")
      << "a factory let go by a library hold, with a target stuck in a write";
  EXPECT_EXIT(ExitWithManyRetirementsPending(), testing::ExitedWithCode(0), "") << "32 retirements pending";
}

// A change made inside X's write keeps a wrapper around X while the wrapper is busy with X: a
// synchronous wrapper held by another writer that waits for X's lock, or an asynchronous wrapper
// whose worker is the writer. The writes end, the configuration is made, and every event is kept.
TEST(LogFactoryConcurrencyChanges, AChangeInsideAWriteKeepsAWrapperThatWaitsForTheWrittenTarget) {
  Watchdog watchdog(std::chrono::seconds(120));
  for (const bool async : {false, true}) {
    SCOPED_TRACE(async ? "asynchronous wrapper, its worker writes" : "synchronous wrapper held by another writer");
    struct State {
      std::shared_ptr<LogFactory> factory = std::make_shared<LogFactory>();
      std::shared_ptr<std::latch> go = std::make_shared<std::latch>(1);
      std::shared_ptr<WaitingWriterTarget> x;
      std::shared_ptr<Target> wrapper;
      std::shared_ptr<ProbeTarget> last = std::make_shared<ProbeTarget>("last");
      ConfigurationPtr next;
      std::shared_ptr<Logger> logger;
    };
    auto state = std::make_shared<State>();
    state->x = std::make_shared<WaitingWriterTarget>("x", state->go, [weak = std::weak_ptr<State>(state)] {
      if (const auto held = weak.lock()) held->factory->SetConfiguration(held->next);
    });
    std::shared_ptr<EnteringWrapper> entering;
    if (async) {
      auto wrapper = std::make_shared<AsyncTargetWrapper>(state->x);
      state->wrapper = wrapper;
      state->go->count_down();
    } else {
      entering = std::make_shared<EnteringWrapper>(state->x);
      state->wrapper = entering;
    }
    state->wrapper->SetName("wrapper");
    state->factory->SetConfiguration(ConfigurationOf(state->factory, {state->wrapper}));
    state->next = ConfigurationOf(state->factory, {state->wrapper, state->last});
    state->logger = state->factory->GetLogger("App");

    std::vector<std::unique_ptr<GuardedThread>> writers;
    if (async) {
      state->logger->Info("wrapped");  // the worker writes it into X, which sets the configuration
    } else {
      writers.push_back(std::make_unique<GuardedThread>([state] { state->x->WriteAsyncLogEvent(EventFor("direct")); }));
      state->x->entered.wait();
      writers.push_back(std::make_unique<GuardedThread>([state] { state->logger->Info("wrapped"); }));
      entering->entered.wait();  // the second writer holds the wrapper and waits for X
      state->go->count_down();   // the first one sets the configuration
    }
    // A hang guard: both writes end as soon as the first one has set the configuration.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool ended = true;
    for (const auto& writer : writers) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      ended = writer->JoinWithin(std::max(left, std::chrono::milliseconds(0))) && ended;
    }
    if (!ended) {
      ADD_FAILURE() << "the writes hang";  // the hanging threads keep the state they use
      continue;
    }
    ASSERT_TRUE(Eventually([&state] { return state->factory->ActiveConfiguration() == state->next; }));
    if (async) {
      // What comes now stays in the queue until the disposal writes it (under the wrapper's lock).
      std::static_pointer_cast<AsyncTargetWrapper>(state->wrapper)->SetTimeToSleepBetweenBatches(600000);
    }
    state->logger->Info("later");
    state->factory->Dispose();
    const std::vector<std::string> expected =
        async ? std::vector<std::string>{"later", "wrapped"} : std::vector<std::string>{"direct", "later", "wrapped"};
    EXPECT_EQ(SortedMessages(*state->x), expected);
    EXPECT_EQ(state->last->Events().size(), 1u);
    EXPECT_EQ(state->x->InitializeCount(), 1);
    EXPECT_EQ(state->x->CloseCount(), 1);
    EXPECT_EQ(state->wrapper->IsInitialized(), false);
  }
}

// The layout of the variable test: the variables v0 ... v7, then "|" and the message. Every
// configuration sets v0 to "c<number>" and the others to "x".
constexpr int kVariables = 8;

std::string VariablesLayoutText() {
  std::string text;
  for (int v = 0; v < kVariables; ++v) text += "${var:v" + std::to_string(v) + "}";
  return text + "|${message}";
}

// Whether a line of that layout has the text of every variable.
bool HasEveryVariable(const std::string& line) {
  const std::string variables = line.substr(0, line.find('|'));
  return variables.size() > kVariables && variables[0] == 'c' && variables.ends_with(std::string(kVariables - 1, 'x'));
}

// Renders its layout for every event on the writing thread, without the target lock (as the layouts
// of a target behind an asynchronous wrapper are rendered), and counts the lines that miss the text
// of a variable; keeps only the last line.
class VariableCheckingTarget : public ProbeTarget {
 public:
  using ProbeTarget::ProbeTarget;
  std::atomic<int> lines{0};
  std::atomic<int> withoutVariable{0};

  std::string LastLine() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return last_;
  }

 protected:
  void WriteAsyncThreadSafe(const AsyncLogEventInfo& logEvent) override {
    std::string line = Layout()->Render(*logEvent.LogEvent());
    ++lines;
    if (!HasEveryVariable(line)) ++withoutVariable;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      last_ = std::move(line);
    }
    logEvent.Continuation()(nullptr);
  }
  using ProbeTarget::WriteAsyncThreadSafe;

 private:
  mutable std::mutex mutex_;
  std::string last_;
};

// Three writers log through a target that every configuration keeps, whose layout shows variables
// every configuration sets, while the configuration is replaced 400 times (each replacement binds
// the kept layout and its variable renderers to the new configuration): every line has the text of
// every variable, and the kept layout ends bound to the active configuration.
TEST(LogFactoryConcurrencyChanges, AKeptLayoutKeepsItsVariablesWhileTheConfigurationIsReplaced) {
  Watchdog watchdog(std::chrono::seconds(300));
  constexpr int kWriters = 3;
  constexpr int kReplacements = 400;
  auto factory = std::make_shared<LogFactory>();
  auto kept = std::make_shared<VariableCheckingTarget>("kept");
  kept->SetLayout(Layout::FromString(VariablesLayoutText()));
  const auto configurationNumbered = [&](int number) {
    auto configuration = ConfigurationOf(factory, {kept});
    configuration->Variables().Set("v0", Layout::FromString("c" + std::to_string(number)));
    for (int v = 1; v < kVariables; ++v) {
      configuration->Variables().Set("v" + std::to_string(v), Layout::FromString("x"));
    }
    return configuration;
  };
  factory->SetConfiguration(configurationNumbered(0));
  const auto logger = factory->GetLogger("App");
  std::atomic<bool> replacing{true};
  std::atomic<int> written{0};
  ConfigurationPtr last;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&] {
      while (replacing.load()) {
        logger->Info("m");
        ++written;
      }
    });
  }
  for (int r = 1; r <= kReplacements; ++r) {
    while (written.load() < r * 20) std::this_thread::yield();  // the writers go on between replacements
    last = configurationNumbered(r);
    factory->SetConfiguration(last);
  }
  replacing = false;
  for (std::thread& writer : writers) writer.join();

  EXPECT_EQ(kept->withoutVariable.load(), 0) << "of " << kept->lines.load() << " lines";
  EXPECT_TRUE(kept->Layout()->LoggingConfiguration() == last.get());
  logger->Info("final");
  EXPECT_EQ(kept->LastLine(), "c" + std::to_string(kReplacements) + std::string(kVariables - 1, 'x') + "|final");
  factory->Dispose();
}

}  // namespace
}  // namespace TestSupport
