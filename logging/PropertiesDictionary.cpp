/*
 * Implements a log event's dictionary of named values that starts as a plain list of template
 * parameters and moves to a hash table once a write, a long or duplicated list, or a table request
 * needs one. PropertyKeyComparer gives text keys and IgnoreCasePropertyKey matching hashes, so
 * either kind of key can find the other in the same bucket. EnsureTable builds the table lazily,
 * seeded from the parameter list or left empty, and publishes it with a compare-exchange, so const
 * readers may create it. Each write bumps version_, and the enumerator checks it on every
 * MoveNext. The enumerator yields parameters whose table entries still carry the parameter flag,
 * then table entries flagged as explicit.
 */
#include "logging/PropertiesDictionary.h"

#include <memory>

#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/Wordings.h"

namespace Inkwell {

namespace {

using IgnoreCasePropertyKey = PropertiesDictionary::IgnoreCasePropertyKey;

// The list-only limit: a list with more entries than this fails the fast uniqueness check, so
// SetMessageProperties puts it in a table, and Find searches a table instead of scanning.
constexpr std::size_t kMaxListOnlyParameters = 10;

// Yields the IgnoreCasePropertyKey boxed in an object Value; text, null and objects of any other
// type give nullptr.
const IgnoreCasePropertyKey* AsIgnoreCaseKey(const Platform::Value& key) noexcept {
  if (key.GetKind() != Platform::Value::Kind::Object) return nullptr;
  return dynamic_cast<const IgnoreCasePropertyKey*>(key.AsObject().get());
}

// At most 10 parameters whose names are pairwise distinct (ordinal).
bool VerifyUniqueMessageTemplateParametersFast(const PropertiesDictionary::ParameterList& parameters) noexcept {
  // Zero or one name is unique by definition; more than the limit returns false unchecked, which
  // forces table mode; otherwise every pair is compared (10 names means 45 comparisons).
  if (parameters.size() <= 1) return true;
  if (parameters.size() > kMaxListOnlyParameters) return false;
  for (std::size_t i = 0; i + 1 < parameters.size(); ++i) {
    for (std::size_t j = i + 1; j < parameters.size(); ++j) {
      if (parameters[i].Name() == parameters[j].Name()) return false;
    }
  }
  return true;
}

std::string KeyText(const Platform::Value& key) { return key.ToString(); }

}  // namespace

// ---- IgnoreCasePropertyKey and PropertyKeyComparer ---------------------------------------------

bool PropertiesDictionary::IgnoreCasePropertyKey::Equals(const Platform::Object& other) const noexcept {
  // Matches only another IgnoreCasePropertyKey; text against such a key is compared ignoring case
  // by PropertyKeyComparer instead.
  const auto* key = dynamic_cast<const IgnoreCasePropertyKey*>(&other);
  return key != nullptr && Platform::EqualsOrdinalIgnoreCase(name_, key->name_);
}

std::size_t PropertiesDictionary::IgnoreCasePropertyKey::GetHashCode() const noexcept {
  return Platform::HashOrdinalIgnoreCase(name_);
}

std::size_t PropertiesDictionary::PropertyKeyComparer::operator()(const Platform::Value& key) const noexcept {
  // Null keys all share hash 0, and text hashes ignoring case, so "User", "user" and
  // IgnoreCasePropertyKey("USER") land in one bucket.
  if (key.IsNull()) return 0;
  if (const std::string* text = key.TryGet<std::string>()) return Platform::HashOrdinalIgnoreCase(*text);
  // An object by its own hash (unmixed with the kind), so a stored ignore-case key meets text.
  if (key.GetKind() == Platform::Value::Kind::Object) return key.AsObject()->GetHashCode();
  // Every other kind of key uses the Value's own hash.
  return key.GetHashCode();
}

std::size_t PropertiesDictionary::PropertyKeyComparer::operator()(std::string_view key) const noexcept {
  return Platform::HashOrdinalIgnoreCase(key);
}

bool PropertiesDictionary::PropertyKeyComparer::operator()(const Platform::Value& left,
                                                           const Platform::Value& right) const noexcept {
  // Null equals only null, never text or an object.
  if (left.IsNull() || right.IsNull()) return left.IsNull() && right.IsNull();
  const std::string* leftText = left.TryGet<std::string>();
  const std::string* rightText = right.TryGet<std::string>();
  // Two text keys compare ordinally, so "User" and "user" stay distinct entries even though they
  // hash alike.
  if (leftText && rightText) return *leftText == *rightText;
  if (leftText) {
    if (const IgnoreCasePropertyKey* key = AsIgnoreCaseKey(right)) return Platform::EqualsOrdinalIgnoreCase(*leftText, key->Name());
  } else if (rightText) {
    if (const IgnoreCasePropertyKey* key = AsIgnoreCaseKey(left)) return Platform::EqualsOrdinalIgnoreCase(key->Name(), *rightText);
  }
  // Remaining pairs, such as two objects or numbers, use the left Value's Equals.
  return left.Equals(right);
}

bool PropertiesDictionary::PropertyKeyComparer::operator()(const Platform::Value& stored,
                                                           std::string_view key) const noexcept {
  // A string_view probe is ordinal against stored text and ignores case against a stored
  // IgnoreCasePropertyKey; other stored kinds never match it.
  if (const std::string* text = stored.TryGet<std::string>()) return *text == key;
  if (const IgnoreCasePropertyKey* storedKey = AsIgnoreCaseKey(stored)) {
    return Platform::EqualsOrdinalIgnoreCase(storedKey->Name(), key);
  }
  return false;
}

bool PropertiesDictionary::PropertyKeyComparer::operator()(const Platform::Value& stored,
                                                           const IgnoreCasePropertyKey& key) const noexcept {
  // An ignore-case probe matches stored text ignoring case, so "USER" finds a stored "user".
  if (const std::string* text = stored.TryGet<std::string>()) return Platform::EqualsOrdinalIgnoreCase(*text, key.Name());
  if (const IgnoreCasePropertyKey* storedKey = AsIgnoreCaseKey(stored)) return key.Equals(*storedKey);
  return false;
}

// ---- PropertiesDictionary -----------------------------------------------------------------------

PropertiesDictionary::PropertiesDictionary(ParameterList messageParameters) {
  // An empty list leaves the dictionary list-only with nothing stored.
  if (!messageParameters.empty()) SetMessageProperties(std::move(messageParameters));
}

PropertiesDictionary::PropertiesDictionary(int initialCapacity) {
  // The capacity sets no size; it only decides whether an empty table exists from the start.
  if (initialCapacity >= 4) EnsureTable(false);
}

// The published table belongs to the dictionary and is freed here.
PropertiesDictionary::~PropertiesDictionary() { delete table_.load(std::memory_order_acquire); }

PropertiesDictionary::EventPropertiesTable& PropertiesDictionary::EnsureTable(bool fromParameters) const {
  if (EventPropertiesTable* table = TableOrNull()) return *table;
  auto made = std::make_unique<EventPropertiesTable>();
  if (fromParameters) {
    // Without a table the names are pairwise distinct, so nothing is renamed (the list stays as it is).
    for (const Parameter& parameter : messageProperties_) {
      made->TryAdd(Platform::Value(parameter.Name()), PropertyValue{parameter.Value(), true});
    }
  }
  // If another thread published first, expected receives its table, made frees this copy on
  // return, and both callers use the winner's table.
  EventPropertiesTable* expected = nullptr;
  if (table_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
    // release only after a successful exchange, so table_ takes ownership and the unique_ptr no
    // longer frees it.
    return *made.release();
  }
  return *expected;
}

bool PropertiesDictionary::IsEmpty() const noexcept {
  const EventPropertiesTable* table = TableOrNull();
  // In table mode a non-empty parameter list keeps this false even when the table holds no
  // entries.
  return (table == nullptr || table->Count() == 0) && messageProperties_.empty();
}

std::size_t PropertiesDictionary::Count() const noexcept {
  const EventPropertiesTable* table = TableOrNull();
  // In table mode the table already holds the parameter entries, so the list size is not added.
  return table ? table->Count() : messageProperties_.size();
}

const PropertiesDictionary::EventPropertiesTable& PropertiesDictionary::EventProperties() const { return EnsureTable(); }

void PropertiesDictionary::SetMessageProperties(ParameterList messageProperties) {
  EventPropertiesTable* table = TableOrNull();
  // Stays list-only only while no table exists and the new names pass the fast check; for example,
  // two parameters both named "id" fail it and go to a table.
  if (table == nullptr && VerifyUniqueMessageTemplateParametersFast(messageProperties)) {
    messageProperties_ = std::move(messageProperties);
    ++version_;
    return;
  }
  // A new table starts empty: the old parameters would only be removed from it again.
  if (table == nullptr) table = &EnsureTable(false);
  // Only entries still flagged as parameters are removed, so an explicit property sharing an old
  // parameter's name survives.
  if (!messageProperties_.empty() && table->Count() > 0) {
    for (const Parameter& old : messageProperties_) {
      const PropertyValue* entry = table->Find(std::string_view(old.Name()));
      if (entry && entry->IsMessageProperty) table->Remove(std::string_view(old.Name()));
    }
  }
  // Runs before the move because InsertMessageProperties renames duplicates in place in this list.
  InsertMessageProperties(*table, messageProperties);
  messageProperties_ = std::move(messageProperties);
  // Bumping the version makes open enumerators fail on their next step.
  ++version_;
}

void PropertiesDictionary::InsertMessageProperties(EventPropertiesTable& table, ParameterList& parameters) {
  for (Parameter& parameter : parameters) {
    // A free name is stored with the parameter flag and needs no further work.
    if (table.TryAdd(Platform::Value(parameter.Name()), PropertyValue{parameter.Value(), true})) continue;
    const PropertyValue* existing = table.Find(std::string_view(parameter.Name()));
    if (existing == nullptr || !existing->IsMessageProperty) continue;  // an explicit property wins
    // A clash with another parameter is renamed: a second "id" becomes "id_1", a third "id_2", and
    // the list entry takes the new name so enumeration finds it in the table.
    std::string unique = GenerateUniquePropertyName(
        parameter.Name(), table,
        [](const EventPropertiesTable& t, std::string_view name) { return t.ContainsKey(name); });
    table.Add(Platform::Value(unique), PropertyValue{parameter.Value(), true});
    parameter = parameter.WithName(std::move(unique));
  }
}

const Platform::Value* PropertiesDictionary::Find(const Platform::Value& key) const {
  if (const EventPropertiesTable* table = TableOrNull()) {
    const PropertyValue* found = table->Find(key);
    return found ? &found->Value : nullptr;
  }
  if (messageProperties_.empty()) return nullptr;
  // A list longer than the limit is searched through a table built from it rather than scanned.
  if (messageProperties_.size() > kMaxListOnlyParameters) {
    const PropertyValue* found = EnsureTable().Find(key);
    return found ? &found->Value : nullptr;
  }
  // A text key scans the list ordinally; the first parameter in list order with that name wins.
  if (const std::string* text = key.TryGet<std::string>()) {
    for (const Parameter& parameter : messageProperties_) {
      if (parameter.Name() == *text) return &parameter.Value();
    }
    return nullptr;
  }
  // A boxed ignore-case key is handled by the ignore-case overload; any other kind of key never
  // matches a parameter name.
  if (const IgnoreCasePropertyKey* ignoreCase = AsIgnoreCaseKey(key)) return Find(*ignoreCase);
  return nullptr;
}

const Platform::Value* PropertiesDictionary::Find(const IgnoreCasePropertyKey& key) const {
  const EventPropertiesTable* table = TableOrNull();
  // Same rule as the Value overload: a list above the limit is searched through a table built from
  // it.
  if (table == nullptr && messageProperties_.size() > kMaxListOnlyParameters) table = &EnsureTable();
  if (table != nullptr) {
    const PropertyValue* found = table->Find(key);
    return found ? &found->Value : nullptr;
  }
  // In list-only mode the first parameter in list order whose name matches ignoring case wins.
  for (const Parameter& parameter : messageProperties_) {
    if (Platform::EqualsOrdinalIgnoreCase(parameter.Name(), key.Name())) return &parameter.Value();
  }
  return nullptr;
}

bool PropertiesDictionary::TryGetValue(const Platform::Value& key, Platform::Value& value) const {
  const Platform::Value* found = Find(key);
  // On a miss, value keeps whatever it held.
  if (found) value = *found;
  return found != nullptr;
}

bool PropertiesDictionary::TryGetValue(const IgnoreCasePropertyKey& key, Platform::Value& value) const {
  const Platform::Value* found = Find(key);
  if (found) value = *found;
  return found != nullptr;
}

Platform::Value PropertiesDictionary::operator[](const Platform::Value& key) const {
  if (const Platform::Value* found = Find(key)) return *found;
  throw Platform::KeyNotFoundException(Platform::Format(Platform::Wordings::KeyNotFoundWithKey, KeyText(key)));
}

Platform::Value PropertiesDictionary::operator[](const IgnoreCasePropertyKey& key) const {
  if (const Platform::Value* found = Find(key)) return *found;
  throw Platform::KeyNotFoundException(Platform::Format(Platform::Wordings::KeyNotFoundWithKey, key.Name()));
}

void PropertiesDictionary::Set(Platform::Value key, Platform::Value value) {
  // Always moves to table mode; the entry loses the parameter flag, so a template parameter of
  // that name is skipped in the template phase and appears among the explicit properties.
  EnsureTable().Set(std::move(key), PropertyValue{std::move(value), false});
  ++version_;
}

void PropertiesDictionary::Add(Platform::Value key, Platform::Value value) {
  EventPropertiesTable& table = EnsureTable();
  // The table is already ensured, so this catches keys of either origin before Add.
  if (table.ContainsKey(key)) {
    throw Platform::ArgumentException(Platform::Format(Platform::Wordings::DuplicateKeyWithKey, KeyText(key)));
  }
  table.Add(std::move(key), PropertyValue{std::move(value), false});
  ++version_;
}

bool PropertiesDictionary::Remove(const Platform::Value& key) {
  // These early exits let a miss in list-only mode return without building a table.
  if (IsEmpty()) return false;
  if (TableOrNull() == nullptr && Find(key) == nullptr) return false;
  // Entries can only be removed from the table, so a hit forces table mode; the parameter list
  // keeps its entry, which the enumerator skips because its table entry is gone.
  if (!EnsureTable().Remove(key)) return false;
  ++version_;
  return true;
}

bool PropertiesDictionary::Remove(const Entry& item) {
  if (IsEmpty()) return false;
  if (TableOrNull() == nullptr && Find(item.first) == nullptr) return false;
  EventPropertiesTable& table = EnsureTable();
  const PropertyValue* found = table.Find(item.first);
  // Both key and value must match; a stored value that differs leaves the entry in place.
  if (found == nullptr || !found->Value.Equals(item.second)) return false;
  table.Remove(item.first);
  ++version_;
  return true;
}

void PropertiesDictionary::Clear() {
  // The table is emptied but kept, so the dictionary stays in table mode.
  if (EventPropertiesTable* table = TableOrNull()) table->Clear();
  messageProperties_.clear();
  ++version_;
}

void PropertiesDictionary::CheckCopyArguments(std::size_t arraySize, int arrayIndex) const {
  if (arrayIndex < 0) throw Platform::ArgumentOutOfRangeException("arrayIndex");
  // The index is checked against the size before subtracting, so the unsigned subtraction cannot
  // wrap; for example, size 5, index 3 and Count 3 leave room for 2, which is less than 3, so it
  // throws.
  if (static_cast<std::size_t>(arrayIndex) > arraySize || arraySize - static_cast<std::size_t>(arrayIndex) < Count()) {
    throw Platform::ArgumentException(Platform::Wordings::ArrayPlusOffTooSmall);
  }
}

void PropertiesDictionary::CopyTo(std::span<Entry> array, int arrayIndex) const {
  CheckCopyArguments(array.size(), arrayIndex);
  std::size_t at = static_cast<std::size_t>(arrayIndex);
  for (PropertyDictionaryEnumerator e(*this); e.MoveNext();) array[at++] = e.Current();
}

void PropertiesDictionary::KeyCollection::CopyTo(std::span<Platform::Value> array, int arrayIndex) const {
  dictionary_->CheckCopyArguments(array.size(), arrayIndex);
  std::size_t at = static_cast<std::size_t>(arrayIndex);
  for (PropertyDictionaryEnumerator e(*dictionary_); e.MoveNext();) array[at++] = e.Current().first;
}

void PropertiesDictionary::ValueCollection::CopyTo(std::span<Platform::Value> array, int arrayIndex) const {
  dictionary_->CheckCopyArguments(array.size(), arrayIndex);
  std::size_t at = static_cast<std::size_t>(arrayIndex);
  for (PropertyDictionaryEnumerator e(*dictionary_); e.MoveNext();) array[at++] = e.Current().second;
}

bool PropertiesDictionary::ValueCollection::Contains(const Platform::Value& value) const {
  if (dictionary_->IsEmpty()) return false;
  for (const auto& [key, stored] : dictionary_->EnsureTable()) {
    if (stored.Value.Equals(value)) return true;
  }
  return false;
}

// ---- PropertyDictionaryEnumerator ---------------------------------------------------------------

PropertiesDictionary::PropertyDictionaryEnumerator::PropertyDictionaryEnumerator(
    const PropertiesDictionary& dictionary) noexcept
    : dictionary_(&dictionary), table_(dictionary.TableOrNull()), version_(dictionary.version_) {}

void PropertiesDictionary::PropertyDictionaryEnumerator::CheckVersion() const {
  // Any write since the snapshot, including Clear or Set, changes the dictionary's version.
  if (version_ != dictionary_->version_) {
    throw Platform::InvalidOperationException(Platform::Wordings::CollectionModified);
  }
}

bool PropertiesDictionary::PropertyDictionaryEnumerator::MoveNext() {
  CheckVersion();
  switch (phase_) {
    case Phase::Before:
      phase_ = Phase::Template;
      index_ = 0;
      // The first step starts at parameter 0 and falls through to the property phase when no
      // parameter qualifies.
      return MoveNextParameter() || MoveNextProperty();
    case Phase::Template:
      ++index_;
      return MoveNextParameter() || MoveNextProperty();
    case Phase::Table:
      // Steps past the current explicit property before searching for the next one.
      ++position_;
      return MoveNextProperty();
    case Phase::After:
      return false;
  }
  return false;
}

// From index_ on, the first parameter to produce; false (leaving the template phase) when none is left.
bool PropertiesDictionary::PropertyDictionaryEnumerator::MoveNextParameter() {
  const ParameterList& parameters = dictionary_->messageProperties_;
  for (; index_ < parameters.size(); ++index_) {
    // With no table at the snapshot every parameter is produced; a table built later by a reader
    // does not change the version, so this enumerator keeps reading the list.
    if (table_ == nullptr) return true;
    const PropertyValue* entry = table_->Find(std::string_view(parameters[index_].Name()));
    // With a table, a parameter is produced only while its name's entry still carries the
    // parameter flag; removed or overridden ones are skipped.
    if (entry != nullptr && entry->IsMessageProperty) return true;
  }
  if (table_ == nullptr) {
    phase_ = Phase::After;
  } else {
    phase_ = Phase::Table;
    position_ = table_->begin();
  }
  return false;
}

// From position_ on, the first explicit property.
bool PropertiesDictionary::PropertyDictionaryEnumerator::MoveNextProperty() {
  if (phase_ != Phase::Table) return false;
  for (; position_ != table_->end(); ++position_) {
    // Parameter-flagged entries were already produced in the template phase and are skipped here.
    if (!position_->second.IsMessageProperty) return true;
  }
  phase_ = Phase::After;
  return false;
}

PropertiesDictionary::Entry PropertiesDictionary::PropertyDictionaryEnumerator::Current() const {
  if (phase_ == Phase::Template) {
    const Parameter& parameter = dictionary_->messageProperties_[index_];
    // The key is rebuilt as text from the parameter name.
    return Entry(Platform::Value(parameter.Name()), parameter.Value());
  }
  if (phase_ == Phase::Table) return Entry(position_->first, position_->second.Value);
  throw Platform::InvalidOperationException();
}

PropertiesDictionary::Parameter PropertiesDictionary::PropertyDictionaryEnumerator::CurrentParameter() const {
  if (phase_ == Phase::Template) return dictionary_->messageProperties_[index_];
  if (phase_ == Phase::Table) {
    // A null key gives empty text; the value is copied with no format and a default capture type.
    return Parameter(position_->first.ToString(std::string_view(), Platform::CultureInfo::InvariantCulture()),
                     position_->second.Value, std::nullopt, MessageTemplates::CaptureType{});
  }
  throw Platform::InvalidOperationException();
}

void PropertiesDictionary::PropertyDictionaryEnumerator::Reset() noexcept {
  // Re-snapshots the table and version, so changes made before Reset no longer make MoveNext
  // throw.
  table_ = dictionary_->TableOrNull();
  version_ = dictionary_->version_;
  phase_ = Phase::Before;
  index_ = 0;
}

}  // namespace Inkwell
