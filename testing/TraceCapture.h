// TraceCapture: collects the lines written to Platform::Trace during its lifetime, then puts the
// previous sink back.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Trace.h"

namespace TestSupport {

class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // Lines: every line traced so far, in order.
  std::vector<std::string> Lines() const;

 private:
  struct Store {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Store> store_ = std::make_shared<Store>();
  Platform::Trace::Sink previous_;
};

}  // namespace TestSupport
