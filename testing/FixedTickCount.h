// A tick source that stands still until told to move, installed for the whole process while the
// object lives (the previous source comes back when it is destroyed), so Environment::TickCount
// gives what the test chose, also across the 32-bit wrap. Reading it is safe from any thread.
//
// Example:
//   TestSupport::FixedTickCount ticks(0xFFFFFFFFll);        // TickCount() == -1
//   ticks.Advance(2);                                       // TickCount() == 1
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Environment.h"

namespace TestSupport {

class FixedTickCount {
 public:
  explicit FixedTickCount(int64_t milliseconds = 0);
  ~FixedTickCount();
  FixedTickCount(const FixedTickCount&) = delete;
  FixedTickCount& operator=(const FixedTickCount&) = delete;

  void Set(int64_t milliseconds);
  void Advance(int64_t milliseconds);

 private:
  class Source;
  std::shared_ptr<Source> source_;
  std::shared_ptr<const Platform::TickSource> previous_;
};

}  // namespace TestSupport
