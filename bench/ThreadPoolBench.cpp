// One work item's round trip through the thread pool (queue, run on a worker, signal back) against
// starting and joining a std::thread that does the same nothing, measured in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

#include "platform/ManualResetEvent.h"
#include "platform/ThreadPool.h"

namespace {

void BM_QueueUserWorkItemRoundTrip(benchmark::State& state) {
  auto pool = Platform::ThreadPool::Shared();
  Platform::ManualResetEvent done;
  pool->QueueUserWorkItem([&done] { done.Set(); });  // workers are started on first use
  done.WaitOne();
  for (auto _ : state) {
    done.Reset();
    pool->QueueUserWorkItem([&done] { done.Set(); });
    done.WaitOne();
  }
}
BENCHMARK(BM_QueueUserWorkItemRoundTrip)->UseRealTime();

void BM_ThreadStartJoin(benchmark::State& state) {
  Platform::ManualResetEvent done;
  for (auto _ : state) {
    done.Reset();
    std::thread([&done] { done.Set(); }).join();
  }
}
BENCHMARK(BM_ThreadStartJoin)->UseRealTime();

}  // namespace
