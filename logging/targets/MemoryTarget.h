// MemoryTarget ("Memory"): keeps each event's rendered Layout text in Logs, a list other threads may
// read while the target writes.
//
// - MaxLogsCount (0 = no limit): before a line is added to a list that already holds that many or
//   more, the oldest line is removed.
// - Header: its rendering for an empty event is added when the target is initialised; Footer: when
//   it is closed. Both are added without the limit.
// - Logs (ThreadSafeList): every operation, Count included, takes the list's own lock. Walking the
//   list walks a copy taken under the lock (Snapshot), so a reader that keeps its walk open never
//   holds up the writers.
//
// Example:
//   auto memory = std::make_shared<MemoryTarget>("recent");
//   memory->SetMaxLogsCount(100);
//   ... after writes: for (const std::string& line : memory->Logs().Snapshot()) ...
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/targets/TargetWithLayoutHeaderAndFooter.h"

namespace Inkwell::Targets {

class MemoryTarget : public TargetWithLayoutHeaderAndFooter {
 public:
  class ThreadSafeList {
   public:
    // Index outside the list: ArgumentOutOfRangeException ("index").
    std::string Get(std::size_t index) const;
    void Set(std::size_t index, std::string value);
    void Add(std::string value);
    // Removes the oldest lines while the list holds maxCount or more (when maxCount > 0), then adds.
    void Add(std::string value, int32_t maxCount);
    void Clear();
    bool Contains(std::string_view value) const;
    // Copies every line into destination from arrayIndex on (ArgumentException when they do not fit).
    void CopyTo(std::span<std::string> destination, std::size_t arrayIndex) const;
    // The index of the first equal line, or -1.
    int64_t IndexOf(std::string_view value) const;
    void Insert(std::size_t index, std::string value);
    void RemoveAt(std::size_t index);
    std::size_t Count() const;
    bool IsReadOnly() const noexcept { return false; }
    // A copy of the lines, taken under the lock.
    std::vector<std::string> Snapshot() const;

   private:
    mutable std::mutex mutex_;
    std::vector<std::string> items_;
  };

  MemoryTarget() = default;
  explicit MemoryTarget(std::string name) { SetName(std::move(name)); }

  ThreadSafeList& Logs() noexcept { return logs_; }
  const ThreadSafeList& Logs() const noexcept { return logs_; }
  int32_t MaxLogsCount() const noexcept { return maxLogsCount_.load(std::memory_order_relaxed); }
  void SetMaxLogsCount(int32_t value) noexcept { maxLogsCount_.store(value, std::memory_order_relaxed); }

 protected:
  using TargetWithLayoutHeaderAndFooter::Write;
  void InitializeTarget() override;
  void CloseTarget() override;
  void Write(const LogEventInfo& logEvent) override;

 private:
  ThreadSafeList logs_;
  std::atomic<int32_t> maxLogsCount_{0};
};

}  // namespace Inkwell::Targets
