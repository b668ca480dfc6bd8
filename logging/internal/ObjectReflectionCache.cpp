/*
 * Describes values as lists of named properties for the logger. LookupObjectProperties picks how a
 * value is read: value dictionaries go by key lookup, other dictionaries keyed by text by their
 * entries, foreign exceptions by a fixed Type/Message pair, and other objects by their valid
 * public reflected properties or as plain text. The chosen infos are kept per type in a
 * most-recently-used cache that is made on first use and published through a slot.
 * ObjectPropertyList enumerates or looks up properties over those shared infos. For reflected
 * types, the first lookup by name builds a hashed table and stores it back in the cache, so later
 * lists of that type reuse it.
 */
#include "logging/internal/ObjectReflectionCache.h"

#include <array>
#include <exception>
#include <functional>
#include <string_view>

#include "logging/InternalLogger.h"
#include "logging/config/ReflectionHelpers.h"
#include "logging/internal/MruCache.h"
#include "logging/internal/PublishedPointer.h"
#include "platform/Collections.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/IFormattable.h"
#include "platform/Stream.h"
#include "platform/TypeInfo.h"
#include "platform/TypeOf.h"
#include "platform/Uri.h"

namespace Inkwell::Internal {

namespace {

using Platform::TypeCode;
using Platform::Value;

enum class InfoKind : uint8_t {
  Simple,           // written as text
  Reflected,        // properties (and for exceptions the "Type" entry)
  ValueDictionary,  // Platform::ValueDictionary: entries, lookups ask the dictionary
  TextDictionary,   // Platform::TextDictionary: entries
  EntryDictionary,  // another dictionary keyed by text: entries in its order
};

// One entry of the table used for lookup by name: the name, how to read it from an object, its
// type code, and the name's precomputed hash.
struct FastPropertyLookup {
  std::string Name;
  std::function<Value(const Value& object)> ValueLookup;
  TypeCode Code = TypeCode::Empty;
  std::size_t NameHash = 0;
};

// Equal texts always hash alike, so a hash mismatch can skip the string compare.
std::size_t NameHash(std::string_view name) noexcept { return std::hash<std::string_view>()(name); }

// The object behind a value: the object itself, or our exception; nullptr otherwise.
const Platform::Object* ObjectOf(const Value& value) noexcept {
  if (const auto& object = value.AsObject()) return object.get();
  // An exception_ptr yields its object only when it holds a platform exception; a foreign
  // exception gives nullptr.
  if (const auto* error = value.TryGet<std::exception_ptr>()) return Platform::AsPlatformException(*error);
  return nullptr;
}

bool IsForeignException(const Value& value) noexcept {
  const auto* error = value.TryGet<std::exception_ptr>();
  return error != nullptr && Platform::AsPlatformException(*error) == nullptr;
}

// Type names (of a class, a base or an interface) whose objects are written as text.
bool IsSimpleTypeName(std::string_view name) noexcept {
  // Names are compared exactly with full names, so a type outside this list is never matched by a
  // prefix.
  static constexpr std::array<std::string_view, 8> kNames = {
      "System.IFormattable",         "System.Uri",           "System.Delegate",
      "System.Type",                 "System.IO.Stream",     "System.Reflection.MemberInfo",
      "System.Reflection.Assembly", "System.Reflection.Module"};
  for (std::string_view simple : kNames) {
    if (name == simple) return true;
  }
  return false;
}

bool IsSimpleType(const Platform::TypeInfo& type) noexcept {
  // Walks the type and each base, checking its name and every interface name it lists; null
  // interface entries are skipped.
  for (const Platform::TypeInfo* current = &type; current != nullptr; current = current->BaseType()) {
    if (IsSimpleTypeName(current->FullName())) return true;
    for (const Platform::TypeInfo* implemented : current->Interfaces()) {
      if (implemented != nullptr && IsSimpleTypeName(implemented->FullName())) return true;
    }
  }
  return false;
}

// Simple-to-text: every value that is no object or exception, and objects of the listed kinds.
bool IsSimpleToText(const Value& value, const Platform::TypeInfo& type) noexcept {
  // Exceptions are never plain text, so they always go on to be reflected.
  if (value.GetKind() == Value::Kind::Exception) return false;
  const std::shared_ptr<Platform::Object>& object = value.AsObject();
  // Values that are not objects, such as numbers, text or null, are written as text.
  if (object == nullptr) return true;
  const Platform::Object* raw = object.get();
  // Known simple kinds are recognised by a cast before the slower walk over type names.
  if (dynamic_cast<const Platform::IFormattable*>(raw) != nullptr ||
      dynamic_cast<const Platform::Stream*>(raw) != nullptr ||
      dynamic_cast<const Platform::TypeOfInternal::Boxed<Platform::Uri>*>(raw) != nullptr ||
      dynamic_cast<const Platform::TypeOfInternal::Boxed<const Platform::TypeInfo*>*>(raw) != nullptr) {
    return true;
  }
  return IsSimpleType(type);
}

// Reads one property of the object behind a value; a value with no object behind it reads as null.
Value ReadProperty(const Platform::PropertyDescriptor& property, const Value& object) {
  const Platform::Object* owner = ObjectOf(object);
  if (owner == nullptr) return Value();
  try {
    return property.GetValue(*owner);
  } catch (...) {
    return Value();  // a failing getter reads as null
  }
}

// Text keys are used as they are and a null key gives an empty name; any other key is formatted
// with the invariant culture, so the result does not depend on the current locale.
std::string KeyText(const Value& key) {
  if (const std::string* text = key.TryGet<std::string>()) return *text;
  if (key.IsNull()) return std::string();
  return key.ToString("", Platform::CultureInfo::InvariantCulture());
}

}  // namespace

// Shared read-only between every list of a type. Properties is filled only for Reflected;
// dictionary and simple infos carry none.
struct ObjectReflectionCache::ObjectPropertyInfos {
  InfoKind Kind = InfoKind::Simple;
  std::vector<const Platform::PropertyDescriptor*> Properties;
  std::shared_ptr<const std::vector<FastPropertyLookup>> FastLookup;  // null until built
};

// Maps a type to its infos, keeping at most maxCapacity entries by recent use.
class ObjectReflectionCache::TypeCache {
 public:
  explicit TypeCache(int32_t maxCapacity) : cache_(maxCapacity) {}
  bool TryGetValue(const Platform::TypeInfo* type, std::shared_ptr<const ObjectPropertyInfos>& infos) {
    return cache_.TryGetValue(type, infos);
  }
  void TryAddValue(const Platform::TypeInfo* type, const std::shared_ptr<const ObjectPropertyInfos>& infos) {
    cache_.TryAddValue(type, infos);
  }

 private:
  MruCache<const Platform::TypeInfo*, std::shared_ptr<const ObjectPropertyInfos>> cache_;
};

// Holds the TypeCache once it is made; the pointer stays empty until Cache() publishes one.
struct ObjectReflectionCache::CacheSlot {
  PublishedPointer<TypeCache> pointer;
};

namespace {

using Infos = ObjectReflectionCache::ObjectPropertyInfos;

const std::shared_ptr<const Infos>& SimpleValueInfos() {
  // Kind defaults to Simple, so every simple value shares this one infos with no properties.
  static const auto* const infos = new std::shared_ptr<const Infos>(std::make_shared<const Infos>());
  return *infos;
}

// The "Type" entry reads an exception's type name and gives null for any value that holds no
// exception.
FastPropertyLookup TypeEntry() {
  return FastPropertyLookup{"Type",
                            [](const Value& object) {
                              const auto* error = object.TryGet<std::exception_ptr>();
                              return error != nullptr ? Value(Platform::ExceptionTypeName(*error)) : Value();
                            },
                            TypeCode::String, NameHash("Type")};
}

std::shared_ptr<const std::vector<FastPropertyLookup>> BuildFastLookup(
    const std::vector<const Platform::PropertyDescriptor*>& properties, bool withTypeEntry) {
  auto lookup = std::make_shared<std::vector<FastPropertyLookup>>();
  lookup->reserve(properties.size() + (withTypeEntry ? 1 : 0));
  if (withTypeEntry) lookup->push_back(TypeEntry());
  for (const Platform::PropertyDescriptor* property : properties) {
    TypeCode code = TypeCode::Empty;
    // A property whose type cannot be read keeps TypeCode::Empty instead of failing the whole
    // table.
    try {
      code = property->PropertyType().Code();
    } catch (...) {
      code = TypeCode::Empty;
    }
    lookup->push_back(FastPropertyLookup{
        property->Name(), [property](const Value& object) { return ReadProperty(*property, object); }, code,
        NameHash(property->Name())});
  }
  return lookup;
}

// Foreign exceptions share one registered type with ours, so they are answered without the cache.
const std::shared_ptr<const Infos>& ForeignExceptionInfos() {
  // Built once: "Type" first, then "Message", both read straight from the exception_ptr.
  static const auto* const infos = [] {
    auto made = std::make_shared<Infos>();
    made->Kind = InfoKind::Reflected;
    auto lookup = std::make_shared<std::vector<FastPropertyLookup>>();
    lookup->push_back(TypeEntry());
    lookup->push_back(FastPropertyLookup{"Message",
                                         [](const Value& object) {
                                           const auto* error = object.TryGet<std::exception_ptr>();
                                           return error != nullptr ? Value(Platform::ExceptionMessage(*error))
                                                                   : Value();
                                         },
                                         TypeCode::String, NameHash("Message")});
    made->FastLookup = std::move(lookup);
    return new std::shared_ptr<const Infos>(std::move(made));
  }();
  return *infos;
}

// Example: 42 or a Uri gives the shared simple infos. An object with two valid public properties
// gives Reflected with both of them. An exception gives Reflected even with no properties, because
// of its Type entry.
std::shared_ptr<const Infos> BuildInfos(const Value& object, const Platform::TypeInfo& type) {
  if (IsSimpleToText(object, type)) return SimpleValueInfos();
  std::vector<const Platform::PropertyDescriptor*> properties;
  try {
    for (const Platform::PropertyDescriptor* property : type.AllProperties()) {
      if (Config::ReflectionHelpers::IsValidPublicProperty(property)) properties.push_back(property);
    }
  } catch (...) {
    InternalLogger::Warn(std::current_exception(), "Failed to get object properties for type: {0}", type.FullName());
    properties.clear();
  }
  const bool isException = object.GetKind() == Value::Kind::Exception;
  // A non-exception object with no valid property is written as text instead of as an empty list.
  if (!isException && properties.empty()) return SimpleValueInfos();
  auto infos = std::make_shared<Infos>();
  infos->Kind = InfoKind::Reflected;
  // Exceptions get the table at once, with Type first, so enumerating them lists Type before their
  // properties. Other types build it only on the first lookup by name.
  if (isException) infos->FastLookup = BuildFastLookup(properties, true);
  infos->Properties = std::move(properties);
  return infos;
}

// The dictionary kind of an object, or nullopt when it is no dictionary keyed by text.
std::optional<InfoKind> ChooseDictionaryKind(const Value& value) {
  const std::shared_ptr<Platform::Object>& object = value.AsObject();
  if (object == nullptr) return std::nullopt;
  const Platform::Object* raw = object.get();
  if (dynamic_cast<const Platform::ValueDictionary*>(raw) != nullptr) return InfoKind::ValueDictionary;
  if (dynamic_cast<const Platform::TextDictionary*>(raw) != nullptr) return InfoKind::TextDictionary;
  // A list of pairs is a plain collection, whatever its keys.
  if (dynamic_cast<const Platform::KeyValueList*>(raw) != nullptr) return std::nullopt;
  const auto* dictionary = dynamic_cast<const Platform::IDictionary*>(raw);
  if (dictionary == nullptr) return std::nullopt;
  try {
    // A dictionary whose key kind cannot be read is treated as no dictionary.
    if (!dictionary->HasTextKeys()) return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
  return InfoKind::EntryDictionary;
}

// Dictionary infos hold only the kind; the entries are read from the object each time it is
// enumerated.
std::shared_ptr<const Infos> DictionaryInfos(InfoKind kind) {
  auto infos = std::make_shared<Infos>();
  infos->Kind = kind;
  return infos;
}

}  // namespace

// ---- ObjectPropertyList -----------------------------------------------------------------------

ObjectReflectionCache::ObjectPropertyList::ObjectPropertyList() : infos_(SimpleValueInfos()) {}

ObjectReflectionCache::ObjectPropertyList::ObjectPropertyList(Value object,
                                                              std::shared_ptr<const ObjectPropertyInfos> infos,
                                                              std::shared_ptr<TypeCache> cache)
    : object_(std::move(object)), infos_(std::move(infos)), cache_(std::move(cache)) {}

bool ObjectReflectionCache::ObjectPropertyList::IsSimpleValue() const noexcept {
  return infos_->Kind == InfoKind::Simple;
}

// The enumerator is advanced once here, and an empty list gives an iterator with no enumerator.
// The enumerator is shared, so copies of the iterator move together.
ObjectReflectionCache::ObjectPropertyList::Iterator ObjectReflectionCache::ObjectPropertyList::begin() const {
  auto enumerator = std::make_shared<Enumerator>(GetEnumerator());
  if (!enumerator->MoveNext()) enumerator.reset();
  return Iterator(std::move(enumerator));
}

// The cost depends on the kind. Simple always gives false. A ValueDictionary asks the dictionary
// directly. Text and entry dictionaries scan their entries for an exact name. Reflected uses the
// hashed table.
bool ObjectReflectionCache::ObjectPropertyList::TryGetPropertyValue(std::string_view name,
                                                                    PropertyValue& value) const {
  switch (infos_->Kind) {
    case InfoKind::Simple:
      return false;
    case InfoKind::ValueDictionary: {
      const auto dictionary = object_.AsObjectOf<Platform::ValueDictionary>();
      const Value* found = dictionary ? dictionary->Find(name) : nullptr;
      if (found == nullptr) return false;
      // Dictionary values carry no known type, so they are reported as TypeCode::Object.
      value = PropertyValue{std::string(name), *found, TypeCode::Object};
      return true;
    }
    case InfoKind::TextDictionary:
    case InfoKind::EntryDictionary: {
      Enumerator enumerator = GetEnumerator();
      while (enumerator.MoveNext()) {
        if (enumerator.Current().Name == name) {
          value = enumerator.Current();
          return true;
        }
      }
      return false;
    }
    case InfoKind::Reflected:
      break;
  }
  // Only non-exception Reflected infos reach this without a table, since exception and foreign
  // exception infos are built with one.
  if (infos_->FastLookup == nullptr) {
    // The first lookup by name of this type: build the hash table and keep it with the type.
    auto completed = std::make_shared<Infos>(*infos_);
    completed->FastLookup = BuildFastLookup(infos_->Properties, false);
    infos_ = completed;
    // Stored back under the object's type, so later lists of that type start with the table. Lists
    // made without a cache keep it only for themselves.
    if (cache_ != nullptr && object_.GetType() != nullptr) cache_->TryAddValue(object_.GetType(), infos_);
  }
  const std::size_t hash = NameHash(name);
  for (const FastPropertyLookup& entry : *infos_->FastLookup) {
    // The hash is compared first; the name compare settles collisions.
    if (entry.NameHash == hash && entry.Name == name) {
      value = PropertyValue{entry.Name, entry.ValueLookup(object_), entry.Code};
      return true;
    }
  }
  return false;
}

// ---- Enumerator -------------------------------------------------------------------------------

ObjectReflectionCache::ObjectPropertyList::Enumerator::Enumerator(Value object,
                                                                  std::shared_ptr<const ObjectPropertyInfos> infos)
    : object_(std::move(object)), infos_(std::move(infos)) {}

// For Reflected, a table gives its entries with their type codes, so an exception starts with
// Type. Otherwise descriptors are read in order, each reported as TypeCode::Object.
bool ObjectReflectionCache::ObjectPropertyList::Enumerator::MoveNext() {
  switch (infos_->Kind) {
    case InfoKind::Simple:
      return false;
    case InfoKind::Reflected: {
      if (infos_->FastLookup != nullptr) {
        if (index_ >= infos_->FastLookup->size()) return false;
        const FastPropertyLookup& entry = (*infos_->FastLookup)[index_++];
        current_ = PropertyValue{entry.Name, entry.ValueLookup(object_), entry.Code};
        return true;
      }
      if (index_ >= infos_->Properties.size()) return false;
      const Platform::PropertyDescriptor* property = infos_->Properties[index_++];
      current_ = PropertyValue{property->Name(), ReadProperty(*property, object_), TypeCode::Object};
      return true;
    }
    case InfoKind::ValueDictionary:
    case InfoKind::TextDictionary:
    case InfoKind::EntryDictionary:
      break;
  }
  // Entries are fetched once, on the first call; a failure is logged at Debug and leaves nothing
  // to enumerate.
  if (!started_) {
    started_ = true;
    try {
      // An object that is not an IDictionary leaves entries_ empty, and enumeration ends at once.
      if (const auto* dictionary = dynamic_cast<const Platform::IDictionary*>(object_.AsObject().get())) {
        entries_ = dictionary->GetEntries();
      }
    } catch (...) {
      InternalLogger::Debug(std::current_exception(), "Failed to get property value for object: {0}",
                            object_.GetType() != nullptr ? object_.GetType()->FullName() : std::string());
      entries_.clear();
    }
  }
  if (index_ >= entries_.size()) return false;
  const auto& [key, entryValue] = entries_[index_++];
  // A key that fails to format still counts as an entry, returned as an empty PropertyValue.
  try {
    current_ = PropertyValue{KeyText(key), entryValue, TypeCode::Object};
  } catch (...) {
    InternalLogger::Debug(std::current_exception(), "Failed to get property value for object: {0}",
                          object_.GetType() != nullptr ? object_.GetType()->FullName() : std::string());
    current_ = PropertyValue{};
  }
  return true;
}

// ---- ObjectReflectionCache ----------------------------------------------------------------------

ObjectReflectionCache::ObjectReflectionCache(std::weak_ptr<Config::IServiceProvider> serviceProvider,
                                             int32_t maxCapacity)
    : serviceProvider_(std::move(serviceProvider)),
      maxCapacity_(maxCapacity),
      cacheSlot_(std::make_unique<CacheSlot>()) {}

ObjectReflectionCache::~ObjectReflectionCache() = default;

// Made on first use. When two callers race, both use what PublishIfEmpty returns.
std::shared_ptr<ObjectReflectionCache::TypeCache> ObjectReflectionCache::Cache() {
  std::shared_ptr<TypeCache> cache = cacheSlot_->pointer.Load();
  if (cache == nullptr) cache = cacheSlot_->pointer.PublishIfEmpty(std::make_shared<TypeCache>(maxCapacity_));
  return cache;
}

// True for value dictionaries, which are never cached, for any type already in the cache whatever
// its kind, and for dictionaries keyed by text, which are cached here. Once LookupObjectProperties
// has cached a reflected or simple type, this also answers true for it.
bool ObjectReflectionCache::TryLookupExpandoObject(const Value& object, ObjectPropertyList& list) {
  if (object.IsNull()) return false;
  if (object.AsObjectOf<Platform::ValueDictionary>() != nullptr) {
    static const auto* const valueDictionary =
        new std::shared_ptr<const Infos>(DictionaryInfos(InfoKind::ValueDictionary));
    list = ObjectPropertyList(object, *valueDictionary, nullptr);
    return true;
  }
  // Foreign exceptions share one registered type with platform exceptions, so they must not reach
  // the type cache.
  if (IsForeignException(object)) return false;
  const Platform::TypeInfo* type = object.GetType();
  if (type == nullptr) return false;
  std::shared_ptr<TypeCache> cache = Cache();
  std::shared_ptr<const Infos> infos;
  if (cache->TryGetValue(type, infos)) {
    list = ObjectPropertyList(object, std::move(infos), std::move(cache));
    return true;
  }
  if (std::optional<InfoKind> kind = ChooseDictionaryKind(object)) {
    infos = DictionaryInfos(*kind);
    cache->TryAddValue(type, infos);
    list = ObjectPropertyList(object, std::move(infos), std::move(cache));
    return true;
  }
  return false;
}

// The order matters: the cached or dictionary answer comes first, then foreign exceptions, then
// values with no type as text, and only then is the type reflected.
ObjectReflectionCache::ObjectPropertyList ObjectReflectionCache::LookupObjectProperties(const Value& object) {
  ObjectPropertyList list;
  if (TryLookupExpandoObject(object, list)) return list;
  if (IsForeignException(object)) return ObjectPropertyList(object, ForeignExceptionInfos(), nullptr);
  const Platform::TypeInfo* type = object.GetType();
  if (type == nullptr) return ObjectPropertyList(object, SimpleValueInfos(), nullptr);
  std::shared_ptr<const Infos> infos = BuildInfos(object, *type);
  std::shared_ptr<TypeCache> cache = Cache();
  // Simple results are cached too, so the next value of this type is answered by the cache without
  // reflecting.
  cache->TryAddValue(type, infos);
  return ObjectPropertyList(object, std::move(infos), std::move(cache));
}

// Each name is read from the previous result. Example: path {"A", "B"} reads A from object, then B
// from that value. A null midway or a missing name gives false with value untouched; an empty path
// gives the object itself.
bool ObjectReflectionCache::TryGetObjectProperty(const Value& object, std::span<const std::string> path,
                                                 Value& value) {
  Value current = object;
  for (const std::string& name : path) {
    if (current.IsNull()) return false;
    const ObjectPropertyList list = LookupObjectProperties(current);
    PropertyValue found;
    if (!list.TryGetPropertyValue(name, found)) return false;
    current = std::move(found.Value);
  }
  value = std::move(current);
  return true;
}

// Never transforms anything: every call gives nullopt.
std::optional<Value> ObjectReflectionCache::TryTransformObject(const Value&) { return std::nullopt; }

}  // namespace Inkwell::Internal
