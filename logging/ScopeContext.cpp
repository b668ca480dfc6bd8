/*
 * Keeps per-flow logging scopes as a chain of immutable states held in an async-local slot. Each
 * push links a new state to the current one and returns a handle that puts the earlier state back.
 * Readers walk the chain from the innermost state outward: nested-state readers scan it directly,
 * while property readers merge every property list into one, caching the result on the state. A
 * later read can stop at the first ancestor that already holds a merge.
 */
#include "logging/ScopeContext.h"

#include <cstdint>

#include "logging/internal/PublishedPointer.h"
#include "platform/AsyncLocal.h"
#include "platform/Stopwatch.h"

namespace Inkwell {

using PropertyList = ScopeContext::PropertyList;

// One scope: immutable once made, shared by every flow that captured it.
struct ScopeContextState {
  // The chain is followed outward through parent, which is null for a flow's outermost scope.
  std::shared_ptr<const ScopeContextState> parent;
  std::shared_ptr<const PropertyList> properties;  // null when the scope holds none
  std::optional<Platform::Value> nestedState;
  int64_t startTimestamp = 0;  // Stopwatch time stamp of a nested state's push; 0 when none
  // The merged properties seen from this scope, made on first read (first maker wins).
  mutable Internal::PublishedPointer<const PropertyList> allProperties;
};

namespace {

using State = std::shared_ptr<const ScopeContextState>;

// Never destroyed: flows may still read it while other singletons shut down.
Platform::AsyncLocal<State>& CurrentScope() {
  static auto* current = new Platform::AsyncLocal<State>();
  return *current;
}

const std::shared_ptr<const PropertyList>& EmptyProperties() {
  // One shared empty list is returned whenever no scope holds properties, so callers always get a
  // non-null list.
  static const auto* empty = new std::shared_ptr<const PropertyList>(std::make_shared<const PropertyList>());
  return *empty;
}

// Outer lists first; an inner value replaces an outer one and keeps its position and spelling.
std::shared_ptr<const PropertyList> Merge(const std::shared_ptr<const PropertyList>& base,
                                          const std::vector<const PropertyList*>& innerFirst) {
  PropertyList merged = base ? *base : PropertyList();
  // Maps each name, compared ordinally ignoring case, to its position in merged. TryAdd keeps the
  // first position if base repeats a name.
  Platform::OrderedMap<std::string, std::size_t, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual> index;
  for (std::size_t i = 0; i < merged.size(); ++i) index.TryAdd(merged[i].first, i);
  // Lists arrive innermost first and are applied in reverse, so inner values overwrite outer ones.
  // For example, base {Id=1} and inner {ID=2, n=3} give {Id=2, n=3}.
  for (auto list = innerFirst.rbegin(); list != innerFirst.rend(); ++list) {
    for (const auto& [name, value] : **list) {
      if (const std::size_t* at = index.Find(std::string_view(name))) {
        // Only the value is replaced, so the outer name's spelling and position stay.
        merged[*at].second = value;
      } else {
        // A name not seen before is appended and indexed, so a later inner list can replace it in
        // turn.
        index.Add(name, merged.size());
        merged.emplace_back(name, value);
      }
    }
  }
  return std::make_shared<const PropertyList>(std::move(merged));
}

std::shared_ptr<const PropertyList> AllPropertiesOf(const ScopeContextState& state) {
  // A state publishes its merge once and never changes afterwards, so a cached list is final.
  if (auto cached = state.allProperties.Load()) return cached;
  std::vector<const PropertyList*> innerFirst;
  std::shared_ptr<const PropertyList> base;
  std::shared_ptr<const PropertyList> only;  // the one list met, when only one is
  // An ancestor's cached merge already covers that ancestor and everything above it, so the walk
  // stops there and uses it as the base.
  for (const ScopeContextState* scope = &state; scope != nullptr; scope = scope->parent.get()) {
    // The state's own cache was checked just above, so the walk only looks for caches on
    // ancestors.
    if (scope != &state) {
      if (auto cached = scope->allProperties.Load()) {
        base = std::move(cached);
        break;
      }
    }
    // Null or empty lists, such as nested-state-only scopes, add nothing and are skipped.
    if (scope->properties && !scope->properties->empty()) {
      innerFirst.push_back(scope->properties.get());
      only = scope->properties;
    }
  }
  std::shared_ptr<const PropertyList> result;
  if (innerFirst.empty()) {
    // No new lists means the result is the ancestor's merge itself, or the shared empty list, with
    // no copy.
    result = base ? base : EmptyProperties();
  } else if ((!base || base->empty()) && innerFirst.size() == 1 &&
             ScopeContextPropertyEnumerator<Platform::Value>::HasUniqueCollectionKeys(*only, ScopeContext::DefaultComparer)) {
    // A single list with at most ten names, none equal ignoring case, and no non-empty base is
    // shared as is instead of being copied.
    result = only;
  } else {
    result = Merge(base, innerFirst);
  }
  // When several readers merge the same state at once, the first list published is kept, following
  // the field's first-maker rule.
  return state.allProperties.PublishIfEmpty(std::move(result));
}

}  // namespace

// ---- ScopeHandle ---------------------------------------------------------------------------------

ScopeContext::ScopeHandle::ScopeHandle(std::shared_ptr<const ScopeContextState> previous) noexcept
    : previous_(std::move(previous)), active_(true) {}

// The moved-from handle becomes inactive, so only one handle can restore the saved scope.
ScopeContext::ScopeHandle::ScopeHandle(ScopeHandle&& other) noexcept
    : previous_(std::move(other.previous_)), active_(std::exchange(other.active_, false)) {}

// The old scope is restored before the new one is taken over, and any exception is swallowed to
// keep the operator noexcept.
ScopeContext::ScopeHandle& ScopeContext::ScopeHandle::operator=(ScopeHandle&& other) noexcept {
  if (this != &other) {
    try {
      Dispose();
    } catch (...) {
    }
    previous_ = std::move(other.previous_);
    active_ = std::exchange(other.active_, false);
  }
  return *this;
}

ScopeContext::ScopeHandle::~ScopeHandle() {
  try {
    Dispose();
  } catch (...) {
  }
}

void ScopeContext::ScopeHandle::Dispose() {
  if (!active_) return;
  // The handle is marked inactive before the restore, so a repeated Dispose does nothing even if
  // SetValue throws.
  active_ = false;
  // The scope current at push time is restored, which may be null, whatever has been pushed since.
  CurrentScope().SetValue(std::move(previous_));
}

// ---- Writers -------------------------------------------------------------------------------------

ScopeContext::ScopeHandle ScopeContext::Push(std::shared_ptr<const PropertyList> properties,
                                             std::optional<Platform::Value> nestedState) {
  State current = CurrentScope().Value();
  auto state = std::make_shared<ScopeContextState>();
  state->parent = current;
  state->properties = std::move(properties);
  // A time stamp is taken only for a nested state, so a non-zero startTimestamp marks a state that
  // has one.
  if (nestedState) state->startTimestamp = Platform::Stopwatch::GetTimestamp();
  state->nestedState = std::move(nestedState);
  CurrentScope().SetValue(std::move(state));
  // The handle keeps the state this push replaced, which is what it later restores.
  return ScopeHandle(std::move(current));
}

ScopeContext::ScopeHandle ScopeContext::PushProperty(std::string name, Platform::Value value) {
  auto properties = std::make_shared<PropertyList>();
  properties->emplace_back(std::move(name), std::move(value));
  return Push(std::move(properties), std::nullopt);
}

ScopeContext::ScopeHandle ScopeContext::PushProperties(PropertyList properties) {
  return Push(std::make_shared<const PropertyList>(std::move(properties)), std::nullopt);
}

ScopeContext::ScopeHandle ScopeContext::PushNestedState(Platform::Value nestedState) {
  // A nested-state scope carries null properties, which the property merge skips.
  return Push(nullptr, std::move(nestedState));
}

// ---- Readers -------------------------------------------------------------------------------------

std::shared_ptr<const PropertyList> ScopeContext::GetAllProperties() {
  State current = CurrentScope().Value();
  return current ? AllPropertiesOf(*current) : EmptyProperties();
}

std::optional<Platform::Value> ScopeContext::TryGetProperty(std::string_view name) {
  State current = CurrentScope().Value();
  if (!current) return std::nullopt;
  Platform::Value value;
  // The merged list is searched in order, and the first name equal ignoring case wins.
  if (!TryLookupProperty(*AllPropertiesOf(*current), name, value)) return std::nullopt;
  return value;
}

std::vector<Platform::Value> ScopeContext::GetAllNestedStateList() {
  std::vector<Platform::Value> states;
  State current = CurrentScope().Value();
  for (const ScopeContextState* scope = current.get(); scope != nullptr; scope = scope->parent.get()) {
    // The walk goes from the current scope outward, so the list comes out innermost first.
    if (scope->nestedState) states.push_back(*scope->nestedState);
  }
  return states;
}

Platform::Value ScopeContext::PeekNestedState() {
  State current = CurrentScope().Value();
  for (const ScopeContextState* scope = current.get(); scope != nullptr; scope = scope->parent.get()) {
    if (scope->nestedState) return *scope->nestedState;
  }
  return Platform::Value();
}

std::optional<Platform::TimeSpan> ScopeContext::PeekInnerNestedDuration() {
  State current = CurrentScope().Value();
  for (const ScopeContextState* scope = current.get(); scope != nullptr; scope = scope->parent.get()) {
    // The first non-zero stamp met walking outward belongs to the innermost open nested state.
    if (scope->startTimestamp != 0) return Platform::Stopwatch::GetElapsedTime(scope->startTimestamp);
  }
  return std::nullopt;
}

std::optional<Platform::TimeSpan> ScopeContext::PeekOuterNestedDuration() {
  State current = CurrentScope().Value();
  int64_t outermost = 0;
  for (const ScopeContextState* scope = current.get(); scope != nullptr; scope = scope->parent.get()) {
    // Each non-zero stamp overwrites the previous one, so the last kept is the outermost nested
    // state's.
    if (scope->startTimestamp != 0) outermost = scope->startTimestamp;
  }
  if (outermost == 0) return std::nullopt;
  return Platform::Stopwatch::GetElapsedTime(outermost);
}

}  // namespace Inkwell
