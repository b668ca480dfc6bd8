/*
 * Implements the stopwatch on the monotonic clock read as a nanosecond counter. Start, Stop, Reset
 * and Restart only change elapsed_, startTimestamp_ and running_, and ElapsedTicks adds the open
 * interval while running.
 */
#include "platform/Stopwatch.h"

#include <time.h>

namespace Platform {

int64_t Stopwatch::GetTimestamp() noexcept {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds times Frequency plus nanoseconds give one nanosecond count, e.g. 2 s and 5 ns become
  // 2000000005.
  return static_cast<int64_t>(now.tv_sec) * Frequency + now.tv_nsec;
}

Stopwatch Stopwatch::StartNew() noexcept {
  Stopwatch stopwatch;
  stopwatch.Start();
  return stopwatch;
}

void Stopwatch::Start() noexcept {
  if (!running_) {
    startTimestamp_ = GetTimestamp();
    running_ = true;
  }
}

void Stopwatch::Stop() noexcept {
  if (running_) {
    elapsed_ += GetTimestamp() - startTimestamp_;
    running_ = false;
  }
}

void Stopwatch::Reset() noexcept {
  elapsed_ = 0;
  running_ = false;
  startTimestamp_ = 0;
}

void Stopwatch::Restart() noexcept {
  elapsed_ = 0;
  startTimestamp_ = GetTimestamp();
  running_ = true;
}

int64_t Stopwatch::ElapsedTicks() const noexcept {
  return running_ ? elapsed_ + (GetTimestamp() - startTimestamp_) : elapsed_;
}

}  // namespace Platform
