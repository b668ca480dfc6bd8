#include "logging/layouts/SimpleLayout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "logging/layouts/LiteralLayoutRenderer.h"

namespace Inkwell::Layouts {
namespace {

// Counts its initialisations; appends a fixed text.
class InitCountingRenderer final : public LayoutRenderers::LayoutRenderer {
 public:
  std::atomic<int> initializations{0};

 protected:
  void Append(std::string& builder, const LogEventInfo&) override { builder += "x"; }
  void InitializeLayoutRenderer() override { initializations.fetch_add(1, std::memory_order_relaxed); }
};

TEST(SimpleLayoutConcurrencyTest, ThreadsRenderingAnUninitialisedLayoutInitialiseItOnce) {
  constexpr int kThreads = 8;
  constexpr int kRenders = 200;
  auto renderer = std::make_shared<InitCountingRenderer>();
  SimpleLayout layout({renderer, std::make_shared<LayoutRenderers::LiteralLayoutRenderer>("|")}, "${x}|");
  const auto event = LogEventInfo::CreateNullEvent();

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
  EXPECT_EQ(renderer->initializations.load(), 1);
}

}  // namespace
}  // namespace Inkwell::Layouts
