// EnumNameCache: the text of enumeration values (EnumInfo::ToString of the value's bits), kept in
// a bounded most-recently-used cache so that a value met again is not formatted again. Safe from
// any thread.
//
// Example:
//   Inkwell::Internal::EnumNameCache names(2000);
//   names.Append(builder, info, bits);  // "Read, Write"
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "logging/internal/MruCache.h"
#include "platform/Enum.h"

namespace Inkwell::Internal {

class EnumNameCache {
 public:
  explicit EnumNameCache(int32_t capacity) : names_(capacity) {}

  // Appends the value's text to builder.
  void Append(std::string& builder, const Platform::EnumInfo& info, uint64_t bits) {
    const Key key{&info, bits};
    std::string name;
    if (!names_.TryGetValue(key, name)) {
      name = info.ToString(bits);
      names_.TryAddValue(key, name);
    }
    builder += name;
  }

 private:
  struct Key {
    const Platform::EnumInfo* info;
    uint64_t bits;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      return std::hash<const void*>()(key.info) ^ (std::hash<uint64_t>()(key.bits) * 31);
    }
  };

  MruCache<Key, std::string, KeyHash> names_;
};

}  // namespace Inkwell::Internal
