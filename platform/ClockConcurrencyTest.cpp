// Installing and reading the process-wide clock and random source from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Guid.h"
#include "platform/RandomSource.h"

namespace {

using Platform::DateTime;
using Platform::DateTimeKind;

class ConstantClock final : public Platform::Clock {
 public:
  // Readers treat a reading equal to this date as coming from this clock.
  DateTime UtcNow() const override { return DateTime(2000, 1, 1, 0, 0, 0, DateTimeKind::Utc); }
};

class ZeroRandom final : public Platform::RandomSource {
 public:
  void Fill(Platform::MutableByteSpan bytes) override {
    // Readers still expect NewGuid to report version 4 while this source is installed.
    for (uint8_t& byte : bytes) byte = 0;
  }
};

TEST(ClockConcurrency, ReadersSeeEitherClockWhileItIsSwapped) {
  constexpr int kReaders = 4;
  constexpr int kReads = 2'000;
  std::atomic<int> unexpected{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&unexpected] {
      for (int i = 0; i < kReads; ++i) {
        DateTime now = DateTime::UtcNow();
        bool fixed = now == DateTime(2000, 1, 1);
        // A reading must be either the constant date or a real time after 2020, and Utc in kind;
        // anything else counts as a failure.
        if (!(fixed || now > DateTime(2020, 1, 1)) || now.Kind() != DateTimeKind::Utc) ++unexpected;
        Platform::Guid guid = Platform::Guid::NewGuid();
        if (guid.Version() != 4) ++unexpected;
      }
    });
  }
  // Each round installs both replacements, then restores the system sources, so readers run while
  // each state is in force.
  for (int i = 0; i < 500; ++i) {
    Platform::Clock::Install(std::make_shared<ConstantClock>());
    Platform::RandomSource::Install(std::make_shared<ZeroRandom>());
    Platform::Clock::Install(nullptr);
    Platform::RandomSource::Install(nullptr);
  }
  // Joining first ensures every reader has finished adding to the count before it is checked.
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(unexpected.load(), 0);
}

}  // namespace
