/*
 * Checks the message renderer in several ways: the template against the formatted message, the
 * exception option and its separator, the exception-only event, and the direct-text results. It
 * also checks how aggregates are unwrapped, and the fallback text and warnings used when an
 * exception cannot produce its own text.
 */
#include "logging/layouts/MessageLayoutRenderer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "logging/layouts/RendererTestSupport.h"
#include "platform/Exception.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"

namespace Inkwell::LayoutRenderers {
namespace {

using RendererTestSupport::Make;
using RendererTestSupport::Options;
using RendererTestSupport::Render;
namespace LogEvents = TestSupport::LogEvents;

std::exception_ptr DiskFull() { return std::make_exception_ptr(Platform::IOException("Disk full")); }

// An exception whose full text cannot be produced.
class UnprintableException final : public Platform::Exception {
 public:
  using Platform::Exception::Exception;
  std::string TypeName() const override { return "Tests.UnprintableException"; }
  // ToString always throws, which drives AppendExceptionText into its type-and-message fallback.
  // TypeName supplies the fixed name that the fallback writes.
  std::string ToString() const override { throw Platform::InvalidOperationException("no text"); }
};

TEST(MessageLayoutRenderer, WritesTheMessageAndOptionallyTheException) {
  const std::exception_ptr error = DiskFull();
  // Expected exception texts are built with the platform's own ExceptionToString rather than
  // written out.
  const std::string errorText = Platform::ExceptionToString(error);
  const auto hello = LogEvents::MakeEvent(LogLevel::Info, "L", "Hello {0}", {"World"});
  const auto helloWithError = LogEvents::MakeEvent(LogLevel::Error, "L", "Hello {0}", {"World"}, error);
  // Create with a null message yields the exception-only event: template "{0}" with this exception
  // as its one parameter.
  const auto exceptionAlone = LogEventInfo::Create(LogLevel::Error, "L", nullptr, Platform::Value(error));
  // Template "{0}" with another exception than the event's as its parameter: not the exception-only case.
  const std::exception_ptr other = std::make_exception_ptr(Platform::IOException("other"));
  // The parameter is not the event's exception, so the message is formatted and the separator and
  // the event's exception follow it.
  const auto otherParameter = LogEvents::MakeEvent(LogLevel::Error, "L", "{0}", {Platform::Value(other)}, error);
  struct Row {
    const char* what;
    Options options;
    std::shared_ptr<LogEventInfo> event;
    std::string expected;
  };
  // The "exception alone, without the option" row shows the "{0}" template formatting its
  // exception parameter as type and message.
  const Row rows[] = {
      {"formatted", {}, hello, "Hello World"},
      {"raw", {{"raw", "true"}}, hello, "Hello {0}"},
      {"exception left out", {}, helloWithError, "Hello World"},
      {"no exception", {{"withException", "true"}}, hello, "Hello World"},
      {"with exception", {{"withException", "true"}}, helloWithError, "Hello World|" + errorText},
      {"separator", {{"withException", "true"}, {"exceptionSeparator", " -- "}}, helloWithError,
       "Hello World -- " + errorText},
      {"raw with exception", {{"withException", "true"}, {"raw", "true"}}, helloWithError, "Hello {0}|" + errorText},
      {"exception alone", {{"withException", "true"}}, exceptionAlone, errorText},
      {"exception alone, without the option", {}, exceptionAlone, "System.IO.IOException: Disk full"},
      {"other parameter", {{"withException", "true"}}, otherParameter,
       Platform::ExceptionToString(other) + "|" + errorText},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Render(*Make("message", row.options), *row.event), row.expected);
  }
}

TEST(MessageLayoutRenderer, DirectTextIsLeftToAppendWithTheException) {
  const auto event = LogEvents::MakeEvent(LogLevel::Info, "L", "Hello {0}", {"World"});
  // With WithException there is no direct text, so a caller must render through Append.
  EXPECT_EQ(Make("message", {{"withException", "true"}})->GetFormattedString(*event), std::nullopt);
  EXPECT_EQ(Make("message", {{"raw", "true"}})->GetFormattedString(*event), "Hello {0}");
  EXPECT_EQ(Make("message")->GetFormattedString(*event), "Hello World");
  // ToString names the renderer by its layout syntax.
  EXPECT_EQ(Make("message")->ToString(), "Layout Renderer: ${message}");
}

// Drops the stack frames ("   at ..." lines), which differ between two aggregates made apart.
std::string WithoutFrames(const std::string& text) {
  // Keeps every line that does not start with "   at ", each ended with "\n".
  std::istringstream lines(text);
  std::string result;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("   at ", 0) != 0) result += line + "\n";
  }
  return result;
}

TEST(MessageLayoutRenderer, AggregatesGiveTheirPrimaryException) {
  using Platform::AggregateException;
  const std::exception_ptr io = DiskFull();
  const std::exception_ptr format = std::make_exception_ptr(Platform::FormatException("bad"));
  const auto render = [](const std::exception_ptr& error) {
    const auto event = LogEvents::MakeEvent(LogLevel::Error, "L", "m", {}, error);
    // The separator is empty and the message is "m", so substr(1) leaves only the exception text.
    return Make("message", {{"withException", "true"}, {"exceptionSeparator", ""}})->Render(*event).substr(1);
  };

  // An aggregate of one plain exception renders as that exception alone.
  EXPECT_EQ(render(std::make_exception_ptr(AggregateException({io}))), Platform::ExceptionToString(io));
  const AggregateException nestedOne({std::make_exception_ptr(AggregateException({io}))});
  // An aggregate holding only an aggregate of io flattens down to io alone.
  EXPECT_EQ(render(std::make_exception_ptr(nestedOne)), Platform::ExceptionToString(io));

  // After flattening, two exceptions remain, so the text is that of the flattened aggregate.
  const AggregateException two({std::make_exception_ptr(AggregateException({io})), format});
  const std::string text = render(std::make_exception_ptr(two));
  // Stack frames are removed before comparing, since the two aggregates were made separately.
  EXPECT_EQ(WithoutFrames(text), WithoutFrames(Platform::ExceptionToString(std::make_exception_ptr(two.Flatten()))));
  // Flattening lists the outer aggregate's own exceptions before the nested ones'.
  EXPECT_NE(text.find("(Inner Exception #1) System.IO.IOException: Disk full"), std::string::npos) << text;
}

TEST(MessageLayoutRenderer, ExceptionWithoutTextFallsBackToTypeAndMessage) {
  // Collects internal log records at Warn level for the checks below.
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  const std::exception_ptr inner = DiskFull();
  const std::exception_ptr outer = std::make_exception_ptr(
      UnprintableException("outer", std::make_exception_ptr(UnprintableException("middle", inner))));
  const auto event = LogEvents::MakeEvent(LogLevel::Error, "L", "Failed", {}, outer);

  // Each exception that cannot print writes "type: message" and a line break, and the innermost
  // one is written in full.
  EXPECT_EQ(Make("message", {{"withException", "true"}})->Render(*event),
            "Failed|Tests.UnprintableException: outer\nTests.UnprintableException: middle\n" +
                Platform::ExceptionToString(inner));
  // One warning for each exception that cannot print, so two here.
  ASSERT_EQ(log.Records().size(), 2u);
  EXPECT_EQ(log.Records()[0].message,
            "Message-LayoutRenderer Could not output ToString for Exception: Tests.UnprintableException");
  // The logged exception is the one that ToString threw, not the exception being rendered.
  EXPECT_EQ(Platform::ExceptionMessage(log.Records()[0].exception), "no text");
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
