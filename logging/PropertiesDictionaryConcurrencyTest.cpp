/*
 * Checks that concurrent readers of a dictionary holding only parameters agree on one lazily built
 * table. Four threads start together and each does a case-insensitive lookup and an ordered
 * enumeration. Even-numbered threads also take the table's address, and odd-numbered ones probe
 * the value view. Each thread reports a wrong result through a shared atomic flag.
 */
#include "logging/PropertiesDictionary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace Inkwell {
namespace {

using Parameter = PropertiesDictionary::Parameter;
using Platform::Value;

// Readers of a list-only dictionary race to build its table; all end with the same one, and lookups
// and enumeration meanwhile read consistent contents.
TEST(PropertiesDictionaryConcurrencyTest, ReadersRacingOnTheFirstTableGetOne) {
  // The race is repeated over twenty fresh dictionaries, which gives a table-building collision
  // more chances to happen.
  for (int round = 0; round < 20; ++round) {
    PropertiesDictionary properties({Parameter("user", "alice", std::nullopt, MessageTemplates::CaptureType::Normal),
                                     Parameter("ip", "10.0.0.1", std::nullopt, MessageTemplates::CaptureType::Normal)});
    constexpr int kReaders = 4;
    // Every reader blocks in arrive_and_wait until all four have arrived, so their first accesses
    // overlap as closely as the scheduler allows.
    std::latch start(kReaders);
    std::vector<const PropertiesDictionary::EventPropertiesTable*> tables(kReaders);
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r) {
      threads.emplace_back([&, r] {
        start.arrive_and_wait();
        Value value;
        if (!properties.TryGetValue(PropertiesDictionary::IgnoreCasePropertyKey("USER"), value) || value != Value("alice")) {
          failed = true;
        }
        // Even readers force the table through EventProperties and keep its address; odd readers
        // store null and are skipped by the final check.
        tables[r] = (r % 2 == 0) ? &properties.EventProperties() : nullptr;
        // Values().Contains also builds the table of a list-only dictionary, so odd readers race
        // the even ones on construction too.
        if (r % 2 == 1 && !properties.Values().Contains("10.0.0.1")) failed = true;
        std::vector<std::string> keys;
        for (const auto& [key, v] : properties) keys.push_back(key.ToString());
        if (keys != std::vector<std::string>{"user", "ip"}) failed = true;
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(failed.load());
    // After the joins, each address an even reader saw must equal the table the dictionary now
    // holds, so a single table was published.
    for (int r = 0; r < kReaders; r += 2) EXPECT_EQ(tables[r], &properties.EventProperties());
  }
}

}  // namespace
}  // namespace Inkwell
