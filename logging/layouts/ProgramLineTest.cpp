// The program's own log line, "${longdate}|${level:uppercase=true}|${logger}|${message:withexception=true}",
// compiled from its text and built from its renderers by hand: both render the same lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "logging/layouts/DateLayoutRenderers.h"
#include "logging/layouts/LevelLayoutRenderer.h"
#include "logging/layouts/LiteralLayoutRenderer.h"
#include "logging/layouts/LoggerNameLayoutRenderer.h"
#include "logging/layouts/MessageLayoutRenderer.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Exception.h"
#include "testing/LogEventFixtures.h"
#include "testing/ScopedTimeZone.h"

namespace Inkwell::Layouts {
namespace {

using namespace Inkwell::LayoutRenderers;
namespace LogEvents = TestSupport::LogEvents;

// The same text is parsed by both tests and is also handed to the hand-built layout as its
// original text, so the compiled and hand-built layouts carry identical source text.
constexpr const char* kLine = "${longdate}|${level:uppercase=true}|${logger}|${message:withexception=true}";

// Assembles the seven renderers in the order the parsed text is expected to yield them: date, "|",
// level, "|", logger name, "|", message. SetUppercase and SetWithException mirror the
// uppercase=true and withexception=true options in the text.
std::shared_ptr<SimpleLayout> HandBuiltLayout() {
  auto level = std::make_shared<LevelLayoutRenderer>();
  level->SetUppercase(true);
  auto message = std::make_shared<MessageLayoutRenderer>();
  message->SetWithException(true);
  return std::make_shared<SimpleLayout>(
      SimpleLayout::RendererList{std::make_shared<LongDateLayoutRenderer>(), std::make_shared<LiteralLayoutRenderer>("|"),
                                 level, std::make_shared<LiteralLayoutRenderer>("|"),
                                 std::make_shared<LoggerNameLayoutRenderer>(),
                                 std::make_shared<LiteralLayoutRenderer>("|"), message},
      kLine);
}

// Yields null both when the index is past the end and when the renderer there has another type, so
// a single null check covers count and type together.
template <typename T>
const T* RendererAt(const SimpleLayout& layout, std::size_t index) {
  return index < layout.LayoutRenderers().size() ? dynamic_cast<const T*>(layout.LayoutRenderers()[index].get())
                                                 : nullptr;
}

// Checks the structure the parser builds. Indices 1, 3 and 5 must be "|" literals, and the options
// in the text must land on the level renderer at 2 and the message renderer at 6.
TEST(ProgramLine, CompilesToSevenRenderers) {
  const auto layout = std::dynamic_pointer_cast<SimpleLayout>(Layout::FromString(kLine));
  ASSERT_NE(layout, nullptr);
  ASSERT_EQ(layout->LayoutRenderers().size(), 7u);
  EXPECT_NE(RendererAt<LongDateLayoutRenderer>(*layout, 0), nullptr);
  for (std::size_t separator : {1u, 3u, 5u}) {
    const auto* literal = RendererAt<LiteralLayoutRenderer>(*layout, separator);
    // The index is streamed into the failure message so the failing separator position shows up in
    // the output.
    ASSERT_NE(literal, nullptr) << separator;
    EXPECT_EQ(literal->Text(), "|");
  }
  const auto* level = RendererAt<LevelLayoutRenderer>(*layout, 2);
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(level->Uppercase());
  EXPECT_NE(RendererAt<LoggerNameLayoutRenderer>(*layout, 4), nullptr);
  const auto* message = RendererAt<MessageLayoutRenderer>(*layout, 6);
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->WithException());
  EXPECT_EQ(layout->OriginalText(), kLine);
}

// Renders three events through the compiled layout and the hand-built one, and requires the same
// text from each: a plain message, an exception with no message, and a message with an exception.
TEST(ProgramLine, RendersTheLineOfTheProgramsLogFile) {
  // Fixing the time zone for this scope makes the long date of the fixture's time stamp render the
  // same prefix on any machine.
  TestSupport::ScopedTimeZone zone(LogEvents::FixedZone);
  const std::string prefix = "2024-03-05 14:07:09.1234|";
  const std::exception_ptr error = std::make_exception_ptr(Platform::IOException("Disk full"));
  const auto info = LogEvents::MakeEvent(LogLevel::Info, "Quillon.MyLog", "Converted {0} files", {3});
  // An event made from the exception alone holds the exception text once, with no second "|".
  const auto exceptionAlone = LogEventInfo::Create(LogLevel::Error, "Quillon.MyLog", nullptr, Platform::Value(error));
  // Create bypasses the fixture helper, so the fixed stamp is set here by hand to match the
  // prefix.
  exceptionAlone->SetTimeStamp(LogEvents::FixedStamp());
  const auto withException = LogEvents::MakeEvent(LogLevel::Error, "Quillon.MyLog", "Conversion failed", {}, error);

  // Index 0 holds the compiled layout and index 1 the hand-built one. The trace below compares
  // pointers so that a failure names which of the two produced it.
  const std::shared_ptr<Layout> layouts[] = {Layout::FromString(kLine), HandBuiltLayout()};
  for (const std::shared_ptr<Layout>& layout : layouts) {
    SCOPED_TRACE(layout.get() == layouts[0].get() ? "compiled" : "hand-built");
    EXPECT_EQ(layout->Render(*info), prefix + "INFO|Quillon.MyLog|Converted 3 files");
    EXPECT_EQ(layout->Render(*exceptionAlone), prefix + "ERROR|Quillon.MyLog|" + Platform::ExceptionToString(error));
    // When both a message and an exception are present, the message renderer writes a further "|"
    // and then the exception text after the message.
    EXPECT_EQ(layout->Render(*withException),
              prefix + "ERROR|Quillon.MyLog|Conversion failed|" + Platform::ExceptionToString(error));

    // Every renderer of the line is thread-agnostic, so targets may render it on any thread.
    EXPECT_TRUE(layout->ThreadAgnostic());

    // Rendering into a builder appends the same text after what it holds.
    std::string builder = "> ";
    layout->Render(*info, builder);
    EXPECT_EQ(builder, "> " + prefix + "INFO|Quillon.MyLog|Converted 3 files");
  }
}

}  // namespace
}  // namespace Inkwell::Layouts
