/*
 * Finds the operating-system family on first use and keeps it in a process-wide atomic. CurrentOS
 * stores the detected value when it sees the sentinel, and ResetForTesting puts the sentinel back
 * so the next call detects again.
 */
#include "logging/internal/PlatformDetector.h"

#include <atomic>

#include "platform/Environment.h"

namespace Inkwell::Internal {

namespace {

// -1 lies outside the RuntimeOS values 0 to 4, so it cannot be mistaken for a detected result.
constexpr int32_t kNotDetected = -1;
// Two threads may detect at once; both store the same value.
constinit std::atomic<int32_t> currentOS{kNotDetected};

RuntimeOS Detect() {
  switch (Platform::Environment::OsFamily()) {
    case Platform::OperatingSystemFamily::Unix: return RuntimeOS::Linux;
    case Platform::OperatingSystemFamily::MacOS: return RuntimeOS::MacOSX;
    case Platform::OperatingSystemFamily::WindowsNT: return RuntimeOS::WindowsNT;
  }
  // Reached for any family that none of the cases names.
  return RuntimeOS::Unknown;
}

}  // namespace

RuntimeOS PlatformDetector::CurrentOS() {
  int32_t value = currentOS.load(std::memory_order_relaxed);
  if (value == kNotDetected) {
    value = static_cast<int32_t>(Detect());
    currentOS.store(value, std::memory_order_relaxed);
  }
  return static_cast<RuntimeOS>(value);
}

void PlatformDetector::ResetForTesting() noexcept { currentOS.store(kNotDetected, std::memory_order_relaxed); }

}  // namespace Inkwell::Internal
