/*
 * One formatter is shared across eight threads, each rendering the same four-hole template 200
 * times into buffers from the process-wide pool and counting outputs that differ from the expected
 * text. The arguments exercise a string, an enumeration, a collection and a JSON-captured integer.
 * The converter's call count then shows every '@' hole reached it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logging/message_templates/LogMessageTemplateFormatter.h"
#include "logging/message_templates/ValueFormatter.h"
#include "platform/CultureInfo.h"
#include "platform/TypeOf.h"
#include "testing/LogFormattingDoubles.h"

namespace MessageTemplatesConcurrencyTypes {

enum class Shape { Circle, Square };
// The enumeration is declared with its names so the "{shape}" hole renders as "Square".
PLATFORM_DECLARE_ENUM(Shape, "Tests.Shape", Circle, Square)

}  // namespace MessageTemplatesConcurrencyTypes

namespace {

using Inkwell::MessageTemplates::LogMessageTemplateFormatter;
using Inkwell::MessageTemplates::ValueFormatter;
using MessageTemplatesConcurrencyTypes::Shape;
using Platform::Value;

// One shared formatter whose value formatter, JSON converter and enumeration names are all fetched
// or cached lazily while many threads render through it.
TEST(MessageTemplatesConcurrency, SharedFormatterRendersTheSameOnEveryThread) {
  auto factory = std::make_shared<TestSupport::FakeFormattingFactory>();
  auto json = std::make_shared<TestSupport::StubJsonConverter>();
  factory->jsonConverter = json;
  factory->valueFormatter = std::make_shared<ValueFormatter>(factory, false);
  const LogMessageTemplateFormatter formatter(factory, false, false);
  const Platform::FormatProvider invariant(Platform::CultureInfo::InvariantCulture());
  const std::vector<Value> arguments{Value("u"), Value(Shape::Square), Value::From(std::vector<int>{1, 2}), Value(7)};
  const std::string expected = "u Square 1, 2 json(7)";

  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::vector<int> mismatches(kThreads, 0);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < kRounds; ++round) {
          auto holder = LogMessageTemplateFormatter::BuilderPool().Acquire();
          formatter.Render("{user} {shape} {items} {@n}", invariant, arguments, holder.Item());
          // Each thread writes only its own counter, so the counts need no locking.
          if (holder.Item() != expected) ++mismatches[t];
        }
      });
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
  // There is one '@' hole per render, so 8 threads × 200 rounds gives 1600 converter calls.
  EXPECT_EQ(json->calls.load(), kThreads * kRounds);
}

}  // namespace
