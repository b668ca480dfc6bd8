/*
 * Tests the Target base class, mostly through ProbeTarget, which counts calls, records written
 * lines and can be set to fail or block in its overrides. The tests cover the text form, writes
 * around Initialize, Close and Dispose, how the global factory settings decide whether a failure
 * is thrown or only reported, lock timeouts in Flush and Dispose, completing each continuation
 * once, and the layout scan, precalculation and rendering. The helpers are test-only target
 * classes registered with different target attributes, a scoped override of the global exception
 * settings, a counting layout with no thread-agnostic trait, and a recorder of continuation
 * results. Every helper that changes global state restores it when it goes out of scope.
 */
#include "logging/targets/Target.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/InkwellRuntimeException.h"
#include "logging/LogFactoryExceptionSettings.h"
#include "logging/LogLevel.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/LoggingRule.h"
#include "logging/config/ObjectGraphScanner.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"
#include "testing/ProbeTarget.h"

namespace TestSupport {
namespace {

using Inkwell::AsyncContinuation;
using Inkwell::AsyncLogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Targets::Target;

// Targets that differ only in how their class is registered.
class FileLikeTarget final : public Target {};
class WrapperLikeTarget final : public Target {};
class SinkLikeTarget final : public Target {};
class PlainTarget final : public Target {};

// call_once registers these classes once per process, however many tests call this function.
// RegisterLibrary runs first so the library's own descriptions, including Target, are registered
// before these classes name Target as their Base.
void RegisterTextFormClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    Inkwell::Internal::RegisterLibrary();
    Platform::ModuleBuilder module("TestSupport.TargetTests", "1.0.0.0");
    module.Class<FileLikeTarget>("TestSupport.TargetTests.FileLike")
        .Base<Target>()
        .Attribute(Inkwell::Targets::kTargetAttribute, {Platform::Value("File")});
    module.Class<WrapperLikeTarget>("TestSupport.TargetTests.WrapperLike")
        .Base<Target>()
        .Attribute(Inkwell::Targets::kTargetAttribute, {Platform::Value("AsyncWrapper")},
                   {{"IsWrapper", Platform::Value(true)}});
    module.Class<SinkLikeTarget>("TestSupport.TargetTests.SinkLike")
        .Base<Target>()
        .Attribute(Inkwell::Targets::kTargetAttribute, {Platform::Value(" myTARGETsink ")});
    module.Class<PlainTarget>("TestSupport.TargetTests.Plain").Base<Target>();
    Platform::TypeRegistry::Instance().Register(std::move(module));
  });
}

// The global factory's exception settings, as the log manager will plug them in.
class ScopedGlobalSettings final : public Inkwell::ILogFactoryExceptionSettings {
 public:
  // Sets current_ before the accessor is installed. The captureless lambda can then stand for a
  // plain function pointer and still reach this object through the static.
  ScopedGlobalSettings(bool throwExceptions, std::optional<bool> throwConfigExceptions)
      : throwExceptions_(throwExceptions), throwConfigExceptions_(throwConfigExceptions) {
    current_ = this;
    previous_ = Inkwell::SetGlobalLogFactoryAccessor([]() -> const Inkwell::ILogFactoryExceptionSettings* { return current_; });
  }
  // Restores the accessor that was active before, so nested scopes unwind in reverse order.
  ~ScopedGlobalSettings() override {
    Inkwell::SetGlobalLogFactoryAccessor(previous_);
    current_ = nullptr;
  }
  bool ThrowExceptions() const override { return throwExceptions_; }
  std::optional<bool> ThrowConfigExceptions() const override { return throwConfigExceptions_; }

 private:
  // Static because the installed accessor is a captureless function and can only reach settings
  // through a static.
  static inline const ScopedGlobalSettings* current_ = nullptr;
  bool throwExceptions_;
  std::optional<bool> throwConfigExceptions_;
  Inkwell::GlobalLogFactoryAccessor previous_ = nullptr;
};

// A layout that depends on the rendering thread (no thread-agnostic trait) and counts its renders.
class CountingLayout final : public Inkwell::Layouts::Layout {
 public:
  int Renders() const noexcept { return renders_.load(); }

 protected:
  // The counter is incremented before the text is built, so the first render reads "render 1 of
  // m".
  std::optional<std::string> GetFormattedMessage(const Inkwell::LogEventInfo& logEvent) override {
    return "render " + std::to_string(++renders_) + " of " + logEvent.FormattedMessage();
  }

 private:
  std::atomic<int> renders_{0};
};

// Records every completion of the continuations it hands out.
struct Completions {
  std::mutex mutex;
  std::vector<std::exception_ptr> errors;
  // Each continuation appends its error, null on success, under the mutex because completions may
  // come from other threads. Tests read errors directly only after those threads are joined.
  AsyncContinuation Next() {
    return AsyncContinuation([this](const std::exception_ptr& error) {
      std::lock_guard<std::mutex> guard(mutex);
      errors.push_back(error);
    });
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> guard(mutex);
    return errors.size();
  }
};

std::string MessageOf(const std::exception_ptr& error) { return error ? Platform::ExceptionMessage(error) : "<none>"; }

std::shared_ptr<Inkwell::LogEventInfo> InfoEvent(std::string message = "x") {
  return LogEvents::MakeEvent(LogLevel::Info, "Quillon.MyLog", std::move(message));
}

TEST(TargetTextForm, NamesTheRegisteredClassWithItsName) {
  RegisterTextFormClasses();
  struct Row {
    std::shared_ptr<Target> target;
    std::string name;
    std::string expected;
  };
  // Expected forms: with a name, "<Alias>Target(Name=n)" or the class name with "(Name=n)";
  // unnamed, "[unnamed]" appears in the parentheses. An unnamed IsWrapper class shows only its
  // alias. The padded sink alias appears trimmed. A class with no attribute uses its C++ class
  // name.
  const Row rows[] = {
      {std::make_shared<FileLikeTarget>(), "logfile", "FileTarget(Name=logfile)"},
      {std::make_shared<FileLikeTarget>(), "", "FileTarget([unnamed])"},
      {std::make_shared<WrapperLikeTarget>(), "", "AsyncWrapper"},
      {std::make_shared<WrapperLikeTarget>(), "w", "AsyncWrapper(Name=w)"},
      {std::make_shared<SinkLikeTarget>(), "", "myTARGETsink([unnamed])"},
      {std::make_shared<PlainTarget>(), "x", "PlainTarget(Name=x)"},
      {std::make_shared<ProbeTarget>(), "probe", "ProbeTarget(Name=probe)"},
  };
  for (const Row& row : rows) {
    row.target->SetName(row.name);
    EXPECT_EQ(row.target->ToString(), row.expected);
  }

  // The text is cached; a new name clears it. Wrappers and groups pass their own arguments.
  const auto file = std::make_shared<FileLikeTarget>();
  EXPECT_EQ(file->ToString(), "FileTarget([unnamed])");
  file->SetName("renamed");
  EXPECT_EQ(file->ToString(), "FileTarget(Name=renamed)");
  // With true, the bare alias "File" is used with no "Target" suffix. An empty name drops the
  // parentheses entirely.
  EXPECT_EQ(file->GenerateTargetToString(true, std::string("inner")), "File(Name=inner)");
  EXPECT_EQ(file->GenerateTargetToString(true, std::string()), "File");
}

// Writes and Flush before Initialize, and writes after Close, still complete each continuation
// without an error, but they produce no line and reach no override.
TEST(Target, WritesBeforeInitialisationAndAfterCloseCompleteWithoutOutput) {
  auto target = std::make_shared<ProbeTarget>("probe");
  Completions completions;
  target->WriteAsyncLogEvent(AsyncLogEventInfo(InfoEvent(), completions.Next()));
  std::vector<AsyncLogEventInfo> list{{InfoEvent(), completions.Next()}, {InfoEvent(), completions.Next()}};
  target->WriteAsyncLogEvents(list);
  target->Flush(completions.Next());

  target->Initialize(nullptr);
  target->WriteAsyncLogEvent(AsyncLogEventInfo(InfoEvent("kept"), completions.Next()));
  target->Close();
  target->WriteAsyncLogEvent(AsyncLogEventInfo(InfoEvent(), completions.Next()));

  // Six completions: one single write, two batched writes and one flush before Initialize, one
  // write while open, and one write after Close.
  ASSERT_EQ(completions.Count(), 6u);
  for (const auto& error : completions.errors) EXPECT_EQ(error, nullptr) << MessageOf(error);
  EXPECT_EQ(target->Lines().size(), 1u);
  EXPECT_EQ(target->FlushCount(), 0);
  EXPECT_EQ(target->InitializeCount(), 1);
  EXPECT_EQ(target->CloseCount(), 1);
}

// A swallowed initialisation failure still leaves IsInitialized true and keeps the exception. Each
// later write then completes with an InkwellRuntimeException that wraps that cause, and WriteCount
// shows the override was never called.
TEST(Target, FailedInitialisationRejectsEveryWriteWithTheCause) {
  InternalLogCapture log(LogLevel::Debug);
  auto target = std::make_shared<ProbeTarget>("probe");
  target->SetFailInitialize(true);
  target->Initialize(nullptr);  // the policy swallows the failure
  EXPECT_TRUE(target->IsInitialized());
  ASSERT_NE(target->InitializeException(), nullptr);
  log.Clear();

  Completions completions;
  for (int i = 0; i < 2; ++i) target->WriteAsyncLogEvent(AsyncLogEventInfo(InfoEvent(), completions.Next()));
  std::vector<AsyncLogEventInfo> list{{InfoEvent(), completions.Next()}};
  target->WriteAsyncLogEvents(list);

  ASSERT_EQ(completions.Count(), 3u);
  for (const auto& error : completions.errors) {
    EXPECT_EQ(MessageOf(error), "Target ProbeTarget(Name=probe) failed to initialize.");
    try {
      std::rethrow_exception(error);
    } catch (const Inkwell::InkwellRuntimeException& failure) {
      EXPECT_EQ(MessageOf(failure.InnerException()), "Probe initialize failure");
    }
  }
  // Three writes give three records: the first is an Error carrying the stored exception, and the
  // next two are Debug records that append the cause's type name and message.
  const auto records = log.Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].level, LogLevel::Error);
  EXPECT_EQ(records[0].message, "ProbeTarget(Name=probe): No output because target failed initialize.");
  EXPECT_EQ(records[0].exception, target->InitializeException());
  for (std::size_t i = 1; i < records.size(); ++i) {
    EXPECT_EQ(records[i].level, LogLevel::Debug);
    EXPECT_EQ(records[i].message,
              "ProbeTarget(Name=probe): No output because target failed initialize. "
              "System.InvalidOperationException Probe initialize failure");
  }
  EXPECT_EQ(target->WriteCount(), 0);

  // Close skips CloseTarget; a new initialisation that succeeds writes again.
  target->Close();
  // After a failed initialisation, Close does not reach CloseTarget, so CloseCount stays 0.
  EXPECT_EQ(target->CloseCount(), 0);
  target->SetFailInitialize(false);
  target->Initialize(nullptr);
  EXPECT_EQ(target->InitializeException(), nullptr);
  target->WriteAsyncLogEvent(AsyncLogEventInfo(InfoEvent(), completions.Next()));
  EXPECT_EQ(completions.errors.back(), nullptr);
  EXPECT_EQ(target->WriteCount(), 1);
}

// ThrowConfigExceptions set to true wraps the failure in an InkwellConfigurationException, with
// the cause as its inner exception. When ThrowConfigExceptions is unset and ThrowExceptions is
// true, the probe's InvalidOperationException is thrown as it is. In both cases the target still
// counts as initialised.
TEST(Target, FailedInitialisationIsThrownAsTheFactorySettingsSay) {
  InternalLogCapture log(LogLevel::Off);
  {
    ScopedGlobalSettings settings(false, true);
    auto target = std::make_shared<ProbeTarget>("probe");
    target->SetFailInitialize(true);
    try {
      target->Initialize(nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const Inkwell::InkwellConfigurationException& failure) {
      EXPECT_STREQ(failure.what(), "Error during initialization of target ProbeTarget(Name=probe)");
      EXPECT_EQ(MessageOf(failure.InnerException()), "Probe initialize failure");
    }
    EXPECT_TRUE(target->IsInitialized());
    EXPECT_NE(target->InitializeException(), nullptr);
  }
  {
    ScopedGlobalSettings settings(true, std::nullopt);
    auto target = std::make_shared<ProbeTarget>("probe");
    target->SetFailInitialize(true);
    EXPECT_THROW(target->Initialize(nullptr), Platform::InvalidOperationException);
    EXPECT_TRUE(target->IsInitialized());
  }
}

// The writer thread is held inside the write override while it holds the lock. Flush waits 50 ms,
// then completes its continuation with the timeout error, writes no internal log line and never
// calls the flush override.
TEST(Target, FlushGivesUpOnALockHeldByAnotherThread) {
  ScopedFlushLockTimeout shortened(std::chrono::milliseconds(50));
  auto target = std::make_shared<ProbeTarget>("probe");
  target->Initialize(nullptr);
  auto release = std::make_shared<std::latch>(1);
  target->BlockIn(ProbeTarget::Operation::Write, release);
  Completions written;
  std::thread writer([&] { target->WriteAsyncLogEvent(AsyncLogEventInfo(InfoEvent(), written.Next())); });
  // Waits until the writer is inside the blocked override, so Flush is certain to find the lock
  // taken.
  target->WaitUntilBlocked();

  InternalLogCapture log(LogLevel::Trace);
  Completions flushed;
  target->Flush(flushed.Next());
  ASSERT_EQ(flushed.Count(), 1u);
  EXPECT_EQ(MessageOf(flushed.errors[0]), "Target ProbeTarget(Name=probe) failed to flush after lock timeout.");
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(target->FlushCount(), 0);

  release->count_down();
  writer.join();
  ASSERT_EQ(written.Count(), 1u);
  target->Flush(flushed.Next());
  EXPECT_EQ(flushed.errors.back(), nullptr);
  EXPECT_EQ(target->FlushCount(), 1);
  // A null continuation is rejected with ArgumentNullException instead of being completed.
  EXPECT_THROW(target->Flush(AsyncContinuation()), Platform::ArgumentNullException);
}

// While a write holds the lock, Dispose logs at Debug level and leaves the target open. After the
// write ends, Dispose closes the target once and clears IsInitialized, and a third Dispose does
// not close it again.
TEST(Target, DisposeSkipsClosingWhenTheLockStaysTaken) {
  ScopedFlushLockTimeout shortened(std::chrono::milliseconds(50));
  auto target = std::make_shared<ProbeTarget>("probe");
  target->Initialize(nullptr);
  auto release = std::make_shared<std::latch>(1);
  target->BlockIn(ProbeTarget::Operation::Write, release);
  // A write may pass a null continuation.
  std::thread writer([&] { target->WriteAsyncLogEvent(AsyncLogEventInfo(InfoEvent(), nullptr)); });
  target->WaitUntilBlocked();

  InternalLogCapture log(LogLevel::Debug);
  target->Dispose();  // the write in progress keeps its output open
  EXPECT_EQ(target->CloseCount(), 0);
  EXPECT_TRUE(log.Contains("ProbeTarget(Name=probe): Dispose skipped closing after lock timeout."));
  release->count_down();
  writer.join();

  target->Dispose();
  EXPECT_EQ(target->CloseCount(), 1);
  EXPECT_FALSE(target->IsInitialized());
  target->Dispose();
  EXPECT_EQ(target->CloseCount(), 1);
}

// The probe completes its continuation and then throws. The continuation must not run a second
// time with the error. When ThrowExceptions is on, the throw reaches the caller, yet the count
// goes up only by one.
TEST(Target, AnOverrideThatCompletesAndThenThrowsCompletesOnce) {
  InternalLogCapture log(LogLevel::Off);
  auto target = std::make_shared<ProbeTarget>("probe");
  target->Initialize(nullptr);
  target->SetCompleteThenThrow(true);
  Completions completions;
  target->WriteAsyncLogEvent(AsyncLogEventInfo(InfoEvent(), completions.Next()));
  ASSERT_EQ(completions.Count(), 1u);
  EXPECT_EQ(completions.errors[0], nullptr);

  // Rethrown by the policy: the caller gets the failure, the continuation still completes once.
  ScopedGlobalSettings settings(true, std::nullopt);
  EXPECT_THROW(target->WriteAsyncLogEvent(AsyncLogEventInfo(InfoEvent(), completions.Next())),
               Platform::InvalidOperationException);
  EXPECT_EQ(completions.Count(), 2u);
}

// With ThrowExceptions off, each failure goes to its continuation: three write failures and one
// flush failure. With it on, the same failures are also thrown to the caller, and the
// continuations still complete, for six in total.
TEST(Target, WriteAndFlushFailuresReachTheContinuationOrTheCaller) {
  InternalLogCapture log(LogLevel::Off);
  auto target = std::make_shared<ProbeTarget>("probe");
  target->Initialize(nullptr);
  target->SetFailWrite(true);
  target->SetFailFlush(true);
  Completions completions;
  target->WriteAsyncLogEvent(AsyncLogEventInfo(InfoEvent(), completions.Next()));
  std::vector<AsyncLogEventInfo> list{{InfoEvent(), completions.Next()}, {InfoEvent(), completions.Next()}};
  target->WriteAsyncLogEvents(list);
  target->Flush(completions.Next());
  ASSERT_EQ(completions.Count(), 4u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(MessageOf(completions.errors[i]), "Probe write failure");
  EXPECT_EQ(MessageOf(completions.errors[3]), "Probe flush failure");

  ScopedGlobalSettings settings(true, std::nullopt);
  EXPECT_THROW(target->WriteAsyncLogEvent(AsyncLogEventInfo(InfoEvent(), completions.Next())),
               Platform::InvalidOperationException);
  EXPECT_THROW(target->Flush(completions.Next()), Platform::InvalidOperationException);
  ASSERT_EQ(completions.Count(), 6u);
  EXPECT_EQ(MessageOf(completions.errors[4]), "Probe write failure");
  EXPECT_EQ(MessageOf(completions.errors[5]), "Probe flush failure");
}

TEST(Target, ContinuationsCompletedUnderTheLockRunOnceItIsReleased) {
  // A continuation that tries the target's lock from another thread finds it free: it runs after
  // the write released it, before WriteAsyncLogEvent returns.
  auto target = std::make_shared<ProbeTarget>("probe");
  target->Initialize(nullptr);
  // A 1 ms timeout means a Flush that found the lock still held would complete at once with the
  // timeout error. The "not run" start value tells apart a flush that never completed.
  ScopedFlushLockTimeout shortened(std::chrono::milliseconds(1));
  std::exception_ptr flushError = std::make_exception_ptr(Platform::InvalidOperationException("not run"));
  bool ran = false;
  target->WriteAsyncLogEvent(AsyncLogEventInfo(InfoEvent(), AsyncContinuation([&](const std::exception_ptr&) {
                                                 std::thread other([&] {
                                                   target->Flush(AsyncContinuation(
                                                       [&](const std::exception_ptr& error) { flushError = error; }));
                                                 });
                                                 other.join();
                                                 ran = true;
                                               })));
  EXPECT_TRUE(ran);
  EXPECT_EQ(flushError, nullptr) << MessageOf(flushError);
}

// A second Initialize with no configuration does not rescan, so the replaced layout is missed. One
// with a configuration rescans and stores that configuration but does not call the initialise
// override again. Close clears the stored configuration.
TEST(Target, ReinitialisingWithAConfigurationRescansTheLayouts) {
  auto target = std::make_shared<ProbeTarget>("probe");
  target->Initialize(nullptr);
  const auto first = target->AllLayouts();
  ASSERT_EQ(first.size(), 1u);  // the default layout, not initialised yet, so not thread-agnostic
  EXPECT_EQ(first[0], target->Layout());

  const std::shared_ptr<Inkwell::Layouts::Layout> replaced = Inkwell::Layouts::Layout::FromString("${message}");
  target->SetLayout(replaced);
  target->Initialize(nullptr);  // no configuration: nothing rescanned
  EXPECT_EQ(target->AllLayouts(), first);

  Inkwell::Config::LoggingConfiguration configuration;
  target->Initialize(&configuration);
  EXPECT_EQ(target->LoggingConfiguration(), &configuration);
  const auto rescanned = target->AllLayouts();
  ASSERT_EQ(rescanned.size(), 1u);
  EXPECT_EQ(rescanned[0], replaced);
  EXPECT_EQ(target->InitializeCount(), 1);
  target->Close();
  EXPECT_EQ(target->LoggingConfiguration(), nullptr);
}

// A SimpleLayout that is already initialised is thread-agnostic, so the scan drops it and the list
// is empty. AllLayoutsAreThreadAgnostic is then true, and AnyLayoutsAreThreadAgnosticImmutable is
// false.
TEST(Target, ScanKeepsOnlyLayoutsThatNeedPrecalculation) {
  auto target = std::make_shared<ProbeTarget>("probe");
  const std::shared_ptr<Inkwell::Layouts::Layout> fixed = Inkwell::Layouts::Layout::FromString("${level}");
  fixed->Initialize(nullptr);  // thread-agnostic plain SimpleLayout: left out
  target->SetLayout(fixed);
  target->Initialize(nullptr);
  EXPECT_TRUE(target->AllLayouts().empty());
  EXPECT_TRUE(target->AllLayoutsAreThreadAgnostic());
  EXPECT_FALSE(target->AnyLayoutsAreThreadAgnosticImmutable());

  // Precalculation then does nothing; rendering still works.
  const auto event = InfoEvent();
  target->PrecalculateVolatileLayouts(*event);
  Platform::Value cached;
  EXPECT_FALSE(event->TryGetCachedLayoutValue(fixed->Identity(), cached));
  // Without a cached value the layout renders directly, here giving the level "Info". A null
  // layout renders as an empty string.
  EXPECT_EQ(target->RenderLogEvent(fixed, *event), "Info");
  EXPECT_EQ(target->RenderLogEvent(nullptr, *event), "");
}

TEST(Target, PrecalculationCachesVolatileLayoutsWithOrWithoutTheLock) {
  // Both an unset LayoutWithLock and true must give the same caching. Each pass uses a new target
  // and layout, so the render count starts again at zero.
  for (const std::optional<bool> withLock : {std::optional<bool>(), std::optional<bool>(true)}) {
    auto target = std::make_shared<ProbeTarget>("probe");
    target->SetLayoutWithLock(withLock);
    EXPECT_EQ(target->LayoutWithLock(), withLock);
    const auto layout = std::make_shared<CountingLayout>();
    target->SetLayout(layout);
    target->Initialize(nullptr);
    ASSERT_EQ(target->AllLayouts().size(), 1u);
    EXPECT_FALSE(target->AllLayoutsAreThreadAgnostic());

    const auto event = InfoEvent("m");
    // Renders the thread-dependent layout once and stores the text on the event, keyed by the
    // layout.
    target->PrecalculateVolatileLayouts(*event);
    Platform::Value cached;
    ASSERT_TRUE(target->TryGetCachedValue(*layout, *event, cached));
    EXPECT_EQ(cached.ToString(), "render 1 of m");
    // Rendering takes the cached text instead of rendering again.
    target->WriteAsyncLogEvent(AsyncLogEventInfo(event, nullptr));
    EXPECT_EQ(target->Lines(), std::vector<std::string>{"render 1 of m"});
    EXPECT_EQ(layout->Renders(), 1);
    // A different event has no cached value, so the layout renders again as render 2.
    EXPECT_EQ(target->RenderLogEvent(layout, *InfoEvent("n")), "render 2 of n");
  }
}

TEST(Target, RendersTypedLayoutsWithItsBuilder) {
  auto target = std::make_shared<ProbeTarget>("probe");
  Inkwell::Layouts::TypedLayout<int32_t> fixed(5);
  Inkwell::Layouts::TypedLayout<int32_t> parsed(Inkwell::Layouts::Layout::FromString("${message}"));
  const auto event = InfoEvent("42");
  // A fixed TypedLayout gives 5 with no event. A parsed one converts the message "42" to 42. A
  // null event or a null layout falls back to the default, -1.
  EXPECT_EQ(target->RenderLogEvent(&fixed, nullptr, -1), 5);
  EXPECT_EQ(target->RenderLogEvent(&parsed, event.get(), -1), 42);
  EXPECT_EQ(target->RenderLogEvent(&parsed, nullptr, -1), -1);
  EXPECT_EQ(target->RenderLogEvent(static_cast<Inkwell::Layouts::TypedLayout<int32_t>*>(nullptr), event.get(), -1), -1);
}

// The rule's lists are new boxed copies on every read; the scan must not take a later one for an
// earlier one whose memory was reused.
TEST(Target, ObjectScanReachesTargetsAndTheirLayoutsThroughRules) {
  // The target is reached only through the rule, so the scan has to descend from the rule into its
  // target and then into the target's layout.
  auto target = std::make_shared<ProbeTarget>("logfile");
  auto rule = std::make_shared<Inkwell::Config::LoggingRule>("*", LogLevel::Debug, LogLevel::Fatal, target);
  const std::shared_ptr<Platform::Object> root = rule;
  const auto targets = Inkwell::Config::ObjectGraphScanner::FindReachableObjects<Target>(
      Inkwell::Config::ConfigurationItemFactory::Default(), true, {root});
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0], target);
  const auto layouts = Inkwell::Config::ObjectGraphScanner::FindReachableObjects<Inkwell::Layouts::Layout>(
      Inkwell::Config::ConfigurationItemFactory::Default(), true, {root});
  ASSERT_FALSE(layouts.empty());
  EXPECT_EQ(layouts[0], target->Layout());
}

}  // namespace
}  // namespace TestSupport
