/*
 * Sends each event to one member chosen at random. Each group has its own std::mt19937, seeded
 * once at construction from four random bytes, and draws from it under randomLock_ using a
 * snapshot of the member list.
 */
#include "logging/targets/wrappers/RandomizeGroupTarget.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/RandomSource.h"

namespace Inkwell::Targets::Wrappers {

namespace {

// bytes[0] becomes the low 8 bits of the seed and bytes[3] the high 8 bits.
std::mt19937 SeededGenerator() {
  std::array<uint8_t, 4> bytes{};
  Platform::FillRandomBytes(bytes);
  return std::mt19937(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                      static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

RandomizeGroupTarget::RandomizeGroupTarget() : random_(SeededGenerator()) {}

RandomizeGroupTarget::RandomizeGroupTarget(TargetList targets)
    : CompoundTargetBase(std::move(targets)), random_(SeededGenerator()) {}

void RandomizeGroupTarget::Write(const AsyncLogEventInfo& logEvent) {
  // A snapshot, so a concurrent change to the members cannot change the size between the draw and
  // the indexing.
  const std::shared_ptr<const TargetList> members = TargetsSnapshot();
  // This check is needed because size() - 1 on an empty list would wrap around to the largest
  // std::size_t.
  if (members->empty()) {
    logEvent.Continuation()(nullptr);
    return;
  }
  std::size_t selected = 0;
  {
    std::lock_guard<std::mutex> guard(randomLock_);
    // Both bounds are inclusive, giving 0 to size - 1, and a single member is always chosen. The
    // lock only covers the draw, so the member's write runs without holding it.
    selected = std::uniform_int_distribution<std::size_t>(0, members->size() - 1)(random_);
  }
  (*members)[selected]->WriteAsyncLogEvent(logEvent);
}

}  // namespace Inkwell::Targets::Wrappers
