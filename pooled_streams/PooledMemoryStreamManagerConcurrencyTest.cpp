// One manager under eight working threads while another changes its caps: afterwards nothing is
// counted as in use, and the free counters match what the pools hold. Run under ThreadSanitizer by
// ./test.sh (build/tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "platform/Guid.h"
#include "pooled_streams/PooledMemoryStream.h"
#include "pooled_streams/PooledMemoryStreamManager.h"

namespace {

using Platform::Bytes;
using PooledStreams::PooledMemoryStream;
using PooledStreams::PooledMemoryStreamManager;

constexpr int32_t kBlockSize = 512;
constexpr int64_t kMultiple = 4096;
constexpr int64_t kMaximum = 65536;

void Work(PooledMemoryStreamManager& manager, const std::shared_ptr<PooledMemoryStreamManager>& shared, uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&](int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(random); };
  const Platform::Guid id(seed, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (int round = 0; round < 400; ++round) {
    switch (pick(0, 2)) {
      case 0: {
        std::vector<Bytes> blocks;
        for (int64_t n = pick(1, 40); n > 0; --n) blocks.push_back(manager.GetBlock());
        blocks.front()[0] = 1;
        manager.ReturnBlocks(blocks, id, "blocks");
        break;
      }
      case 1: {
        std::vector<Bytes> buffers;
        for (int64_t n = pick(1, 4); n > 0; --n) buffers.push_back(manager.GetLargeBuffer(pick(1, kMaximum + 9000), id, {}));
        for (Bytes& buffer : buffers) manager.ReturnLargeBuffer(std::move(buffer), id, {});
        break;
      }
      default: {
        auto stream = std::make_unique<PooledMemoryStream>(shared, id, "stream", pick(0, 20000));
        Bytes data(static_cast<size_t>(pick(0, 30000)), static_cast<uint8_t>(seed));
        stream->Write(data);
        if (pick(0, 1) == 1) {
          EXPECT_EQ(stream->GetBuffer()[0], data.empty() ? 0 : data[0]);
        }
        stream->SetPosition(0);
        Bytes back(data.size());
        if (!back.empty()) stream->ReadExactly(back);
        EXPECT_EQ(back, data);
        if (pick(0, 1) == 1) stream->Dispose();  // otherwise the destructor does it
        break;
      }
    }
  }
}

TEST(PooledMemoryStreamManagerConcurrency, CountersBalanceAfterConcurrentUse) {
  auto options = std::make_shared<PooledMemoryStreamManager::Options>();
  options->BlockSize = kBlockSize;
  options->LargeBufferMultiple = static_cast<int32_t>(kMultiple);
  options->MaximumBufferSize = static_cast<int32_t>(kMaximum);
  auto manager = std::make_shared<PooledMemoryStreamManager>(options);
  std::atomic<int64_t> discards{0};
  Platform::ScopedEventConnection connection = manager->BufferDiscarded().Add(
      [&](const PooledMemoryStreamManager&, const PooledStreams::BufferDiscardedEventArgs&) {
        discards.fetch_add(1, std::memory_order_relaxed);
      });

  std::atomic<bool> done{false};
  std::atomic<uint32_t> rounds{0};
  std::thread tuner([&] {
    const int64_t caps[] = {0, 4096, 65536, 1 << 20};
    for (uint32_t i = 0; !done.load(std::memory_order_acquire); ++i) {
      options->MaximumSmallPoolFreeBytes = caps[i % 4];
      options->MaximumLargePoolFreeBytes = caps[(i / 4) % 4];
      options->ReturnBuffersEagerly = i % 3 == 0;
      rounds.store(i + 1, std::memory_order_release);
      std::this_thread::yield();
    }
  });
  // On a loaded machine the tuner may start late: the workers begin once it has run a few rounds.
  while (rounds.load(std::memory_order_acquire) < 4) std::this_thread::yield();
  std::vector<std::thread> workers;
  for (uint32_t t = 0; t < 8; ++t) workers.emplace_back(Work, std::ref(*manager), std::cref(manager), t + 1);
  for (std::thread& worker : workers) worker.join();
  done.store(true, std::memory_order_release);
  tuner.join();

  EXPECT_EQ(manager->SmallPoolInUseSize(), 0);
  EXPECT_EQ(manager->LargePoolInUseSize(), 0);
  EXPECT_EQ(manager->SmallPoolFreeSize(), manager->SmallBlocksFree() * kBlockSize);
  EXPECT_GT(discards.load(), 0) << "the caps were reached at times";

  // Take every pooled buffer out, class by class, until the pool is empty: the bytes that come out
  // are the bytes the free counter claimed.
  options->MaximumLargePoolFreeBytes = 0;
  const int64_t claimed = manager->LargePoolFreeSize();
  int64_t held = 0;
  std::vector<Bytes> drained;
  for (int64_t size = kMultiple; size <= kMaximum; size += kMultiple) {
    for (;;) {
      const int64_t before = manager->LargePoolFreeSize();
      drained.push_back(manager->GetLargeBuffer(size, {}, {}));
      if (manager->LargePoolFreeSize() == before) break;  // a new buffer: the pool was empty
      held += size;
    }
  }
  EXPECT_EQ(held, claimed);
  EXPECT_EQ(manager->LargePoolFreeSize(), 0);
  EXPECT_EQ(manager->LargeBuffersFree(), 0);
}

}  // namespace
