#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/MemoryTarget.h"
#include "testing/LogEventFixtures.h"
#include "testing/RunThreads.h"
#include "testing/Watchdog.h"

namespace TestSupport {
namespace {

using Inkwell::AsyncLogEventInfo;
using Inkwell::LogLevel;

// Readers count and walk the list while writers add to it past its limit: every walk sees whole
// lines, and a walk kept open does not hold up the writers.
TEST(MemoryTargetConcurrencyTest, ReadersWalkCopiesWhileWritersTrimToTheLimit) {
  Watchdog watchdog(std::chrono::seconds(120));
  constexpr int kWriters = 3;
  constexpr int kPerWriter = 2000;
  auto target = std::make_shared<Inkwell::Targets::MemoryTarget>("m");
  target->SetLayout(Inkwell::Layouts::Layout::FromString("line ${message}"));
  target->SetMaxLogsCount(50);
  target->Initialize(nullptr);

  std::atomic<int> writersDone{0};
  RunThreads(kWriters + 1, [&](int thread) {
    if (thread == kWriters) {
      const std::vector<std::string> kept = target->Logs().Snapshot();  // stays alive through the writes
      while (writersDone.load() < kWriters) {
        EXPECT_LE(target->Logs().Count(), 50u);
        for (const std::string& line : target->Logs().Snapshot()) ASSERT_EQ(line.rfind("line ", 0), 0u) << line;
      }
      EXPECT_LE(kept.size(), 50u);
      return;
    }
    for (int i = 0; i < kPerWriter; ++i) {
      target->WriteAsyncLogEvent(
          AsyncLogEventInfo(LogEvents::MakeEvent(LogLevel::Info, "Memory", std::to_string(thread * kPerWriter + i)), nullptr));
    }
    writersDone.fetch_add(1);
  });
  EXPECT_EQ(target->Logs().Count(), 50u);
}

}  // namespace
}  // namespace TestSupport
