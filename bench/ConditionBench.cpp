// The condition "level >= LogLevel.Warn and starts-with(logger, 'Net')", in one run:
//   - BM_EvaluateCondition: the parsed tree evaluates a Warn event of "Net.Http" and an Info event
//     of the same logger in turn (true, then false); counter "allocs_per_event" from a counting
//     operator new after warm-up.
//   - BM_HandWrittenPredicate (the reference): the same test written in C++ over the same events.
//   - BM_ParseCondition: ConditionParser::ParseExpression of the text (a new tree each time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "bench/CountingNew.h"
#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/conditions/ConditionExpression.h"
#include "logging/conditions/ConditionParser.h"
#include "logging/internal/LibraryRegistration.h"
#include "platform/Text.h"
#include "testing/LogEventFixtures.h"

namespace {

constexpr std::string_view kCondition = "level >= LogLevel.Warn and starts-with(logger, 'Net')";

struct Events {
  std::shared_ptr<Inkwell::LogEventInfo> warn =
      TestSupport::LogEvents::MakeEvent(Inkwell::LogLevel::Warn, "Net.Http", "an error here");
  std::shared_ptr<Inkwell::LogEventInfo> info =
      TestSupport::LogEvents::MakeEvent(Inkwell::LogLevel::Info, "Net.Http", "all fine");
};

bool HandWritten(const Inkwell::LogEventInfo& event) {
  return event.Level() >= Inkwell::LogLevel::Warn && Platform::StartsWithIgnoreCase(event.LoggerName(), "Net");
}

void BM_EvaluateCondition(benchmark::State& state) {
  Inkwell::Internal::RegisterLibrary();
  const auto tree = Inkwell::Conditions::ConditionParser::ParseExpression(kCondition);
  const Events events;
  const Platform::Value yes(true);
  for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(tree->Evaluate(i % 2 == 0 ? *events.warn : *events.info));
  const int64_t before = Bench::Allocations();
  int64_t hits = 0;
  bool warn = true;
  for (auto _ : state) {
    hits += tree->Evaluate(warn ? *events.warn : *events.info) == yes ? 1 : 0;
    warn = !warn;
  }
  benchmark::DoNotOptimize(hits);
  state.counters["allocs_per_event"] =
      benchmark::Counter(static_cast<double>(Bench::Allocations() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_EvaluateCondition);

void BM_HandWrittenPredicate(benchmark::State& state) {
  const Events events;
  int64_t hits = 0;
  bool warn = true;
  for (auto _ : state) {
    const Inkwell::LogEventInfo& event = warn ? *events.warn : *events.info;
    benchmark::DoNotOptimize(&event);
    hits += HandWritten(event) ? 1 : 0;
    warn = !warn;
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_HandWrittenPredicate);

void BM_ParseCondition(benchmark::State& state) {
  Inkwell::Internal::RegisterLibrary();
  for (auto _ : state) {
    auto tree = Inkwell::Conditions::ConditionParser::ParseExpression(kCondition);
    benchmark::DoNotOptimize(tree.get());
  }
}
BENCHMARK(BM_ParseCondition)->Unit(benchmark::kMicrosecond);

}  // namespace
