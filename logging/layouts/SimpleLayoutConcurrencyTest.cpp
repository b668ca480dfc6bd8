/*
 * Stress-tests lazy initialisation under concurrency: several threads render layouts that were
 * never initialised, all starting together behind a latch. Each thread counts wrong outputs in an
 * atomic so mismatches from any thread reach the main thread. The checks then confirm that each
 * renderer, including one inside a nested layout shared by two outer layouts, was initialised
 * exactly once.
 */
#include "logging/layouts/SimpleLayout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "logging/layouts/LiteralLayoutRenderer.h"
#include "testing/LayoutFixtures.h"

namespace Inkwell::Layouts {
namespace {

TEST(SimpleLayoutConcurrencyTest, ThreadsRenderingAnUninitialisedLayoutInitialiseItOnce) {
  constexpr int kThreads = 8;
  constexpr int kRenders = 200;
  auto renderer = std::make_shared<TestSupport::Layouts::CountingRenderer>("x");
  // Initialize is not called beforehand, so the first concurrent Render calls must race to
  // initialise the layout.
  SimpleLayout layout({renderer, std::make_shared<LayoutRenderers::LiteralLayoutRenderer>("|")}, "${x}|");
  const auto event = LogEventInfo::CreateNullEvent();

  // Every thread blocks until all eight have arrived, which maximises the overlap of their first
  // renders.
  std::latch start(kThreads);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < kRenders; ++i) {
        if (layout.Render(*event) != "x|") wrong.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(wrong.load(), 0);
  EXPECT_TRUE(layout.IsInitialized());
  // Eight threads doing 200 renders each still produce a single renderer initialisation.
  EXPECT_EQ(renderer->Initializations(), 1);
}

// Two layouts share one nested layout (each through a wrapper); threads first render either outer
// layout at once. Each layout locks only itself and then what it contains, so the shared layout is
// initialised once, under whichever parent reaches it first, and nobody waits for ever.
TEST(SimpleLayoutConcurrencyTest, LayoutsSharingANestedLayoutInitialiseItOnce) {
  namespace Fixtures = TestSupport::Layouts;
  Fixtures::RegisterLayoutFixtures();
  constexpr int kThreads = 8;
  constexpr int kRenders = 100;
  auto counting = std::make_shared<Fixtures::CountingRenderer>("shared");
  auto shared = std::make_shared<SimpleLayout>(
      SimpleLayout::RendererList{counting, std::make_shared<Fixtures::ThreadBoundRenderer>()}, "");
  SimpleLayout left({std::make_shared<LayoutRenderers::LiteralLayoutRenderer>("L:"),
                     std::make_shared<Fixtures::PassThroughWrapper>(shared)},
                    "");
  SimpleLayout right({std::make_shared<Fixtures::PassThroughWrapper>(shared),
                      std::make_shared<LayoutRenderers::LiteralLayoutRenderer>(":R")},
                     "");
  const auto event = LogEventInfo::CreateNullEvent();

  std::latch start(kThreads);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Even-numbered threads render the left layout and odd-numbered threads the right one, so
      // both parents compete for the shared nested layout.
      SimpleLayout& layout = t % 2 == 0 ? left : right;
      const std::string expected = t % 2 == 0 ? "L:shared" : "shared:R";
      start.arrive_and_wait();
      for (int i = 0; i < kRenders; ++i) {
        if (layout.Render(*event) != expected) wrong.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(counting->Initializations(), 1);
  EXPECT_TRUE(shared->IsInitialized());
  // The thread-bound renderer sits inside the shared nested layout, so both outer layouts lose the
  // thread-agnostic trait through their wrappers.
  EXPECT_FALSE(left.ThreadAgnostic());
  EXPECT_FALSE(right.ThreadAgnostic());
}

}  // namespace
}  // namespace Inkwell::Layouts
