/*
 * Tests ConsoleTarget against recording console writers installed for each test. The tests cover
 * batches grouped into one write per run of events bound for the same stream, the write-buffer
 * limit, per-event writes, header and footer, flushing of the chosen writers, console detection,
 * output encoding, pausing on race failures, real write failures, and creation from configuration
 * text. Each event carries a continuation from a ContinuationCounter, so a test can check that
 * every event completes exactly once and with which error. The fixture registers the library
 * first, because the factory test creates the target by its alias.
 */
#include "logging/targets/ConsoleTarget.h"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/config/PropertyHelper.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/TypedLayout.h"
#include "platform/Console.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "testing/ConsoleTargetFixtures.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"

namespace TestSupport::ConsoleTargetTests {
namespace {

using Inkwell::AsyncLogEventInfo;
using Inkwell::LogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Layouts::Layout;
using Inkwell::Layouts::TypedLayout;
using Inkwell::Targets::ConsoleTarget;

// The recording writers are members declared before writers_, so they exist when writers_ installs
// them. They stay the console's writers for the whole test unless a test installs its own for a
// narrower scope.
class ConsoleTargetTest : public ::testing::Test {
 protected:
  void SetUp() override { Inkwell::Internal::RegisterLibrary(); }

  // A target writing "${message}"; events at Error go to the error stream.
  static std::shared_ptr<ConsoleTarget> MakeTarget(const std::function<void(ConsoleTarget&)>& setUp = {}) {
    // The name "console" is what appears as "ConsoleTarget(Name=console)" in the internal log
    // lines checked below.
    auto target = std::make_shared<ConsoleTarget>("console");
    target->SetLayout(Layout::FromString("${message}"));
    // A StdErr layout that is not fixed routes each event by its level. It also makes FlushOutputs
    // flush both writers.
    target->SetStdErr(std::make_shared<TypedLayout<bool>>(
        [](const LogEventInfo& logEvent) { return logEvent.Level() == LogLevel::Error; }));
    if (setUp) setUp(*target);
    target->Initialize(nullptr);
    return target;
  }

  // Events "messages[i]" (ids from firstId) at Info, or at Error where the text starts with "!", with counted continuations.
  std::vector<AsyncLogEventInfo> Batch(const std::vector<std::string>& messages, int firstId = 0) {
    std::vector<AsyncLogEventInfo> events;
    for (std::size_t i = 0; i < messages.size(); ++i) {
      // A leading "!" selects Error, which the fixture's StdErr layout sends to the error stream.
      const LogLevel& level = messages[i].starts_with("!") ? LogLevel::Error : LogLevel::Info;
      // Slot ids run from firstId, so a test that builds two batches can keep their continuations
      // apart. All ids must stay below the counter's 64 slots.
      events.emplace_back(LogEvents::MakeEvent(level, "Quillon.MyLog", messages[i]),
                          counter_.Continuation(static_cast<std::size_t>(firstId) + i));
    }
    return events;
  }

  std::shared_ptr<RecordingConsoleWriter> out_ = std::make_shared<RecordingConsoleWriter>();
  std::shared_ptr<RecordingConsoleWriter> error_ = std::make_shared<RecordingConsoleWriter>();
  ScopedConsoleWriters writers_{out_, error_};
  // Sixty-four continuation slots, shared by every batch a test builds.
  ContinuationCounter counter_{64};
};

TEST_F(ConsoleTargetTest, BatchesAreGroupedIntoOneWritePerStreamRun) {
  const auto target = MakeTarget();
  // Three Info events form one run and one write of 33 bytes. The two Error events are one write
  // to the error stream. "back" begins a new standard-output run, so it becomes a second write.
  auto events = Batch({"0123456789", "abcdefghij", "ABCDEFGHIJ", "!err one", "!err two", "back"});
  target->WriteAsyncLogEvents(events);
  // Lines end with "\n" in batches as on their own: three 10-character events are one write of 33.
  EXPECT_EQ(out_->Writes(), (std::vector<std::string>{"0123456789\nabcdefghij\nABCDEFGHIJ\n", "back\n"}));
  EXPECT_EQ(error_->Writes(), (std::vector<std::string>{"!err one\n!err two\n"}));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(counter_.Calls(i), 1) << i;
    EXPECT_EQ(counter_.Error(i), nullptr) << i;
  }
}

TEST_F(ConsoleTargetTest, EventsLongerThanTheBufferAreWrittenAloneAfterIt) {
  const auto target = MakeTarget();
  // 16383 bytes and its "\n" fill the buffer exactly; one more byte no longer fits.
  const std::string fits(ConsoleTarget::kWriteBufferSize - 1, 'f');
  const std::string tooLong(ConsoleTarget::kWriteBufferSize, 'x');
  // Trace: "a\n" is buffered, tooLong plus its newline cannot fit, so "a\n" is written and tooLong
  // goes out alone. "b\n" is buffered, but "b\n" followed by fits plus its newline would exceed
  // the buffer by 2, so "b\n" is written. fits then fills the buffer alone, and "c\n" no longer
  // fits, so it is written separately.
  auto events = Batch({"a", tooLong, "b", fits, "c"});
  target->WriteAsyncLogEvents(events);
  EXPECT_EQ(out_->Writes(), (std::vector<std::string>{"a\n", tooLong + "\n", "b\n", fits + "\n", "c\n"}));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(counter_.Calls(i), 1) << i;

  // A single event goes through the same buffer.
  target->WriteAsyncLogEvent(AsyncLogEventInfo(LogEvents::MakeEvent(LogLevel::Info, "l", tooLong), nullptr));
  EXPECT_EQ(out_->Writes().back(), tooLong + "\n");
}

TEST_F(ConsoleTargetTest, ForceWriteLineAndItsInverseAliasWriteEachEventAlone) {
  // Both settings must end in the same state: ForceWriteLine true and WriteBuffer false.
  for (const bool viaWriteBuffer : {false, true}) {
    SCOPED_TRACE(viaWriteBuffer);
    auto out = std::make_shared<RecordingConsoleWriter>();
    // Replaces the fixture's output writer for this iteration only. A null error writer leaves the
    // fixture's error writer in place, which the Info-only events never reach.
    ScopedConsoleWriters writers(out, nullptr);
    const auto target = MakeTarget([&](ConsoleTarget& t) {
      if (viaWriteBuffer) {
        t.SetWriteBuffer(false);
      } else {
        t.SetForceWriteLine(true);
      }
    });
    EXPECT_TRUE(target->ForceWriteLine());
    EXPECT_FALSE(target->WriteBuffer());
    // The second iteration uses slots 2 and 3, so its counts are not added to those of the first.
    auto events = Batch({"one", "two"}, viaWriteBuffer ? 2 : 0);
    target->WriteAsyncLogEvents(events);
    EXPECT_EQ(out->Writes(), (std::vector<std::string>{"one\n", "two\n"}));
  }
}

TEST_F(ConsoleTargetTest, HeaderAtInitialisationFooterAtCloseAndFlushes) {
  const auto target = MakeTarget([](ConsoleTarget& t) {
    t.SetHeader(Layout::FromString("head"));
    t.SetFooter(Layout::FromString("foot"));
  });
  // The header is written at Initialize, before any event.
  EXPECT_EQ(out_->Text(), "head\n");
  int flushed = 0;
  target->Flush([&](const std::exception_ptr& error) {
    EXPECT_EQ(error, nullptr);
    ++flushed;
  });
  EXPECT_EQ(flushed, 1);
  // StdErr is a layout that is not fixed: both writers are flushed.
  EXPECT_EQ(out_->Flushes(), 1);
  EXPECT_EQ(error_->Flushes(), 1);
  target->Close();
  EXPECT_EQ(out_->Text(), "head\nfoot\n");
}

TEST_F(ConsoleTargetTest, FlushAndAutoFlushReachTheChosenWriterOnly) {
  struct Case {
    bool autoFlush;
    std::function<void(ConsoleTarget&)> stdErr;
    int outFlushes;
    int errorFlushes;
  };
  // With StdErr null only standard output is flushed, and with Error true only the error stream
  // is.
  const std::vector<Case> cases = {
      {false, [](ConsoleTarget& t) { t.SetStdErr(nullptr); }, 1, 0},
      {false, [](ConsoleTarget& t) { t.SetError(true); }, 0, 1},
      // AutoFlush flushes after the write, so an explicit flush has nothing to do.
      {true, [](ConsoleTarget& t) { t.SetError(true); }, 0, 1},
  };
  for (const Case& c : cases) {
    auto out = std::make_shared<RecordingConsoleWriter>();
    auto error = std::make_shared<RecordingConsoleWriter>();
    ScopedConsoleWriters writers(out, error);
    const auto target = MakeTarget([&](ConsoleTarget& t) {
      t.SetAutoFlush(c.autoFlush);
      c.stdErr(t);
    });
    // The Info event goes to the error stream because Error fixes StdErr to true. Its automatic
    // flush is the single flush expected on that writer.
    if (c.autoFlush) {
      target->WriteAsyncLogEvent(AsyncLogEventInfo(LogEvents::MakeEvent(LogLevel::Info, "l", "x"), nullptr));
    }
    target->Flush([](const std::exception_ptr&) {});
    EXPECT_EQ(out->Flushes(), c.outFlushes);
    EXPECT_EQ(error->Flushes(), c.errorFlushes);
  }
}

TEST_F(ConsoleTargetTest, ErrorIsTheFixedValueOfStdErr) {
  ConsoleTarget target;
  EXPECT_FALSE(target.Error());
  target.SetError(true);
  EXPECT_TRUE(target.Error());
  EXPECT_TRUE(target.StdErr()->IsFixed());
  target.SetStdErr(std::make_shared<TypedLayout<bool>>([](const LogEventInfo&) { return true; }));
  // Replacing StdErr with a per-event layout makes Error read false, even though that layout
  // always returns true.
  EXPECT_FALSE(target.Error());
}

TEST_F(ConsoleTargetTest, UndetectedConsoleSilencesTheTargetWithTheReason) {
  struct Case {
    std::function<bool()> interactive;
    std::function<bool()> input;
    std::string reason;
  };
  // Each case fails at a different step of detection. A throwing input check is reported as an
  // unexpected exception rather than propagating out of Initialize.
  const std::vector<Case> cases = {
      {[] { return false; }, [] { return true; }, "Environment.UserInteractive = False"},
      {[] { return true; }, [] { return false; }, "Console.OpenStandardInput = Null"},
      {[] { return true; }, []() -> bool { throw Platform::InvalidOperationException("no tty"); },
       "Unexpected exception: System.InvalidOperationException:no tty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // Captures at Info, because the detection message is logged at that level.
    InternalLogCapture log(LogLevel::Info);
    ScopedConsoleFacts facts(c.interactive, c.input);
    auto out = std::make_shared<RecordingConsoleWriter>();
    ScopedConsoleWriters writers(out, nullptr);
    ContinuationCounter counter(2);
    const auto target = MakeTarget([](ConsoleTarget& t) {
      t.SetDetectConsoleAvailable(true);
      t.SetHeader(Layout::FromString("head"));
    });
    // Detection happens at Initialize and pauses the target there. The header is not written
    // either, as the empty writes below confirm.
    EXPECT_TRUE(target->PauseLogging());
    EXPECT_TRUE(log.Contains("Info ConsoleTarget(Name=console): Console detected as turned off. Set "
                             "DetectConsoleAvailable=false to skip detection. Reason: " +
                             c.reason));
    std::vector<AsyncLogEventInfo> events{{LogEvents::MakeEvent(LogLevel::Info, "l", "a"), counter.Continuation(0)},
                                          {LogEvents::MakeEvent(LogLevel::Info, "l", "b"), counter.Continuation(1)}};
    target->WriteAsyncLogEvents(events);
    // Dropped events still have their continuations called, once each.
    EXPECT_EQ(counter.Calls(0) + counter.Calls(1), 2);
    EXPECT_TRUE(out->Writes().empty());
  }
}

TEST_F(ConsoleTargetTest, EncodingIsStoredBeforeInitialisationAndAppliedThen) {
  const auto original = Platform::Console::OutputEncoding();
  {
    // No console: reading gives UTF-8 without preamble.
    ScopedConsoleFacts facts([] { return false; }, [] { return true; });
    ConsoleTarget unset;
    EXPECT_EQ(unset.Encoding(), Platform::Encoding::Default());
  }
  const auto latin1 = Platform::Encoding::Latin1();
  auto target = std::make_shared<ConsoleTarget>();
  target->SetEncoding(latin1);
  // Before Initialize the encoding is only stored, yet it already reads back from the target.
  EXPECT_EQ(Platform::Console::OutputEncoding(), original);  // not applied yet
  EXPECT_EQ(target->Encoding(), latin1);
  target->Initialize(nullptr);
  EXPECT_EQ(Platform::Console::OutputEncoding(), latin1);
  target->Close();
  // The console's output encoding is process-wide, so the test restores it for the tests that
  // follow.
  Platform::Console::SetOutputEncoding(original);
}

TEST_F(ConsoleTargetTest, RaceFailuresPauseTheTargetAndCompleteWithoutError) {
  const std::vector<std::function<void()>> failures = {
      [] { throw Platform::OverflowException(); },
      [] { throw Platform::IndexOutOfRangeException(); },
      [] { throw Platform::ArgumentOutOfRangeException("index"); },
  };
  const std::vector<std::string> names = {"System.OverflowException", "System.IndexOutOfRangeException",
                                          "System.ArgumentOutOfRangeException"};
  // Each iteration makes a fresh target and writer, so a pause left by one failure kind does not
  // carry into the next.
  for (std::size_t i = 0; i < failures.size(); ++i) {
    SCOPED_TRACE(names[i]);
    InternalLogCapture log(LogLevel::Warn);
    auto out = std::make_shared<RecordingConsoleWriter>();
    ScopedConsoleWriters writers(out, nullptr);
    ContinuationCounter counter(2);
    const auto target = MakeTarget();
    // Installed after Initialize, so only the event write below fails.
    out->FailWith(failures[i]);
    std::vector<AsyncLogEventInfo> events{{LogEvents::MakeEvent(LogLevel::Info, "l", "a"), counter.Continuation(0)}};
    target->WriteAsyncLogEvents(events);
    EXPECT_EQ(counter.Calls(0), 1);
    // A race failure completes the event with no error instead of reporting it.
    EXPECT_EQ(counter.Error(0), nullptr);
    EXPECT_TRUE(target->PauseLogging());
    EXPECT_TRUE(log.Contains("Warn ConsoleTarget(Name=console): " + names[i] +
                             " has been thrown and this is probably due to a race condition.Logging to the console "
                             "will be paused. Enable by reloading the config or re-initialize the targets"));
    out->FailWith(nullptr);
    // The writer works again, but the paused target drops the event and still completes it.
    target->WriteAsyncLogEvent(AsyncLogEventInfo(LogEvents::MakeEvent(LogLevel::Info, "l", "b"), counter.Continuation(1)));
    EXPECT_TRUE(out->Writes().empty());
    EXPECT_EQ(counter.Calls(1), 1);
    // Initialising again resumes.
    target->Close();
    // Initialising again clears the pause.
    target->Initialize(nullptr);
    EXPECT_FALSE(target->PauseLogging());
  }
}

TEST_F(ConsoleTargetTest, AFailedBatchWriteReachesExactlyTheEventsItCarried) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  // /dev/full fails every write with ENOSPC, so the test is skipped where it cannot be opened.
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  auto deviceFull = std::make_shared<Platform::DescriptorWriter>(full);
  // A null error writer leaves the fixture's error_ in place, so only standard output hits the
  // full device.
  ScopedConsoleWriters writers(deviceFull, nullptr);
  const auto target = MakeTarget();
  // The error line is written first (its own stream run); the two output lines share one write,
  // which fails with ENOSPC.
  auto events = Batch({"!first", "second", "third"});
  target->WriteAsyncLogEvents(events);
  EXPECT_EQ(error_->Writes(), (std::vector<std::string>{"!first\n"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(counter_.Calls(i), 1) << i;
  // The error line went out through its own write, so its event has no error, while both events of
  // the failed shared write receive it.
  EXPECT_EQ(counter_.Error(0), nullptr);
  for (int i = 1; i < 3; ++i) {
    ASSERT_NE(counter_.Error(i), nullptr) << i;
    EXPECT_EQ(Platform::ExceptionTypeName(counter_.Error(i)), "System.IO.IOException");
  }
  // A single event fails the same way.
  target->WriteAsyncLogEvent(AsyncLogEventInfo(LogEvents::MakeEvent(LogLevel::Info, "l", "alone"), counter_.Continuation(3)));
  EXPECT_EQ(counter_.Calls(3), 1);
  EXPECT_NE(counter_.Error(3), nullptr);
  // An IOException is not one of the race kinds, so the target is not paused.
  EXPECT_FALSE(target->PauseLogging());
  target->Close();
  ::close(full);
}

TEST_F(ConsoleTargetTest, IsMadeByItsNameAndSetFromText) {
  Inkwell::Config::ConfigurationItemFactory& registry = Inkwell::Config::ConfigurationItemFactory::Default();
  // Created through the factory by the alias "Console", which the registration gives
  // ConsoleTarget.
  const auto target =
      Inkwell::Config::FactoryExtensions::CreateInstanceAs<ConsoleTarget>(registry.TargetFactory(), "Console");
  ASSERT_NE(target, nullptr);
  const auto set = [&](std::string_view name, std::string_view text) {
    const Platform::PropertyDescriptor* property =
        Inkwell::Config::PropertyHelper::TryGetPropertyInfo(registry, *target, name);
    ASSERT_NE(property, nullptr) << name;
    Inkwell::Config::PropertyHelper::SetPropertyFromString(*target, *property, text, registry);
  };
  set("layout", "${message}");
  set("stdErr", "${logger}");  // events below are logged by "true" and "false"
  set("writeBuffer", "false");
  set("autoFlush", "true");
  set("detectConsoleAvailable", "true");
  EXPECT_TRUE(target->ForceWriteLine());
  EXPECT_TRUE(target->AutoFlush());
  EXPECT_TRUE(target->DetectConsoleAvailable());
  EXPECT_EQ(target->ToString(), "ConsoleTarget([unnamed])");
  target->Initialize(nullptr);
  // The StdErr layout renders the logger name as the bool, so logger "true" goes to the error
  // stream and logger "false" goes to standard output.
  target->WriteAsyncLogEvent(AsyncLogEventInfo(LogEvents::MakeEvent(LogLevel::Info, "true", "to error"), nullptr));
  target->WriteAsyncLogEvent(AsyncLogEventInfo(LogEvents::MakeEvent(LogLevel::Info, "false", "to out"), nullptr));
  EXPECT_EQ(error_->Text(), "to error\n");
  EXPECT_EQ(out_->Text(), "to out\n");
  set("error", "true");
  EXPECT_TRUE(target->Error());
  target->Close();
}

}  // namespace
}  // namespace TestSupport::ConsoleTargetTests
