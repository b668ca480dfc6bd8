// ExceptionData: the Data() dictionary of an exception (Exception.h). Keys and values are any
// Value (a null key is ArgumentNullException "key"); entries keep their insertion order; every
// member is safe from several threads. Copies of an exception share one ExceptionData.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Collections.h"
#include "platform/Object.h"
#include "platform/OrderedMap.h"
#include "platform/Value.h"

namespace Platform {

class ExceptionData final : public Object, public IDictionary {
 public:
  ExceptionData() = default;
  ExceptionData(const ExceptionData&) = delete;
  ExceptionData& operator=(const ExceptionData&) = delete;

  // Set: adds or replaces. Add: a present key is ArgumentException.
  void Set(const Value& key, Value value);
  void Add(const Value& key, Value value);
  bool Remove(const Value& key);
  bool ContainsKey(const Value& key) const;
  void Clear();
  std::size_t Size() const;
  bool Empty() const { return Size() == 0; }

  std::optional<Value> TryGetValue(const Value& key) const override;
  std::vector<std::pair<Value, Value>> GetEntries() const override;
  bool HasTextKeys() const override { return false; }
  std::optional<std::size_t> Count() const override { return Size(); }

 private:
  mutable std::mutex mutex_;
  OrderedMap<Value, Value, ValueHash, ValueEqual> entries_;
};

}  // namespace Platform
