// Counters, sequence numbers and GUIDs, each with the trait ThreadAgnostic:
//
//   counter     CounterLayoutRenderer     the next value of a counter, decimal
//   sequenceid  SequenceIdLayoutRenderer  the event's sequence number, decimal
//   guid        GuidLayoutRenderer        a random GUID, or one made from the event
//
// counter: without Sequence each render adds Increment (default 1) to the renderer's running
// Value (default 0) in one atomic step and writes the sum, so the defaults write 1, 2, 3... With
// Sequence, the layout rendered for the event names a counter shared by every counter renderer of
// the process (exact, case-sensitive names). A named counter starts at the Value of the renderer
// that first used it, advances by the Increment of whichever renderer renders it, and lives until
// the process ends. The first name ever used sits in one slot set once by compare-exchange; other
// names live in a process-wide map under a mutex (two threads adding one name both use the
// winner's counter). Reading the raw value advances the counter too.
//
// guid: with GeneratedFromLogEvent false, Guid::NewGuid() on every render. With true, the same
// GUID for the same event: the sequence id (first field), the high and low 16 bits of the event's
// identity hash (its address hash cut to 32 bits), then LogEventInfo::ZeroDate()'s ticks, most
// significant byte first. Text through Guid::ToString(Format) (N, D, B, P or X, default N); another
// format raises FormatException, which the renderer base logs.
//
// Threads: the options are set before the renderer is shared; counters are atomics.
//
// Example:
//   auto counter = std::make_shared<CounterLayoutRenderer>();
//   counter->SetValue(10);
//   counter->SetIncrement(5);           // writes 15, 20, 25...
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRenderer.h"
#include "platform/Guid.h"

namespace Inkwell::LayoutRenderers {

class CounterLayoutRenderer final : public LayoutRenderer {
 public:
  // The running value of the renderer's own counter (and the start of named counters it creates).
  int64_t Value() const noexcept { return value_.load(std::memory_order_relaxed); }
  void SetValue(int64_t value) noexcept { value_.store(value, std::memory_order_relaxed); }
  int32_t Increment() const noexcept { return increment_; }
  void SetIncrement(int32_t increment) noexcept { increment_ = increment; }
  // The layout naming the shared counter; null: the renderer's own counter.
  const std::shared_ptr<Layouts::Layout>& Sequence() const noexcept { return sequence_; }
  void SetSequence(std::shared_ptr<Layouts::Layout> sequence) { sequence_ = std::move(sequence); }

  // The next value, as a 64-bit integer (the counter advances).
  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
  // Initialises Sequence with this renderer's configuration.
  void InitializeLayoutRenderer() override;

 private:
  int64_t NextValue(const LogEventInfo& logEvent);

  std::atomic<int64_t> value_{0};
  int32_t increment_ = 1;
  std::shared_ptr<Layouts::Layout> sequence_;
};

class SequenceIdLayoutRenderer final : public LayoutRenderer {
 public:
  // The event's sequence id as a 32-bit integer.
  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
};

class GuidLayoutRenderer final : public LayoutRenderer {
 public:
  const std::string& Format() const noexcept { return format_; }
  void SetFormat(std::string format) { format_ = std::move(format); }
  bool GeneratedFromLogEvent() const noexcept { return generatedFromLogEvent_; }
  void SetGeneratedFromLogEvent(bool generated) noexcept { generatedFromLogEvent_ = generated; }

  // The GUID of this render (a new random one unless GeneratedFromLogEvent).
  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;
  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

  // The GUID made from the event (see the top of this file).
  static Platform::Guid GuidFromLogEvent(const LogEventInfo& logEvent);

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  Platform::Guid NextGuid(const LogEventInfo& logEvent) const;

  std::string format_ = "N";
  bool generatedFromLogEvent_ = false;
};

}  // namespace Inkwell::LayoutRenderers
