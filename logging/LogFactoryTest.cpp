/*
 * Exercises LogFactory through test doubles: probe targets that count initialisations, flushes and
 * closes and record events, a fake loader that counts loads, a manual thread pool and timer
 * factory that run queued work and advance time only when the test says so, and a capture of the
 * library's internal log lines. Most tests build their own factory, give it a configuration that
 * routes Debug to Fatal of every logger to one target, and dispose it at the end. Asynchronous
 * tests must call RunAll on the pool before they advance timers or read futures, since queued work
 * runs only then.
 */
#include "logging/LogFactory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "logging/IValueFormatter.h"
#include "logging/LogFactoryFormatting.h"
#include "logging/InkwellRuntimeException.h"
#include "logging/LogManager.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/GlobalServiceRepository.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/LoggingRule.h"
#include "logging/config/ServiceRepositoryExtensions.h"
#include "logging/config/ServiceRepositoryInternal.h"
#include "logging/message_templates/ValueFormatter.h"
#include "platform/CancellationToken.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "testing/HeldLinesTarget.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogFactoryDoubles.h"
#include "testing/ManualThreadPool.h"
#include "testing/ManualTimerFactory.h"
#include "testing/ProbeTarget.h"
#include "testing/ScratchFolder.h"

// A class of a namespace that no registered module claims.
namespace AuditProbe {

// GetCurrentClassLogger names the logger after the calling frame's class, so the expected name is
// built from this namespace and class: "AuditProbe.Widget".
class Widget {
 public:
  // noinline keeps a frame of its own for Make, so the frame that GetCurrentClassLogger inspects
  // belongs to this class and not to the test body.
  [[gnu::noinline]] static std::shared_ptr<Inkwell::Logger> Make() {
    auto logger = Inkwell::LogManager::GetCurrentClassLogger();
    asm volatile("" ::: "memory");  // keeps the call out of tail position, so this frame stays
    return logger;
  }
};

}  // namespace AuditProbe

namespace TestSupport {

// Asks for the logger of its own class through the calling frame.
class FrameNamedCaller {
 public:
  // Same shape as AuditProbe::Widget::Make; the test compares the frame-derived name with the name
  // the template overload gives for this class.
  [[gnu::noinline]] static std::shared_ptr<Inkwell::Logger> Make() {
    auto logger = Inkwell::LogManager::GetCurrentClassLogger();
    asm volatile("" ::: "memory");  // keeps the call out of tail position, so this frame stays
    return logger;
  }
};

namespace {

using Inkwell::LogFactory;
using Inkwell::Logger;
using Inkwell::LogLevel;
using Inkwell::Config::LoggingConfiguration;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

// A configuration bound to factory with one rule sending Debug through Fatal from every logger
// name ("*") to target; Trace falls outside the rule, so it is never routed.
std::shared_ptr<LoggingConfiguration> ConfigurationWith(const std::shared_ptr<LogFactory>& factory,
                                                        const std::shared_ptr<ProbeTarget>& target) {
  auto configuration = std::make_shared<LoggingConfiguration>(factory.get());
  configuration->AddRule(LogLevel::Debug, LogLevel::Fatal, target, "*");
  return configuration;
}

// Rethrows error to read its what(); error must be non-null, and an error not derived from
// std::exception propagates out of this helper.
std::string ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return caught.what();
  }
}

// Covers two cases: first, no configuration exists when the first logger is made; then, one exists
// before it.
TEST(LogFactory, TheFirstLoggerLoadsTheConfigurationAndLaterOnesDoNot) {
  {
    InternalLogCapture log(LogLevel::Info);
    auto loader = std::make_shared<FakeConfigurationLoader>();
    auto factory = std::make_shared<LogFactory>(loader);
    const auto first = factory->GetLogger("A");
    EXPECT_EQ(loader->Loads(), 1);
    // Only the first GetLogger asks the loader, and that load found nothing, which the factory
    // reports at Info.
    EXPECT_THAT(log.Lines(), Contains("Info Inkwell Configuration has not been loaded."));
    // A configuration that appears later is not looked for again by GetLogger.
    auto target = std::make_shared<ProbeTarget>("t");
    loader->SetConfiguration(ConfigurationWith(factory, target));
    const auto second = factory->GetLogger("B");
    EXPECT_EQ(loader->Loads(), 1);
    // The configuration set on the loader after the first load is never picked up, so the factory
    // still has no rules and Info stays off.
    EXPECT_FALSE(second->IsInfoEnabled());
    factory->Dispose();
  }
  {
    auto target = std::make_shared<ProbeTarget>("t");
    auto loader = std::make_shared<FakeConfigurationLoader>();
    auto factory = std::make_shared<LogFactory>(loader);
    loader->SetConfiguration(ConfigurationWith(factory, target));
    const auto logger = factory->GetLogger("A");
    EXPECT_EQ(loader->Loads(), 1);
    logger->Info("loaded");
    EXPECT_EQ(target->Events().size(), 1u);
    // With a loaded configuration, Configuration() and ActiveConfiguration() return the same
    // object, and reading them does not make the loader load again.
    EXPECT_EQ(factory->Configuration(), factory->ActiveConfiguration());
    EXPECT_EQ(loader->Loads(), 1);
    factory->Dispose();
  }
}

TEST(LogFactory, LoggersAreCachedByNameAndType) {
  auto factory = std::make_shared<LogFactory>();
  struct Special : Logger {};
  struct Broken : Logger {
    Broken() { throw Platform::InvalidOperationException("no"); }
  };
  const auto a = factory->GetLogger("A");
  EXPECT_EQ(factory->GetLogger("A"), a);
  EXPECT_NE(factory->GetLogger("a"), a);  // names compare ordinally
  // A logger of a derived type under the same name is its own cache entry, distinct from the plain
  // one and returned again on the next call.
  const auto special = factory->GetLogger<Special>("A");
  EXPECT_NE(special, a);
  EXPECT_NE(std::dynamic_pointer_cast<Special>(special), nullptr);
  EXPECT_EQ(factory->GetLogger<Special>("A"), special);
  EXPECT_EQ(a->Name(), "A");
  EXPECT_EQ(a->Factory(), factory);

  InternalLogCapture log(LogLevel::Error);
  // Broken's constructor throws; with default settings the factory logs one Error and hands back a
  // plain Logger instead of failing.
  const auto substitute = factory->GetLogger<Broken>("B");
  ASSERT_NE(substitute, nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<Broken>(substitute), nullptr);
  ASSERT_EQ(log.Records().size(), 1u);
  EXPECT_THAT(log.Records()[0].message,
              testing::MatchesRegex("GetLogger / GetCurrentClassLogger. Cannot create instance of type '.*Broken'. It "
                                    "should have an default constructor."));
  // With ThrowExceptions on, the same construction failure propagates. "C" is a fresh name, so no
  // cached substitute can answer.
  factory->SetThrowExceptions(true);
  EXPECT_THROW(factory->GetLogger<Broken>("C"), Platform::InvalidOperationException);
  factory->Dispose();
}

// Records, when it is initialised, how often the old target was flushed and closed by then.
class WatchingTarget : public ProbeTarget {
 public:
  WatchingTarget(std::string name, std::shared_ptr<ProbeTarget> old) : ProbeTarget(std::move(name)), old_(std::move(old)) {}
  // -1 means InitializeTarget has not run yet; otherwise these hold the old target's counts at the
  // moment this target was initialised.
  int oldFlushesSeen = -1;
  int oldClosesSeen = -1;

 protected:
  // The counts are read before the base initialisation, so they show the old target's state when
  // the new configuration starts up.
  void InitializeTarget() override {
    oldFlushesSeen = old_->FlushCount();
    oldClosesSeen = old_->CloseCount();
    ProbeTarget::InitializeTarget();
  }

 private:
  std::shared_ptr<ProbeTarget> old_;
};

TEST(LogFactory, ANewConfigurationIsActiveBeforeTheOldOneIsFlushedAndClosed) {
  InternalLogCapture log(LogLevel::Info);
  auto factory = std::make_shared<LogFactory>();
  std::vector<std::pair<bool, bool>> changes;  // (activated, deactivated) present
  // Declared after changes, so it is destroyed first and the handler is disconnected before the
  // vector it writes to goes away.
  Platform::ScopedEventConnection changed =
      factory->ConfigurationChanged().Add([&](const Inkwell::LoggingConfigurationChangedEventArgs& args) {
        changes.emplace_back(args.ActivatedConfiguration != nullptr, args.DeactivatedConfiguration != nullptr);
      });
  auto old = std::make_shared<ProbeTarget>("old");
  factory->SetConfiguration(ConfigurationWith(factory, old));
  const auto logger = factory->GetLogger("A");
  auto next = std::make_shared<WatchingTarget>("next", old);
  factory->SetConfiguration(ConfigurationWith(factory, next));

  // Zero flushes and closes seen during initialisation: the new configuration is set up before the
  // old one is flushed and closed.
  EXPECT_EQ(next->oldFlushesSeen, 0);
  EXPECT_EQ(next->oldClosesSeen, 0);
  // Once the switch is done, the old target has been flushed once and closed once.
  EXPECT_EQ(old->FlushCount(), 1);
  EXPECT_EQ(old->CloseCount(), 1);
  logger->Info("to the new target");
  EXPECT_EQ(old->Events().size(), 0u);
  EXPECT_EQ(next->Events().size(), 1u);
  EXPECT_THAT(log.Lines(), Contains("Info Closing old configuration."));
  EXPECT_THAT(log.Lines(), Contains(testing::StartsWith("Info Configuration initialized: TargetNames=next")));

  // Disposal closes the active configuration and leaves the loggers without targets.
  factory->Dispose();
  EXPECT_EQ(next->CloseCount(), 1);
  EXPECT_FALSE(logger->IsInfoEnabled());
  // Three events: the first configuration (activated only), the replacement (both), and the
  // disposal (deactivated only).
  EXPECT_THAT(changes, ElementsAre(std::pair(true, false), std::pair(true, true), std::pair(false, true)));
  EXPECT_THAT(log.Lines(), Contains("Info LogFactory has been disposed."));
}

// The active configuration set again is closed and initialised anew (a rule added to it meanwhile
// then takes effect), and stays active.
TEST(LogFactory, TheActiveConfigurationSetAgainIsReopened) {
  auto factory = std::make_shared<LogFactory>();
  auto first = std::make_shared<ProbeTarget>("first");
  const auto configuration = ConfigurationWith(factory, first);
  factory->SetConfiguration(configuration);
  const auto logger = factory->GetLogger("A");
  auto added = std::make_shared<ProbeTarget>("added");
  configuration->AddRule(LogLevel::Debug, LogLevel::Fatal, added, "*");
  // Setting the configuration that is already active closes its targets and initialises them
  // again, so first counts one close and two initialisations.
  factory->SetConfiguration(configuration);

  EXPECT_EQ(factory->ActiveConfiguration(), configuration);
  EXPECT_EQ(first->CloseCount(), 1);
  EXPECT_EQ(first->InitializeCount(), 2);
  logger->Info("after");
  EXPECT_EQ(first->Events().size(), 1u);
  EXPECT_EQ(added->Events().size(), 1u);
  factory->Dispose();
  // Disposal closes the reopened configuration a second time.
  EXPECT_EQ(first->CloseCount(), 2);
}

TEST(LogFactory, GlobalThresholdAndSuspensionRebuildTheLoggers) {
  InternalLogCapture log(LogLevel::Info);
  auto factory = std::make_shared<LogFactory>();
  factory->SetConfiguration(ConfigurationWith(factory, std::make_shared<ProbeTarget>("t")));
  const auto logger = factory->GetLogger("A");
  // A Warn threshold disables Info on the existing logger at once, while Warn and above stay
  // enabled.
  factory->SetGlobalThreshold(LogLevel::Warn);
  EXPECT_FALSE(logger->IsInfoEnabled());
  EXPECT_TRUE(logger->IsWarnEnabled());
  EXPECT_THAT(log.Lines(), Contains("Info LogFactory GlobalThreshold changing to LogLevel: Warn"));
  // nullopt removes the threshold, and the rule's own Debug lower bound applies again.
  factory->SetGlobalThreshold(std::nullopt);
  EXPECT_TRUE(logger->IsDebugEnabled());

  // Suspension is counted: two suspends need two resumes before Fatal is enabled again.
  factory->SuspendLogging();
  factory->SuspendLogging();
  EXPECT_FALSE(logger->IsFatalEnabled());
  factory->ResumeLogging();
  EXPECT_FALSE(logger->IsFatalEnabled());
  factory->ResumeLogging();
  EXPECT_TRUE(logger->IsFatalEnabled());
  factory->Dispose();
}

TEST(LogFactory, FlushReportsSuccessOrTimeOut) {
  auto factory = std::make_shared<LogFactory>();
  // Without a configuration: success at once.
  std::exception_ptr seen = std::make_exception_ptr(0);
  EXPECT_TRUE(factory->Flush());
  factory->Flush([&](const std::exception_ptr& error) { seen = error; });
  // seen started as a non-null error, so null here shows that the callback ran and reported
  // success.
  EXPECT_EQ(seen, nullptr);

  auto target = std::make_shared<ProbeTarget>("stuck");
  factory->SetConfiguration(ConfigurationWith(factory, target));
  // The target now holds each flush without ever calling back, so only the time-out can end a
  // flush.
  target->SetNeverCallBack(true);
  InternalLogCapture log(LogLevel::Warn);
  int calls = 0;
  factory->Flush(
      [&](const std::exception_ptr& error) {
        ++calls;
        seen = error;
      },
      std::chrono::milliseconds(50));
  // The callback ran exactly once, with the time-out error after 50 ms.
  EXPECT_EQ(calls, 1);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(ErrorText(seen), "LogFactory Flush Timeout");
  EXPECT_THAT(log.Lines(), Contains("Warn Flush timeout for target ProbeTarget(Name=stuck)"));
  // The bool overload reports the same time-out as false.
  EXPECT_FALSE(factory->Flush(std::chrono::milliseconds(10)));
  // A target that finishes late changes nothing.
  target->CompletePendingFlushes();
  EXPECT_EQ(calls, 1);
  factory->Dispose();
}

TEST(LogFactory, FlushAsyncEndsByCompletionCancellationOrTimeOut) {
  // The target's flushes run on the test thread (RunAll), so every flush has reached the target
  // before the test completes the pending ones.
  auto pool = std::make_shared<ManualThreadPool>();
  auto timers = std::make_shared<ManualTimerFactory>();
  auto factory = std::make_shared<LogFactory>();
  factory->SetTimerFactory(timers);
  auto target = std::make_shared<ProbeTarget>("t");
  auto configuration = ConfigurationWith(factory, target);
  configuration->SetThreadPool(pool);
  factory->SetConfiguration(configuration);

  std::future<void> flushed = factory->FlushAsync();
  pool->RunAll();
  EXPECT_NO_THROW(flushed.get());

  // From here on the flush stays pending, so the future can end only by time-out or cancellation.
  target->SetNeverCallBack(true);
  std::future<void> timedOut = factory->FlushAsync();
  pool->RunAll();
  // With the default time-out, 14999 ms of manual time leaves the future pending and the next
  // millisecond fails it, so the limit is 15000 ms.
  timers->Advance(14999);
  EXPECT_EQ(timedOut.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  timers->Advance(1);
  try {
    timedOut.get();
    ADD_FAILURE() << "no time-out";
  } catch (const Platform::OperationCanceledException& error) {
    // The time-out surfaces as OperationCanceledException carrying this message.
    EXPECT_STREQ(error.what(), "Inkwell LogFactory Flush Timeout");
  }

  Platform::CancellationTokenSource source;
  std::future<void> cancelled = factory->FlushAsync(source.Token());
  pool->RunAll();
  timers->Advance(60000);  // no time-out with a token that can be cancelled
  EXPECT_EQ(cancelled.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // Cancelling the token ends the pending flush with OperationCanceledException.
  source.Cancel();
  EXPECT_THROW(cancelled.get(), Platform::OperationCanceledException);
  // Releases the flushes still held by the target before the factory is disposed.
  target->CompletePendingFlushes();
  factory->Dispose();
}

TEST(LogFactory, DisposeAsyncFlushesThenClosesOnThePool) {
  auto pool = std::make_shared<ManualThreadPool>();
  auto timers = std::make_shared<ManualTimerFactory>();
  auto factory = std::make_shared<LogFactory>();
  // With the factory's own pool, the disposal is queued there too, so nothing finishes until
  // RunAll.
  factory->SetThreadPool(pool);
  factory->SetTimerFactory(timers);
  auto target = std::make_shared<ProbeTarget>("t");
  auto configuration = ConfigurationWith(factory, target);
  configuration->SetThreadPool(pool);
  factory->SetConfiguration(configuration);

  std::future<void> disposed = factory->DisposeAsync();
  pool->RunAll();  // the flush of the target, then the disposal
  EXPECT_NO_THROW(disposed.get());
  EXPECT_EQ(target->FlushCount(), 1);
  EXPECT_EQ(target->CloseCount(), 1);
  // The factory still reports that it is disposing after the disposal has completed.
  EXPECT_TRUE(factory->IsDisposing());
}

// A factory whose last owner the library let go has its configuration flushed and closed by a
// thread of its own; when the process exits at once, the exit handlers do it, or wait for that
// thread to be done: either way the queued line and the close are written.
TEST(LogFactoryDeathTest, AFactoryLeftToTheLibraryIsClosedAlsoWhenTheProcessExitsAtOnce) {
  // The threadsafe style re-executes the test binary for the child, so the child cannot share
  // variables with the parent, only the file named by its parent's id.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test again from its start: it finds the file through its parent's id.
  const auto fileOf = [](pid_t parent) { return "/tmp/quillon-factory-exit-" + std::to_string(parent) + ".log"; };
  const std::string path = fileOf(getpid());
  // Removes a file left from an earlier run, so the ending checked below comes from this child
  // alone.
  std::remove(path.c_str());
  EXPECT_EXIT(
      {
        const std::string childPath = fileOf(getppid());
        auto factory = std::make_shared<LogFactory>();
        auto configuration = std::make_shared<LoggingConfiguration>(factory.get());
        auto target = std::make_shared<HeldLinesTarget>("held", childPath, false);
        configuration->AddRule(LogLevel::Info, LogLevel::Fatal, target, "*");
        factory->SetConfiguration(configuration);
        factory->GetLogger("Child")->Info("queued");
        // As a target handling a failed write does: the configuration's factory, held by the library.
        std::shared_ptr<const Inkwell::ILogFactoryExceptionSettings> held = configuration->LogFactory();
        configuration.reset();
        factory.reset();
        held.reset();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  const Platform::Bytes bytes = ScratchFolder::ReadFile(path);
  // The queued event is written, and "closed" is written after it as the file's last line.
  EXPECT_THAT(std::string(bytes.begin(), bytes.end()), testing::EndsWith("|INFO|Child|queued\nclosed\n"));
  std::remove(path.c_str());
}

TEST(LogFactory, ServicesOfTheSharedFactoryAreWhatTheLibraryResolves) {
  using Inkwell::Config::ServiceRepositoryExtensions;
  // Restores the shared LogManager state when the test ends, so the shared factory and its
  // registrations do not leak into other tests.
  ScopedLogManagerReset reset;
  const auto shared = Inkwell::LogManager::LogFactory();
  // LogManager returns the same shared factory on every call.
  EXPECT_EQ(shared, Inkwell::LogManager::LogFactory());
  EXPECT_EQ(Inkwell::GlobalLogFactorySettings(), shared.get());
  EXPECT_EQ(Inkwell::DefaultMessageFormatter(), shared->ActiveMessageFormatter());

  // A service registered on the shared factory's repository is what the item factory's Default,
  // the library's default value formatter and the shared factory's configurations resolve.
  const std::shared_ptr<Inkwell::IValueFormatter> original = Inkwell::DefaultValueFormatter();
  auto replacement = std::make_shared<Inkwell::MessageTemplates::ValueFormatter>(
      std::weak_ptr<const Inkwell::IValueFormatterServiceProvider>(), true);
  ServiceRepositoryExtensions::RegisterValueFormatter(*shared->ServiceRepository(), replacement);
  EXPECT_EQ(Inkwell::Config::ConfigurationItemFactory::Default().GetServiceRepository()->TryGetService<Inkwell::IValueFormatter>(),
            replacement);
  EXPECT_EQ(Inkwell::DefaultValueFormatter(), replacement);
  LoggingConfiguration ofShared;
  EXPECT_EQ(ServiceRepositoryExtensions::GetService<Inkwell::IValueFormatter>(
                ServiceRepositoryExtensions::GetServiceProvider(&ofShared).get()),
            replacement);
  // A null provider resolves through the shared factory's repository too.
  EXPECT_EQ(ServiceRepositoryExtensions::GetService<Inkwell::IValueFormatter>(nullptr), replacement);
  // Puts back the original formatter so later tests see the library default.
  ServiceRepositoryExtensions::RegisterValueFormatter(*shared->ServiceRepository(), original);

  // A configuration of another factory resolves through that factory's repository.
  auto local = std::make_shared<LogFactory>();
  LoggingConfiguration ofLocal(local.get());
  // A configuration bound to another factory gets that factory's repository as its service
  // provider, not the shared one.
  EXPECT_EQ(ServiceRepositoryExtensions::GetServiceProvider(&ofLocal), local->ServiceRepository());
  local->Dispose();
}

TEST(LogFactory, CurrentClassLoggersAreNamedAfterTheClass) {
  ScopedLogManagerReset reset;
  // The template overload and the frame-based call both give the namespace and class joined by
  // '.'.
  EXPECT_EQ(Inkwell::LogManager::GetCurrentClassLogger<FrameNamedCaller>()->Name(), "TestSupport.FrameNamedCaller");
  EXPECT_EQ(FrameNamedCaller::Make()->Name(), "TestSupport.FrameNamedCaller");
  EXPECT_EQ(AuditProbe::Widget::Make()->Name(), "AuditProbe.Widget");
}

TEST(LogFactory, TheFactorysCultureIsTheDefaultOfItsConfigurations) {
  auto factory = std::make_shared<LogFactory>();
  factory->SetDefaultCultureInfo(&Platform::CultureInfo::InvariantCulture());
  auto plain = std::make_shared<LoggingConfiguration>(factory.get());
  factory->SetConfiguration(plain);
  // A configuration without its own culture takes the factory's default culture once it is set on
  // that factory.
  EXPECT_EQ(plain->DefaultCultureInfo(), &Platform::CultureInfo::InvariantCulture());
  EXPECT_EQ(factory->DefaultCulture(), &Platform::CultureInfo::InvariantCulture());
  factory->Dispose();
}

}  // namespace
}  // namespace TestSupport
