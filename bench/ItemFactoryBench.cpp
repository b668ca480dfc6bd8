// Creating a configuration item by alias through the item registry
// (FactoryExtensions::CreateInstance(registry.TargetFactory(), "File"): alias normalised, looked up
// ignoring case under the registry's lock, creator called after it) against std::make_shared of the
// same class (BM_MakeShared), and the registry's descriptor path (TryCreateInstance by class).
// A counting operator new reports the allocations per call ("allocs_per_call").
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "bench/CountingNew.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "platform/Object.h"
#include "testing/ItemFactoryFixtures.h"

namespace {

using Inkwell::Config::ConfigurationItemFactory;
using Inkwell::Config::FactoryExtensions;
using TestSupport::ItemFactoryTests::TestTarget;

void ReportAllocations(benchmark::State& state, int64_t before) {
  state.counters["allocs_per_call"] = benchmark::Counter(
      static_cast<double>(Bench::Allocations() - before) / static_cast<double>(state.iterations()));
}

ConfigurationItemFactory& Registry() {
  static ConfigurationItemFactory& registry = [&]() -> ConfigurationItemFactory& {
    auto* made = TestSupport::ItemFactoryTests::MakeFactory({}).release();
    made->GetTargetFactory().RegisterType<TestTarget>("File");
    for (int i = 0; i < 60; ++i) made->GetTargetFactory().RegisterType<TestTarget>("Other" + std::to_string(i));
    return *made;
  }();
  return registry;
}

void BM_CreateInstanceByAlias(benchmark::State& state) {
  auto& targets = Registry().TargetFactory();
  const int64_t before = Bench::Allocations();
  for (auto _ : state) {
    auto item = FactoryExtensions::CreateInstance(targets, "File");
    benchmark::DoNotOptimize(item.get());
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_CreateInstanceByAlias);

void BM_CreateInstanceByDashedAlias(benchmark::State& state) {
  auto& targets = Registry().TargetFactory();
  for (auto _ : state) {
    auto item = FactoryExtensions::CreateInstance(targets, "Fi-le");
    benchmark::DoNotOptimize(item.get());
  }
}
BENCHMARK(BM_CreateInstanceByDashedAlias);

void BM_CreateInstanceByClass(benchmark::State& state) {
  auto& registry = Registry();
  const Platform::TypeInfo& type = Platform::TypeOf<TestTarget>();
  std::shared_ptr<Platform::Object> item;
  for (auto _ : state) {
    registry.TryCreateInstance(type, item);
    benchmark::DoNotOptimize(item.get());
  }
}
BENCHMARK(BM_CreateInstanceByClass);

void BM_MakeShared(benchmark::State& state) {
  const int64_t before = Bench::Allocations();
  for (auto _ : state) {
    std::shared_ptr<Platform::Object> item = std::make_shared<TestTarget>();
    benchmark::DoNotOptimize(item.get());
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_MakeShared);

}  // namespace
