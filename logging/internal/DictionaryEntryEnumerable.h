// DictionaryEntryEnumerable: walks the entries of a non-generic dictionary (Platform::IDictionary)
// one by one; a null dictionary walks nothing (EmptyDictionaryEnumerator). The entries are a
// snapshot taken when the enumerable is made.
//
// Example:
//   for (const DictionaryEntry& entry : DictionaryEntryEnumerable(dictionary.get())) ...
#pragma once

#include <utility>
#include <vector>

#include "platform/Collections.h"
#include "platform/Value.h"

namespace Inkwell::Internal {

struct DictionaryEntry {
  Platform::Value Key;
  Platform::Value Value;
};

class DictionaryEntryEnumerable {
 public:
  using const_iterator = std::vector<DictionaryEntry>::const_iterator;

  explicit DictionaryEntryEnumerable(const Platform::IDictionary* dictionary) {
    if (dictionary == nullptr) return;
    for (auto& [key, value] : dictionary->GetEntries()) entries_.push_back(DictionaryEntry{std::move(key), std::move(value)});
  }

  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }
  bool Empty() const noexcept { return entries_.empty(); }

 private:
  std::vector<DictionaryEntry> entries_;
};

}  // namespace Inkwell::Internal
