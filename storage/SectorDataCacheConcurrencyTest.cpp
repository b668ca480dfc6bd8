/*
 * Writes, reopens and reads back compound files on four threads at once. Each thread checks that
 * the shared 0xFF sector it gets is whole and has the same address on every call.
 */
#include "storage/SectorDataCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/MemoryStream.h"
#include "storage/CfbStream.h"
#include "storage/RootStorage.h"
#include "testing/CompoundFileWriter.h"

namespace {

// Files written on several threads at once share only the filled sectors, which every thread
// sees whole and unchanged from the first use on.
TEST(SectorDataCacheConcurrency, FilesWrittenOnSeveralThreadsShareOnlyTheFilledSectors) {
  // Threads count their failures in an atomic, and the main thread checks the count once after all
  // joins.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&failures, t] {
      // Even threads use version 3 with 512-byte sectors and odd threads use version 4 with
      // 4096-byte sectors, so both cached sizes are hit concurrently.
      const int version = t % 2 == 0 ? 3 : 4;
      const std::span<const uint8_t> filled = Cfb::SectorDataCache::GetFatEntryData(version == 3 ? 512 : 4096);
      if (!std::all_of(filled.begin(), filled.end(), [](uint8_t b) { return b == 0xFF; })) ++failures;
      // Comparing data pointers shows that a second call returns the same static block rather than
      // a new one.
      if (filled.data() != Cfb::SectorDataCache::GetFatEntryData(version == 3 ? 512 : 4096).data()) ++failures;

      TestSupport::CompoundFileWriter writer(version);
      writer.Root().AddStream("Big", Platform::Bytes(5000, 1));
      writer.Root().AddStream("Empty", {});
      auto memory = std::make_shared<Platform::MemoryStream>();
      writer.WriteTo(*memory);
      auto root = Cfb::RootStorage::Open(memory, Cfb::StorageModeFlags::LeaveOpen);
      // Each thread writes its own byte value (t + 1), so data crossing between threads' files
      // would fail the comparison.
      const Platform::Bytes data(3000, static_cast<uint8_t>(t + 1));
      root->OpenStream("Empty")->Write(data);  // starts the mini FAT from a filled sector
      root->Dispose();
      // Reopens over a copy of the written bytes, so the read goes through the file as stored
      // after Dispose.
      auto reopened = Cfb::RootStorage::Open(
          std::make_shared<Platform::MemoryStream>(std::make_shared<const Platform::Bytes>(memory->ToArray())));
      auto stream = reopened->OpenStream("Empty");
      Platform::Bytes read(3000);
      stream->ReadExactly(read);
      if (read != data) ++failures;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
