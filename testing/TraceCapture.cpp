/*
 * Installs a sink that appends each traced line to a mutex-guarded shared store, keeps the
 * replaced sink to restore on destruction, and has Lines return a locked copy.
 */
#include "testing/TraceCapture.h"

#include <utility>

namespace TestSupport {

TraceCapture::TraceCapture() {
  previous_ = Platform::Trace::SetSink([store = store_](std::string_view line) {
    std::lock_guard lock(store->mutex);
    store->lines.emplace_back(line);
  });
}

TraceCapture::~TraceCapture() { Platform::Trace::SetSink(std::move(previous_)); }

std::vector<std::string> TraceCapture::Lines() const {
  std::lock_guard lock(store_->mutex);
  return store_->lines;
}

}  // namespace TestSupport
