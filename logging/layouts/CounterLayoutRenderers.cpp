/*
 * Renders a counter, the event's sequence ID and GUIDs, as text or as raw values. A counter either
 * advances its own atomic value or renders its sequence layout to pick a process-wide named
 * counter, which is created at the renderer's current value on first use. Every render or
 * raw-value read advances the counter by Increment and gives the new value. A GUID is either new
 * on each call or built from the event's sequence ID and hash code plus the ticks of
 * LogEventInfo::ZeroDate().
 */
#include "logging/layouts/CounterLayoutRenderers.h"

#include <charconv>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace Inkwell::LayoutRenderers {

namespace {

// Two's complement addition: a counter that passes the end of the range wraps around.
int64_t WrappingAdd(int64_t value, int64_t increment) noexcept {
  // Unsigned addition wraps modulo 2^64. Converting back gives, for example, INT64_MAX + 1 =
  // INT64_MIN.
  return static_cast<int64_t>(static_cast<uint64_t>(value) + static_cast<uint64_t>(increment));
}

template <typename Integer>
void AppendInteger(std::string& builder, Integer value) {
  // 24 chars hold any 64-bit integer, which needs at most 20 digits and a sign, so to_chars cannot
  // fail here.
  char digits[24];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
  builder.append(digits, result.ptr);
}

struct NamedCounter {
  NamedCounter(std::string counterName, int64_t start) : name(std::move(counterName)), value(start) {}
  const std::string name;
  std::atomic<int64_t> value;
};

// The process-wide named counters: the first name ever used in its own slot, the others in a map.
// Neither is ever destroyed, so a counter outlives every renderer that used it.
class NamedCounters {
 public:
  static NamedCounters& Instance() {
    // The instance is created once, with thread-safe static initialisation, and never deleted.
    static NamedCounters* const instance = new NamedCounters();
    return *instance;
  }

  // The counter of `name`, made with `start` when no renderer has used that name yet.
  NamedCounter& Get(std::string_view name, int64_t start) {
    NamedCounter* first = first_.load(std::memory_order_acquire);
    if (first == nullptr) {
      auto created = std::make_unique<NamedCounter>(std::string(name), start);
      // On success the slot takes ownership and the unique_ptr is released. On failure the
      // unique_ptr frees the unused counter.
      if (first_.compare_exchange_strong(first, created.get(), std::memory_order_acq_rel)) return *created.release();
      // Another thread set the slot first; `first` now holds its counter.
    }
    if (first->name == name) return *first;
    {
      // Most lookups find an existing name under the shared lock. Only a new name takes the
      // exclusive lock.
      std::shared_lock lock(mutex_);
      if (const auto found = others_.find(name); found != others_.end()) return *found->second;
    }
    std::unique_lock lock(mutex_);
    // try_emplace covers a name added by another thread between the two locks. Only the thread
    // that added the entry creates the counter, and a later `start` is ignored.
    const auto [entry, added] = others_.try_emplace(std::string(name), nullptr);
    if (added) entry->second = std::make_unique<NamedCounter>(std::string(name), start);
    return *entry->second;
  }

 private:
  struct TextHash {
    using is_transparent = void;
    // The transparent hash, with std::equal_to<>, lets find take a string_view without building a
    // std::string.
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
  };

  NamedCounters() { others_.reserve(31); }

  std::atomic<NamedCounter*> first_{nullptr};
  std::shared_mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<NamedCounter>, TextHash, std::equal_to<>> others_;
};

}  // namespace

// ---- counter ----------------------------------------------------------------------------------

int64_t CounterLayoutRenderer::NextValue(const LogEventInfo& logEvent) {
  // Increment is read once, so the add and the returned value use the same amount even if it
  // changes meanwhile.
  const int64_t increment = increment_;
  // fetch_add returns the old value, so adding the increment again gives the stored result. For
  // example, with value 5 and increment 2 the counter stores and returns 7.
  if (!sequence_) return WrappingAdd(value_.fetch_add(increment, std::memory_order_relaxed), increment);
  const std::string name = sequence_->Render(logEvent);
  // A new named counter starts at this renderer's current value_. On this path value_ itself is
  // never advanced.
  NamedCounter& counter = NamedCounters::Instance().Get(name, value_.load(std::memory_order_relaxed));
  return WrappingAdd(counter.value.fetch_add(increment, std::memory_order_relaxed), increment);
}

bool CounterLayoutRenderer::TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  // Reading the raw value also advances the counter, so each call uses up one number.
  value = Platform::Value(NextValue(logEvent));
  return true;
}

void CounterLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  AppendInteger(builder, NextValue(logEvent));
}

void CounterLayoutRenderer::InitializeLayoutRenderer() {
  if (sequence_) sequence_->Initialize(LoggingConfiguration());
}

// ---- sequenceid -------------------------------------------------------------------------------

bool SequenceIdLayoutRenderer::TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  value = Platform::Value(logEvent.SequenceID());
  return true;
}

void SequenceIdLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  AppendInteger(builder, logEvent.SequenceID());
}

// ---- guid -------------------------------------------------------------------------------------

Platform::Guid GuidLayoutRenderer::GuidFromLogEvent(const LogEventInfo& logEvent) {
  const auto identityHash = static_cast<uint32_t>(logEvent.GetHashCode());
  const auto ticks = static_cast<uint64_t>(LogEventInfo::ZeroDate().Ticks());
  const auto byte = [ticks](int index) { return static_cast<uint8_t>(ticks >> (56 - 8 * index)); };
  // The first 32 bits are the truncated sequence ID. The next two 16-bit parts are the hash's high
  // and low halves. The last eight bytes are the ZeroDate ticks, most significant byte first.
  return Platform::Guid(static_cast<uint32_t>(logEvent.SequenceID()), static_cast<uint16_t>(identityHash >> 16),
                        static_cast<uint16_t>(identityHash & 0xFFFF), byte(0), byte(1), byte(2), byte(3), byte(4),
                        byte(5), byte(6), byte(7));
}

Platform::Guid GuidLayoutRenderer::NextGuid(const LogEventInfo& logEvent) const {
  return generatedFromLogEvent_ ? GuidFromLogEvent(logEvent) : Platform::Guid::NewGuid();
}

bool GuidLayoutRenderer::TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  value = Platform::Value(NextGuid(logEvent));
  return true;
}

// Uses the same format_ as Append, so the offered string matches the appended text.
std::optional<std::string> GuidLayoutRenderer::GetFormattedString(const LogEventInfo& logEvent) {
  return NextGuid(logEvent).ToString(format_);
}

void GuidLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  builder += NextGuid(logEvent).ToString(format_);
}

}  // namespace Inkwell::LayoutRenderers
