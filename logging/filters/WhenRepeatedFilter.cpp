/*
 * Suppresses repeated events. Each event's rendered layout, cut to MaxLength UTF-16 units, keys a
 * map entry that records the last write time, the last filter time, the highest suppressed level
 * and the count of suppressed repeats. Check holds one mutex for the whole lookup, and the option
 * getters and setters take the same mutex, so the render buffer, map, recycled nodes and options
 * are all shared under that lock. A repeat within TimeoutSeconds of the last write, at a level no
 * higher than the recorded one, answers Action. Otherwise the event passes Neutral and carries the
 * count of suppressed repeats, if any, as a property and/or appended to its message.
 */
#include "logging/filters/WhenRepeatedFilter.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "platform/CultureInfo.h"
#include "platform/Format.h"
#include "platform/TimeSpan.h"
#include "platform/Text.h"
#include "platform/Value.h"

namespace Inkwell::Filters {

namespace {

// Only the first 100 bytes feed the hash; longer keys sharing that prefix and length collide and
// are told apart by key comparison.
constexpr std::size_t kHashedPrefix = 100;
// Upper bound on the render buffer capacity reserved from OptimizeBufferDefaultLength.
constexpr int32_t kMaxReservedBuffer = 16384;
constexpr std::size_t kInitialCapacity = 1000;

// Ticks between two stamps compared with a whole number of seconds, without overflow.
bool MoreThanSecondsApart(Platform::DateTime from, Platform::DateTime to, int64_t seconds) noexcept {
  const int64_t elapsed = to.Ticks() - from.Ticks();  // both within 0..MaxTicks
  // If seconds times ticks would overflow, no span between valid stamps can exceed it; if it would
  // underflow, every span exceeds it.
  if (seconds > std::numeric_limits<int64_t>::max() / Platform::TimeSpan::TicksPerSecond) return false;
  if (seconds < std::numeric_limits<int64_t>::min() / Platform::TimeSpan::TicksPerSecond) return true;
  return elapsed > seconds * Platform::TimeSpan::TicksPerSecond;
}

// Cuts `text` to its longest prefix of at most maxUnits UTF-16 code units (Utf16Prefix), in place
// so the buffer keeps its capacity.
void CutToUtf16Units(std::string& text, std::size_t maxUnits) {
  if (text.size() <= maxUnits) return;  // every code unit takes at least one byte
  // The full UTF-16 count is needed only once the byte count exceeds the limit.
  if (Platform::Utf16Length(text) <= maxUnits) return;
  const std::size_t offset = Platform::ByteOffsetFromUtf16Index(text, maxUnits);
  // A valid UTF-8 prefix is cut in place, which keeps the buffer's capacity. Otherwise Utf16Prefix
  // builds a new string.
  if (Platform::IsValidUtf8(std::string_view(text).substr(0, offset))) {
    text.resize(offset);
  } else {
    text = Platform::Utf16Prefix(text, maxUnits);
  }
}

// Returns a copy taken under the mutex, so string options come back whole while a check runs.
template <typename T>
T ReadLocked(std::mutex& mutex, const T& member) {
  std::lock_guard lock(mutex);
  return member;
}

template <typename T>
void WriteLocked(std::mutex& mutex, T& member, T value) {
  std::lock_guard lock(mutex);
  member = std::move(value);
}

bool IsIntegerKind(Platform::Value::Kind kind) noexcept {
  using Kind = Platform::Value::Kind;
  // Relies on the integer kinds lying contiguously from SByte to UInt64 in Kind.
  return kind >= Kind::SByte && kind <= Kind::UInt64;
}

}  // namespace

// ---- FilterInfo -------------------------------------------------------------------------------------

void WhenRepeatedFilter::FilterInfo::Refresh(const LogLevel& level, Platform::DateTime time, int32_t count) {
  // A suppressed repeat (count above 0) keeps LastLogTime and only raises Level. A written event
  // resets both to its own time and level.
  if (count != 0) {
    if (!Level || level > *Level) Level = level;
  } else {
    LastLogTime = time;
    Level = level;
  }
  LastFilterTime = time;
  FilterCount = count;
}

bool WhenRepeatedFilter::FilterInfo::HasExpired(Platform::DateTime time, int32_t timeoutSeconds) const noexcept {
  return MoreThanSecondsApart(LastLogTime, time, timeoutSeconds);
}

// With suppressed repeats, an entry is obsolete only if the timeout has passed since the last
// filtering and twice the timeout since the last write. Example: timeout 10, write at 0, filtered
// at 15: at 22 the filter gap is 7, so not obsolete; at 26 the gaps are 11 and 26, so obsolete.
bool WhenRepeatedFilter::FilterInfo::IsObsolete(Platform::DateTime time, int32_t timeoutSeconds) const noexcept {
  if (FilterCount == 0) return HasExpired(time, timeoutSeconds);
  if (!MoreThanSecondsApart(LastFilterTime, time, timeoutSeconds)) return false;
  return MoreThanSecondsApart(LastLogTime, time, int64_t{timeoutSeconds} * 2);
}

// ---- Key hash -----------------------------------------------------------------------------------------

std::size_t WhenRepeatedFilter::KeyHash::operator()(std::string_view text) const noexcept {
  // Mixing the length into the starting value separates keys that share the hashed prefix but
  // differ in length.
  uint64_t hash = 14695981039346656037ULL ^ text.size();
  const std::size_t length = std::min(text.size(), kHashedPrefix);
  for (std::size_t i = 0; i < length; ++i) {
    hash ^= static_cast<unsigned char>(text[i]);
    hash *= 1099511628211ULL;
  }
  return static_cast<std::size_t>(hash);
}

// ---- Filter -------------------------------------------------------------------------------------------

WhenRepeatedFilter::WhenRepeatedFilter() {
  cache_.reserve(kInitialCapacity);
  recycled_.reserve(kInitialCapacity);
}

WhenRepeatedFilter::~WhenRepeatedFilter() = default;

FilterResult WhenRepeatedFilter::Check(const LogEventInfo& logEvent) {
  // The render buffer, map and counters are member state, so the whole check runs under one lock.
  std::lock_guard lock(mutex_);
  bool restartWindow = false;
  const FilterResult result = CheckLocked(logEvent, restartWindow);
  // With IncludeFirst, an event for a new key or an obsolete entry answers Action instead of its
  // result.
  return restartWindow && includeFirst_ ? Action() : result;
}

FilterResult WhenRepeatedFilter::CheckLocked(const LogEventInfo& logEvent, bool& restartWindow) {
  // The buffer is reused across checks, and its reserved size is clamped to 0..16384.
  const auto reserve = static_cast<std::size_t>(std::clamp(optimizeBufferDefaultLength_, 0, kMaxReservedBuffer));
  renderBuffer_.clear();
  if (renderBuffer_.capacity() < reserve) renderBuffer_.reserve(reserve);
  Layout()->Render(logEvent, renderBuffer_);
  // A negative MaxLength counts as 0, which cuts every key to the empty text.
  CutToUtf16Units(renderBuffer_, static_cast<std::size_t>(std::max(maxLength_, 0)));
  // The key views the render buffer and is valid only until the next render; AddEntry copies it.
  const std::string_view key(renderBuffer_);

  const auto found = cache_.find(key);
  if (found == cache_.end()) {
    AddEntry(key, logEvent);
    restartWindow = true;
    return FilterResult::Neutral;
  }

  FilterInfo& entry = *found->second;
  const Platform::DateTime time = logEvent.TimeStamp();
  // Computed before Refresh changes the entry's times.
  restartWindow = includeFirst_ && entry.IsObsolete(time, timeoutSeconds_);
  // A repeat is suppressed only within the timeout of the last write and at a level no higher than
  // the recorded one, so a higher-level repeat passes.
  if (!entry.HasExpired(time, timeoutSeconds_) && entry.Level && logEvent.Level() <= *entry.Level) {
    // The count saturates at the int32 maximum instead of overflowing.
    const int32_t count = entry.FilterCount < std::numeric_limits<int32_t>::max() ? entry.FilterCount + 1 : entry.FilterCount;
    entry.Refresh(logEvent.Level(), time, count);
    return Action();
  }

  int32_t suppressed = entry.FilterCount;
  // Repeats of an obsolete entry are dropped. Example: timeout 10, write at 0, three repeats up to
  // time 5, next event at 12: expired, so it passes; the filter gap is 7, so not obsolete, and 3
  // is reported.
  if (suppressed > 0 && entry.IsObsolete(time, timeoutSeconds_)) suppressed = 0;
  entry.Refresh(logEvent.Level(), time, 0);
  if (suppressed > 0) ReportRepetitions(logEvent, suppressed);
  return FilterResult::Neutral;
}

void WhenRepeatedFilter::AddEntry(std::string_view key, const LogEventInfo& logEvent) {
  const Platform::DateTime time = logEvent.TimeStamp();
  // Pruning runs only when no recycled node is available and the map exceeds
  // DefaultFilterCacheSize.
  if (recycled_.empty() && cache_.size() > static_cast<std::size_t>(std::max(defaultFilterCacheSize_, 0))) {
    const bool overFull = cache_.size() > static_cast<std::size_t>(std::max(maxFilterCacheSize_, 0));
    // An over-full map is pruned with two thirds of the timeout, for example 10 gives 6, and at
    // least 1. If it is still over the maximum, half the timeout is used.
    const int64_t timeout = overFull ? int64_t{timeoutSeconds_} * 2 / 3 : timeoutSeconds_;
    PruneFilterCache(time, static_cast<int32_t>(std::max<int64_t>(timeout, 1)));
    if (cache_.size() > static_cast<std::size_t>(std::max(maxFilterCacheSize_, 0))) {
      PruneFilterCache(time, std::max(timeoutSeconds_ / 2, 1));
    }
  }

  if (!recycled_.empty()) {
    Cache::node_type node = std::move(recycled_.back());
    recycled_.pop_back();
    FilterInfo& entry = *node.mapped();
    entry.StringBuffer.assign(key);
    entry.Refresh(logEvent.Level(), time, 0);
    // The key is set after assign, which may reallocate, so that it views the entry's current
    // buffer.
    node.key() = entry.StringBuffer;
    cache_.insert(std::move(node));
    return;
  }
  auto entry = std::make_unique<FilterInfo>();
  entry->StringBuffer.assign(key);
  entry->Refresh(logEvent.Level(), time, 0);
  // Moving the unique_ptr does not move the FilterInfo, so this view of its buffer stays valid as
  // the map key.
  const std::string_view ownKey(entry->StringBuffer);
  cache_.emplace(ownKey, std::move(entry));
}

void WhenRepeatedFilter::PruneFilterCache(Platform::DateTime time, int32_t timeoutSeconds) {
  for (auto entry = cache_.begin(); entry != cache_.end();) {
    // The next iterator is taken first because extract invalidates the current one.
    const auto next = std::next(entry);
    if (entry->second->IsObsolete(time, timeoutSeconds)) recycled_.push_back(cache_.extract(entry));
    entry = next;
  }
  const int64_t remaining = static_cast<int64_t>(cache_.size());
  // DefaultFilterCacheSize doubles while remaining keys exceed half of it and it is below the
  // maximum. The third test avoids int32 overflow. Example: 4 with 3 keys left and a maximum of 8
  // becomes 8.
  if (defaultFilterCacheSize_ < remaining * 2 && defaultFilterCacheSize_ < maxFilterCacheSize_ &&
      defaultFilterCacheSize_ <= std::numeric_limits<int32_t>::max() / 2) {
    defaultFilterCacheSize_ = std::max(defaultFilterCacheSize_ * 2, 1);
  }
  while (recycled_.size() > static_cast<std::size_t>(std::max(defaultFilterCacheSize_, 0))) recycled_.pop_back();
}

void WhenRepeatedFilter::ReportRepetitions(const LogEventInfo& logEvent, int32_t count) const {
  // The event is never a const object (events are shared as shared_ptr<LogEventInfo>); Check sees it
  // const because most filters only read it. Changes go through the event's publishing operations.
  auto& event = const_cast<LogEventInfo&>(logEvent);  // NOLINT(cppcoreguidelines-pro-type-const-cast)
  if (!filterCountPropertyName_.empty()) {
    Platform::Value current;
    // An existing integer property is only raised, never lowered: 5 stays for a count of 3, while
    // 2 becomes 3. Non-integer values are left alone.
    const bool present = event.HasProperties() && event.Properties()->TryGetValue(filterCountPropertyName_, current);
    if (!present) {
      event.PublishProperty(filterCountPropertyName_, count);
    } else if (IsIntegerKind(current.GetKind())) {
      uint64_t bits = 0;
      bool isSigned = false;
      current.TryGetIntegerBits(bits, isSigned);
      const bool smaller = isSigned ? static_cast<int64_t>(bits) < count : bits < static_cast<uint64_t>(count);
      if (smaller) event.PublishProperty(filterCountPropertyName_, count);
    }
  }
  if (!filterCountMessageAppendFormat_.empty()) {
    std::string message = event.Message();
    // The count is formatted as decimal text with the invariant culture. Example: " (+{0})" with
    // count 1 turns "Disk {state} 3" into "Disk {state} 3 (+1)".
    Platform::AppendFormat(message, Platform::CultureInfo::InvariantCulture(), filterCountMessageAppendFormat_,
                           std::to_string(count));
    event.SetMessage(std::move(message));
  }
}

// ---- Options and inspection -------------------------------------------------------------------------

int32_t WhenRepeatedFilter::TimeoutSeconds() const { return ReadLocked(mutex_, timeoutSeconds_); }
// Setters take the check's mutex, so a change applies between checks, never during one.
void WhenRepeatedFilter::SetTimeoutSeconds(int32_t value) { WriteLocked(mutex_, timeoutSeconds_, std::move(value)); }
int32_t WhenRepeatedFilter::MaxLength() const { return ReadLocked(mutex_, maxLength_); }
void WhenRepeatedFilter::SetMaxLength(int32_t value) { WriteLocked(mutex_, maxLength_, std::move(value)); }
bool WhenRepeatedFilter::IncludeFirst() const { return ReadLocked(mutex_, includeFirst_); }
void WhenRepeatedFilter::SetIncludeFirst(bool value) { WriteLocked(mutex_, includeFirst_, std::move(value)); }
int32_t WhenRepeatedFilter::MaxFilterCacheSize() const { return ReadLocked(mutex_, maxFilterCacheSize_); }
void WhenRepeatedFilter::SetMaxFilterCacheSize(int32_t value) { WriteLocked(mutex_, maxFilterCacheSize_, std::move(value)); }
int32_t WhenRepeatedFilter::DefaultFilterCacheSize() const { return ReadLocked(mutex_, defaultFilterCacheSize_); }
void WhenRepeatedFilter::SetDefaultFilterCacheSize(int32_t value) { WriteLocked(mutex_, defaultFilterCacheSize_, std::move(value)); }
std::string WhenRepeatedFilter::FilterCountPropertyName() const { return ReadLocked(mutex_, filterCountPropertyName_); }
void WhenRepeatedFilter::SetFilterCountPropertyName(std::string value) { WriteLocked(mutex_, filterCountPropertyName_, std::move(value)); }
std::string WhenRepeatedFilter::FilterCountMessageAppendFormat() const { return ReadLocked(mutex_, filterCountMessageAppendFormat_); }
void WhenRepeatedFilter::SetFilterCountMessageAppendFormat(std::string value) { WriteLocked(mutex_, filterCountMessageAppendFormat_, std::move(value)); }
bool WhenRepeatedFilter::OptimizeBufferReuse() const { return ReadLocked(mutex_, optimizeBufferReuse_); }
void WhenRepeatedFilter::SetOptimizeBufferReuse(bool value) { WriteLocked(mutex_, optimizeBufferReuse_, std::move(value)); }
int32_t WhenRepeatedFilter::OptimizeBufferDefaultLength() const { return ReadLocked(mutex_, optimizeBufferDefaultLength_); }
void WhenRepeatedFilter::SetOptimizeBufferDefaultLength(int32_t value) { WriteLocked(mutex_, optimizeBufferDefaultLength_, std::move(value)); }

// Taken under the mutex, so the count never reflects a map in the middle of a check.
std::size_t WhenRepeatedFilter::CachedKeyCount() const {
  std::lock_guard lock(mutex_);
  return cache_.size();
}

bool WhenRepeatedFilter::HasCachedKey(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return cache_.contains(text);
}

}  // namespace Inkwell::Filters
