// Helpers of the logging write path against the plain ways.
//
// BM_PoolAcquireRelease: StringBuilderPool::Acquire and the holder's release on a pool of the
// shared pool's sizes, against BM_StringReserve1024, constructing a std::string and reserving
// 1024 bytes. Both append one short text so neither is optimised away.
// BM_MruCacheHit: MruCache::TryGetValue of a current item (a shared lock, no write) in a cache of
// 1000 enumeration names, against BM_SharedMutexMapFind, std::unordered_map::find under a
// std::shared_lock of a std::shared_mutex with the same keys and values.
// BM_AppendXmlDateTimeUtcRoundTrip: StringBuilderExt::AppendXmlDateTimeUtcRoundTrip into a reused
// builder, against BM_DateTimeToStringO, DateTime::ToString("o", invariant culture) of the same UTC
// date (the same text but for the shortened fraction).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "logging/internal/MruCache.h"
#include "logging/internal/StringBuilderExt.h"
#include "logging/internal/StringBuilderPool.h"
#include "platform/CultureInfo.h"
#include "platform/DateTime.h"

namespace {

using Inkwell::Internal::MruCache;
using Inkwell::Internal::StringBuilderExt;
using Inkwell::Internal::StringBuilderPool;

void BM_PoolAcquireRelease(benchmark::State& state) {
  StringBuilderPool pool(16, 1024, 40960);
  for (auto _ : state) {
    auto holder = pool.Acquire();
    holder.Item().append("event text");
    benchmark::DoNotOptimize(holder.Item().data());
  }
}
BENCHMARK(BM_PoolAcquireRelease);

void BM_StringReserve1024(benchmark::State& state) {
  for (auto _ : state) {
    std::string builder;
    builder.reserve(1024);
    builder.append("event text");
    benchmark::DoNotOptimize(builder.data());
  }
}
BENCHMARK(BM_StringReserve1024);

constexpr int kKeys = 1000;

void BM_MruCacheHit(benchmark::State& state) {
  MruCache<int, std::string> cache(2000);
  for (int key = 0; key < kKeys; ++key) cache.TryAddValue(key, "Name" + std::to_string(key));
  std::string value;
  for (int key = 0; key < kKeys; ++key) cache.TryGetValue(key, value);  // read once: no longer new
  int key = 0;
  for (auto _ : state) {
    const bool found = cache.TryGetValue(key, value);
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(value.data());
    key = key + 1 == kKeys ? 0 : key + 1;
  }
}
BENCHMARK(BM_MruCacheHit);

void BM_SharedMutexMapFind(benchmark::State& state) {
  std::unordered_map<int, std::string> map;
  for (int key = 0; key < kKeys; ++key) map.emplace(key, "Name" + std::to_string(key));
  std::shared_mutex lock;
  std::string value;
  int key = 0;
  for (auto _ : state) {
    {
      std::shared_lock<std::shared_mutex> guard(lock);
      auto found = map.find(key);
      if (found != map.end()) value = found->second;
    }
    benchmark::DoNotOptimize(value.data());
    key = key + 1 == kKeys ? 0 : key + 1;
  }
}
BENCHMARK(BM_SharedMutexMapFind);

const Platform::DateTime kDate =
    Platform::DateTime(2024, 6, 14, 10, 20, 30, 123, Platform::DateTimeKind::Utc).AddTicks(4000);

void BM_AppendXmlDateTimeUtcRoundTrip(benchmark::State& state) {
  std::string builder;
  builder.reserve(64);
  for (auto _ : state) {
    builder.clear();
    StringBuilderExt::AppendXmlDateTimeUtcRoundTrip(builder, kDate);
    benchmark::DoNotOptimize(builder.data());
  }
}
BENCHMARK(BM_AppendXmlDateTimeUtcRoundTrip);

void BM_DateTimeToStringO(benchmark::State& state) {
  const Platform::CultureInfo& invariant = Platform::CultureInfo::InvariantCulture();
  for (auto _ : state) {
    std::string text = kDate.ToString("o", invariant);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_DateTimeToStringO);

}  // namespace
