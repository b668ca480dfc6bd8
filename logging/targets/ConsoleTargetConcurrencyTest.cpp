// Console targets on several threads at once: each coloured row reaches the console whole, with
// its colour changes around it, whatever the other threads write meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/ColoredConsoleTarget.h"
#include "logging/targets/ConsoleTarget.h"
#include "logging/targets/ConsoleTargetHelper.h"
#include "platform/Console.h"
#include "testing/ConsoleTargetFixtures.h"
#include "testing/FakeEnvironment.h"
#include "testing/LogEventFixtures.h"
#include "testing/RunThreads.h"
#include "testing/Watchdog.h"

namespace TestSupport::ConsoleTargetConcurrencyTests {
namespace {

using Inkwell::AsyncLogEventInfo;
using Inkwell::LogLevel;
using Inkwell::Layouts::Layout;
using Inkwell::Targets::ColoredConsoleTarget;
using Inkwell::Targets::ConsoleTarget;
using Inkwell::Targets::ConsoleTargetHelper;

constexpr int kRows = 300;

TEST(ConsoleTargetConcurrency, ColouredRowsNeverInterleaveWithOtherConsoleWrites) {
  Watchdog watchdog(std::chrono::seconds(120));
  Inkwell::Internal::RegisterLibrary();
  ScopedEnvironmentSource environment(std::make_shared<FakeEnvironment>());  // no NO_COLOR
  ScopedConsoleWriters quiet(std::make_shared<RecordingConsoleWriter>(), std::make_shared<RecordingConsoleWriter>());
  Platform::Console::ResetColor();  // both redirected: only the recorded colours change
  // The output is "a terminal", so the system printer's colour changes are written to it too.
  auto out = std::make_shared<RecordingConsoleWriter>(false);
  ScopedConsoleWriters writers(out, nullptr);

  // Threads 0-3: system printer; 4-5: ANSI printer; 6: console target batches; 7: plain lines.
  std::vector<std::shared_ptr<ColoredConsoleTarget>> colored;
  for (int t = 0; t < 6; ++t) {
    auto target = std::make_shared<ColoredConsoleTarget>();
    target->SetLayout(Layout::FromString("${message}"));
    target->SetEnableAnsiOutput(t >= 4);
    target->Initialize(nullptr);
    colored.push_back(target);
  }
  auto console = std::make_shared<ConsoleTarget>();
  console->SetLayout(Layout::FromString("${message}"));
  console->Initialize(nullptr);

  RunThreads(8, [&](int t) {
    for (int i = 0; i < kRows; ++i) {
      const std::string name = std::to_string(t) + "-" + std::to_string(i);
      if (t < 6) {
        colored[static_cast<std::size_t>(t)]->WriteAsyncLogEvent(
            AsyncLogEventInfo(LogEvents::MakeEvent(LogLevel::Error, "l", (t < 4 ? "s" : "a") + name), nullptr));
      } else if (t == 6) {
        std::vector<AsyncLogEventInfo> batch{{LogEvents::MakeEvent(LogLevel::Info, "l", "c" + name), nullptr},
                                             {LogEvents::MakeEvent(LogLevel::Info, "l", "c" + name), nullptr}};
        console->WriteAsyncLogEvents(batch);
      } else {
        ConsoleTargetHelper::WriteLineThreadSafe(*Platform::Console::Out(), "plain " + name);
      }
    }
  });

  // A system row is three writes: its colour, its line, the colour restored. Every other write is
  // whole lines.
  const std::vector<std::string> writes = out->Writes();
  int systemRows = 0, ansiRows = 0, batches = 0, plainLines = 0;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const std::string& piece = writes[i];
    if (piece == "\x1b[91m") {
      ASSERT_LT(i + 2, writes.size());
      EXPECT_TRUE(writes[i + 1].starts_with("s") && writes[i + 1].ends_with("\n")) << writes[i + 1];
      EXPECT_EQ(writes[i + 2], "\x1b[39m");
      i += 2;
      ++systemRows;
    } else if (piece.starts_with("\x1b[31ma") && piece.ends_with("\x1b[0m\n")) {
      ++ansiRows;
    } else if (piece.starts_with("c")) {
      const std::string line = piece.substr(0, piece.find('\n') + 1);
      EXPECT_EQ(piece, line + line);
      ++batches;
    } else {
      EXPECT_TRUE(piece.starts_with("plain ") && piece.ends_with("\n")) << piece;
      ++plainLines;
    }
  }
  EXPECT_EQ(systemRows, 4 * kRows);
  EXPECT_EQ(ansiRows, 2 * kRows);
  EXPECT_EQ(batches, kRows);
  EXPECT_EQ(plainLines, kRows);
  EXPECT_EQ(Platform::Console::ForegroundColor(), Platform::ConsoleColor::Default);
  for (const auto& target : colored) target->Close();
  console->Close();
}

}  // namespace
}  // namespace TestSupport::ConsoleTargetConcurrencyTests
