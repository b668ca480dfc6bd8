// Random sequences of operations on a pooled stream and on the platform's MemoryStream, which must
// agree on Length, Position, every byte read and the whole content after each step.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <span>

#include "platform/Guid.h"
#include "platform/MemoryStream.h"
#include "pooled_streams/PooledMemoryStream.h"
#include "pooled_streams/PooledMemoryStreamManager.h"

namespace {

using Platform::Bytes;
using Platform::SeekOrigin;
using PooledStreams::PooledMemoryStream;
using PooledStreams::PooledMemoryStreamManager;

// With 1024-byte blocks, reach of 6000 spans up to six blocks; with 16-byte blocks it spans
// several hundred, so seeks and length changes keep crossing block edges.
constexpr int64_t kReach = 6000;  // positions and lengths stay below this

// Applies one seeded sequence of 1500 operations to both streams and compares them after every
// step. A failed ASSERT returns from this function at once.
void RunModel(uint32_t seed, int32_t blockSize) {
  auto options = std::make_shared<PooledMemoryStreamManager::Options>();
  options->BlockSize = blockSize;
  options->LargeBufferMultiple = 4096;  // several large-buffer classes within reach
  options->MaximumBufferSize = 65536;
  // Even seeds return blocks eagerly and odd seeds keep them, so seeds 1 to 4 run each block size
  // in both modes twice.
  options->ReturnBuffersEagerly = seed % 2 == 0;
  auto manager = std::make_shared<PooledMemoryStreamManager>(options);
  std::mt19937 random(seed);
  // Both bounds are inclusive, so pick(0, 9) gives ten operations and 9 falls to the default case.
  auto pick = [&](int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(random); };
  auto bytes = [&](int64_t count) {
    Bytes result(static_cast<size_t>(count));
    for (uint8_t& b : result) b = static_cast<uint8_t>(pick(0, 255));
    return result;
  };

  // The initial capacity comes from the same generator, so it too is fixed by the seed.
  PooledMemoryStream pooled(manager, Platform::Guid::NewGuid(), "model", pick(0, 3000));
  Platform::MemoryStream model;
  for (int step = 0; step < 1500; ++step) {
    const int64_t operation = pick(0, 9);
    SCOPED_TRACE(::testing::Message() << "step " << step << ", operation " << operation);
    switch (operation) {
      case 0: {
        Bytes data = bytes(pick(1, 700));
        pooled.Write(data);
        model.Write(data);
        break;
      }
      case 1: {
        uint8_t value = static_cast<uint8_t>(pick(0, 255));
        pooled.WriteByte(value);
        model.WriteByte(value);
        break;
      }
      case 2: {
        const auto origin = static_cast<SeekOrigin>(pick(0, 2));
        // The base is taken from the model, which agrees with the pooled stream after every
        // earlier step.
        const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? model.Position() : model.Length();
        // Subtracting the base makes every origin land on the same absolute target in 0..kReach.
        // For example, with Current at position 1200 and a pick of 500, the offset is -700 and the
        // seek lands on 500, never before the start.
        const int64_t offset = pick(0, kReach) - base;
        ASSERT_EQ(pooled.Seek(offset, origin), model.Seek(offset, origin));
        break;
      }
      case 3: {
        const int64_t position = pick(0, kReach);
        pooled.SetPosition(position);
        model.SetPosition(position);
        break;
      }
      case 4: {
        const int64_t length = pick(0, kReach);
        pooled.SetLength(length);
        model.SetLength(length);
        break;
      }
      case 5: {
        Bytes a(static_cast<size_t>(pick(0, 900))), b(a.size());
        // Both buffers start zeroed and have the same size, so any bytes past what was read also
        // match.
        ASSERT_EQ(pooled.Read(a), model.Read(b));
        ASSERT_EQ(a, b);
        break;
      }
      case 6:
        ASSERT_EQ(pooled.ReadByte(), model.ReadByte());
        break;
      case 7: {
        std::span<uint8_t> buffer = pooled.GetBuffer();
        // GetBuffer may be longer than Length; only the first Length bytes are content.
        ASSERT_GE(static_cast<int64_t>(buffer.size()), pooled.Length());
        ASSERT_EQ(Bytes(buffer.begin(), buffer.begin() + pooled.Length()), model.ToArray());
        break;
      }
      case 8: {
        Platform::MemoryStream fromPooled, fromModel;
        // Saved before copying so the model can be put back afterwards.
        const int64_t position = model.Position();
        pooled.CopyTo(fromPooled);
        model.CopyTo(fromModel);
        ASSERT_EQ(fromPooled.ToArray(), fromModel.ToArray());
        model.SetPosition(position);  // the pooled stream's CopyTo leaves the position
        break;
      }
      default: {
        // Both buffers are prefilled with 0xEE, so bytes outside the read range must stay
        // untouched in the same way. An offset of up to 100 plus a count of up to 900 never
        // exceeds 1000.
        Bytes a(1000, 0xEE), b(1000, 0xEE);
        const int32_t offset = static_cast<int32_t>(pick(0, 100));
        const int32_t count = static_cast<int32_t>(pick(0, 900));
        ASSERT_EQ(pooled.Read(a, offset, count), model.Read(b, offset, count));
        ASSERT_EQ(a, b);
        break;
      }
    }
    // These three checks run after every operation, so a divergence is reported at the step that
    // caused it.
    ASSERT_EQ(pooled.Length(), model.Length());
    ASSERT_EQ(pooled.Position(), model.Position());
    ASSERT_EQ(pooled.ToArray(), model.ToArray());
  }
  // After Dispose, every block and large buffer the stream held must be counted as back in the
  // manager's pools.
  pooled.Dispose();
  EXPECT_EQ(manager->SmallPoolInUseSize(), 0);
  EXPECT_EQ(manager->LargePoolInUseSize(), 0);
}

TEST(PooledMemoryStreamModel, AgreesWithMemoryStream) {
  // With 16-byte blocks, almost every write spans many blocks.
  for (int32_t blockSize : {1024, 16}) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
      SCOPED_TRACE(::testing::Message() << "block size " << blockSize << ", seed " << seed);
      RunModel(seed, blockSize);
      // Stops after the first failing run, so its trace is not buried under later ones.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace
