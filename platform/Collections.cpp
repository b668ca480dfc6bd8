/*
 * Default dictionary lookup by linear scan with Value::Equals, and KeyValueList's text-key test.
 */
#include "platform/Collections.h"

#include <algorithm>

namespace Platform {

std::optional<Value> IDictionary::TryGetValue(const Value& key) const {
  for (auto& [entryKey, entryValue] : GetEntries()) {
    // Scans in entry order, so when keys repeat the first match wins.
    if (entryKey.Equals(key)) return entryValue;
  }
  return std::nullopt;
}

// An empty list counts as text-keyed, because all_of is true over no elements.
bool KeyValueList::HasTextKeys() const {
  return std::all_of(entries_.begin(), entries_.end(),
                     [](const std::pair<Value, Value>& entry) { return entry.first.TryGet<std::string>() != nullptr; });
}

}  // namespace Platform
