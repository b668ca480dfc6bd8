// The seven wrappers besides the asynchronous one, made by their registered names with options set
// from text (as a configuration makes them) around a probe target.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/conditions/ConditionParser.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/config/PropertyHelper.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/wrappers/AutoFlushTargetWrapper.h"
#include "logging/targets/wrappers/BufferingTargetWrapper.h"
#include "logging/targets/wrappers/FilteringRule.h"
#include "logging/targets/wrappers/FilteringTargetWrapper.h"
#include "logging/targets/wrappers/GroupByTargetWrapper.h"
#include "logging/targets/wrappers/LimitingTargetWrapper.h"
#include "logging/targets/wrappers/PostFilteringTargetWrapper.h"
#include "logging/targets/wrappers/RepeatingTargetWrapper.h"
#include "logging/targets/wrappers/RetryingTargetWrapper.h"
#include "platform/Exception.h"
#include "testing/BoundedRun.h"
#include "testing/ContinuationCounter.h"
#include "testing/FilterFixtures.h"
#include "testing/InternalLogCapture.h"
#include "testing/ManualTimerFactory.h"
#include "testing/ProbeTarget.h"

namespace TestSupport::TargetWrappersTests {
namespace {

using Inkwell::AsyncLogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Targets::Target;
using namespace Inkwell::Targets::Wrappers;
using FilterTests::EventAt;
using Option = std::pair<std::string, std::string>;

// A wrapper made by its registered name, options set from text, wrapping `wrapped`.
template <typename T>
std::shared_ptr<T> MakeWrapper(std::string_view name, std::shared_ptr<Target> wrapped,
                               const std::vector<Option>& options = {}) {
  // Registers the library's items so the default factory knows the wrapper names before
  // CreateInstanceAs looks one up.
  Inkwell::Internal::RegisterLibrary();
  auto& items = Inkwell::Config::ConfigurationItemFactory::Default();
  auto wrapper = Inkwell::Config::FactoryExtensions::CreateInstanceAs<T>(items.TargetFactory(), name);
  EXPECT_TRUE(wrapper) << name;
  for (const auto& [option, text] : options) {
    const Platform::PropertyDescriptor* property = Inkwell::Config::PropertyHelper::TryGetPropertyInfo(items, *wrapper, option);
    // An unknown option is reported and skipped, so the remaining options are still applied.
    if (property == nullptr) {
      ADD_FAILURE() << name << " has no option " << option;
      continue;
    }
    Inkwell::Config::PropertyHelper::SetPropertyFromString(*wrapper, *property, text, items);
  }
  // The name w appears in every expected message as (Name=w).
  wrapper->SetName("w");
  // Set after the options and even when null, which the missing-target cases rely on.
  wrapper->SetWrappedTarget(std::move(wrapped));
  return wrapper;
}

std::shared_ptr<ProbeTarget> MakeProbe() {
  auto probe = std::make_shared<ProbeTarget>("probe");
  // Initialised at once, so tests can write through wrappers without initialising the probe
  // themselves.
  probe->Initialize(nullptr);
  return probe;
}

void Initialize(Target& wrapper) {
  wrapper.Initialize(nullptr);
  // The exception's message is printed only when the check fails.
  EXPECT_FALSE(wrapper.InitializeException()) << Platform::ExceptionMessage(wrapper.InitializeException());
}

std::string InitializeFailure(Target& wrapper) {
  wrapper.Initialize(nullptr);
  return Platform::ExceptionMessage(wrapper.InitializeException());
}

// Completes every write at once, with one prepared failure or none, and counts the writes: cheap
// enough for runs of 100000 writes.
class CountingTarget final : public Target {
 public:
  explicit CountingTarget(bool failing)
      : error_(failing ? std::make_exception_ptr(Platform::InvalidOperationException("failed")) : nullptr) {
    // Initialises itself, since it is made with make_shared and not through MakeProbe.
    Initialize(nullptr);
  }
  int Writes() const { return writes_; }

 protected:
  void Write(const AsyncLogEventInfo& logEvent) override {
    ++writes_;
    // Reports on the writing thread during the call, so a retrying wrapper above it sees every
    // failure as reported within its own write call.
    logEvent.Continuation()(error_);
  }
  using Target::Write;

 private:
  std::exception_ptr error_;
  int writes_ = 0;
};

std::vector<std::string> Messages(const std::vector<std::shared_ptr<Inkwell::LogEventInfo>>& events) {
  std::vector<std::string> messages;
  for (const auto& event : events) messages.push_back(event->Message());
  return messages;
}

// Sizes of the batches the probe received, in order.
std::vector<size_t> BatchSizes(const ProbeTarget& probe) {
  std::vector<size_t> sizes;
  for (const auto& batch : probe.Batches()) sizes.push_back(batch.size());
  return sizes;
}

TEST(TargetWrappersTest, InitializationFailuresNameWhatIsMissing) {
  struct Case {
    const char* name;
    std::vector<Option> options;
    bool withTarget;
    std::string expected;
  };
  // withTarget false leaves the wrapper with no target, which gives the No wrapped Target message;
  // each other case lacks one required option or sets one out of range.
  const Case cases[] = {
      {"FilteringWrapper", {{"Condition", "true"}}, false, "FilteringTargetWrapper(Name=w): No wrapped Target configured."},
      {"FilteringWrapper", {}, true,
       "FilteringTargetWrapper Filter-property must be assigned. Filter LogEvents using blank Filter not supported."},
      {"GroupByWrapper", {}, true,
       "GroupByTargetWrapper Key-property must be assigned. Group LogEvents using blank Key not supported."},
      {"LimitingWrapper", {{"MessageLimit", "0"}}, true, "The LimitingTargetWrapper's MessageLimit property must be > 0."},
      {"LimitingWrapper", {{"Interval", "00:00:00"}}, true, "The LimitingTargetWrapper's property Interval must be > 0."},
      {"RetryingWrapper", {}, false, "RetryingTargetWrapper(Name=w): No wrapped Target configured."},
  };
  for (const Case& c : cases) {
    // Made as WrapperTargetBase, so one loop covers different wrapper types.
    auto wrapper = MakeWrapper<WrapperTargetBase>(c.name, c.withTarget ? MakeProbe() : nullptr, c.options);
    EXPECT_EQ(InitializeFailure(*wrapper), c.expected) << c.name;
  }
  // Post-filtering rules need both parts.
  auto post = MakeWrapper<PostFilteringTargetWrapper>("PostFilteringWrapper", MakeProbe());
  // FilteringRule takes its Exists condition first and its Filter second, as the two expected
  // messages show: null first leaves Exists unassigned.
  post->SetRules({std::make_shared<FilteringRule>(nullptr, Inkwell::Conditions::ConditionParser::ParseExpression("true"))});
  EXPECT_EQ(InitializeFailure(*post), "PostFilteringTargetWrapper When-Rules with unassigned Exists-property.");
  post = MakeWrapper<PostFilteringTargetWrapper>("PostFilteringWrapper", MakeProbe());
  post->SetRules({std::make_shared<FilteringRule>(Inkwell::Conditions::ConditionParser::ParseExpression("true"), nullptr)});
  EXPECT_EQ(InitializeFailure(*post), "PostFilteringTargetWrapper When-Rules with unassigned Filter-property.");
}

TEST(TargetWrappersTest, FilteringPassesOnlyEventsItsConditionAccepts) {
  auto probe = MakeProbe();
  auto wrapper = MakeWrapper<FilteringTargetWrapper>("FilteringWrapper", probe, {{"Condition", "level >= LogLevel.Warn"}});
  Initialize(*wrapper);
  // The condition text is parsed and printed back in a normal form.
  EXPECT_EQ(wrapper->Condition()->ToString(), "(level >= Warn)");
  ContinuationCounter counter(5);
  wrapper->WriteAsyncLogEvent(counter.Item(EventAt(0, LogLevel::Info, "info"), 0));
  EXPECT_EQ(counter.Calls(0), 1);  // completed at once
  EXPECT_TRUE(probe->Events().empty());
  wrapper->WriteAsyncLogEvent(counter.Item(EventAt(0, LogLevel::Warn, "warn"), 1));
  // A list keeps its passing events, in order, as one list.
  std::vector<AsyncLogEventInfo> list{counter.Item(EventAt(0, LogLevel::Error, "e1"), 2),
                                      counter.Item(EventAt(0, LogLevel::Debug, "d"), 3),
                                      counter.Item(EventAt(0, LogLevel::Fatal, "e2"), 4)};
  wrapper->WriteAsyncLogEvents(list);
  EXPECT_EQ(Messages(probe->Events()), (std::vector<std::string>{"warn", "e1", "e2"}));
  // One batch of two, the filtered list; the single write of warn is not among the batches.
  EXPECT_EQ(BatchSizes(*probe), std::vector<size_t>{2});
  EXPECT_EQ(counter.Completed(), 5u);
  EXPECT_EQ(counter.FailedCount(), 0u);
}

TEST(TargetWrappersTest, LimitingPassesMessageLimitEventsPerInterval) {
  struct Case {
    const char* limit;
    std::vector<double> seconds;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      // The third event of the first minute is dropped; 70 s starts a new interval.
      {"2", {0, 10, 20, 70}, {"0", "10", "70"}},
      // Exactly one minute after the start stays in the old interval.
      {"2", {0, 10, 60, 60.5}, {"0", "10", "60.5"}},
      // A limit layout that renders 0 means no limit.
      {"${event-properties:nothing:whenEmpty=0}", {0, 1, 2, 3}, {"0", "1", "2", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    auto probe = MakeProbe();
    auto wrapper = MakeWrapper<LimitingTargetWrapper>("LimitingWrapper", probe,
                                                      {{"MessageLimit", c.limit}, {"Interval", "00:01:00"}});
    Initialize(*wrapper);
    ContinuationCounter counter(c.seconds.size());
    for (size_t i = 0; i < c.seconds.size(); ++i) {
      char text[16];
      // %g prints 0, 10 and 60.5 without trailing zeros, matching the expected messages.
      std::snprintf(text, sizeof text, "%g", c.seconds[i]);
      wrapper->WriteAsyncLogEvent(counter.Item(EventAt(c.seconds[i], LogLevel::Info, text), i));
    }
    EXPECT_EQ(Messages(probe->Events()), c.written);
    // Dropped events are still completed, and none of them with an error.
    EXPECT_EQ(counter.Completed(), c.seconds.size());
    EXPECT_EQ(counter.FailedCount(), 0u);
  }
}

TEST(TargetWrappersTest, GroupByWritesOneBatchPerKeyInOrder) {
  auto probe = MakeProbe();
  // The key renders the event's level, so the Info and Warn events fall into two groups.
  auto wrapper = MakeWrapper<GroupByTargetWrapper>("GroupByWrapper", probe, {{"Key", "${level}"}});
  Initialize(*wrapper);
  // Null continuations: only the grouping is checked here.
  std::vector<AsyncLogEventInfo> batch{AsyncLogEventInfo(EventAt(0, LogLevel::Info, "i1"), nullptr),
                                       AsyncLogEventInfo(EventAt(0, LogLevel::Warn, "w"), nullptr),
                                       AsyncLogEventInfo(EventAt(0, LogLevel::Info, "i2"), nullptr)};
  wrapper->WriteAsyncLogEvents(batch);
  const auto batches = probe->Batches();
  ASSERT_EQ(batches.size(), 2u);
  // Groups come out in the order of their first event, and each keeps its events' order: Info (i1,
  // i2) before Warn.
  EXPECT_EQ(Messages(batches[0]), (std::vector<std::string>{"i1", "i2"}));
  EXPECT_EQ(Messages(batches[1]), std::vector<std::string>{"w"});
}

TEST(TargetWrappersTest, PostFilteringChoosesTheFilterFromTheBatch) {
  auto probe = MakeProbe();
  auto wrapper = MakeWrapper<PostFilteringTargetWrapper>("PostFilteringWrapper", probe,
                                                         {{"DefaultFilter", "level >= LogLevel.Info"}});
  // The default filter keeps Info and above; the rule switches to Debug and above for a batch that
  // holds any event of Error or above.
  wrapper->SetRules({std::make_shared<FilteringRule>(
      Inkwell::Conditions::ConditionParser::ParseExpression("level >= LogLevel.Error"),
      Inkwell::Conditions::ConditionParser::ParseExpression("level >= LogLevel.Debug"))});
  Initialize(*wrapper);
  // Writes one list with null continuations; each event's message is its level's name.
  const auto write = [&](std::vector<LogLevel> levels) {
    std::vector<AsyncLogEventInfo> batch;
    for (const LogLevel& level : levels) batch.emplace_back(EventAt(0, level, std::string(level.Name())), nullptr);
    wrapper->WriteAsyncLogEvents(batch);
  };
  write({LogLevel::Trace, LogLevel::Debug, LogLevel::Info, LogLevel::Warn});
  write({LogLevel::Trace, LogLevel::Debug, LogLevel::Info, LogLevel::Error});
  const auto batches = probe->Batches();
  ASSERT_EQ(batches.size(), 2u);
  // The first batch has no Error, so the default filter drops Trace and Debug.
  EXPECT_EQ(Messages(batches[0]), (std::vector<std::string>{"Info", "Warn"}));
  // The second batch holds an Error, so the rule's filter applies and only Trace is dropped.
  EXPECT_EQ(Messages(batches[1]), (std::vector<std::string>{"Debug", "Info", "Error"}));
}

TEST(TargetWrappersTest, RepeatingWritesEachEventRepeatCountTimes) {
  struct Case {
    int count;
    bool failing;
    int expectedWrites;
  };
  // 100000 writes that complete at once run from a loop, not a nest of continuations.
  const Case cases[] = {{3, false, 3}, {0, false, 0}, {3, true, 1}, {100000, false, 100000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    auto target = std::make_shared<CountingTarget>(c.failing);
    auto wrapper = MakeWrapper<RepeatingTargetWrapper>("RepeatingWrapper", target,
                                                       {{"RepeatCount", std::to_string(c.count)}});
    Initialize(*wrapper);
    ContinuationCounter counter(1);
    wrapper->WriteAsyncLogEvent(counter.Item(EventAt(0, LogLevel::Info, "x"), 0));
    EXPECT_EQ(target->Writes(), c.expectedWrites);
    EXPECT_EQ(counter.Calls(0), 1);
    // Exactly one call, which fails only when the target fails.
    EXPECT_EQ(counter.FailedCount(), c.failing ? 1u : 0u);
  }
  // The events one after the other, each written in full.
  auto probe = MakeProbe();
  // No options: the three copies of each message below show a default of three repeats.
  auto wrapper = MakeWrapper<RepeatingTargetWrapper>("RepeatingWrapper", probe);
  Initialize(*wrapper);
  wrapper->WriteAsyncLogEvent(AsyncLogEventInfo(EventAt(0, LogLevel::Info, "a"), nullptr));
  wrapper->WriteAsyncLogEvent(AsyncLogEventInfo(EventAt(0, LogLevel::Info, "b"), nullptr));
  // Each event's repeats end before the next event starts: a a a b b b, not interleaved.
  EXPECT_EQ(Messages(probe->Events()), (std::vector<std::string>{"a", "a", "a", "b", "b", "b"}));
}

TEST(TargetWrappersTest, RetryingTriesRetryCountTimesWithDelaysBetween) {
  auto probe = MakeProbe();
  probe->SetFailWrite(true);
  // RetryCount 3 with the default delay.
  auto wrapper = MakeWrapper<RetryingTargetWrapper>("RetryingWrapper", probe, {{"RetryCount", "3"}});
  std::vector<int64_t> sleeps;
  // Records each requested delay instead of sleeping, so the test runs at once.
  wrapper->SetSleeper([&](std::chrono::milliseconds duration) { sleeps.push_back(duration.count()); });
  Initialize(*wrapper);
  // Captures internal log records at Warn.
  InternalLogCapture log(LogLevel::Warn);
  ContinuationCounter counter(1);
  wrapper->WriteAsyncLogEvent(counter.Item(EventAt(0, LogLevel::Info, "x"), 0));
  // Three failed tries; the third reaches RetryCount and ends without a sleep, so two delays of
  // 100 ms are recorded.
  EXPECT_EQ(probe->WriteCount(), 3);
  EXPECT_EQ(sleeps, (std::vector<int64_t>{100, 100}));
  // The event ends with the error of the probe's last failed write.
  EXPECT_EQ(Platform::ExceptionMessage(counter.Error(0)), "Probe write failure");
  std::vector<std::string> messages;
  for (const auto& record : log.Records()) {
    // Keeps only this wrapper's records; the wrapper's text is
    // RetryingWrapper_ProbeTarget(Name=w).
    if (record.message.starts_with("RetryingWrapper")) messages.push_back(record.message);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "RetryingWrapper_ProbeTarget(Name=w): Error while writing to 'ProbeTarget(Name=probe)'. Try 1/3",
                          "RetryingWrapper_ProbeTarget(Name=w): Error while writing to 'ProbeTarget(Name=probe)'. Try 2/3",
                          "RetryingWrapper_ProbeTarget(Name=w): Error while writing to 'ProbeTarget(Name=probe)'. Try 3/3",
                          "RetryingWrapper_ProbeTarget(Name=w): Too many retries. Aborting."}));
}

TEST(TargetWrappersTest, RetryingDelaysInSlicesAndStopsWhenClosed) {
  auto probe = MakeProbe();
  probe->SetFailWrite(true);
  auto wrapper = MakeWrapper<RetryingTargetWrapper>("RetryingWrapper", probe,
                                                    {{"RetryCount", "5"}, {"RetryDelayMilliseconds", "250"}});
  std::vector<int64_t> sleeps;
  wrapper->SetSleeper([&](std::chrono::milliseconds duration) {
    sleeps.push_back(duration.count());
    // The fourth slice is the first of the second delay; closing here makes the check after it
    // abort.
    if (sleeps.size() == 4) wrapper->Close();  // during the second delay
  });
  Initialize(*wrapper);
  InternalLogCapture log(LogLevel::Warn);
  ContinuationCounter counter(1);
  wrapper->WriteAsyncLogEvent(counter.Item(EventAt(0, LogLevel::Info, "x"), 0));
  EXPECT_EQ(sleeps, (std::vector<int64_t>{100, 100, 50, 100}));
  // Only two writes: the close stops retrying before the third try.
  EXPECT_EQ(probe->WriteCount(), 2);
  EXPECT_TRUE(log.Contains("RetryingWrapper_ProbeTarget(Name=w)): Target closed. Aborting."));
  EXPECT_EQ(counter.Calls(0), 1);
  // The event ends once, with an error.
  EXPECT_TRUE(counter.Error(0));
}

TEST(TargetWrappersTest, RetryingManyTimesDoesNotGrowTheStack) {
  // Fails on every write during the call, so each retry comes from the loop of the first write
  // call.
  auto target = std::make_shared<CountingTarget>(true);
  auto wrapper = MakeWrapper<RetryingTargetWrapper>("RetryingWrapper", target,
                                                    {{"RetryCount", "100000"}, {"RetryDelayMilliseconds", "0"}});
  Initialize(*wrapper);
  ContinuationCounter counter(1);
  wrapper->WriteAsyncLogEvent(counter.Item(EventAt(0, LogLevel::Info, "x"), 0));
  // The 100000th failure reaches RetryCount, and the event then ends once.
  EXPECT_EQ(target->Writes(), 100000);
  EXPECT_EQ(counter.Calls(0), 1);
}

TEST(TargetWrappersTest, RetryingABatchSleepsOnceForTheFirstRetries) {
  auto probe = MakeProbe();
  probe->SetFailWrite(true);
  // RetryCount 2: each event fails in the batch write, retries once and ends at its second
  // failure.
  auto wrapper = MakeWrapper<RetryingTargetWrapper>("RetryingWrapper", probe, {{"RetryCount", "2"}});
  int sleeps = 0;
  // Counts sleeps without sleeping.
  wrapper->SetSleeper([&](std::chrono::milliseconds) { ++sleeps; });
  Initialize(*wrapper);
  ContinuationCounter counter(3);
  std::vector<AsyncLogEventInfo> batch;
  for (size_t i = 0; i < 3; ++i) batch.push_back(counter.Item(EventAt(0, LogLevel::Info, "x"), i));
  wrapper->WriteAsyncLogEvents(batch);
  // Three events, each written twice.
  EXPECT_EQ(probe->WriteCount(), 6);
  // Only the first event's first retry sleeps; the others retry at once, and the second failures
  // abort without sleeping.
  EXPECT_EQ(sleeps, 1);
  EXPECT_EQ(counter.FailedCount(), 3u);
}

struct BufferingFixture {
  // Members initialise in declaration order, so the manual timer factory is installed before the
  // wrapper is made and initialised in the constructor.
  std::shared_ptr<ManualTimerFactory> timers = std::make_shared<ManualTimerFactory>();
  ScopedTimerFactory installed{timers};
  std::shared_ptr<ProbeTarget> probe = MakeProbe();
  std::shared_ptr<BufferingTargetWrapper> wrapper;
  explicit BufferingFixture(std::vector<Option> options) {
    wrapper = MakeWrapper<BufferingTargetWrapper>("BufferingWrapper", probe, options);
    Initialize(*wrapper);
  }
  void Write(ContinuationCounter& counter, size_t index) {
    // The event with index i carries the message i + 1.
    wrapper->WriteAsyncLogEvent(counter.Item(EventAt(0, LogLevel::Info, std::to_string(index + 1)), index));
  }
};

TEST(TargetWrappersTest, BufferingWritesAFullBufferOrKeepsTheNewest) {
  {
    BufferingFixture f(std::vector<Option>{{"BufferSize", "3"}});
    ContinuationCounter counter(3);
    // The third write fills the buffer and sends all three events as one batch.
    for (size_t i = 0; i < 3; ++i) f.Write(counter, i);
    EXPECT_EQ(BatchSizes(*f.probe), std::vector<size_t>{3});
    EXPECT_EQ(counter.Completed(), 3u);
  }
  {
    BufferingFixture f(std::vector<Option>{{"BufferSize", "3"}, {"OverflowAction", "Discard"}});
    ContinuationCounter counter(5);
    // With Discard, a full buffer drops its oldest event for the newest and completes the dropped
    // one at once.
    for (size_t i = 0; i < 5; ++i) f.Write(counter, i);
    EXPECT_EQ(counter.Completed(), 2u);  // 1 and 2 dropped
    // Flush writes what the buffer holds: the three newest events.
    f.wrapper->Flush([](const std::exception_ptr&) {});
    EXPECT_EQ(Messages(f.probe->Events()), (std::vector<std::string>{"3", "4", "5"}));
    EXPECT_EQ(counter.Completed(), 5u);
    EXPECT_EQ(counter.FailedCount(), 0u);
  }
  {
    // Closing instead of flushing writes nothing; every event still ends.
    BufferingFixture f(std::vector<Option>{{"BufferSize", "3"}, {"OverflowAction", "Discard"}});
    ContinuationCounter counter(5);
    for (size_t i = 0; i < 5; ++i) f.Write(counter, i);
    f.wrapper->Close();
    EXPECT_TRUE(f.probe->Events().empty());
    EXPECT_EQ(counter.Completed(), 5u);
    EXPECT_EQ(counter.FailedCount(), 0u);
  }
}

TEST(TargetWrappersTest, BufferingFlushTimeoutFixedOrSliding) {
  for (const bool sliding : {false, true}) {
    SCOPED_TRACE(sliding);
    // A flush 1000 ms after the first buffered event, or, when sliding, 1000 ms after the latest
    // write.
    BufferingFixture f(std::vector<Option>{{"FlushTimeout", "1000"}, {"SlidingTimeout", sliding ? "true" : "false"}});
    ContinuationCounter counter(3);
    // Writes land at 0, 600 and 1200 ms of manual time.
    f.Write(counter, 0);
    f.timers->Advance(600);
    f.Write(counter, 1);
    f.timers->Advance(600);
    f.Write(counter, 2);
    // Fixed: written 1 s after the first event (at 1000: two events). Sliding: 1 s after the last.
    EXPECT_EQ(BatchSizes(*f.probe), sliding ? std::vector<size_t>{} : std::vector<size_t>{2});
    // At 2200 ms the sliding timer fires 1000 ms after the write at 1200, with all three events;
    // the fixed one writes the event from 1200 on its own.
    f.timers->Advance(1000);
    const std::vector<size_t> expected = sliding ? std::vector<size_t>{3} : std::vector<size_t>{2, 1};
    EXPECT_EQ(BatchSizes(*f.probe), expected);
  }
}

TEST(TargetWrappersTest, BufferingRefusesABufferSizeBelowOne) {
  // A buffer that may hold nothing is refused; every write then ends with the initialisation
  // failure, so an auto-flush wrapper around it completes its flush instead of waiting for ever.
  for (const char* size : {"0", "-1"}) {
    SCOPED_TRACE(size);
    std::shared_ptr<ManualTimerFactory> timers = std::make_shared<ManualTimerFactory>();
    ScopedTimerFactory installed(timers);
    auto probe = MakeProbe();
    auto buffering = MakeWrapper<BufferingTargetWrapper>("BufferingWrapper", probe, {{"BufferSize", size}});
    // The refused size leaves the buffering wrapper uninitialised; the auto-flush wrapper around
    // it still initialises.
    EXPECT_EQ(InitializeFailure(*buffering), "The BufferingTargetWrapper's BufferSize property must be > 0.");
    auto autoFlush = MakeWrapper<AutoFlushTargetWrapper>("AutoFlushWrapper", buffering);
    Initialize(*autoFlush);
    auto counter = std::make_shared<ContinuationCounter>(3);
    // False when the two writes and the flush do not all return within 10 s; autoFlush and counter
    // are captured by value.
    ASSERT_TRUE(FinishesWithin(std::chrono::seconds(10), [autoFlush, counter] {
      autoFlush->WriteAsyncLogEvent(counter->Item(EventAt(0, LogLevel::Info, "1"), 0));
      autoFlush->WriteAsyncLogEvent(counter->Item(EventAt(0, LogLevel::Info, "2"), 1));
      autoFlush->Flush(counter->Continuation(2));
    })) << "a write or the flush did not return";
    // The two writes and the flush must all complete, not just return.
    EXPECT_TRUE(counter->WaitForCompleted(3, std::chrono::seconds(10))) << "pending: " << counter->Pending().size();
    // The first write ends with the inner wrapper's initialisation failure.
    EXPECT_EQ(Platform::ExceptionMessage(counter->Error(0)), "Target BufferingWrapper_ProbeTarget(Name=w) failed to initialize.");
    // Index 1 is the second write, which also completes exactly once.
    EXPECT_EQ(counter->Calls(1), 1);
    EXPECT_TRUE(probe->Events().empty());
    autoFlush->Close();
    buffering->Close();
  }
}

TEST(TargetWrappersTest, AutoFlushFlushesAfterEachMatchingWriteAndWaitsForPendingOnes) {
  auto probe = MakeProbe();
  // The probe is flushed after each write of Error or above.
  auto wrapper = MakeWrapper<AutoFlushTargetWrapper>("AutoFlushWrapper", probe, {{"Condition", "level >= LogLevel.Error"}});
  Initialize(*wrapper);
  wrapper->WriteAsyncLogEvent(AsyncLogEventInfo(EventAt(0, LogLevel::Info, "i"), nullptr));
  EXPECT_EQ(probe->FlushCount(), 0);
  wrapper->WriteAsyncLogEvent(AsyncLogEventInfo(EventAt(0, LogLevel::Error, "e"), nullptr));
  EXPECT_EQ(probe->FlushCount(), 1);

  // A flush of the wrapper completes only once the writes pending then have completed.
  probe->SetHoldWrites(true);
  ContinuationCounter counter(2);
  wrapper->WriteAsyncLogEvent(counter.Item(EventAt(0, LogLevel::Error, "held"), 0));
  // The flush is requested while the held write is still pending.
  wrapper->Flush(counter.Continuation(1));
  EXPECT_EQ(counter.Calls(1), 0);
  // Releasing the held write completes it, and then the waiting flush.
  EXPECT_EQ(probe->CompleteHeldWrites(), 1u);
  EXPECT_EQ(counter.Calls(0), 1);
  EXPECT_EQ(counter.Calls(1), 1);
}

TEST(TargetWrappersTest, AutoFlushAroundABufferFlushesRightAfterTheWrite) {
  auto probe = MakeProbe();
  auto buffering = MakeWrapper<BufferingTargetWrapper>("BufferingWrapper", probe);
  Initialize(*buffering);
  auto wrapper = MakeWrapper<AutoFlushTargetWrapper>("AutoFlushWrapper", buffering);
  // Before Initialize AsyncFlush reads true; initialising around the buffering wrapper turns it
  // off.
  EXPECT_TRUE(wrapper->AsyncFlush());
  Initialize(*wrapper);
  EXPECT_FALSE(wrapper->AsyncFlush());
  wrapper->WriteAsyncLogEvent(AsyncLogEventInfo(EventAt(0, LogLevel::Info, "i"), nullptr));
  // The buffer is flushed right after the write, so the event is already at the probe and no
  // operation is pending.
  EXPECT_EQ(Messages(probe->Events()), std::vector<std::string>{"i"});
  EXPECT_EQ(wrapper->PendingOperations(), 0);
}

TEST(TargetWrappersTest, EveryWrapperCompletesEachEventOnce) {
  // Each way an event ends in the wrappers: written, failed, filtered, limited, dropped, cleared.
  struct Case {
    const char* name;
    std::vector<Option> options;
    bool failing;
    std::vector<LogLevel> levels;
    size_t expectedFailures;  // of the events written alone and in the list together
  };
  // expectedFailures counts failed completions of both copies of each level. FilteringWrapper
  // failing gives 2: the Warn event alone and listed, with Info filtered out. LimitingWrapper
  // failing gives 1, as only the first single Info passes a limit of 1. GroupBy, Repeating,
  // Retrying and AutoFlush pass every event on to the failing probe, so 4.
  const Case cases[] = {
      {"FilteringWrapper", {{"Condition", "level >= LogLevel.Warn"}}, false, {LogLevel::Info, LogLevel::Warn}, 0},
      {"FilteringWrapper", {{"Condition", "level >= LogLevel.Warn"}}, true, {LogLevel::Info, LogLevel::Warn}, 2},
      {"LimitingWrapper", {{"MessageLimit", "1"}}, false, {LogLevel::Info, LogLevel::Info, LogLevel::Info}, 0},
      {"LimitingWrapper", {{"MessageLimit", "1"}}, true, {LogLevel::Info, LogLevel::Info}, 1},
      {"PostFilteringWrapper", {{"DefaultFilter", "level >= LogLevel.Warn"}}, false, {LogLevel::Info, LogLevel::Warn}, 0},
      {"GroupByWrapper", {{"Key", "${level}"}}, true, {LogLevel::Info, LogLevel::Warn}, 4},
      {"RepeatingWrapper", {}, true, {LogLevel::Info, LogLevel::Warn}, 4},
      {"RetryingWrapper", {{"RetryDelayMilliseconds", "0"}}, true, {LogLevel::Info, LogLevel::Warn}, 4},
      {"AutoFlushWrapper", {}, true, {LogLevel::Info, LogLevel::Warn}, 4},
      {"AutoFlushWrapper", {{"AsyncFlush", "false"}}, false, {LogLevel::Info, LogLevel::Warn}, 0},
      {"BufferingWrapper", {{"BufferSize", "1"}, {"OverflowAction", "Discard"}}, false, {LogLevel::Info, LogLevel::Warn}, 0},
      {"BufferingWrapper", {{"BufferSize", "2"}}, true, {LogLevel::Info, LogLevel::Warn, LogLevel::Error}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << (c.failing ? " failing" : ""));
    std::shared_ptr<ManualTimerFactory> timers = std::make_shared<ManualTimerFactory>();
    ScopedTimerFactory installed(timers);
    auto probe = MakeProbe();
    probe->SetFailWrite(c.failing);
    auto wrapper = MakeWrapper<WrapperTargetBase>(c.name, probe, c.options);
    Initialize(*wrapper);
    // Twice the levels: one slot for each event alone and one for its copy in the list.
    ContinuationCounter counter(c.levels.size() * 2);
    // Each level once alone and once inside a list.
    std::vector<AsyncLogEventInfo> list;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      // Event time i seconds, so a limiting wrapper sees events at 0, 1 and 2 s.
      wrapper->WriteAsyncLogEvent(counter.Item(EventAt(static_cast<double>(i), c.levels[i], "one"), i));
      // List items take the slots after the single events: levels.size() + i.
      list.push_back(counter.Item(EventAt(static_cast<double>(i), c.levels[i], "list"), c.levels.size() + i));
    }
    wrapper->WriteAsyncLogEvents(list);
    wrapper->Close();  // what a buffer still holds ends here
    // Every event completed; the message names the slots still pending when not.
    EXPECT_EQ(counter.Completed(), counter.Capacity()) << "pending: " << counter.Pending().size();
    EXPECT_EQ(counter.FailedCount(), c.expectedFailures);
  }
}

}  // namespace
}  // namespace TestSupport::TargetWrappersTests
