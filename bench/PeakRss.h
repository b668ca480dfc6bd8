// The process's peak resident memory, for benchmarks that report it: reset the peak to the current
// resident size before the measured work, read it afterwards (Linux /proc).
#pragma once

#include <fstream>
#include <string>

namespace Bench {

// Resets the peak resident memory of the process to the current one.
inline void ResetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// The peak resident memory (VmHWM) in MiB; 0 when it cannot be read.
inline double PeakRssMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

}  // namespace Bench
