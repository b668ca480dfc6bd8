// NullTarget ("Null"): counts the events it is given and writes nothing. With FormatMessage on it
// also keeps the last event and its rendered Layout text (LastLogEvent, LastMessage); otherwise it
// renders nothing and both stay empty.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "logging/AsyncLogEventInfo.h"
#include "logging/LogEventInfo.h"
#include "logging/targets/TargetWithLayout.h"

namespace Inkwell::Targets {

class NullTarget : public TargetWithLayout {
 public:
  NullTarget() = default;
  explicit NullTarget(std::string name) { SetName(std::move(name)); }

  bool FormatMessage() const noexcept { return formatMessage_.load(std::memory_order_relaxed); }
  void SetFormatMessage(bool value) noexcept { formatMessage_.store(value, std::memory_order_relaxed); }
  int64_t LogEventCounter() const noexcept { return counter_.load(std::memory_order_relaxed); }
  // Empty until a write with FormatMessage on.
  std::string LastMessage() const;
  std::shared_ptr<LogEventInfo> LastLogEvent() const;

 protected:
  using TargetWithLayout::Write;
  void Write(const AsyncLogEventInfo& logEvent) override;

 private:
  std::atomic<bool> formatMessage_{false};
  std::atomic<int64_t> counter_{0};
  mutable std::mutex lastMutex_;
  std::string lastMessage_;
  std::shared_ptr<LogEventInfo> lastLogEvent_;
};

}  // namespace Inkwell::Targets
