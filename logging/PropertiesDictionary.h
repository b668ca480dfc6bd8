// PropertiesDictionary: the named values of one log event, from two sources: the holes of its
// message template (MessageTemplateParameter, in template order) and properties set explicitly.
// Both read as one dictionary from key (a Value, normally text) to value.
//
// Two modes:
//   list-only  at most 10 template parameters with pairwise distinct names (ordinal) and nothing
//              else: no hash table exists, lookups scan the list.
//   table      a hash table (Platform::OrderedMap with PropertyKeyComparer) holds every visible
//              entry, each flagged as template parameter or explicit property; the parameter list
//              then only fixes the order of the parameter entries. Entered on the first write, on
//              more than 10 or duplicate parameter names, on first use of EventProperties(), or at
//              construction with a capacity of 4 or more; never left.
// Template parameters: a second parameter with a name already taken by a parameter is renamed
// "<name>_1", "<name>_2", ... (GenerateUniquePropertyName) and the list takes the new name; a
// parameter whose name is already an explicit property is skipped (the property keeps its value).
//
// Lookup: text keys compare ordinally (case-sensitive); IgnoreCasePropertyKey looks a name up
// ignoring case (in table mode which of several case variants it finds is the table's chain order;
// in list-only mode the first parameter in list order).
//
// Enumeration (PropertyDictionaryEnumerator, also range-for over the dictionary and its Keys() and
// Values() views): template parameters first, in template order (those removed or overridden by an
// explicit property are skipped), then explicit properties in table order (insertion order; a
// position freed by a removal is taken by the next insertion). Changing the dictionary during an
// enumeration makes the enumerator's next MoveNext raise InvalidOperationException.
//
// Threads: one thread fills the dictionary; afterwards any number of threads may read it. Building
// the table from the parameter list on first use by a reader is safe: the table is published with a
// compare-exchange, the first creator wins and the others discard their copy. Writes concurrent with
// anything else are not.
//
// Example:
//   PropertiesDictionary properties({MessageTemplateParameter("user", "alice", std::nullopt, CaptureType::Normal)});
//   properties.Set("requestId", 17);
//   for (const auto& [key, value] : properties) ...           // user = alice, requestId = 17
//   Platform::Value v;
//   properties.TryGetValue(PropertiesDictionary::IgnoreCasePropertyKey("USER"), v);  // true, "alice"
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/message_templates/MessageTemplateParameter.h"
#include "platform/Object.h"
#include "platform/OrderedMap.h"
#include "platform/Value.h"

namespace Inkwell {

class PropertiesDictionary {
 public:
  using Parameter = MessageTemplates::MessageTemplateParameter;
  using ParameterList = std::vector<Parameter>;
  using Entry = std::pair<Platform::Value, Platform::Value>;

  // A key that finds a text key whatever its letter case. Also usable as a stored key (boxed in a
  // Value), where it equals text and other such keys ignoring case.
  class IgnoreCasePropertyKey final : public Platform::Object {
   public:
    explicit IgnoreCasePropertyKey(std::string name) noexcept : name_(std::move(name)) {}
    const std::string& Name() const noexcept { return name_; }
    bool Equals(const Platform::Object& other) const noexcept override;
    std::size_t GetHashCode() const noexcept override;
    std::string ToString() const override { return name_; }

   private:
    std::string name_;
  };

  // A stored value and whether it came from a template parameter.
  struct PropertyValue {
    Platform::Value Value;
    bool IsMessageProperty = false;
  };

  // Hash and equality of the table's keys. Text hashes ignoring case (so it meets IgnoreCasePropertyKey
  // in one bucket), null hashes to 0, other keys by their own hash. Text against an
  // IgnoreCasePropertyKey (either side) compares ignoring case; text against text ordinally; other
  // pairs by the left key's own equality; null equals only null. Transparent: lookups also take a
  // std::string_view (text, ordinal) or an IgnoreCasePropertyKey without boxing.
  struct PropertyKeyComparer {
    using is_transparent = void;
    std::size_t operator()(const Platform::Value& key) const noexcept;
    std::size_t operator()(std::string_view key) const noexcept;
    std::size_t operator()(const IgnoreCasePropertyKey& key) const noexcept { return key.GetHashCode(); }
    bool operator()(const Platform::Value& left, const Platform::Value& right) const noexcept;
    bool operator()(const Platform::Value& stored, std::string_view key) const noexcept;
    bool operator()(const Platform::Value& stored, const IgnoreCasePropertyKey& key) const noexcept;
  };

  using EventPropertiesTable = Platform::OrderedMap<Platform::Value, PropertyValue, PropertyKeyComparer, PropertyKeyComparer>;

  // The enumerator: template phase, then property phase (see the file comment). Before the first
  // MoveNext and after the last, Current and CurrentParameter raise InvalidOperationException.
  class PropertyDictionaryEnumerator {
   public:
    explicit PropertyDictionaryEnumerator(const PropertiesDictionary& dictionary) noexcept;
    // MoveNext: advances; false at the end. InvalidOperationException when the dictionary changed.
    bool MoveNext();
    // Current: (parameter name, value) or (key, value).
    Entry Current() const;
    // CurrentParameter: the stored parameter (with its format and capture type), or for an explicit
    // property one made from the key's invariant text (null key: ""), the value, no format and the
    // unknown capture type (0).
    Parameter CurrentParameter() const;
    void Reset() noexcept;

   private:
    enum class Phase : uint8_t { Before, Template, Table, After };
    void CheckVersion() const;
    bool MoveNextParameter();
    bool MoveNextProperty();

    const PropertiesDictionary* dictionary_;
    const EventPropertiesTable* table_;  // as it was when the enumeration began
    uint64_t version_;
    Phase phase_ = Phase::Before;
    std::size_t index_ = 0;
    EventPropertiesTable::const_iterator position_{};
  };

  // Input iterator over an enumerator; `Project` turns the enumerator's position into the item.
  template <typename Project>
  class EnumeratorIterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using difference_type = std::ptrdiff_t;
    using value_type = decltype(Project{}(std::declval<const PropertyDictionaryEnumerator&>()));
    using reference = value_type;
    using pointer = void;

    EnumeratorIterator() = default;
    explicit EnumeratorIterator(const PropertiesDictionary& dictionary) : enumerator_(std::in_place, dictionary) {
      if (!enumerator_->MoveNext()) enumerator_.reset();
    }
    value_type operator*() const { return Project{}(*enumerator_); }
    EnumeratorIterator& operator++() {
      if (!enumerator_->MoveNext()) enumerator_.reset();
      return *this;
    }
    void operator++(int) { ++*this; }
    // Only the end compares equal to the end.
    bool operator==(const EnumeratorIterator& other) const noexcept {
      return !enumerator_.has_value() && !other.enumerator_.has_value();
    }

   private:
    std::optional<PropertyDictionaryEnumerator> enumerator_;
  };

  struct ProjectEntry {
    Entry operator()(const PropertyDictionaryEnumerator& e) const { return e.Current(); }
  };
  struct ProjectKey {
    Platform::Value operator()(const PropertyDictionaryEnumerator& e) const { return e.Current().first; }
  };
  struct ProjectValue {
    Platform::Value operator()(const PropertyDictionaryEnumerator& e) const { return e.Current().second; }
  };
  using Iterator = EnumeratorIterator<ProjectEntry>;

  // Read-only live view of the keys.
  class KeyCollection {
   public:
    explicit KeyCollection(const PropertiesDictionary& dictionary) noexcept : dictionary_(&dictionary) {}
    std::size_t Count() const noexcept { return dictionary_->Count(); }
    bool IsReadOnly() const noexcept { return true; }
    bool Contains(const Platform::Value& key) const { return dictionary_->ContainsKey(key); }
    // CopyTo: the keys in enumeration order from array[arrayIndex] on (see PropertiesDictionary::CopyTo).
    void CopyTo(std::span<Platform::Value> array, int arrayIndex) const;
    EnumeratorIterator<ProjectKey> begin() const { return EnumeratorIterator<ProjectKey>(*dictionary_); }
    EnumeratorIterator<ProjectKey> end() const noexcept { return {}; }

   private:
    const PropertiesDictionary* dictionary_;
  };

  // Read-only live view of the values.
  class ValueCollection {
   public:
    explicit ValueCollection(const PropertiesDictionary& dictionary) noexcept : dictionary_(&dictionary) {}
    std::size_t Count() const noexcept { return dictionary_->Count(); }
    bool IsReadOnly() const noexcept { return true; }
    // Contains: false when the dictionary is empty; otherwise builds the table (as EventProperties())
    // and tests whether any entry holds an equal value (Value::Equals).
    bool Contains(const Platform::Value& value) const;
    void CopyTo(std::span<Platform::Value> array, int arrayIndex) const;
    EnumeratorIterator<ProjectValue> begin() const { return EnumeratorIterator<ProjectValue>(*dictionary_); }
    EnumeratorIterator<ProjectValue> end() const noexcept { return {}; }

   private:
    const PropertiesDictionary* dictionary_;
  };

  PropertiesDictionary() noexcept = default;
  // With template parameters (installed through SetMessageProperties when there is at least one).
  explicit PropertiesDictionary(ParameterList messageParameters);
  // With a table made at once when initialCapacity is 4 or more.
  explicit PropertiesDictionary(int initialCapacity);
  PropertiesDictionary(const PropertiesDictionary&) = delete;
  PropertiesDictionary& operator=(const PropertiesDictionary&) = delete;
  ~PropertiesDictionary();

  // IsEmpty: no table entries and no template parameters.
  bool IsEmpty() const noexcept;
  // Count: the table's entries when it exists, else the number of template parameters.
  std::size_t Count() const noexcept;
  // HasEventProperties: whether the table exists (the dictionary left list-only mode).
  bool HasEventProperties() const noexcept { return TableOrNull() != nullptr; }

  // EventProperties: the table, built from the template parameters on first use.
  const EventPropertiesTable& EventProperties() const;
  // MessageProperties: the template parameters (duplicates carry the names they were given).
  const ParameterList& MessageProperties() const noexcept { return messageProperties_; }
  // SetMessageProperties: replaces the template parameters. Entries of the old parameters leave the
  // table (explicit properties of the same names stay); the new ones are inserted by the rule above.
  void SetMessageProperties(ParameterList messageProperties);

  // The value under key; an absent key raises KeyNotFoundException.
  Platform::Value operator[](const Platform::Value& key) const;
  Platform::Value operator[](const IgnoreCasePropertyKey& key) const;
  // Set: stores the value as an explicit property, replacing an entry with an equal key (a template
  // parameter of that name becomes an explicit property).
  void Set(Platform::Value key, Platform::Value value);
  // Add: inserts an explicit property; a present key (of either origin) raises ArgumentException.
  void Add(Platform::Value key, Platform::Value value);
  bool ContainsKey(const Platform::Value& key) const { return Find(key) != nullptr; }
  bool ContainsKey(const IgnoreCasePropertyKey& key) const { return Find(key) != nullptr; }
  // TryGetValue: copies the value into `value` when found; returns whether it was.
  bool TryGetValue(const Platform::Value& key, Platform::Value& value) const;
  bool TryGetValue(const IgnoreCasePropertyKey& key, Platform::Value& value) const;
  // Remove: removes the key's entry; false when absent. A miss in list-only mode builds no table.
  bool Remove(const Platform::Value& key);
  // Remove: removes the entry only when both key and value match (Value::Equals).
  bool Remove(const Entry& item);
  // Clear: drops every entry and the template parameters.
  void Clear();

  KeyCollection Keys() const noexcept { return KeyCollection(*this); }
  ValueCollection Values() const noexcept { return ValueCollection(*this); }

  // CopyTo: the entries in enumeration order from array[arrayIndex] on. A negative index raises
  // ArgumentOutOfRangeException ("arrayIndex"); too little room from arrayIndex to the end raises
  // ArgumentException and copies nothing.
  void CopyTo(std::span<Entry> array, int arrayIndex) const;

  PropertyDictionaryEnumerator GetEnumerator() const noexcept { return PropertyDictionaryEnumerator(*this); }
  Iterator begin() const { return Iterator(*this); }
  Iterator end() const noexcept { return {}; }

  // GenerateUniquePropertyName: name + "_1" when containsKey(table, that) is false, else the first of
  // name + "_2", "_3", ... that the table does not hold.
  template <typename Table, typename ContainsKey>
  static std::string GenerateUniquePropertyName(std::string_view name, const Table& table, ContainsKey containsKey) {
    std::string candidate(name);
    candidate += "_1";
    for (uint64_t n = 2; containsKey(table, std::string_view(candidate)); ++n) {
      candidate.assign(name);
      candidate += '_';
      candidate += std::to_string(n);
    }
    return candidate;
  }

 private:
  friend class PropertyDictionaryEnumerator;

  EventPropertiesTable* TableOrNull() const noexcept { return table_.load(std::memory_order_acquire); }
  // The table, made (from the parameter list, or empty) and published first-wins when missing.
  EventPropertiesTable& EnsureTable(bool fromParameters = true) const;
  const Platform::Value* Find(const Platform::Value& key) const;
  const Platform::Value* Find(const IgnoreCasePropertyKey& key) const;
  static void InsertMessageProperties(EventPropertiesTable& table, ParameterList& parameters);
  void CheckCopyArguments(std::size_t arraySize, int arrayIndex) const;

  mutable std::atomic<EventPropertiesTable*> table_{nullptr};
  ParameterList messageProperties_;
  uint64_t version_ = 0;  // changed by every write; enumerators compare it
};

}  // namespace Inkwell
