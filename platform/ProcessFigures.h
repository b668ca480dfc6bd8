// Figures about the running process, read on demand from the system: start time, processor times,
// memory figures, open descriptors and the session id. A figure that cannot be read is absent,
// never an exception.
//
// Sources: the start time from /proc/self/stat (field 22, clock ticks after boot) and the boot
// time of /proc/stat ("btime"), as local time; user and system processor time from getrusage; the
// memory figures from /proc/self/status in bytes (VmRSS, VmHWM, VmSize, VmPeak, VmData, VmSwap);
// the open descriptors by counting /proc/self/fd; the session id from getsid.
//
// Example:
//   Platform::ProcessFigures figures = Platform::ProcessFigures::Current();
//   if (figures.workingSet) Use(*figures.workingSet);
#pragma once

#include <cstdint>
#include <optional>

#include "platform/DateTime.h"
#include "platform/TimeSpan.h"

namespace Platform {

struct ProcessFigures {
  std::optional<DateTime> startTime;                 // Kind Local
  std::optional<TimeSpan> userProcessorTime;
  std::optional<TimeSpan> privilegedProcessorTime;   // system time
  std::optional<TimeSpan> totalProcessorTime;        // user + system
  std::optional<int64_t> workingSet;                 // VmRSS
  std::optional<int64_t> peakWorkingSet;             // VmHWM
  std::optional<int64_t> virtualMemorySize;          // VmSize
  std::optional<int64_t> peakVirtualMemorySize;      // VmPeak
  std::optional<int64_t> privateMemorySize;          // VmData
  std::optional<int64_t> swappedMemorySize;          // VmSwap
  std::optional<int32_t> handleCount;                // entries of /proc/self/fd
  std::optional<int32_t> sessionId;

  static ProcessFigures Current();
};

}  // namespace Platform
