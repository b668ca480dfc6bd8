// Call stacks captured as program counters and symbolised (function, file, line) only on demand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

class StackTrace {
 public:
  StackTrace() = default;

  // Captures the current call stack, leaving out the capturing machinery itself.
  static StackTrace Capture();
  // The current call stack as text, as exceptions show theirs.
  static std::string Current();

  bool Empty() const noexcept { return frames_.empty(); }
  const std::vector<uintptr_t>& Frames() const noexcept { return frames_; }
  // One "   at <function> in <file>:line <n>" line per frame, joined with newlines.
  std::string ToString() const;

 private:
  std::vector<uintptr_t> frames_;
};

}  // namespace Platform
