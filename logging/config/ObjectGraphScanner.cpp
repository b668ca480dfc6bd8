/*
 * Walks object graphs from root objects and collects those that pass a kind test. It follows only
 * properties whose types count as configuration items in PropertyHelper's cached tables. `Scan`
 * goes depth first, so a parent is appended before anything beneath it. A visited set stops
 * revisits; an object enters it when one of its item properties has a value, and a collection
 * enters it when its items are listed. Every visited object is held by a shared pointer until the
 * walk ends. `FindReachable` runs one Scan over the roots and moves its result out.
 */
#include "logging/config/ObjectGraphScanner.h"

#include <exception>
#include <string>
#include <unordered_set>

#include "logging/InternalLogger.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/PropertyHelper.h"
#include "logging/internal/ExceptionHelper.h"
#include "platform/Collections.h"
#include "platform/TypeInfo.h"
#include "platform/Value.h"

namespace Inkwell::Config {

namespace {

using Platform::Value;

// Holds the state of a single walk; `Result` moves the found list out, so each Scan is used for
// one walk.
class Scan {
 public:
  Scan(ConfigurationItemFactory& registry, bool aggressive, const std::function<bool(const Platform::Object&)>& isKind)
      : registry_(registry), aggressive_(aggressive), isKind_(isKind) {}

  std::vector<std::shared_ptr<Platform::Object>> Result() && { return std::move(result_); }

  void ScanProperties(const std::shared_ptr<Platform::Object>& object, int level) {
    // Nothing is marked here. An object with no present item-property values is never marked
    // visited, so it is listed again each time another path reaches it.
    if (!object || visited_.contains(object.get())) return;
    if (isKind_(*object)) {
      result_.push_back(object);
      // In non-aggressive mode a found object ends its branch, so objects of the kind nested
      // inside it are not reported.
      if (!aggressive_) return;
    }
    const Platform::TypeInfo& type = object->GetType();
    if (InternalLogger::IsTraceEnabled()) {
      InternalLogger::Trace("{0}Scanning {1} '{2}'", std::string(level, ' '), std::string(type.Name()),
                            object->ToString());
    }
    const auto table = PropertyHelper::GetAllConfigItemProperties(registry_, type);
    for (const auto& [name, property] : *table) {
      // A table may hold a property a second time under the empty key, the extra key for a layout
      // renderer's default parameter. Skipping that key keeps the property from being scanned
      // twice.
      if (name.empty()) continue;
      if (!PropertyHelper::IsConfigurationItemType(registry_, &property->PropertyType())) continue;
      const Value value = ReadValue(*object, *property);
      if (value.IsNull()) continue;
      // The owner is marked before its values are followed, so a cycle back to it stops at the
      // check above; repeated calls for later properties return false and change nothing.
      MarkVisited(object);
      ScanPropertyForObject(value, *property, level);
    }
  }

 private:
  // A getter that throws is logged as a warning and read as null, so the caller skips that
  // property; exceptions that ExceptionHelper says must pass are rethrown.
  static Value ReadValue(const Platform::Object& object, const Platform::PropertyDescriptor& property) {
    try {
      return property.GetValue(object);
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
      InternalLogger::Warn(error, "Failed scanning property: {0}.{1}", std::string(object.GetType().Name()),
                           property.Name());
      return Value();
    }
  }

  void ScanPropertyForObject(const Value& value, const Platform::PropertyDescriptor& property, int level) {
    // The level only sets the indentation of trace lines: level 1 gives one leading space.
    ++level;
    if (InternalLogger::IsTraceEnabled()) {
      InternalLogger::Trace("{0}Scanning Property {1} '{2}' {3}", std::string(level, ' '), property.Name(),
                            value.ToString(), property.PropertyType().FullName());
    }
    const std::shared_ptr<Platform::Object>& object = value.AsObject();
    // Anything enumerable is treated as a list of items; any other value is scanned as a single
    // object, and a null object returns at once.
    if (const auto* enumerable = dynamic_cast<const Platform::IEnumerable*>(object.get())) {
      const std::vector<Value> items = ToList(object, *enumerable);
      if (!items.empty()) ScanList(items, level);
    } else {
      ScanProperties(object, level);
    }
  }

  std::vector<Value> ToList(const std::shared_ptr<Platform::Object>& object, const Platform::IEnumerable& enumerable) {
    // An empty collection returns without being marked; a Count of nullopt means unknown, so the
    // items are still fetched.
    if (enumerable.Count() == std::optional<std::size_t>(0)) return {};
    // A collection already marked yields nothing, so one collection reached by two paths is
    // searched once.
    if (!MarkVisited(object)) return {};
    // The items are the collection's own snapshot: a property's getter returns a copy taken under
    // its owner's lock, and a collection object lists its items under its own.
    return enumerable.GetItems();
  }

  void ScanList(const std::vector<Value>& items, int level) {
    // Callers pass only non-empty lists. The first item decides for the whole list: a non-null
    // first item that is not a configuration item skips every item after it. A null first item
    // passes, and null items return inside ScanProperties.
    const Value& first = items.front();
    if (!first.IsNull() && !PropertyHelper::IsConfigurationItemType(registry_, first.GetType())) return;
    for (const Value& item : items) ScanProperties(item.AsObject(), level);
  }

  // Visited objects are kept alive until the scan ends: a getter may return a new object (the boxed
  // copy of a list), and a freed one's address could come back for the next value and read as
  // visited.
  bool MarkVisited(const std::shared_ptr<Platform::Object>& object) {
    if (!visited_.insert(object.get()).second) return false;
    keepAlive_.push_back(object);
    return true;
  }

  ConfigurationItemFactory& registry_;
  bool aggressive_;
  // A reference, so the function passed to FindReachable must outlive the Scan; it is only used
  // within that call.
  const std::function<bool(const Platform::Object&)>& isKind_;
  // Raw addresses, kept valid by `keepAlive_`.
  std::unordered_set<const Platform::Object*> visited_;
  std::vector<std::shared_ptr<Platform::Object>> keepAlive_;
  std::vector<std::shared_ptr<Platform::Object>> result_;
};

}  // namespace

// Roots that are null or whose type is not a configuration item are skipped. The other roots are
// walked in the given order at level 0, all sharing one visited set.
std::vector<std::shared_ptr<Platform::Object>> ObjectGraphScanner::FindReachable(
    ConfigurationItemFactory& registry, bool aggressiveSearch, std::span<const std::shared_ptr<Platform::Object>> roots,
    const std::function<bool(const Platform::Object&)>& isKind, const std::string& kindName) {
  if (InternalLogger::IsTraceEnabled()) InternalLogger::Trace("FindReachableObject<{0}>:", kindName);
  Scan scan(registry, aggressiveSearch, isKind);
  for (const auto& root : roots) {
    if (root && PropertyHelper::IsConfigurationItemType(registry, &root->GetType())) scan.ScanProperties(root, 0);
  }
  return std::move(scan).Result();
}

}  // namespace Inkwell::Config
