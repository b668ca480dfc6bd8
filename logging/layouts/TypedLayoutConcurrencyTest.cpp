/*
 * Stress-tests, from several threads at once, a TypedLayout that is not fixed and a
 * ValueTypeLayoutInfo that share one SimpleLayout, and then a fixed TypedLayout. Each thread waits
 * on a latch so all threads start together. Each thread then renders repeatedly and counts every
 * mismatch in an atomic with relaxed increments. The main thread joins every thread before it
 * reads the count, and the join supplies the ordering that the relaxed increments lack.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logging/layouts/LayoutRenderer.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/layouts/TypedLayout.h"
#include "logging/layouts/ValueTypeLayoutInfo.h"
#include "platform/TypeOf.h"

namespace Inkwell::Layouts {
namespace {

// Appends the event's message.
class MessageRenderer final : public LayoutRenderers::LayoutRenderer {
 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override { builder += logEvent.FormattedMessage(); }
};

// Builds an Info event whose message is the decimal text of number, with no arguments, so
// FormattedMessage() yields that text; for example, 4444 gives "4444".
std::shared_ptr<LogEventInfo> Event(int number) {
  return std::make_shared<LogEventInfo>(LogLevel::Info, "logger", nullptr, std::to_string(number),
                                        std::vector<Platform::Value>{}, nullptr);
}

// Threads convert texts of one and of several digits through one converting source, so its
// one-entry cache is read and replaced all the time; every value must match its own event.
TEST(TypedLayoutConcurrencyTest, ThreadsRenderingOneConvertingTypedLayoutGetTheirOwnValues) {
  constexpr int kThreads = 6;
  constexpr int kRenders = 400;
  auto layout = std::make_shared<SimpleLayout>(
      SimpleLayout::RendererList{std::make_shared<MessageRenderer>()}, "${message}");
  // typed parses the message as int32_t, while info converts the same layout to int64_t, so the
  // one renderer feeds two conversions.
  TypedLayout<int32_t> typed(layout);
  ValueTypeLayoutInfo info;
  info.SetValueType(&Platform::TypeOf<int64_t>());
  info.SetLayout(layout);
  // The message renderer makes the layout vary per event, so typed must not have folded it into a
  // fixed value, or the test would check nothing.
  ASSERT_FALSE(typed.IsFixed());

  std::vector<std::shared_ptr<LogEventInfo>> events;
  // Lengths of one to four digits are mixed, so consecutive renders alternate between short and
  // long texts.
  for (int number : {1, 22, 333, 4444, 5, 66}) events.push_back(Event(number));

  // The latch counts kThreads arrivals, and arrive_and_wait blocks each thread until all have
  // arrived.
  std::latch start(kThreads);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      std::string builder;
      for (int i = 0; i < kRenders; ++i) {
        // Offsetting by t makes different threads render different events at the same step; for
        // example, at i = 0 thread 2 renders "333".
        const LogEventInfo& event = *events[(i + t) % events.size()];
        const int expected = std::stoi(event.FormattedMessage());
        // Even steps pass the thread's own builder and odd steps pass none, so both ways of
        // rendering are exercised.
        std::string* reused = (i % 2 == 0) ? &builder : nullptr;
        // The fallback -1 is no event's number, so a render that produced no value also counts as
        // wrong.
        if (typed.RenderTypedValue(&event, reused, -1) != expected) wrong.fetch_add(1, std::memory_order_relaxed);
        if (info.RenderValue(event) != Platform::Value(int64_t{expected})) {
          wrong.fetch_add(1, std::memory_order_relaxed);
        }
      }
    });
  }
  // Every thread is joined before wrong is read, so all increments are visible.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The boxed fixed value is made on first need by whichever thread comes first.
TEST(TypedLayoutConcurrencyTest, ThreadsFirstReadingAFixedTypedLayoutSeeOneValue) {
  constexpr int kThreads = 6;
  // 1234567890123 is outside the int32_t range, so a correct box must keep it as int64_t.
  TypedLayout<int64_t> fixed(int64_t{1234567890123});
  const auto event = LogEventInfo::CreateNullEvent();
  std::latch start(kThreads);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < 100; ++i) {
        if (fixed.Render(*event) != "1234567890123") wrong.fetch_add(1, std::memory_order_relaxed);
        if (fixed.RenderObjectValue(*event, nullptr) != Platform::Value(int64_t{1234567890123})) {
          wrong.fetch_add(1, std::memory_order_relaxed);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // No thread calls Initialize, yet after the first reads the layout is expected to report itself
  // initialized.
  EXPECT_TRUE(fixed.IsInitialized());
}

}  // namespace
}  // namespace Inkwell::Layouts
