// The program's own log line, "${longdate}|${level:uppercase=true}|${logger}|${message:withexception=true}",
// built from its renderers by hand.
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

std::shared_ptr<SimpleLayout> ProgramLineLayout() {
  auto level = std::make_shared<LevelLayoutRenderer>();
  level->SetUppercase(true);
  auto message = std::make_shared<MessageLayoutRenderer>();
  message->SetWithException(true);
  return std::make_shared<SimpleLayout>(
      SimpleLayout::RendererList{std::make_shared<LongDateLayoutRenderer>(), std::make_shared<LiteralLayoutRenderer>("|"),
                                 level, std::make_shared<LiteralLayoutRenderer>("|"),
                                 std::make_shared<LoggerNameLayoutRenderer>(),
                                 std::make_shared<LiteralLayoutRenderer>("|"), message},
      "${longdate}|${level:uppercase=true}|${logger}|${message:withexception=true}");
}

TEST(ProgramLine, RendersTheLineOfTheProgramsLogFile) {
  TestSupport::ScopedTimeZone zone(LogEvents::FixedZone);
  const auto layout = ProgramLineLayout();
  const std::string prefix = "2024-03-05 14:07:09.1234|";
  const std::exception_ptr error = std::make_exception_ptr(Platform::IOException("Disk full"));

  const auto info = LogEvents::MakeEvent(LogLevel::Info, "Quillon.MyLog", "Converted {0} files", {3});
  EXPECT_EQ(layout->Render(*info), prefix + "INFO|Quillon.MyLog|Converted 3 files");

  // An event made from the exception alone holds the exception text once, with no second "|".
  const auto exceptionAlone = LogEventInfo::Create(LogLevel::Error, "Quillon.MyLog", nullptr, Platform::Value(error));
  exceptionAlone->SetTimeStamp(LogEvents::FixedStamp());
  EXPECT_EQ(layout->Render(*exceptionAlone), prefix + "ERROR|Quillon.MyLog|" + Platform::ExceptionToString(error));

  const auto withException = LogEvents::MakeEvent(LogLevel::Error, "Quillon.MyLog", "Conversion failed", {}, error);
  EXPECT_EQ(layout->Render(*withException),
            prefix + "ERROR|Quillon.MyLog|Conversion failed|" + Platform::ExceptionToString(error));

  // Every renderer of the line is thread-agnostic, so targets may render it on any thread.
  EXPECT_TRUE(layout->ThreadAgnostic());

  // Rendering into a builder appends the same text after what it holds.
  std::string builder = "> ";
  layout->Render(*info, builder);
  EXPECT_EQ(builder, "> " + prefix + "INFO|Quillon.MyLog|Converted 3 files");
}

}  // namespace
}  // namespace Inkwell::Layouts
