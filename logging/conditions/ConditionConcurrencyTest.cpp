#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logging/conditions/ConditionExpression.h"
#include "logging/conditions/ConditionParser.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/SimpleLayout.h"
#include "testing/LogEventFixtures.h"

namespace Inkwell::Conditions {
namespace {

// Threads evaluate one tree whose layout nodes render through their one pooled buffer: every
// result matches its own event, so no buffer is shared between two renders at once.
TEST(ConditionConcurrencyTest, ThreadsEvaluatingOneTreeShareItsLayoutBufferSafely) {
  Internal::RegisterLibrary();
  const ConditionExpressionPtr tree = ConditionParser::ParseExpression(
      "'${logger}|${message}' == 'Net.Http|an error here' or length('${level}-${logger}') == 8");
  const auto layoutNode = std::dynamic_pointer_cast<ConditionLayoutExpression>(
      std::dynamic_pointer_cast<ConditionRelationalExpression>(
          std::dynamic_pointer_cast<ConditionOrExpression>(tree)->LeftExpression())
          ->LeftExpression());
  ASSERT_NE(layoutNode, nullptr);
  const auto events = std::vector<std::shared_ptr<LogEventInfo>>{
      TestSupport::LogEvents::MakeEvent(LogLevel::Warn, "Net.Http", "an error here"),  // left side true
      TestSupport::LogEvents::MakeEvent(LogLevel::Info, "App", "other"),               // "Info-App": right side true
      TestSupport::LogEvents::MakeEvent(LogLevel::Error, "Net.Http", "other"),         // both false
  };
  const bool expected[] = {true, true, false};
  tree->Evaluate(*events[0]);                           // initialises the layouts
  ASSERT_TRUE(layoutNode->Layout()->ThreadAgnostic());  // so renders take the pooled buffer

  constexpr int kThreads = 8;
  constexpr int kRounds = 3000;
  std::latch start(kThreads);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        const std::size_t which = static_cast<std::size_t>(t + i) % events.size();
        if (tree->Evaluate(*events[which]) != Platform::Value(expected[which])) {
          wrong.fetch_add(1, std::memory_order_relaxed);
        }
        if (layoutNode->Evaluate(*events[which]) !=
            Platform::Value(events[which]->LoggerName() + "|" + events[which]->FormattedMessage())) {
          wrong.fetch_add(1, std::memory_order_relaxed);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace Inkwell::Conditions
