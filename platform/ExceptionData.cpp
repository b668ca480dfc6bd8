/*
 * Implements ExceptionData by guarding one insertion-ordered map with one mutex, held for the
 * whole of each member, so that an exception and its copies used from several threads see whole
 * entries. Set and Add reject a null key before taking the lock; the other members take any key.
 */
#include "platform/ExceptionData.h"

#include "platform/Exception.h"

namespace Platform {

namespace {

void CheckKey(const Value& key) {
  // The check runs before the lock, so a null key throws ArgumentNullException "key" and leaves
  // the map untouched.
  if (key.IsNull()) throw ArgumentNullException("key");
}

}  // namespace

void ExceptionData::Set(const Value& key, Value value) {
  CheckKey(key);
  std::lock_guard lock(mutex_);
  entries_.Set(key, std::move(value));
}

void ExceptionData::Add(const Value& key, Value value) {
  CheckKey(key);
  std::lock_guard lock(mutex_);
  entries_.Add(key, std::move(value));
}

// No null check here: a null key is just looked up, and Remove returns whether it was there.
bool ExceptionData::Remove(const Value& key) {
  std::lock_guard lock(mutex_);
  return entries_.Remove(key);
}

bool ExceptionData::ContainsKey(const Value& key) const {
  std::lock_guard lock(mutex_);
  return entries_.ContainsKey(key);
}

void ExceptionData::Clear() {
  std::lock_guard lock(mutex_);
  entries_.Clear();
}

std::size_t ExceptionData::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.Count();
}

std::optional<Value> ExceptionData::TryGetValue(const Value& key) const {
  std::lock_guard lock(mutex_);
  const Value* found = entries_.Find(key);
  // The value is copied out while the lock is held; the pointer into the map is never handed past
  // the lock.
  return found ? std::optional<Value>(*found) : std::nullopt;
}

std::vector<std::pair<Value, Value>> ExceptionData::GetEntries() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<Value, Value>> entries;
  entries.reserve(entries_.Count());
  // A snapshot in insertion order, copied under the lock so callers can walk it without holding
  // the mutex.
  for (const auto& [key, value] : entries_) entries.emplace_back(key, value);
  return entries;
}

}  // namespace Platform
