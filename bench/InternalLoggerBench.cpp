// The internal logger's disabled path: InternalLogger::Debug("{0} {1}", 1, "x") while Debug is
// below the level (BM_DisabledDebug), against a call of an empty function with the same arguments
// (BM_EmptyFunctionCall). A counting operator new reports the allocations per call
// ("allocs_per_call"; the disabled path must make none). For scale, the same message written to
// one subscriber that does nothing (BM_EnabledDebugToSubscriber): the arguments boxed, the message
// formatted, the record built.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "bench/CountingNew.h"
#include "logging/InternalLogger.h"
#include "logging/LogLevel.h"

namespace {

using Inkwell::InternalLogger;
using Inkwell::LogLevel;

[[gnu::noinline]] void EmptyFunction(std::string_view message, const int& number, const char* const& text) {
  asm volatile("" : : "r"(message.data()), "r"(&number), "r"(&text) : "memory");
}

void ReportAllocations(benchmark::State& state, int64_t before) {
  state.counters["allocs_per_call"] = benchmark::Counter(
      static_cast<double>(Bench::Allocations() - before) / static_cast<double>(state.iterations()));
}

void BM_DisabledDebug(benchmark::State& state) {
  InternalLogger::ResetForTesting();
  InternalLogger::SetLogLevel(LogLevel::Info);
  const int64_t before = Bench::Allocations();
  for (auto _ : state) {
    InternalLogger::Debug("{0} {1}", 1, "x");
  }
  ReportAllocations(state, before);
  InternalLogger::ResetForTesting();
}
BENCHMARK(BM_DisabledDebug);

void BM_EmptyFunctionCall(benchmark::State& state) {
  const int64_t before = Bench::Allocations();
  for (auto _ : state) {
    EmptyFunction("{0} {1}", 1, "x");
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_EmptyFunctionCall);

void BM_EnabledDebugToSubscriber(benchmark::State& state) {
  InternalLogger::ResetForTesting();
  InternalLogger::SetLogLevel(LogLevel::Debug);
  Platform::ScopedEventConnection subscriber = InternalLogger::InternalEventOccurred().Add(
      [](const Platform::Object*, const Inkwell::InternalLogEventArgs& args) { benchmark::DoNotOptimize(args.Message().size()); });
  const int64_t before = Bench::Allocations();
  for (auto _ : state) {
    InternalLogger::Debug("{0} {1}", 1, "x");
  }
  ReportAllocations(state, before);
  subscriber.Disconnect();
  InternalLogger::ResetForTesting();
}
BENCHMARK(BM_EnabledDebugToSubscriber);

}  // namespace
