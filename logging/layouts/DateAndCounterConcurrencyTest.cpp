#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <mutex>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "logging/layouts/CounterLayoutRenderers.h"
#include "logging/layouts/DateLayoutRenderers.h"
#include "logging/layouts/LiteralLayoutRenderer.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/DateTime.h"

namespace Inkwell::LayoutRenderers {
namespace {

using Layouts::SimpleLayout;

std::shared_ptr<CounterLayoutRenderer> NamedCounter(const std::string& name) {
  auto counter = std::make_shared<CounterLayoutRenderer>();
  counter->SetSequence(std::make_shared<SimpleLayout>(
      SimpleLayout::RendererList{std::make_shared<LiteralLayoutRenderer>(name)}, name));
  return counter;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream stream(line);
  for (std::string field; std::getline(stream, field, '|');) fields.push_back(field);
  return fields;
}

std::vector<int64_t> OneTo(int64_t count) {
  std::vector<int64_t> values(static_cast<std::size_t>(count));
  std::iota(values.begin(), values.end(), 1);
  return values;
}

// Threads render one layout whose date and short-date caches change with every event (events
// alternate between hours and days), whose own counter and two named counters (one shared by two
// renderers, both made in the race) advance on every render.
TEST(DateAndCounterConcurrencyTest, ThreadsRenderingDatesAndCountersAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRenders = 300;
  auto date = std::make_shared<DateLayoutRenderer>();
  date->SetFormat("yyyy-MM-dd HH");
  const auto literal = [] { return std::make_shared<LiteralLayoutRenderer>("|"); };
  // Names new on every repetition: named counters live as long as the process.
  static int repetition = 0;
  const std::string run = std::to_string(++repetition);
  SimpleLayout layout({date, literal(), std::make_shared<CounterLayoutRenderer>(), literal(),
                       std::make_shared<ShortDateLayoutRenderer>(), literal(), NamedCounter("race-shared" + run), literal(),
                       NamedCounter("race-shared" + run), literal(), NamedCounter("race-own" + run)},
                      "");

  // Three events an hour and a day apart, in universal time (no time-zone setting in threads).
  std::vector<std::shared_ptr<LogEventInfo>> events;
  for (int i = 0; i < 3; ++i) {
    auto event = LogEventInfo::CreateNullEvent();
    event->SetTimeStamp(Platform::DateTime(2024, 3, 5 + i, 10 + i, 30, 0, Platform::DateTimeKind::Utc));
    events.push_back(event);
  }
  const std::string expectedDates[] = {"2024-03-05 10|", "2024-03-06 11|", "2024-03-07 12|"};
  const std::string expectedShortDates[] = {"2024-03-05", "2024-03-06", "2024-03-07"};

  std::latch start(kThreads);
  std::mutex mutex;
  std::vector<int64_t> own, shared, named;
  int wrongDates = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::string> lines;
      start.arrive_and_wait();
      for (int i = 0; i < kRenders; ++i) lines.push_back(layout.Render(*events[static_cast<std::size_t>((i + t) % 3)]));
      std::lock_guard lock(mutex);
      for (int i = 0; i < kRenders; ++i) {
        const std::size_t which = static_cast<std::size_t>((i + t) % 3);
        const std::vector<std::string> fields = Split(lines[static_cast<std::size_t>(i)]);
        if (fields.size() != 6 || fields[0] + "|" != expectedDates[which] || fields[2] != expectedShortDates[which]) {
          ++wrongDates;
          continue;
        }
        own.push_back(std::stoll(fields[1]));
        shared.push_back(std::stoll(fields[3]));
        shared.push_back(std::stoll(fields[4]));
        named.push_back(std::stoll(fields[5]));
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(wrongDates, 0);
  // Every value once: no update was lost or repeated.
  std::sort(own.begin(), own.end());
  std::sort(shared.begin(), shared.end());
  std::sort(named.begin(), named.end());
  EXPECT_EQ(own, OneTo(kThreads * kRenders));
  EXPECT_EQ(shared, OneTo(2 * kThreads * kRenders));
  EXPECT_EQ(named, OneTo(kThreads * kRenders));
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
