/*
 * Checks StringBuilderPool on one thread: the order in which builders are lent, which builder
 * comes back on the next Acquire, how grown builders are replaced on return and that a moved
 * holder gives back once; then the shared pool of AppendBuilderCreator and the reusable builder,
 * stream and buffer creators.
 */
#include "logging/internal/StringBuilderPool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "logging/internal/AppendBuilderCreator.h"
#include "logging/internal/ReusableObjectCreator.h"

namespace {

using Inkwell::Internal::StringBuilderPool;

TEST(StringBuilderPool, LendsTheFastBuilderThenTheSlotsThenUnownedBuilders) {
  // Two slots plus the fast builder: the fourth Acquire finds every slot empty.
  StringBuilderPool pool(2, 16, 100);
  auto fast = pool.Acquire();
  auto first = pool.Acquire();
  auto second = pool.Acquire();
  auto extra = pool.Acquire();
  EXPECT_TRUE(fast.HasOwner());
  // The fast builder is reserved to 10 x 16 = 160.
  EXPECT_GE(fast.Item().capacity(), 160u);
  EXPECT_TRUE(first.HasOwner());
  EXPECT_TRUE(second.HasOwner());
  EXPECT_FALSE(extra.HasOwner());
  std::string* fastBuilder = &fast.Item();
  std::string* secondBuilder = &second.Item();
  extra.Item() = "unowned";
  // An unowned builder is deleted, not stored, so the next Acquire still finds only the slot that
  // second returns.
  extra.Dispose();  // leaves the pool as it was
  second.Item() = "returned";
  second.Dispose();
  auto again = pool.Acquire();
  // fast and first are still lent, so the scan skips the fast pointer and slot 0 and takes slot 1,
  // cleared on return.
  EXPECT_EQ(&again.Item(), secondBuilder);
  EXPECT_EQ(again.Item(), "");
  fast.Dispose();
  auto fastAgain = pool.Acquire();
  EXPECT_EQ(&fastAgain.Item(), fastBuilder);
}

TEST(StringBuilderPool, ShrinksBuildersThatGrewPastTheLimit) {
  constexpr int32_t kMax = 40960;
  struct Case {
    bool fastBuilder;
    std::size_t length;
    bool shrunk;
  };
  const Case cases[] = {
      {true, 500000, true},    // above 10 x the maximum
      {true, 100000, false},   // the fast builder may hold 10 x the maximum
      {false, 50000, true},
      {false, 40960, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // One slot: the first Acquire takes the fast builder and the second the slot builder, so each
    // case can lend either; a fresh pool per case keeps cases apart.
    StringBuilderPool pool(1, 1024, kMax);
    auto fast = pool.Acquire();
    auto slot = pool.Acquire();
    auto& lent = c.fastBuilder ? fast : slot;
    lent.Item().assign(c.length, 'x');
    // The capacity after growing, expected unchanged when the length stays within the limit.
    const std::size_t grown = lent.Item().capacity();
    lent.Dispose();
    auto back = pool.Acquire();
    EXPECT_TRUE(back.Item().empty());
    if (c.shrunk) {
      // A replaced builder is reserved to the maximum only (also for the fast builder), so its
      // capacity lies between the maximum and the grown length.
      EXPECT_GE(back.Item().capacity(), static_cast<std::size_t>(kMax));
      EXPECT_LT(back.Item().capacity(), c.length);
    } else {
      EXPECT_EQ(back.Item().capacity(), grown);
    }
  }
}

TEST(StringBuilderPool, MovedHolderGivesBackOnce) {
  // Zero slots: the fast builder is the only pooled one.
  StringBuilderPool pool(0, 16, 100);
  auto holder = pool.Acquire();
  std::string* builder = &holder.Item();
  StringBuilderPool::ItemHolder moved = std::move(holder);
  // A moved-from holder has no item, so this gives nothing back.
  holder.Dispose();
  EXPECT_FALSE(pool.Acquire().HasOwner());  // still lent through `moved`
  moved.Dispose();
  auto again = pool.Acquire();
  // Only after the moved-to holder disposes does the fast builder return to the pool.
  EXPECT_EQ(&again.Item(), builder);
}

TEST(AppendBuilderCreator, SharedPoolHasTwoSlotsPerProcessor) {
  auto& pool = Inkwell::Internal::AppendBuilderCreator::Pool();
  // Pool() gives the same instance on each call until ResetForTesting.
  EXPECT_EQ(&pool, &Inkwell::Internal::AppendBuilderCreator::Pool());
  EXPECT_EQ(pool.PoolCapacity(), Inkwell::Internal::AppendBuilderCreator::PoolCapacity());
  EXPECT_EQ(pool.MaxBuilderCapacity(), 40960);
  auto holder = pool.Acquire();
  Inkwell::Internal::AppendBuilderCreator::ResetForTesting();
  // After the reset a new pool is made while the holder still points to the old one.
  EXPECT_NE(&Inkwell::Internal::AppendBuilderCreator::Pool(), &pool);
  holder.Dispose();  // the old pool still takes it back
}

TEST(ReusableObjectCreator, ParksOneInstanceAndClearsItOnReturn) {
  Inkwell::Internal::ReusableBuilderCreator creator;
  std::string* first;
  {
    auto lent = creator.Allocate();
    first = &lent.Result();
    // A lent builder is reserved to at least 512.
    EXPECT_GE(first->capacity(), 512u);
    lent.Result() = "text";
    auto second = creator.Allocate();  // the parked one is out: a new one
    EXPECT_NE(&second.Result(), first);
  }
  // The last one returned (first, destroyed after second) is parked, empty.
  auto again = creator.Allocate();
  EXPECT_EQ(&again.Result(), first);
  EXPECT_TRUE(again.Result().empty());
}

TEST(ReusableObjectCreator, BuilderShrinksOnlyWhenLongAndWide) {
  using Inkwell::Internal::ReusableBuilderCreator;
  auto builder = std::make_unique<std::string>(50000, 'x');
  builder->reserve(500000);
  ReusableBuilderCreator::ResetCapacity(builder);
  EXPECT_TRUE(builder->empty());
  // Length 50000 with capacity 500000 comes back emptied and below 409600.
  EXPECT_LT(builder->capacity(), 409600u);
  auto longButNarrow = std::make_unique<std::string>(50000, 'x');
  const std::size_t capacity = longButNarrow->capacity();
  ReusableBuilderCreator::ResetCapacity(longButNarrow);
  // Length 50000 at its own capacity keeps that capacity.
  EXPECT_EQ(longButNarrow->capacity(), capacity);
}

TEST(ReusableObjectCreator, StreamComesBackEmptyAndShrinksPastItsThreshold) {
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch);
    // The same stream check with batch off and on; 2000000 bytes are written once into a lent
    // stream.
    Inkwell::Internal::ReusableStreamCreator creator(batch);
    const std::vector<uint8_t> big(2000000, 7);
    {
      auto lent = creator.Allocate();
      lent.Result().Write(big);
    }
    auto again = creator.Allocate();
    EXPECT_EQ(again.Result().Length(), 0);
    EXPECT_EQ(again.Result().Position(), 0);
    if (batch) {
      // With batch on, the returned stream keeps a buffer at least as large as what was written.
      EXPECT_GE(again.Result().GetBuffer().size(), big.size());
    } else {
      // With batch off, a stream that grew to 2000000 bytes comes back with an 81920-byte buffer.
      EXPECT_EQ(again.Result().GetBuffer().size(), 81920u);
    }
  }
}

TEST(ReusableObjectCreator, BufferKeepsItsLength) {
  Inkwell::Internal::ReusableBufferCreator creator(300);
  auto lent = creator.Allocate();
  EXPECT_EQ(lent.Result().size(), 300u);
}

}  // namespace
