// How reads of the time source and logging scale with threads, in one run (1, 2 and 4 threads,
// wall time; items_per_second is the total of all threads):
//   - BM_TimeSourceCurrent: TimeSource::Current() alone, the pointer taken and let go.
//   - BM_TimeSourceCurrentTime: Current()->Time(), what every event reads for its time stamp.
//   - BM_InfoSharedLogger: Info through one logger that every thread uses, by one rule to a null
//     target; BM_InfoLoggerPerThread: the same with a logger of its own for each thread. Items are
//     events.
// No counting operator new here: its one shared counter would be what the threads contend on.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "logging/LogFactory.h"
#include "logging/LogLevel.h"
#include "logging/Logger.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/targets/NullTarget.h"
#include "logging/time/TimeSource.h"

namespace {

void BM_TimeSourceCurrent(benchmark::State& state) {
  for (auto _ : state) {
    std::shared_ptr<Inkwell::Time::TimeSource> source = Inkwell::Time::TimeSource::Current();
    benchmark::DoNotOptimize(source.get());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimeSourceCurrent)->ThreadRange(1, 4)->UseRealTime();

void BM_TimeSourceCurrentTime(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Inkwell::Time::TimeSource::Current()->Time());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimeSourceCurrentTime)->ThreadRange(1, 4)->UseRealTime();

// One factory whose configuration sends every level of every logger to one null target. Made on
// first use and kept for the whole run (the benchmark's threads share it).
struct Routing {
  std::shared_ptr<Inkwell::LogFactory> factory = std::make_shared<Inkwell::LogFactory>();
  std::shared_ptr<Inkwell::Targets::NullTarget> target = std::make_shared<Inkwell::Targets::NullTarget>("null");
  std::shared_ptr<Inkwell::Logger> shared;

  Routing() {
    auto configuration = std::make_shared<Inkwell::Config::LoggingConfiguration>(factory.get());
    configuration->AddRule(Inkwell::LogLevel::Trace, Inkwell::LogLevel::Fatal, target, "*");
    factory->SetConfiguration(configuration);
    shared = factory->GetLogger("Quillon.MyLog");
  }
};

Routing& SharedRouting() {
  static Routing* const routing = new Routing();
  return *routing;
}

void RunInfo(benchmark::State& state, Inkwell::Logger& logger) {
  const std::string text = "Converted 3 files";
  const int64_t before = SharedRouting().target->LogEventCounter();
  for (auto _ : state) logger.Info(text);
  state.SetItemsProcessed(state.iterations());
  if (SharedRouting().target->LogEventCounter() == before) state.SkipWithError("nothing reached the target");
}

void BM_InfoSharedLogger(benchmark::State& state) { RunInfo(state, *SharedRouting().shared); }
BENCHMARK(BM_InfoSharedLogger)->ThreadRange(1, 4)->UseRealTime();

void BM_InfoLoggerPerThread(benchmark::State& state) {
  const std::shared_ptr<Inkwell::Logger> logger =
      SharedRouting().factory->GetLogger("Quillon.Worker" + std::to_string(state.thread_index()));
  RunInfo(state, *logger);
}
BENCHMARK(BM_InfoLoggerPerThread)->ThreadRange(1, 4)->UseRealTime();

}  // namespace
