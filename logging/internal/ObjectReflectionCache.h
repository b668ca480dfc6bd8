// ObjectReflectionCache: turns any value into a list of named values, deciding once per run-time
// type how that type is read, and remembering the answer.
//
// The run-time type of a value is its kind ("System.Int32", "System.String", ...) or its object's
// registered type (Platform::Value::GetType()). Per type the cache decides:
//   - simple values, written as text: every kind that is no object or exception, objects
//     implementing Platform::IFormattable, boxed URIs and type descriptors, streams, and classes
//     registered under the callable, stream, URI and reflection-descriptor names ("System.Delegate",
//     "System.IO.Stream", "System.Uri", "System.Type", "System.Reflection.MemberInfo",
//     "System.Reflection.Assembly", "System.Reflection.Module"), and classes without readable
//     properties;
//   - dictionaries walked entry by entry: Platform::ValueDictionary (text to value; a lookup by name
//     asks the dictionary itself, with its own case rule), Platform::TextDictionary (text to text),
//     and any other Platform::IDictionary keyed by text (entries in the dictionary's order, the key's
//     invariant text as name, "" for a null key). A dictionary with other keys, and a list of pairs
//     (Platform::KeyValueList, like any plain collection), is no dictionary: it is reflected like
//     any object;
//   - reflected objects: the readable, non-indexed properties of the registered type (its own, then
//     its bases'). An exception (one of ours) lists first an extra entry "Type" holding its type's
//     full name, then the properties registered for its kind; a foreign exception (std::bad_alloc,
//     another std::exception) lists only "Type" and "Message".
//
// Lookups by name compare ordinally (case-sensitive), through a table of name hashes built on the
// first lookup by name of a type (an exception's at once) and kept in the cache; enumeration alone
// never builds it. A getter that throws gives a null value; an entry that cannot be read is logged
// at Debug ("Failed to get property value for object: {0}") and enumerates as an empty item
// (no name, no value). Nothing throws to the caller.
//
// The type cache is an MruCache of 10000 types, made on first use and published with a
// compare-exchange. The cache is safe from any thread; lists and enumerators are per-call values
// for one thread.
//
// Example:
//   ObjectReflectionCache cache;
//   ObjectReflectionCache::ObjectPropertyList list = cache.LookupObjectProperties(value);
//   if (list.IsSimpleValue()) { write value as text }
//   else for (const ObjectReflectionCache::PropertyValue& property : list) { property.Name, property.Value }
//   Platform::Value name;
//   const std::string path[] = {"Customer", "Name"};
//   if (cache.TryGetObjectProperty(order, path, name)) ...
//
// The cache is the service repository's default IObjectTypeTransformer; as such it transforms
// nothing (TryTransformObject gives nullopt).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/config/IObjectTypeTransformer.h"
#include "logging/config/IServiceProvider.h"
#include "platform/TypeCode.h"
#include "platform/Value.h"

namespace Inkwell::Internal {

class ObjectReflectionCache final : public Config::IObjectTypeTransformer {
 public:
  static constexpr int32_t kMaxCacheCapacity = 10000;

  // One named value: values read through a property descriptor or from a dictionary carry
  // TypeCode::Object, values read through the name-hash table the code of the property's type
  // ("Type" of an exception: String).
  struct PropertyValue {
    std::string Name;
    Platform::Value Value;
    Platform::TypeCode Code = Platform::TypeCode::Object;
  };

  // The cached answer for one type (opaque).
  struct ObjectPropertyInfos;
  class TypeCache;

  // The answer for one object: the object and its type's answer.
  class ObjectPropertyList {
   public:
    class Enumerator {
     public:
      // Advances to the next item; false after the last.
      bool MoveNext();
      const PropertyValue& Current() const noexcept { return current_; }

     private:
      friend class ObjectPropertyList;
      Enumerator(Platform::Value object, std::shared_ptr<const ObjectPropertyInfos> infos);

      Platform::Value object_;
      std::shared_ptr<const ObjectPropertyInfos> infos_;
      std::vector<std::pair<Platform::Value, Platform::Value>> entries_;  // a dictionary's snapshot
      std::size_t index_ = 0;
      bool started_ = false;
      PropertyValue current_;
    };

    // Range-for over the items (an input range).
    class Iterator {
     public:
      using iterator_category = std::input_iterator_tag;
      using value_type = PropertyValue;
      using difference_type = std::ptrdiff_t;
      using pointer = const PropertyValue*;
      using reference = const PropertyValue&;

      Iterator() = default;
      reference operator*() const noexcept { return enumerator_->Current(); }
      pointer operator->() const noexcept { return &enumerator_->Current(); }
      Iterator& operator++() {
        if (!enumerator_->MoveNext()) enumerator_.reset();
        return *this;
      }
      void operator++(int) { ++*this; }
      friend bool operator==(const Iterator& iterator, std::default_sentinel_t) noexcept {
        return iterator.enumerator_ == nullptr;
      }

     private:
      friend class ObjectPropertyList;
      explicit Iterator(std::shared_ptr<Enumerator> enumerator) : enumerator_(std::move(enumerator)) {}
      std::shared_ptr<Enumerator> enumerator_;
    };

    // An empty list: a simple value of null.
    ObjectPropertyList();

    const Platform::Value& Object() const noexcept { return object_; }
    // True when the object is to be written as text (no properties, no dictionary entries).
    bool IsSimpleValue() const noexcept;
    // The item of that name (ordinal): a property, or a dictionary entry. False when none.
    bool TryGetPropertyValue(std::string_view name, PropertyValue& value) const;
    // The items in property (or entry) order.
    Enumerator GetEnumerator() const { return Enumerator(object_, infos_); }
    Iterator begin() const;
    std::default_sentinel_t end() const noexcept { return {}; }

   private:
    friend class ObjectReflectionCache;
    ObjectPropertyList(Platform::Value object, std::shared_ptr<const ObjectPropertyInfos> infos,
                       std::shared_ptr<TypeCache> cache);

    Platform::Value object_;
    // Replaced by the completed answer on the first lookup by name.
    mutable std::shared_ptr<const ObjectPropertyInfos> infos_;
    std::shared_ptr<TypeCache> cache_;
  };

  // serviceProvider: the services of the owning configuration (held weakly; may be empty).
  // maxCapacity: the number of types the cache keeps.
  explicit ObjectReflectionCache(std::weak_ptr<Config::IServiceProvider> serviceProvider = {},
                                 int32_t maxCapacity = kMaxCacheCapacity);
  ~ObjectReflectionCache() override;
  ObjectReflectionCache(const ObjectReflectionCache&) = delete;
  ObjectReflectionCache& operator=(const ObjectReflectionCache&) = delete;

  // The service provider the cache was made for (null when gone or none).
  std::shared_ptr<Config::IServiceProvider> ServiceProvider() const { return serviceProvider_.lock(); }

  // The named values of the object (a simple value for null and for simple types).
  ObjectPropertyList LookupObjectProperties(const Platform::Value& object);
  // The part of the lookup answered by the cache and the dictionary test alone: true with the list
  // when the object is a dictionary or its type is cached already.
  bool TryLookupExpandoObject(const Platform::Value& object, ObjectPropertyList& list);
  // Follows the path of property names from the object (an empty path gives the object). False
  // when a value on the way is null or lacks the next name.
  bool TryGetObjectProperty(const Platform::Value& object, std::span<const std::string> path, Platform::Value& value);

  // The default transformer: nothing is replaced.
  std::optional<Platform::Value> TryTransformObject(const Platform::Value& value) override;

 private:
  std::shared_ptr<TypeCache> Cache();

  std::weak_ptr<Config::IServiceProvider> serviceProvider_;
  int32_t maxCapacity_;
  struct CacheSlot;
  std::unique_ptr<CacheSlot> cacheSlot_;
};

}  // namespace Inkwell::Internal
