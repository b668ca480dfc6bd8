// WhenRepeatedFilter ("whenRepeated"): recognises repetitions of one message within a time window
// and gives Action for them (a configuration sets Action to Ignore to suppress them).
//
// The message is the text the layout renders, cut to MaxLength UTF-16 code units without splitting
// a character; two events whose cut texts are equal (ordinally) are repetitions of each other, so
// MaxLength decides how much of a message counts. Per distinct text a FilterInfo remembers the
// highest level and the time of the event that opened the window, how many repetitions were
// suppressed and when the last one came.
//
// Check, per event:
//   - a known text inside its window (no more than TimeoutSeconds after the event that opened it)
//     at a level not above the highest seen: a repetition, counted; the result is Action;
//   - a known text after its window, or at a higher level: the window restarts, the result is
//     Neutral, and when repetitions were suppressed (and the entry is not obsolete) their number is
//     reported: as the event property FilterCountPropertyName (set when absent, raised when an
//     integer there is smaller) and appended to the message with FilterCountMessageAppendFormat
//     (hole {0}: the number in invariant digits);
//   - a new text: an entry is made, the result is Neutral.
//   With IncludeFirst the event that opens a window also gets Action.
//
// Memory: entries are kept until pruning, which runs only when a new text arrives and the number
// of texts is above DefaultFilterCacheSize (which doubles as the cache grows, up to
// MaxFilterCacheSize, above which pruning is more aggressive). Pruned entries and their map nodes
// are recycled, so a steady stream of repeated messages allocates nothing per event.
//
// Time is the events' own time stamps, never the clock: events arriving out of order are measured
// by their stamps. OptimizeBufferReuse and OptimizeBufferDefaultLength only size buffers.
//
// Threads: every check of one filter holds the filter's mutex, as do the option accessors. The
// event is changed inside it only through LogEventInfo's publishing operations (SetMessage,
// PublishProperty), so a target rendering the event on another thread meanwhile sees the old or the
// new message and dictionary, whole.
//
// Example:
//   auto filter = std::make_shared<WhenRepeatedFilter>();
//   filter->SetLayout(Layouts::Layout::FromString("${message}"));
//   filter->SetAction(FilterResult::Ignore);
//   filter->SetFilterCountPropertyName("repeated");
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/filters/LayoutBasedFilter.h"
#include "platform/DateTime.h"

namespace Inkwell::Filters {

class WhenRepeatedFilter : public LayoutBasedFilter {
 public:
  // What the filter remembers of one distinct text.
  struct FilterInfo {
    std::string StringBuffer;                // the key text
    std::optional<LogLevel> Level;           // the highest level seen in the current window
    int32_t FilterCount = 0;                 // repetitions suppressed in the current window
    Platform::DateTime LastLogTime;          // the event that opened the window
    Platform::DateTime LastFilterTime;       // the latest event with this text

    // With a non-zero count, raises Level to `level` when higher (or unset); with a zero count,
    // restarts the window at `time` with `level`. Always records `time` as LastFilterTime and the
    // count.
    void Refresh(const LogLevel& level, Platform::DateTime time, int32_t count);
    // More than timeoutSeconds (fractions count) between LastLogTime and `time`.
    bool HasExpired(Platform::DateTime time, int32_t timeoutSeconds) const noexcept;
    // With no repetitions: HasExpired. Otherwise true only when more than timeoutSeconds lie
    // between LastFilterTime and `time` and the window has expired for twice the timeout.
    bool IsObsolete(Platform::DateTime time, int32_t timeoutSeconds) const noexcept;
  };

  WhenRepeatedFilter();
  ~WhenRepeatedFilter() override;

  // ---- Options (defaults in brackets) ----

  // Suppression window in seconds [10].
  int32_t TimeoutSeconds() const;
  void SetTimeoutSeconds(int32_t value);
  // UTF-16 code units of the rendered text used as key [1000]; a negative value counts as 0.
  int32_t MaxLength() const;
  void SetMaxLength(int32_t value);
  // Also give Action to the event that opens a window [false].
  bool IncludeFirst() const;
  void SetIncludeFirst(bool value);
  // Number of texts above which pruning gets more aggressive [50000].
  int32_t MaxFilterCacheSize() const;
  void SetMaxFilterCacheSize(int32_t value);
  // Number of texts before pruning starts [1000]; doubles while the cache grows.
  int32_t DefaultFilterCacheSize() const;
  void SetDefaultFilterCacheSize(int32_t value);
  // Event property that receives the number of suppressed repetitions [""; none].
  std::string FilterCountPropertyName() const;
  void SetFilterCountPropertyName(std::string value);
  // Format with hole {0} appended to the message with that number [""; none].
  std::string FilterCountMessageAppendFormat() const;
  void SetFilterCountMessageAppendFormat(std::string value);
  // Accepted; no effect on behaviour [true].
  bool OptimizeBufferReuse() const;
  void SetOptimizeBufferReuse(bool value);
  // Reserved size of the rendering buffer [1000].
  int32_t OptimizeBufferDefaultLength() const;
  void SetOptimizeBufferDefaultLength(int32_t value);

  // ---- Inspection (tests, diagnostics) ----

  // The number of distinct texts remembered.
  std::size_t CachedKeyCount() const;
  // Whether `text` (already cut) is remembered.
  bool HasCachedKey(std::string_view text) const;

 protected:
  FilterResult Check(const LogEventInfo& logEvent) override;

 private:
  // Hash of a key: its length and no more than its first 100 bytes.
  struct KeyHash {
    std::size_t operator()(std::string_view text) const noexcept;
  };
  // Keys view the StringBuffer of their own entry.
  using Cache = std::unordered_map<std::string_view, std::unique_ptr<FilterInfo>, KeyHash>;

  FilterResult CheckLocked(const LogEventInfo& logEvent, bool& restartWindow);
  void AddEntry(std::string_view key, const LogEventInfo& logEvent);
  void PruneFilterCache(Platform::DateTime time, int32_t timeoutSeconds);
  void ReportRepetitions(const LogEventInfo& logEvent, int32_t count) const;

  mutable std::mutex mutex_;
  int32_t timeoutSeconds_ = 10;
  int32_t maxLength_ = 1000;
  bool includeFirst_ = false;
  int32_t maxFilterCacheSize_ = 50000;
  int32_t defaultFilterCacheSize_ = 1000;
  std::string filterCountPropertyName_;
  std::string filterCountMessageAppendFormat_;
  bool optimizeBufferReuse_ = true;
  int32_t optimizeBufferDefaultLength_ = 1000;

  std::string renderBuffer_;
  Cache cache_;
  std::vector<Cache::node_type> recycled_;
};

}  // namespace Inkwell::Filters
