/*
 * Implements the memory target's lock-guarded list of rendered lines and the three target hooks
 * that feed it. Each list method holds the list's mutex for its whole body, so a check and the
 * change after it cannot be split by another thread. Write renders the layout and adds the line
 * under the current limit; initialisation and close add the header and footer without it.
 */
#include "logging/targets/MemoryTarget.h"

#include <algorithm>
#include <utility>

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Inkwell::Targets {

namespace {

void CheckIndex(std::size_t index, std::size_t size) {
  if (index >= size) {
    throw Platform::ArgumentOutOfRangeException("index");
  }
}

}  // namespace

std::string MemoryTarget::ThreadSafeList::Get(std::size_t index) const {
  std::lock_guard<std::mutex> guard(mutex_);
  CheckIndex(index, items_.size());
  return items_[index];
}

void MemoryTarget::ThreadSafeList::Set(std::size_t index, std::string value) {
  std::lock_guard<std::mutex> guard(mutex_);
  CheckIndex(index, items_.size());
  items_[index] = std::move(value);
}

void MemoryTarget::ThreadSafeList::Add(std::string value) {
  std::lock_guard<std::mutex> guard(mutex_);
  items_.push_back(std::move(value));
}

void MemoryTarget::ThreadSafeList::Add(std::string value, int32_t maxCount) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Erases size - maxCount + 1 of the oldest lines. With maxCount 50 and 50 lines, one goes. If 53
  // lines are held when the limit is 50, four go, leaving 49 before the push brings the list to
  // 50. A limit of zero or less never trims.
  if (maxCount > 0 && items_.size() >= static_cast<std::size_t>(maxCount)) {
    // Down to maxCount - 1 lines, oldest first.
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(items_.size() - maxCount + 1));
  }
  items_.push_back(std::move(value));
}

void MemoryTarget::ThreadSafeList::Clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  items_.clear();
}

// IndexOf takes the lock itself, so Contains must not lock as well, since std::mutex is not
// recursive.
bool MemoryTarget::ThreadSafeList::Contains(std::string_view value) const { return IndexOf(value) >= 0; }

void MemoryTarget::ThreadSafeList::CopyTo(std::span<std::string> destination, std::size_t arrayIndex) const {
  std::lock_guard<std::mutex> guard(mutex_);
  // Tested in two steps so that the subtraction cannot wrap when arrayIndex is past the end.
  if (arrayIndex > destination.size() || destination.size() - arrayIndex < items_.size()) {
    throw Platform::ArgumentException(Platform::Wordings::ArrayPlusOffTooSmall);
  }
  std::copy(items_.begin(), items_.end(), destination.begin() + static_cast<std::ptrdiff_t>(arrayIndex));
}

int64_t MemoryTarget::ThreadSafeList::IndexOf(std::string_view value) const {
  std::lock_guard<std::mutex> guard(mutex_);
  const auto found = std::find(items_.begin(), items_.end(), value);
  return found == items_.end() ? -1 : static_cast<int64_t>(found - items_.begin());
}

void MemoryTarget::ThreadSafeList::Insert(std::size_t index, std::string value) {
  std::lock_guard<std::mutex> guard(mutex_);
  // An index equal to the size is allowed and appends. Only larger indexes reach CheckIndex, which
  // then throws.
  if (index > items_.size()) CheckIndex(index, items_.size());
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(value));
}

void MemoryTarget::ThreadSafeList::RemoveAt(std::size_t index) {
  std::lock_guard<std::mutex> guard(mutex_);
  CheckIndex(index, items_.size());
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::size_t MemoryTarget::ThreadSafeList::Count() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return items_.size();
}

std::vector<std::string> MemoryTarget::ThreadSafeList::Snapshot() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return items_;
}

void MemoryTarget::InitializeTarget() {
  TargetWithLayoutHeaderAndFooter::InitializeTarget();
  // The header is added without the limit, so once events arrive a small MaxLogsCount can trim it
  // away like any other line.
  if (const auto header = Header()) logs_.Add(RenderLogEvent(header, *LogEventInfo::CreateNullEvent()));
}

void MemoryTarget::CloseTarget() {
  // The footer is appended without trimming, so a list already at MaxLogsCount ends one line above
  // it.
  if (const auto footer = Footer()) logs_.Add(RenderLogEvent(footer, *LogEventInfo::CreateNullEvent()));
  TargetWithLayoutHeaderAndFooter::CloseTarget();
}

void MemoryTarget::Write(const LogEventInfo& logEvent) {
  logs_.Add(RenderLogEvent(Layout(), logEvent), MaxLogsCount());
}

}  // namespace Inkwell::Targets
