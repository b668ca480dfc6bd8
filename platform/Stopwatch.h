// Elapsed time from the system's steady (monotonic) clock: a high-resolution counter with its
// frequency, and a stopwatch that accumulates running intervals. The real-time clock and its
// substitution (Clock.h) play no part here. One Stopwatch is not meant for concurrent use.
#pragma once

#include <cstdint>

#include "platform/TimeSpan.h"

namespace Platform {

class Stopwatch {
 public:
  // Counter units per second (nanoseconds).
  static constexpr int64_t Frequency = 1'000'000'000;
  static constexpr bool IsHighResolution = true;

  // The counter's current value; only differences between values mean anything.
  static int64_t GetTimestamp() noexcept;
  // A counter difference as a duration, truncated to whole 100-ns ticks.
  static constexpr TimeSpan ToTimeSpan(int64_t timestampDelta) noexcept {
    return TimeSpan(timestampDelta / (Frequency / TimeSpan::TicksPerSecond));
  }
  // The time from startingTimestamp to now, or to endingTimestamp.
  static TimeSpan GetElapsedTime(int64_t startingTimestamp) noexcept {
    return ToTimeSpan(GetTimestamp() - startingTimestamp);
  }
  static constexpr TimeSpan GetElapsedTime(int64_t startingTimestamp, int64_t endingTimestamp) noexcept {
    return ToTimeSpan(endingTimestamp - startingTimestamp);
  }

  Stopwatch() noexcept = default;
  static Stopwatch StartNew() noexcept;

  // Start while running and Stop while stopped do nothing.
  void Start() noexcept;
  void Stop() noexcept;
  // Stops and clears the elapsed time.
  void Reset() noexcept;
  // Clears the elapsed time and starts.
  void Restart() noexcept;

  bool IsRunning() const noexcept { return running_; }
  // Elapsed counter units, including the current interval when running.
  int64_t ElapsedTicks() const noexcept;
  TimeSpan Elapsed() const noexcept { return ToTimeSpan(ElapsedTicks()); }
  int64_t ElapsedMilliseconds() const noexcept { return ElapsedTicks() / (Frequency / 1000); }

 private:
  int64_t elapsed_ = 0;
  int64_t startTimestamp_ = 0;
  bool running_ = false;
};

}  // namespace Platform
