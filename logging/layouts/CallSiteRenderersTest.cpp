/*
 * Tests the callsite, callsite-filename, callsite-linenumber and stacktrace renderers against
 * several kinds of event: hand-built stack frames, caller info set by code, caught exceptions, and
 * one stack captured from a real call. EventWithFrames builds one fixed stack that the
 * table-driven tests render with many option sets through Make and Render from
 * RendererTestSupport. Other tests check the empty output when an event has no call-site
 * information. They also check the StackTraceUsage flags each renderer reports, and that a layout
 * passes its renderers' needs on.
 */
#include "logging/layouts/CallSiteRenderers.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "logging/config/StackTraceUsage.h"
#include "logging/internal/CallSiteInformation.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/RendererTestSupport.h"
#include "platform/Exception.h"
#include "platform/StackTrace.h"
#include "testing/LogEventFixtures.h"
#include "testing/OwnFrame.h"

// Code whose frames the smoke tests capture: never inlined, never left by a tail call.
namespace TestSupport::CallSiteSmoke {

// Step captures the stack from inside its own frame, so the real-call test can look for its name.
// Fail throws, so a caught exception has a known raising method.
struct Worker {
  QUILLON_OWN_FRAME static void Step(Inkwell::LogEventInfo& logEvent) {
    // Captures at the widest usage, Max, straight into the event's call-site information.
    Inkwell::Internal::CallSiteCapture::CaptureStackTrace(logEvent.GetCallSiteInformationInternal(),
                                                          Inkwell::Config::StackTraceUsage::Max,
                                                          Inkwell::Internal::CallSiteWriter{});
    // Code after the capture call keeps that call out of tail position, so Step's frame is still
    // on the stack while the capture runs.
    asm volatile("" ::: "memory");
  }
  QUILLON_OWN_FRAME static void Fail() {
    // The test catches this as a std::exception_ptr and attaches it to an event.
    throw Platform::InvalidOperationException("failed in Step");
  }
};

}  // namespace TestSupport::CallSiteSmoke

namespace Inkwell::LayoutRenderers {
namespace {

using Config::StackTraceUsage;
using RendererTestSupport::Make;
using RendererTestSupport::Options;
using RendererTestSupport::Render;
namespace LogEvents = TestSupport::LogEvents;

// Function is "scope::method()", or just "method()" when the scope is empty. For example,
// Frame("App::Worker", "Run") gives "App::Worker::Run()", which is the text the Raw and
// DetailedFlat stacktrace formats print.
Platform::StackFrame Frame(std::string scope, std::string method, std::string file = {}, int line = 0) {
  Platform::StackFrame frame;
  frame.Function = (scope.empty() ? method : scope + "::" + method) + "()";
  frame.Scope = std::move(scope);
  frame.Method = std::move(method);
  frame.File = std::move(file);
  frame.Line = line;
  return frame;
}

// An event whose stack is, innermost first: Logger.Write (hidden), App.Worker.Step, App.Worker.Run,
// Program.Main, a frame without a name; the user frame is 1.
std::shared_ptr<LogEventInfo> EventWithFrames() {
  auto event = LogEvents::MakeEvent(LogLevel::Info, "L", "m");
  std::vector<Platform::StackFrame> frames = {
      Frame("Inkwell::Logger", "Write", "/src/logging/Logger.cpp", 10),
      Frame("App::Worker", "Step", "/src/app/Worker.cpp", 42),
      Frame("App::Worker", "Run", "/src/app/Worker.cpp", 17),
      Frame("", "Main", "/src/app/Program.cpp", 5),
      Platform::StackFrame{},
  };
  // The last argument marks index 1 (App::Worker::Step) as the user frame, so skipFrames counts
  // outward from it.
  event->GetCallSiteInformationInternal().SetStackFrames(std::move(frames), true, 1);
  return event;
}

// Each row names a renderer, its options and the exact text expected for EventWithFrames.
TEST(CallSiteRenderers, WriteTheCallersClassMethodFileAndLine) {
  const auto event = EventWithFrames();
  struct Row {
    const char* name;
    Options options;
    const char* expected;
  };
  // The default writes the user frame's scope and method with "::" turned into ".". skipFrames 2
  // reaches the scopeless Main frame, written "<no type>.Main". Both skipFrames 3 (the nameless
  // frame) and 40 (past the end) fall back to Step, and the second drops the file part even with
  // fileName=true. skipFrames -5 gives an empty file name, and 9 gives line "0".
  const Row rows[] = {
      {"callsite", {}, "App.Worker.Step"},
      {"callsite", {{"includeNamespace", "false"}}, "Worker.Step"},
      {"callsite", {{"className", "false"}}, "Step"},
      {"callsite", {{"methodName", "false"}}, "App.Worker"},
      {"callsite", {{"fileName", "true"}}, "App.Worker.Step(/src/app/Worker.cpp:42)"},
      {"callsite", {{"fileName", "true"}, {"includeSourcePath", "false"}}, "App.Worker.Step(Worker.cpp:42)"},
      {"callsite", {{"skipFrames", "1"}, {"fileName", "true"}}, "App.Worker.Run(/src/app/Worker.cpp:17)"},
      {"callsite", {{"skipFrames", "2"}}, "<no type>.Main"},
      // A frame without a method, or none at all, falls back to the caller's own.
      {"callsite", {{"skipFrames", "3"}}, "App.Worker.Step"},
      {"callsite", {{"skipFrames", "40"}, {"fileName", "true"}}, "App.Worker.Step"},
      {"callsite-filename", {}, "/src/app/Worker.cpp"},
      {"callsite-filename", {{"includeSourcePath", "false"}}, "Worker.cpp"},
      {"callsite-filename", {{"skipFrames", "2"}, {"includeSourcePath", "false"}}, "Program.cpp"},
      {"callsite-filename", {{"skipFrames", "-5"}}, ""},
      {"callsite-linenumber", {}, "42"},
      {"callsite-linenumber", {{"skipFrames", "1"}}, "17"},
      {"callsite-linenumber", {{"skipFrames", "9"}}, "0"},
  };
  for (const Row& row : rows) {
    // Labels a failure with the renderer name and its first option key, since several rows share a
    // name.
    SCOPED_TRACE(std::string(row.name) + " " + (row.options.empty() ? "" : row.options[0].first));
    // Make builds the renderer from its name and options; Render writes it for the event.
    EXPECT_EQ(Render(*Make(row.name, row.options), *event), row.expected);
  }
}

// This event has no stack frames at all; only the caller info set by SetCallerInfo is available.
TEST(CallSiteRenderers, CallerInfoGivenByTheCodeWinsOverFrames) {
  auto event = LogEvents::MakeEvent(LogLevel::Info, "L", "m");
  event->SetCallerInfo("App.Billing.Invoice", "Send", "/src/Invoice.cpp", 7);
  EXPECT_EQ(Render(*Make("callsite", {{"fileName", "true"}}), *event), "App.Billing.Invoice.Send(/src/Invoice.cpp:7)");
  // includeNamespace=false keeps only the text after the last dot of the class name:
  // "App.Billing.Invoice" becomes "Invoice".
  EXPECT_EQ(Render(*Make("callsite", {{"includeNamespace", "false"}}), *event), "Invoice.Send");
}

TEST(CallSiteRenderers, WithoutCallSiteInformation) {
  const auto plain = LogEvents::MakeEvent(LogLevel::Info, "L", "m");
  EXPECT_EQ(Render(*Make("callsite"), *plain), "");
  EXPECT_EQ(Render(*Make("callsite-filename"), *plain), "");
  EXPECT_EQ(Render(*Make("callsite-linenumber"), *plain), "");
  // Pre-set, so the check below proves the failed TryGetRawValue left the value unchanged.
  Platform::Value raw("untouched");
  EXPECT_FALSE(Make("callsite-linenumber")->TryGetRawValue(*plain, raw));
  EXPECT_EQ(raw, Platform::Value("untouched"));
  EXPECT_EQ(Render(*Make("stacktrace"), *plain), "");

  // The method the event's exception was raised in, always with its namespace.
  std::exception_ptr error;
  try {
    // Fail is own-frame code, so its frame is the raising method recorded for the exception.
    TestSupport::CallSiteSmoke::Worker::Fail();
  } catch (...) {
    error = std::current_exception();
  }
  const auto failed = LogEvents::MakeEvent(LogLevel::Error, "L", "m", {}, error);
  EXPECT_EQ(Render(*Make("callsite", {{"includeNamespace", "false"}}), *failed),
            "TestSupport.CallSiteSmoke.Worker.Fail");
  // className=false still drops everything but the method name.
  EXPECT_EQ(Render(*Make("callsite", {{"className", "false"}}), *failed), "Fail");
  // A foreign exception knows neither its raising method nor its source.
  const auto foreign =
      LogEvents::MakeEvent(LogLevel::Error, "L", "m", {}, std::make_exception_ptr(std::runtime_error("x")));
  // A std::runtime_error carries no raising method, so callsite writes nothing.
  EXPECT_EQ(Render(*Make("callsite"), *foreign), "");
}

TEST(CallSiteRenderers, StackTraceWindows) {
  const auto event = EventWithFrames();
  struct Row {
    Options options;
    const char* expected;
  };
  // The default runs from the outermost named frame in to the user frame, joined by " => ", with
  // the class and method but no namespace. The hidden frame 0 appears only with skipFrames -1. For
  // example, topFrames 3 with skipFrames 1 starts at Run (index 2) and takes indexes 2 to 4. The
  // nameless index 4 is dropped, giving "<no type>.Main => Worker.Run". Raw prints "<unknown>" for
  // the nameless frame. The extreme int values give empty text.
  const Row rows[] = {
      {{}, "<no type>.Main => Worker.Run => Worker.Step"},
      {{{"reverse", "true"}}, "Worker.Step => Worker.Run => <no type>.Main"},
      {{{"topFrames", "3"}, {"skipFrames", "1"}}, "<no type>.Main => Worker.Run"},
      {{{"topFrames", "1"}}, "Worker.Step"},
      {{{"topFrames", "10"}}, "<no type>.Main => Worker.Run => Worker.Step"},  // the nameless frame is skipped
      {{{"separator", "|"}, {"topFrames", "2"}}, "Worker.Run|Worker.Step"},
      {{{"format", "DetailedFlat"}, {"topFrames", "2"}}, "[App::Worker::Run()] => [App::Worker::Step()]"},
      {{{"format", "Raw"}, {"topFrames", "10"}, {"separator", "\n"}},
       "<unknown>\nMain() in /src/app/Program.cpp:line 5\nApp::Worker::Run() in /src/app/Worker.cpp:line 17\n"
       "App::Worker::Step() in /src/app/Worker.cpp:line 42"},
      // Windows outside the frames write nothing.
      {{{"skipFrames", "3"}}, ""},    // first after last
      {{{"skipFrames", "10"}}, ""},   // starts past the frames
      {{{"skipFrames", "-1"}}, "<no type>.Main => Worker.Run => Worker.Step => Logger.Write"},  // down to frame 0
      {{{"skipFrames", "-2"}}, ""},   // reaches below frame 0
      {{{"topFrames", "0"}}, ""},
      {{{"topFrames", "-2147483648"}}, ""},
      {{{"topFrames", "2147483647"}, {"skipFrames", "2147483647"}}, ""},
  };
  for (const Row& row : rows) {
    // Labels a failure with the first option as key=value, or "defaults" for the row without
    // options.
    SCOPED_TRACE(row.options.empty() ? "defaults" : row.options[0].first + "=" + row.options[0].second);
    EXPECT_EQ(Render(*Make("stacktrace", row.options), *event), row.expected);
  }
}

TEST(CallSiteRenderers, StackTraceStartsAtTheLegacyUserFrameWhenSet) {
  auto event = LogEvents::MakeEvent(LogLevel::Info, "L", "m");
  event->GetCallSiteInformationInternal().SetStackFrames(
      {Frame("A", "Inner"), Frame("A", "Middle"), Frame("A", "Outer")}, false, 0, 1);
  EXPECT_EQ(Render(*Make("stacktrace"), *event), "A.Outer => A.Middle");
  // A legacy frame past the frames: nothing.
  event->GetCallSiteInformationInternal().SetStackFrames({Frame("A", "Inner")}, false, 0, 5);
  EXPECT_EQ(Render(*Make("stacktrace"), *event), "");
}

TEST(CallSiteRenderers, StackTraceNeeds) {
  struct Row {
    const char* name;
    Options options;
    StackTraceUsage expected;
  };
  // callsite needs WithCallSite plus WithCallSiteClassName, and className=false drops the class
  // flag. fileName adds WithFileNameAndLineNumber. A non-zero skipFrames needs WithStackTrace, or
  // WithSource for a line number. Raw format needs WithSource. captureStackTrace=false leaves
  // callsite with only the class flag and the others with None.
  const Row rows[] = {
      {"callsite", {}, StackTraceUsage::WithCallSite | StackTraceUsage::WithCallSiteClassName},
      {"callsite", {{"className", "false"}}, StackTraceUsage::WithCallSite},
      {"callsite", {{"fileName", "true"}, {"className", "false"}},
       StackTraceUsage::WithCallSite | StackTraceUsage::WithFileNameAndLineNumber},
      {"callsite", {{"skipFrames", "1"}, {"className", "false"}}, StackTraceUsage::WithStackTrace},
      {"callsite", {{"captureStackTrace", "false"}}, StackTraceUsage::WithCallSiteClassName},
      {"callsite-filename", {}, StackTraceUsage::WithCallSite | StackTraceUsage::WithFileNameAndLineNumber},
      {"callsite-linenumber", {{"skipFrames", "2"}}, StackTraceUsage::WithSource},
      {"callsite-linenumber", {{"captureStackTrace", "false"}}, StackTraceUsage::None},
      {"stacktrace", {}, StackTraceUsage::WithStackTrace},
      {"stacktrace", {{"format", "Raw"}}, StackTraceUsage::WithSource},
      {"stacktrace", {{"captureStackTrace", "false"}}, StackTraceUsage::None},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Make(row.name, row.options)->StackTraceUsage(), row.expected);
  }
  // A layout reports what its renderers need, so the logger captures no stack for capture=false.
  EXPECT_EQ(Layouts::Layout::FromString("${stacktrace:captureStackTrace=false}")->StackTraceUsage(),
            StackTraceUsage::None);
}

TEST(CallSiteRenderers, ARealCallNamesItsFunction) {
  auto event = LogEvents::MakeEvent(LogLevel::Info, "L", "m");
  // Step really captures the stack, so every check below depends on its frame surviving
  // optimisation.
  TestSupport::CallSiteSmoke::Worker::Step(*event);
  EXPECT_EQ(Render(*Make("callsite"), *event), "TestSupport.CallSiteSmoke.Worker.Step");
  const std::string file = Render(*Make("callsite-filename", {{"includeSourcePath", "false"}}), *event);
  // The captured file is this test file, compared without its path, since the directory differs
  // between builds.
  EXPECT_EQ(file, "CallSiteRenderersTest.cpp");
  // Only a positive line is checked, since the exact number shifts whenever this file is edited.
  EXPECT_GT(std::stoi(Render(*Make("callsite-linenumber"), *event)), 0);
  EXPECT_EQ(Render(*Make("stacktrace", {{"topFrames", "1"}}), *event), "Worker.Step");
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
