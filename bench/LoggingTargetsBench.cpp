// Throughput of the targets, in one run:
//   - BM_NullDirect/<producers>: producers (1 or 4 threads) each write 20000 events straight into one
//     null target (its lock, the continuation handling); the reference.
//   - BM_AsyncNull/<producers>/<queue>: the same producers write into an asynchronous wrapper around a
//     null target, until the null target has received every event; queue 0 is the concurrent queue
//     (the default), 1 the locking one (ForceLockingQueue). Overflow Block, so no event is dropped;
//     the other options keep their defaults (batches of 200, 1 ms throttled scheduling, limit 10000).
//   - BM_ConsoleBuffered / BM_ConsoleWriteLine: 1000 events as one batch through the console target
//     with the default layout, into /dev/null through a Platform::DescriptorWriter installed with
//     Console::SetOut: the buffered path against ForceWriteLine (one line write per event). Counter
//     "writes_per_1000": write(2) calls per 1000 events, from the process's own count in /proc/self/io.
// Items are events: items_per_second is events per second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/targets/ConsoleTarget.h"
#include "logging/targets/NullTarget.h"
#include "logging/targets/Target.h"
#include "logging/targets/wrappers/AsyncTargetWrapper.h"
#include "platform/Console.h"

namespace {

using Inkwell::AsyncLogEventInfo;
using Inkwell::LogLevel;

constexpr int kPerProducer = 20000;

std::shared_ptr<Inkwell::LogEventInfo> MakeEvent(int index) {
  return std::make_shared<Inkwell::LogEventInfo>(LogLevel::Info, "Quillon.Bench", nullptr,
                                                 "Converted message " + std::to_string(index) + " of the batch",
                                                 std::vector<Platform::Value>{}, nullptr);
}

// Each producer writes kPerProducer events into `entry` (one event object per producer, reused).
void RunProducers(Inkwell::Targets::Target& entry, int producers) {
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(producers));
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&entry, p] {
      const auto event = MakeEvent(p);
      for (int i = 0; i < kPerProducer; ++i) entry.WriteAsyncLogEvent(AsyncLogEventInfo(event, nullptr));
    });
  }
  for (std::thread& thread : threads) thread.join();
}

void BM_NullDirect(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  auto target = std::make_shared<Inkwell::Targets::NullTarget>("null");
  target->Initialize(nullptr);
  for (auto _ : state) RunProducers(*target, producers);
  state.SetItemsProcessed(state.iterations() * producers * kPerProducer);
  target->Close();
}
BENCHMARK(BM_NullDirect)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_AsyncNull(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  auto null = std::make_shared<Inkwell::Targets::NullTarget>("null");
  auto wrapper = std::make_shared<Inkwell::Targets::Wrappers::AsyncTargetWrapper>(null);
  wrapper->SetOverflowAction(Inkwell::Targets::Wrappers::AsyncTargetWrapperOverflowAction::Block);
  wrapper->SetForceLockingQueue(state.range(1) != 0);
  null->Initialize(nullptr);
  wrapper->Initialize(nullptr);
  int64_t expected = 0;
  for (auto _ : state) {
    RunProducers(*wrapper, producers);
    expected += static_cast<int64_t>(producers) * kPerProducer;
    while (null->LogEventCounter() < expected) std::this_thread::yield();
  }
  state.SetItemsProcessed(state.iterations() * producers * kPerProducer);
  wrapper->Close();
  null->Close();
}
BENCHMARK(BM_AsyncNull)
    ->ArgNames({"producers", "locking"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({1, 1})
    ->Args({4, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// write(2)-like calls of the whole process so far ("syscw" of /proc/self/io).
int64_t WriteCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") return value;
  }
  return 0;
}

void ConsoleBatch(benchmark::State& state, bool forceWriteLine) {
  constexpr int kEvents = 1000;
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const auto previous = Platform::Console::SetOut(std::make_shared<Platform::DescriptorWriter>(fd));
  auto target = std::make_shared<Inkwell::Targets::ConsoleTarget>("console");
  target->SetForceWriteLine(forceWriteLine);
  target->Initialize(nullptr);
  std::vector<AsyncLogEventInfo> events;
  for (int i = 0; i < kEvents; ++i) events.emplace_back(MakeEvent(i), nullptr);

  const int64_t before = WriteCalls();
  for (auto _ : state) {
    std::vector<AsyncLogEventInfo> batch = events;  // the target replaces the continuations in place
    target->WriteAsyncLogEvents(batch);
  }
  const int64_t writes = WriteCalls() - before;
  state.SetItemsProcessed(state.iterations() * kEvents);
  state.counters["writes_per_1000"] =
      benchmark::Counter(static_cast<double>(writes) / static_cast<double>(state.iterations()));
  target->Close();
  Platform::Console::SetOut(previous);
  ::close(fd);
}

void BM_ConsoleBuffered(benchmark::State& state) { ConsoleBatch(state, false); }
void BM_ConsoleWriteLine(benchmark::State& state) { ConsoleBatch(state, true); }
BENCHMARK(BM_ConsoleBuffered)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConsoleWriteLine)->Unit(benchmark::kMicrosecond);

}  // namespace
