/*
 * Installs a process-wide tick source that returns the milliseconds a test sets and moves only on
 * Set or Advance. The previous source is restored on destruction. The count is an atomic, so
 * readers on other threads see each store.
 */
#include "testing/FixedTickCount.h"

#include <atomic>

namespace TestSupport {

class FixedTickCount::Source final : public Platform::TickSource {
 public:
  explicit Source(int64_t milliseconds) : milliseconds_(milliseconds) {}
  int64_t Milliseconds() const override { return milliseconds_.load(std::memory_order_acquire); }
  void Set(int64_t milliseconds) { milliseconds_.store(milliseconds, std::memory_order_release); }
  // fetch_add makes each advance a single atomic step, so concurrent Advance calls are not lost.
  void Advance(int64_t milliseconds) { milliseconds_.fetch_add(milliseconds, std::memory_order_acq_rel); }

 private:
  std::atomic<int64_t> milliseconds_;
};

// source_ is declared before previous_, so it is built before it is passed to Install.
FixedTickCount::FixedTickCount(int64_t milliseconds)
    : source_(std::make_shared<Source>(milliseconds)), previous_(Platform::TickSource::Install(source_)) {}

// Hands the earlier source back, so nested instances unwind in reverse order.
FixedTickCount::~FixedTickCount() { Platform::TickSource::Install(std::move(previous_)); }

void FixedTickCount::Set(int64_t milliseconds) { source_->Set(milliseconds); }

void FixedTickCount::Advance(int64_t milliseconds) { source_->Advance(milliseconds); }

}  // namespace TestSupport
