/*
 * Tests the small targets by driving them through Target's public write, initialise and close
 * calls. WriteAll collects each event's completion error, so a test can check both the output and
 * what each caller was told. Captures of the internal log and trace output stand in for the real
 * sinks. The MethodCall tests register a fixture class once in the type registry and record its
 * static-method calls in a shared list. Each test drains that list with Take, so no test sees
 * another test's calls.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/AsyncLogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/DebugTargets.h"
#include "logging/targets/MemoryTarget.h"
#include "logging/targets/MethodCallTarget.h"
#include "logging/targets/NullTarget.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeOf.h"
#include "platform/TypeRegistry.h"
#include "testing/ExpectedError.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"
#include "testing/TraceCapture.h"

namespace TestSupport {
namespace {

using Inkwell::AsyncContinuation;
using Inkwell::AsyncLogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Layouts::Layout;
using namespace Inkwell::Targets;

// Every event uses the logger name "Quillon.Small". The MethodCall tests expect that name from
// their ${logger} parameter.
std::shared_ptr<Inkwell::LogEventInfo> Event(const std::string& message, const LogLevel& level = LogLevel::Info) {
  return LogEvents::MakeEvent(level, "Quillon.Small", message);
}

// Writes the events and gives each one's completion error ("" for none, "<none>" when never called).
std::vector<std::string> WriteAll(Target& target, const std::vector<std::string>& messages) {
  // There is one entry per message, in write order, so a test can compare the whole vector at
  // once.
  std::vector<std::string> results;
  for (const std::string& message : messages) {
    // The result is held through a shared_ptr so that the continuation's copy of the capture stays
    // valid, whoever ends up owning the continuation.
    auto result = std::make_shared<std::optional<std::string>>();
    target.WriteAsyncLogEvent(AsyncLogEventInfo(Event(message), AsyncContinuation([result](const std::exception_ptr& error) {
                                                  *result = error ? Platform::ExceptionMessage(error) : std::string();
                                                })));
    results.push_back(result->value_or("<none>"));
  }
  return results;
}

// ---- Memory ----

TEST(SmallTargetsTest, MemoryKeepsTheNewestLinesUpToItsLimit) {
  // The cases show that max 0 keeps every line, and a limit at or above the count also keeps all.
  // Smaller limits keep only the newest: with max 2, after "1", "2", "3" the list is "2", "3".
  struct Case {
    int32_t max;
    std::vector<std::string> expected;
  };
  const Case cases[] = {{0, {"1", "2", "3"}}, {2, {"2", "3"}}, {1, {"3"}}, {5, {"1", "2", "3"}}};
  for (const Case& c : cases) {
    auto target = std::make_shared<MemoryTarget>("m");
    target->SetLayout(Layout::FromString("${message}"));
    target->SetMaxLogsCount(c.max);
    // A null configuration is enough for these targets. Initialisation needs no configuration
    // object.
    target->Initialize(nullptr);
    WriteAll(*target, {"1", "2", "3"});
    EXPECT_EQ(target->Logs().Snapshot(), c.expected) << c.max;
    EXPECT_EQ(target->Logs().Count(), c.expected.size());
  }
}

TEST(SmallTargetsTest, MemoryAddsHeaderOnInitialisationAndFooterOnClose) {
  auto target = std::make_shared<MemoryTarget>("m");
  target->SetLayout(Layout::FromString("${message}"));
  target->SetHeader(Layout::FromString("head ${level}"));
  target->SetFooter(Layout::FromLiteral("foot"));
  target->Initialize(nullptr);
  // The header is rendered at Initialize, before any event exists, and its ${level} comes out as
  // "Off".
  EXPECT_EQ(target->Logs().Snapshot(), std::vector<std::string>{"head Off"});
  WriteAll(*target, {"1"});
  target->Close();
  // The footer is rendered on Close and appended after the event lines already kept.
  EXPECT_EQ(target->Logs().Snapshot(), (std::vector<std::string>{"head Off", "1", "foot"}));
}

TEST(SmallTargetsTest, MemoryListOperationsCheckTheirIndexes) {
  MemoryTarget::ThreadSafeList list;
  list.Add("a");
  list.Add("c");
  // Insert at index 1 shifts "c" to index 2, so Set(2, ...) replaces it.
  list.Insert(1, "b");
  list.Set(2, "C");
  EXPECT_EQ(list.Snapshot(), (std::vector<std::string>{"a", "b", "C"}));
  EXPECT_EQ(list.IndexOf("b"), 1);
  // IndexOf compares exactly. "c" was replaced by "C", so the lookup returns -1.
  EXPECT_EQ(list.IndexOf("c"), -1);
  EXPECT_TRUE(list.Contains("C"));
  std::vector<std::string> copy(4);
  // CopyTo starts at destination index 1, so copy[0] keeps its default empty string.
  list.CopyTo(copy, 1);
  EXPECT_EQ(copy, (std::vector<std::string>{"", "a", "b", "C"}));
  list.RemoveAt(0);
  EXPECT_EQ(list.Get(0), "b");

  // After RemoveAt(0) the list holds "b" and "C" (count 2). Get(2) and RemoveAt(2) are past the
  // end, and Insert(3) is beyond the count.
  const std::string outOfRange = WithParameter("Specified argument was out of the range of valid values.", "index");
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", outOfRange}, [&] { list.Get(2); }));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", outOfRange}, [&] { list.RemoveAt(2); }));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", outOfRange}, [&] { list.Insert(3, "x"); }));
  // Starting at index 3 of the 4-element copy leaves one slot for two items, so the length check
  // fails.
  EXPECT_TRUE(Raises({"System.ArgumentException",
                      "Destination array is not long enough to copy all the items in the collection. Check array "
                      "index and length."},
                     [&] { list.CopyTo(copy, 3); }));
  list.Clear();
  // Clear empties the list, so Count() drops to 0.
  EXPECT_EQ(list.Count(), 0u);
}

// ---- Null and Debug ----

TEST(SmallTargetsTest, NullCountsAndRendersOnlyWhenAsked) {
  auto target = std::make_shared<NullTarget>("n");
  target->SetLayout(Layout::FromString("${message}"));
  target->Initialize(nullptr);
  // Each write is completed with no error (""), even though nothing is rendered.
  EXPECT_EQ(WriteAll(*target, {"1", "2"}), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(target->LogEventCounter(), 2);
  // With FormatMessage off, the counter still advances but no event or text is kept.
  EXPECT_EQ(target->LastMessage(), "");
  EXPECT_EQ(target->LastLogEvent(), nullptr);

  // Turning FormatMessage on applies from the next write. The counter keeps its earlier total and
  // goes from 2 to 3.
  target->SetFormatMessage(true);
  WriteAll(*target, {"3"});
  EXPECT_EQ(target->LogEventCounter(), 3);
  EXPECT_EQ(target->LastMessage(), "3");
  ASSERT_NE(target->LastLogEvent(), nullptr);
  // The stored event is the written one, not a copy with another message.
  EXPECT_EQ(target->LastLogEvent()->Message(), "3");
}

TEST(SmallTargetsTest, DebugCountsAndKeepsTheLastText) {
  auto target = std::make_shared<DebugTarget>("d");
  target->SetLayout(Layout::FromString("${level}:${message}"));
  target->Initialize(nullptr);
  WriteAll(*target, {"1", "2"});
  // Counter counts both writes, while LastMessage holds only the second rendered text.
  EXPECT_EQ(target->Counter(), 2);
  EXPECT_EQ(target->LastMessage(), "Info:2");
}

// ---- Debugger ----

class LoggingDebugger final : public DebuggerTarget {
 public:
  // Each entry records one SendToDebugger call as a level ordinal and the text sent.
  std::vector<std::pair<int32_t, std::string>> sent;

 protected:
  // Reporting an attached, logging debugger makes the target send output instead of disabling
  // itself.
  bool DebuggerIsLogging() const override { return true; }
  void SendToDebugger(int32_t level, std::string_view text) override { sent.emplace_back(level, std::string(text)); }
};

TEST(SmallTargetsTest, DebuggerIsSilentWithoutADebuggerAndSendsLinesToOne) {
  // Internal log entries at Debug and above are captured, so the disabled-output notice can be
  // checked.
  InternalLogCapture log(LogLevel::Debug);
  auto silent = std::make_shared<DebuggerTarget>("dbg");
  silent->SetHeader(Layout::FromLiteral("head"));
  silent->Initialize(nullptr);
  // Without a debugger, writes are still completed with no error, and the target logs one Debug
  // notice naming itself.
  EXPECT_EQ(WriteAll(*silent, {"1"}), std::vector<std::string>{""});
  EXPECT_TRUE(log.Contains(
      "Debug DebuggerTarget(Name=dbg): System.Diagnostics.Debugger.IsLogging()==false. Output has been disabled."))
      << log.Text();

  auto attached = std::make_shared<LoggingDebugger>();
  attached->SetLayout(Layout::FromString("${message}"));
  attached->SetHeader(Layout::FromLiteral("head"));
  attached->SetFooter(Layout::FromLiteral("foot"));
  attached->Initialize(nullptr);
  WriteAll(*attached, {"1"});
  attached->Close();
  // The header and footer go out at the Off level ordinal. The event goes out at its own level.
  // Every text gets a trailing "\n".
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {LogLevel::Off.Ordinal(), "head\n"}, {LogLevel::Info.Ordinal(), "1\n"}, {LogLevel::Off.Ordinal(), "foot\n"}};
  EXPECT_EQ(attached->sent, expected);
}

TEST(SmallTargetsTest, DebugSystemWritesHeaderLinesAndFooterToTheTrace) {
  TraceCapture trace;
  auto target = std::make_shared<DebugSystemTarget>("sys");
  target->SetLayout(Layout::FromString("${level}|${message}"));
  target->SetHeader(Layout::FromLiteral("head"));
  target->SetFooter(Layout::FromLiteral("foot"));
  target->Initialize(nullptr);
  WriteAll(*target, {"1", "2"});
  target->Close();
  // The trace shows the header at Initialize, one line per event in order, and the footer at
  // Close.
  EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"head", "Info|1", "Info|2", "foot"}));
}

// ---- Method call ----

struct MethodCalls : Platform::Object {
  // The function-local statics give all tests one shared mutex and call list without a global
  // constructor order.
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<std::vector<Platform::Value>>& Calls() {
    static std::vector<std::vector<Platform::Value>> calls;
    return calls;
  }
  // Record and Take both lock, because the method target may call the fixtures from whichever
  // thread writes.
  static void Record(std::vector<Platform::Value> values) {
    std::lock_guard<std::mutex> guard(Mutex());
    Calls().push_back(std::move(values));
  }
  static std::vector<std::vector<Platform::Value>> Take() {
    std::lock_guard<std::mutex> guard(Mutex());
    // std::exchange hands back the recorded calls and leaves an empty list, so each test starts
    // clean.
    return std::exchange(Calls(), {});
  }

  // c is a Platform::Value, so it can receive the missing-argument marker when only two values are
  // configured.
  static void Three(std::string a, std::string b, Platform::Value c) { Record({a, b, c}); }
  static void Optional(std::string a, int32_t b) { Record({a, b}); }
  // The exception text "boom " plus the argument is what the continuation tests expect to see.
  static void Fails(std::string a) { throw Platform::InvalidOperationException("boom " + a); }
  static void FailsWithTwo(std::string a, Platform::Value) { Fails(a); }
  static void None() { Record({}); }
  // Instance is a non-static method, used to check that initialisation refuses instance methods.
  void Instance(std::string) const {}
};

// This is the "type, module" form that resolves the class. The module name must match the one
// given to the ModuleBuilder in RegisterMethodCalls.
constexpr const char* kCalls = "TestSupport.MethodCalls, TestSupport.MethodCallFixtures";

void RegisterMethodCalls() {
  // call_once registers the fixture module a single time, however many tests build a MethodCall
  // target.
  static std::once_flag once;
  std::call_once(once, [] {
    Platform::ModuleBuilder module("TestSupport.MethodCallFixtures", "1.0.0.0");
    module.Class<MethodCalls>("TestSupport.MethodCalls")
        .Base<Platform::Object>()
        .StaticMethod("Three", &MethodCalls::Three, {{"a"}, {"b"}, {"c"}})
        .StaticMethod("Optional", &MethodCalls::Optional, {{"a"}, {"b", Platform::Value(int32_t{7})}})
        .StaticMethod("Fails", &MethodCalls::Fails, {{"a"}})
        .StaticMethod("FailsWithTwo", &MethodCalls::FailsWithTwo, {{"a"}, {"b"}})
        .StaticMethod("None", &MethodCalls::None)
        .InstanceMethod("Instance", &MethodCalls::Instance, {{"a"}});
    // The whole module is registered at once, after every method has been described.
    Platform::TypeRegistry::Instance().Register(std::move(module));
  });
}

// Builds a target with the first parameterCount layouts from the list below, so parameterCount
// must not exceed 4. It initialises the target and returns it. Failures stay in
// InitializeException, which the test reads.
std::shared_ptr<MethodCallTarget> MethodCall(std::string className, std::string methodName, int parameterCount) {
  RegisterMethodCalls();
  auto target = std::make_shared<MethodCallTarget>("calls");
  target->SetClassName(std::move(className));
  target->SetMethodName(std::move(methodName));
  MethodCallTargetBase::ParameterList parameters;
  const char* layouts[] = {"${message}", "${logger}", "${level}", "${message}x"};
  for (int i = 0; i < parameterCount; ++i) {
    // Each parameter is named p0, p1, and so on, and rendered from its layout for every event.
    parameters.push_back(std::make_shared<MethodCallParameter>("p" + std::to_string(i), Layout::FromString(layouts[i])));
  }
  target->SetParameters(std::move(parameters));
  target->Initialize(nullptr);
  return target;
}

TEST(SmallTargetsTest, MethodCallInitialisationNamesWhatIsMissing) {
  struct Case {
    const char* className;
    const char* methodName;
    const char* expected;  // "" when initialisation succeeds
  };
  // An empty class or method name gives the same missing-configuration message. A class name
  // without its module does not resolve. Surrounding spaces on a full name are tolerated.
  const Case cases[] = {
      {kCalls, "", "MethodCallTarget: Missing configuration of ClassName and MethodName"},
      {"", "Three", "MethodCallTarget: Missing configuration of ClassName and MethodName"},
      {"TestSupport.MethodCalls", "Three", "MethodCallTarget: failed to get type from ClassName=TestSupport.MethodCalls"},
      {kCalls, "Four",
       "MethodCallTarget: MethodName=Four not found in ClassName=TestSupport.MethodCalls, "
       "TestSupport.MethodCallFixtures - and must be static method"},
      {kCalls, "Instance",
       "MethodCallTarget: MethodName=Instance found in ClassName=TestSupport.MethodCalls, "
       "TestSupport.MethodCallFixtures - but not static method"},
      {" TestSupport.MethodCalls, TestSupport.MethodCallFixtures ", "Three", ""},
  };
  for (const Case& c : cases) {
    const auto target = MethodCall(c.className, c.methodName, 0);
    // Initialisation problems are read back from the target rather than caught from Initialize.
    const std::exception_ptr error = target->InitializeException();
    EXPECT_EQ(error ? Platform::ExceptionMessage(error) : std::string(), c.expected) << c.className << " " << c.methodName;
  }
  // A target built with a code action needs no ClassName or MethodName, so initialising it records
  // no error.
  auto inCode = std::make_shared<MethodCallTarget>("code", [](const Inkwell::LogEventInfo&, std::span<const Platform::Value>) {});
  inCode->Initialize(nullptr);
  EXPECT_EQ(inCode->InitializeException(), nullptr);
}

TEST(SmallTargetsTest, MethodCallPadsMissingValuesAndRejectsSurplusOnes) {
  InternalLogCapture log(LogLevel::Warn);
  // Three takes three arguments but only two values are configured. The third arrives as the
  // MissingArgument marker, whose identity is non-null.
  const auto three = MethodCall(kCalls, "Three", 2);
  EXPECT_EQ(WriteAll(*three, {"m"}), std::vector<std::string>{""});
  auto calls = MethodCalls::Take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0][0], Platform::Value("m"));
  EXPECT_EQ(calls[0][1], Platform::Value("Quillon.Small"));
  EXPECT_EQ(calls[0][2].Identity(), MethodCallTarget::MissingArgument().Identity());
  EXPECT_NE(calls[0][2].Identity(), nullptr);

  // An optional parameter left without a value takes its default.
  EXPECT_EQ(WriteAll(*MethodCall(kCalls, "Optional", 1), {"m"}), std::vector<std::string>{""});
  calls = MethodCalls::Take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<Platform::Value>{"m", int32_t{7}}));

  // Surplus values: the function is not called.
  EXPECT_EQ(WriteAll(*MethodCall(kCalls, "Fails", 2), {"m"}), std::vector<std::string>{"Parameter count mismatch."});
  // A function without parameters gets none, whatever was configured.
  EXPECT_EQ(WriteAll(*MethodCall(kCalls, "None", 2), {"m"}), std::vector<std::string>{""});
  EXPECT_EQ(MethodCalls::Take().size(), 1u);
  // None of these cases logs the "Failed to invoke method" warning.
  EXPECT_FALSE(log.Contains("Failed to invoke method")) << log.Text();
}

TEST(SmallTargetsTest, MethodCallFailuresReachTheContinuationAndPaddedCallsWarn) {
  InternalLogCapture log(LogLevel::Warn);
  // When the configured values match the method's arguments, its exception reaches the
  // continuation and no warning is logged.
  EXPECT_EQ(WriteAll(*MethodCall(kCalls, "Fails", 1), {"direct"}), std::vector<std::string>{"boom direct"});
  EXPECT_FALSE(log.Contains("Failed to invoke method")) << log.Text();

  // When a value was padded, the same failure both reaches the continuation and logs a Warn entry
  // naming the target.
  EXPECT_EQ(WriteAll(*MethodCall(kCalls, "FailsWithTwo", 1), {"padded"}), std::vector<std::string>{"boom padded"});
  EXPECT_TRUE(log.Contains("Warn MethodCallTarget(Name=calls): Failed to invoke method - boom padded")) << log.Text();
}

TEST(SmallTargetsTest, MethodCallRendersTypedValuesForACodeAction) {
  std::vector<Platform::Value> received;
  // The action copies the rendered values, so the test can inspect them after the write returns.
  auto target = std::make_shared<MethodCallTarget>(
      "code", [&received](const Inkwell::LogEventInfo&, std::span<const Platform::Value> values) {
        received.assign(values.begin(), values.end());
      });
  // The first parameter is typed int32_t, so the message "42" is converted to the integer 42. The
  // second, built from a layout only, stays the string "Info".
  target->SetParameters({std::make_shared<MethodCallParameter>("n", Layout::FromString("${message}"),
                                                               &Platform::TypeOf<int32_t>()),
                         std::make_shared<MethodCallParameter>(Layout::FromString("${level}"))});
  target->Initialize(nullptr);
  EXPECT_EQ(WriteAll(*target, {"42"}), std::vector<std::string>{""});
  EXPECT_EQ(received, (std::vector<Platform::Value>{int32_t{42}, "Info"}));
}

}  // namespace
}  // namespace TestSupport
