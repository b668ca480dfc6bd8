#include "logging/time/CachedTimeSource.h"

#include "platform/Environment.h"

namespace Inkwell::Time {

namespace {

// A DateTime as one word: the ticks (below 2^62) and two bits of kind. A local time that carries
// the daylight-saving mark of a repeated hour keeps its UTC instant instead (code 3), from which
// ToLocalTime makes the same marked value again.
constexpr uint64_t kLocalMarked = 3;

uint64_t Pack(const Platform::DateTime& time) {
  if (time.Kind() == Platform::DateTimeKind::Local && time.IsAmbiguousDaylightSavingTime()) {
    return static_cast<uint64_t>(time.ToUniversalTime().Ticks()) << 2 | kLocalMarked;
  }
  return static_cast<uint64_t>(time.Ticks()) << 2 | static_cast<uint64_t>(time.Kind());
}

Platform::DateTime Unpack(uint64_t packed) {
  const auto ticks = static_cast<int64_t>(packed >> 2);
  const uint64_t code = packed & 3;
  if (code == kLocalMarked) return Platform::DateTime(ticks, Platform::DateTimeKind::Utc).ToLocalTime();
  return Platform::DateTime(ticks, static_cast<Platform::DateTimeKind>(code));
}

}  // namespace

Platform::DateTime CachedTimeSource::Time() const {
  const int32_t tick = Platform::Environment::TickCount();
  if (tick == lastTick_.load(std::memory_order_acquire)) {
    const uint64_t packed = lastTime_.load(std::memory_order_acquire);
    // Nothing was read yet when the counter happens to stand at the initial -1.
    if (packed != 0) return Unpack(packed);
  }
  const Platform::DateTime time = FreshTime();
  lastTime_.store(Pack(time), std::memory_order_release);
  lastTick_.store(tick, std::memory_order_release);
  return time;
}

}  // namespace Inkwell::Time
