/*
 * Checks that the internal logger keeps each written line whole when many threads write at once.
 * The first test has eight threads write to a log file and to the console together, then checks
 * both outputs line by line. The second test has one thread hold the console lock while it writes
 * a row in pieces, including a logger line, as three other threads keep writing. It then checks
 * that no other thread's text lands inside a row.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "logging/InternalLogger.h"
#include "logging/targets/ConsoleTargetHelper.h"
#include "platform/Console.h"
#include "testing/ConsoleCapture.h"
#include "testing/ScratchFolder.h"

namespace {

using Inkwell::InternalLogger;
using Inkwell::LogLevel;
using Inkwell::Targets::ConsoleTargetHelper;

// Splits on newline characters; a last line without a trailing newline is still returned, and
// empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Every line written once, whole, in each output.
void ExpectAllLines(const std::string& text, int threads, int perThread) {
  const std::vector<std::string> lines = SplitLines(text);
  // Every write must be present once, so the count is threads times lines per thread, for example
  // 8 × 60 = 480.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * perThread));
  // A set drops repeats, so a smaller set than the line list means some line was written twice.
  std::set<std::string> distinct(lines.begin(), lines.end());
  EXPECT_EQ(distinct.size(), lines.size());
  for (const std::string& line : lines) {
    // A line torn apart or merged with another would lose its "Info thread " start or its " done"
    // end.
    EXPECT_TRUE(line.starts_with("Info thread ") && line.ends_with(" done")) << line;
  }
}

TEST(InternalLoggerConcurrency, ManyThreadsWriteWholeLinesToTheFileAndTheConsole) {
  InternalLogger::ResetForTesting();
  TestSupport::ScratchFolder scratch;
  TestSupport::ConsoleCapture console;
  InternalLogger::SetIncludeTimestamp(false);
  InternalLogger::SetLogLevel(LogLevel::Info);
  InternalLogger::SetLogToConsole(true);
  // The console and the file are both enabled, so each message goes to two outputs from the same
  // call.
  InternalLogger::SetLogFile(scratch.File("internal.log"));

  constexpr int kThreads = 8;
  constexpr int kLines = 60;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) InternalLogger::Info("thread {0} line {1} {2} done", t, i, std::string(40, 'x'));
    });
  }
  // All writers are joined before either output is read, so the counts cover every write.
  for (std::thread& writer : writers) writer.join();

  ExpectAllLines(console.Out(), kThreads, kLines);
  const Platform::Bytes file = TestSupport::ScratchFolder::ReadFile(scratch.File("internal.log"));
  ExpectAllLines(std::string(file.begin(), file.end()), kThreads, kLines);
  // No write to either output may have failed while the threads raced.
  EXPECT_FALSE(InternalLogger::ExceptionThrowWhenWriting());
  InternalLogger::ResetForTesting();
}

// A thread holding the console lock across a row may write a line meanwhile (the lock is
// re-entrant); other threads' lines never land inside the row.
TEST(InternalLoggerConcurrency, ALineWrittenWhileHoldingTheConsoleLockCompletes) {
  InternalLogger::ResetForTesting();
  TestSupport::ConsoleCapture console;
  InternalLogger::SetIncludeTimestamp(false);
  InternalLogger::SetLogLevel(LogLevel::Warn);
  InternalLogger::SetLogToConsole(true);

  std::atomic<bool> done{false};
  std::vector<std::thread> others;
  for (int t = 0; t < 3; ++t) {
    others.emplace_back([&] {
      while (!done.load()) ConsoleTargetHelper::WriteLineThreadSafe(*Platform::Console::Out(), "other", false);
    });
  }
  // The lock is taken anew for each row, so other threads' lines can only fall between rows.
  for (int row = 0; row < 50; ++row) {
    ConsoleTargetHelper::ScopedConsoleLock lock;
    const auto out = Platform::Console::Out();
    out->Write("row start|");
    InternalLogger::Warn("inside row {0}", row);  // same thread, lock already held
    ConsoleTargetHelper::WriteLineThreadSafe(*out, "row end", true);
  }
  done.store(true);
  for (std::thread& other : others) other.join();

  const std::vector<std::string> lines = SplitLines(console.Out());
  int rows = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("row start|")) {
      ++rows;
      // The row counter has already been incremented here, so the first row found must carry
      // number 0.
      EXPECT_EQ(lines[i], "row start|Warn inside row " + std::to_string(rows - 1));
      ASSERT_LT(i + 1, lines.size());
      EXPECT_EQ(lines[i + 1], "row end");
    } else {
      // A "row end" line also reaches this branch, because the loop visits the line after each
      // "row start|" too.
      EXPECT_TRUE(lines[i] == "other" || lines[i] == "row end") << lines[i];
    }
  }
  EXPECT_EQ(rows, 50);
  InternalLogger::ResetForTesting();
}

}  // namespace
