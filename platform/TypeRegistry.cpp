/*
 * Keeps one process-wide table of type descriptions and answers lookups by C++ type, enum, dynamic
 * object class and name. Intern and TypeOfEnum create a TypeInfo on first request. RegisterLocked
 * later fills in registered types in place, ties them to their module and indexes them by full
 * name in byName_, which Find reads. TypeOfObject caches the registered type of each dynamic class
 * in objectTypes_; each registration clears that cache and bumps a generation counter, so an
 * answer found during a registration is searched again. Lookups and Register first run
 * EnsurePlatformModule so the platform module comes first, and one reader-writer mutex guards all
 * shared maps.
 */
#include "platform/TypeRegistry.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/ModuleBuilder.h"
#include "platform/StackTrace.h"
#include "platform/Text.h"
#include "platform/TypeOf.h"
#include "platform/Wordings.h"

namespace Platform {

namespace Internal {
// PlatformTypes.cpp: the platform's own module.
ModuleBuilder DescribePlatformModule();
}  // namespace Internal

// The function-local static makes construction happen once even when first calls race, and
// references handed out stay valid for the whole process.
TypeRegistry& TypeRegistry::Instance() {
  static TypeRegistry* registry = new TypeRegistry();  // never destroyed: types are used during exit
  return *registry;
}

namespace {
// Set while this thread describes and registers the platform module, whose types intern others.
thread_local bool describingPlatform = false;
// Counts module registrations (guarded by the registry's lock), so a class resolved while a module
// was being registered is not cached with an answer that registration made stale.
std::uint64_t registrations = 0;
}  // namespace

// The describingPlatform check lets the platform's description code re-enter registry calls on
// this thread without waiting on its own call_once. Other threads block in call_once until the
// platform module is in place. If registration throws, call_once leaves the flag unset so a later
// call retries, and the Reset guard clears describingPlatform on both paths.
void TypeRegistry::EnsurePlatformModule() const {
  if (describingPlatform) return;
  std::call_once(platformOnce_, [this] {
    describingPlatform = true;
    struct Reset {
      ~Reset() { describingPlatform = false; }
    } reset;
    // The callers of this are const lookups, but registering the platform module changes the
    // registry.
    auto* self = const_cast<TypeRegistry*>(this);
    // RegisterLocked takes mutex_ itself, so it runs before the lock below is taken; that lock
    // only publishes platform_.
    const ModuleInfo& module = self->RegisterLocked(Internal::DescribePlatformModule());
    std::unique_lock lock(mutex_);
    self->platform_ = &module;
  });
}

// Checks under a shared lock first, then describes with no lock held, then inserts under an
// exclusive lock. When two threads race on one type both call describe(), but try_emplace keeps
// the first TypeInfo and drops the other description, so every caller gets the same object.
const TypeInfo& TypeRegistry::Intern(const std::type_info& type, TypeDescription (*describe)()) {
  const std::type_index key(type);
  {
    std::shared_lock lock(mutex_);
    if (auto found = types_.find(key); found != types_.end()) return *found->second;
  }
  // Described outside the lock: a description may intern the types it names.
  TypeDescription description = describe();
  std::unique_lock lock(mutex_);
  auto [entry, inserted] = types_.try_emplace(key);
  // Only a fresh slot gets a TypeInfo; an existing one, possibly already filled in by
  // registration, is left as it is.
  if (inserted) entry->second.reset(new TypeInfo(std::move(description)));
  return *entry->second;
}

// Keyed by the EnumInfo's address rather than by a C++ type. It uses the same steps as Intern:
// check under a shared lock, build unlocked, then insert if absent.
const TypeInfo& TypeRegistry::TypeOfEnum(const EnumInfo& info) {
  {
    std::shared_lock lock(mutex_);
    if (auto found = enums_.find(&info); found != enums_.end()) return *found->second;
  }
  TypeDescription description;
  description.FullName = info.FullName();
  description.Category = TypeCategory::Enumeration;
  description.Code = info.UnderlyingCode();
  description.IsValueType = true;
  description.Enum = &info;
  // The default is the enum value 0.
  description.DefaultValue = Value::FromEnum(info, 0);
  std::unique_lock lock(mutex_);
  auto [entry, inserted] = enums_.try_emplace(&info);
  if (inserted) entry->second.reset(new TypeInfo(std::move(description)));
  return *entry->second;
}

// Resolves the object's dynamic class: an exact match in types_ if that type is registered,
// otherwise the registered class or generic instance with the longest base chain that IsInstance
// accepts, otherwise Object. Example: for an unregistered subclass of Item, Object has depth 0 and
// Item (base Object) depth 1, so Item wins. Answers are cached per dynamic class in objectTypes_.
const TypeInfo& TypeRegistry::TypeOfObject(const Object& object) {
  EnsurePlatformModule();
  const std::type_index key(typeid(object));
  // Loops only when a registration lands between the search and the caching step.
  for (;;) {
    // Its own class when registered, else the most derived registered class it is an instance of.
    const TypeInfo* result = nullptr;
    std::uint64_t generation = 0;
    {
      std::shared_lock lock(mutex_);
      if (auto found = objectTypes_.find(key); found != objectTypes_.end()) return *found->second;
      // Read under the same shared lock as the search, so the comparison below catches any
      // registration that could have changed the answer.
      generation = registrations;
      if (auto own = types_.find(key); own != types_.end() && own->second->IsRegistered()) {
        result = own->second.get();
      } else {
        int bestDepth = -1;
        for (const auto& module : modules_) {
          for (const TypeInfo* type : module->Types()) {
            if (type->Category() != TypeCategory::Class && type->Category() != TypeCategory::GenericInstance) continue;
            if (!type->IsInstance(object)) continue;
            int depth = 0;
            for (const TypeInfo* base = type->BaseType(); base != nullptr; base = base->BaseType()) ++depth;
            // Strictly greater: on equal depth the first match in module registration order is
            // kept.
            if (depth > bestDepth) {
              bestDepth = depth;
              result = type;
            }
          }
        }
      }
    }
    // Called after the shared lock is released, since TypeOf may reach Intern, which locks mutex_.
    if (result == nullptr) result = &TypeOf<Object>();
    std::unique_lock lock(mutex_);
    // A module registered since the answer was found may register the class itself: look again
    // rather than keep an answer the registration has just made stale.
    if (registrations != generation) continue;
    // Another thread may have cached this class first; its entry is kept. Both answers were
    // computed against the same set of modules.
    objectTypes_.try_emplace(key, result);
    return *result;
  }
}

// Makes sure the platform module is registered before any other module.
const ModuleInfo& TypeRegistry::Register(ModuleBuilder&& module) {
  EnsurePlatformModule();
  return RegisterLocked(std::move(module));
}

// Takes mutex_ itself; the full name is formatted before locking. All checks run before any type
// is changed, so a rejected module leaves the registry untouched and is never added to modules_.
const ModuleInfo& TypeRegistry::RegisterLocked(ModuleBuilder&& builder) {
  std::unique_ptr<ModuleInfo> module = std::move(builder.module_);
  std::vector<ModuleBuilder::Pending> pending = std::move(builder.types_);
  module->fullName_ = Format(CultureInfo::InvariantCulture(), Wordings::ModuleFullName, module->name_, module->version_);

  std::unique_lock lock(mutex_);
  // Only one entry module is allowed; a second is rejected with the already-registered message and
  // an entry-module suffix.
  if (module->entry_ && entry_ != nullptr) {
    throw InvalidOperationException(Format(CultureInfo::InvariantCulture(), Wordings::TypeAlreadyRegistered,
                                           module->name_ + " (entry module)"));
  }
  // Rejects a type already owned by some module, and a type listed twice in this builder.
  // Duplicates are found by scanning the earlier pending entries, which is quadratic in the
  // builder's size.
  for (std::size_t i = 0; i < pending.size(); ++i) {
    const TypeInfo* type = pending[i].type;
    const bool twice = std::any_of(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(i),
                                   [&](const ModuleBuilder::Pending& earlier) { return earlier.type == type; });
    if (type->IsRegistered() || twice) {
      // Uses the name this builder gives when it gives one, otherwise the type's current name.
      const std::string& name = pending[i].description ? pending[i].description->FullName : type->FullName();
      throw InvalidOperationException(Format(CultureInfo::InvariantCulture(), Wordings::TypeAlreadyRegistered, name));
    }
  }
  for (ModuleBuilder::Pending& entry : pending) {
    // TypeInfos handed out by Intern are filled here in place, so references callers already hold
    // see the registered description.
    TypeInfo& type = MutableType(*entry.type);
    // Without a new description the type keeps its interned one. Either way its property and
    // method descriptors are then pointed at this TypeInfo.
    if (entry.description) type.description_ = std::move(*entry.description);
    for (PropertyDescriptor& property : type.description_.Properties) property.declaringType_ = &type;
    for (MethodDescriptor& method : type.description_.Methods) method.declaringType_ = &type;
    type.module_ = module.get();
    module->types_.push_back(&type);
    // byName_ keeps every type of a name in registration order; Find takes the first whose module
    // matches.
    byName_[type.FullName()].push_back(&type);
  }
  objectTypes_.clear();  // classes resolved to a base may now be registered themselves
  // Bumped under the exclusive lock, so a TypeOfObject that searched before this point sees a
  // changed generation and searches again.
  ++registrations;
  if (module->entry_) entry_ = module.get();
  modules_.push_back(std::move(module));
  // The ModuleInfo is owned by a unique_ptr in modules_, so its address stays stable for the
  // returned reference.
  return *modules_.back();
}

// Splits at the first comma. The left part is the type name; the module name is the text up to the
// next comma; both are trimmed. Example: " A.B ,Mod, Version=1" gives type "A.B" and module "Mod".
// Without a module name only modules searched by default match; with one, only a module of exactly
// that name matches. Any exception on the way yields nullptr.
const TypeInfo* TypeRegistry::Find(std::string_view name) const noexcept {
  try {
    EnsurePlatformModule();
    std::string_view typeName = name;
    std::string_view moduleName;
    if (const std::size_t comma = name.find(','); comma != std::string_view::npos) {
      typeName = name.substr(0, comma);
      moduleName = name.substr(comma + 1);
      moduleName = Trim(moduleName.substr(0, moduleName.find(',')));
    }
    typeName = Trim(typeName);
    std::shared_lock lock(mutex_);
    auto found = byName_.find(typeName);
    if (found == byName_.end()) return nullptr;
    for (const TypeInfo* type : found->second) {
      const ModuleInfo* module = type->Module();
      // The first match in registration order wins.
      if (moduleName.empty() ? module->IsSearchedByDefault() : module->Name() == moduleName) return type;
    }
  } catch (...) {
  }
  return nullptr;
}

// The message carries the name exactly as given, untrimmed.
const TypeInfo& TypeRegistry::GetType(std::string_view name) const {
  if (const TypeInfo* type = Find(name)) return *type;
  throw TypeLoadException(Format(CultureInfo::InvariantCulture(), Wordings::TypeLoadCouldNotLoad, name));
}

// Returns copied pointers so callers iterate without holding the lock; modules_ only grows, so the
// pointers stay valid.
std::vector<const ModuleInfo*> TypeRegistry::Modules() const {
  EnsurePlatformModule();
  std::shared_lock lock(mutex_);
  std::vector<const ModuleInfo*> modules;
  modules.reserve(modules_.size());
  for (const auto& module : modules_) modules.push_back(module.get());
  return modules;
}

// Compares the plain module name exactly; the earliest registered module with that name is
// returned.
const ModuleInfo* TypeRegistry::FindModule(std::string_view name) const noexcept {
  try {
    EnsurePlatformModule();
  } catch (...) {
    return nullptr;
  }
  std::shared_lock lock(mutex_);
  for (const auto& module : modules_) {
    if (module->Name() == name) return module.get();
  }
  return nullptr;
}

// platform_ is written under the exclusive lock in EnsurePlatformModule, so it is read under the
// shared lock here.
const ModuleInfo& TypeRegistry::PlatformModule() const {
  EnsurePlatformModule();
  std::shared_lock lock(mutex_);
  return *platform_;
}

// Does not run EnsurePlatformModule.
const ModuleInfo* TypeRegistry::EntryModule() const noexcept {
  std::shared_lock lock(mutex_);
  return entry_;
}

// Builds "Scope::Method" (or just Method when Scope is empty) and picks the module with the
// longest non-empty namespace prefix that starts it. Example: with prefixes "A::" and "A::B::", a
// frame in "A::B::f" goes to the second module. On equal lengths the earlier-registered module
// stays.
const ModuleInfo* TypeRegistry::ModuleOfFrame(const StackFrame& frame) const noexcept {
  try {
    EnsurePlatformModule();
    const std::string qualified = frame.Scope.empty() ? frame.Method : frame.Scope + "::" + frame.Method;
    std::shared_lock lock(mutex_);
    const ModuleInfo* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& module : modules_) {
      for (const std::string& prefix : module->NamespacePrefixes()) {
        if (!prefix.empty() && prefix.size() > bestLength && std::string_view(qualified).starts_with(prefix)) {
          best = module.get();
          bestLength = prefix.size();
        }
      }
    }
    return best;
  } catch (...) {
    return nullptr;
  }
}

// Static and lock-free: it works only through the TypeInfos given. Creators are run for real, and
// any exception they throw becomes a problem line.
std::vector<std::string> TypeRegistry::SelfTest(std::span<const TypeInfo* const> types) {
  std::vector<std::string> problems;
  std::unordered_map<std::string_view, int> names;
  for (const TypeInfo* type : types) {
    // A shared name is reported once, on its second occurrence, however often it repeats.
    if (++names[type->FullName()] == 2) problems.push_back("Two types share the full name '" + type->FullName() + "'.");
  }
  for (const TypeInfo* type : types) {
    const std::string& name = type->FullName();
    if (type->CanCreateInstance()) {
      try {
        std::shared_ptr<Object> instance = type->CreateInstance();
        if (!instance) {
          problems.push_back(name + ": the creator returned null.");
        } else if (&instance->GetType() != type) {
          problems.push_back(name + ": the creator made an object of type '" + instance->GetType().FullName() + "'.");
        }
      } catch (...) {
        problems.push_back(name + ": the creator failed: " + ExceptionMessage(std::current_exception()));
      }
    }
    const auto& properties = type->AllProperties();
    // Each pair of own and inherited properties is compared once, so a derived property clashing
    // with a base one is reported too.
    for (std::size_t i = 0; i < properties.size(); ++i) {
      for (std::size_t j = i + 1; j < properties.size(); ++j) {
        if (EqualsOrdinalIgnoreCase(properties[i]->Name(), properties[j]->Name())) {
          problems.push_back(name + ": the properties '" + properties[i]->Name() + "' and '" + properties[j]->Name() +
                             "' are equal ignoring case.");
        }
      }
    }
    for (const PropertyDescriptor& property : type->DeclaredProperties()) {
      // Only the type's own properties are checked, so a base's property is reported with the base
      // and not again with each derived type.
      if (property.CanWrite() && property.PropertyType().IsCollection() && property.Collection() == nullptr) {
        problems.push_back(name + "." + property.Name() + ": a writable collection property without a collection accessor.");
      }
    }
  }
  return problems;
}

}  // namespace Platform
