/*
 * Installs a process-wide clock whose UTC time moves only when the test calls Set or Advance. The
 * previous clock is restored on destruction. Time is held as UTC ticks in an atomic, so any thread
 * can read it.
 */
#include "testing/FixedClock.h"

#include <atomic>

namespace TestSupport {

class FixedClock::Source final : public Platform::Clock {
 public:
  explicit Source(int64_t ticks) : ticks_(ticks) {}
  Platform::DateTime UtcNow() const override {
    // Relaxed loads are enough because only the tick value itself is shared.
    return Platform::DateTime(ticks_.load(std::memory_order_relaxed), Platform::DateTimeKind::Utc);
  }
  void Set(int64_t ticks) { ticks_.store(ticks, std::memory_order_relaxed); }

 private:
  std::atomic<int64_t> ticks_;
};

namespace {

int64_t UtcTicks(Platform::DateTime value) {
  // Only Local values are shifted to UTC; Utc and unspecified ticks are used as they are.
  return value.Kind() == Platform::DateTimeKind::Local ? value.ToUniversalTime().Ticks() : value.Ticks();
}

}  // namespace

// source_ is declared before previous_, so it already exists when it is installed; swapping their
// declaration order would install an empty pointer.
FixedClock::FixedClock(Platform::DateTime utcNow)
    : source_(std::make_shared<Source>(UtcTicks(utcNow))), previous_(Platform::Clock::Install(source_)) {}

FixedClock::~FixedClock() { Platform::Clock::Install(previous_); }

Platform::DateTime FixedClock::UtcNow() const { return source_->UtcNow(); }

void FixedClock::Set(Platform::DateTime utcNow) { source_->Set(UtcTicks(utcNow)); }

// Adds the span to the current UTC time and stores the resulting ticks.
void FixedClock::Advance(Platform::TimeSpan by) { source_->Set(source_->UtcNow().Add(by).Ticks()); }

}  // namespace TestSupport
