// ScopeContext: named properties and nested states that belong to the current logical flow of work
// and follow it across threads: into work queued on the platform pool and into timer callbacks
// (the current scope is a Platform::AsyncLocal value). A thread started directly begins with no scope.
//
// Each Push* makes a new immutable state whose parent is the current one and returns a move-only
// handle; destroying (or disposing) the handle makes current again the state that was current when
// it was pushed. Properties are visible as the merge of every property pushed in the flow: names
// compare ordinally ignoring case (DefaultComparer), an inner value replaces an outer one of the
// same name and keeps the outer position and spelling. The merge is made on first read of a state
// and kept with it. Nested states read innermost first; a pushed nested state records its start
// (Platform::Stopwatch time stamp) for the nested durations.
//
// ScopeContextPropertyEnumerator walks name/value pairs from a list of pairs (by position), a
// Platform::OrderedMap (in the map's order), any other range of pairs, or a range of other items with
// a function that turns each into a pair. It reads the source in place: the source must outlive it.
//
// Example:
//   auto scope = ScopeContext::PushProperty("requestId", 17);
//   auto step = ScopeContext::PushNestedState("parse");
//   ScopeContext::TryGetProperty("REQUESTID");          // 17
//   ScopeContext::GetAllNestedStateList();               // {"parse"}
//   pool->QueueUserWorkItem([] { ScopeContext::TryGetProperty("requestId"); });  // 17 there too
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/OrderedMap.h"
#include "platform/Text.h"
#include "platform/TimeSpan.h"
#include "platform/Value.h"

namespace Inkwell {

template <typename TValue>
class ScopeContextPropertyEnumerator {
 public:
  using Pair = std::pair<std::string, TValue>;

  // An indexed list of pairs, walked by position without copies.
  explicit ScopeContextPropertyEnumerator(std::span<const Pair> list) noexcept : list_(list), usesList_(true) {}
  // A map from name to value, in the map's own order.
  template <typename Hash, typename Eq>
  explicit ScopeContextPropertyEnumerator(const Platform::OrderedMap<std::string, TValue, Hash, Eq>& map)
      : ScopeContextPropertyEnumerator(map, [](const auto& entry) { return Pair(entry.first, entry.second); }) {}
  // Any other range of pairs (name convertible to text, value to TValue).
  template <std::ranges::input_range Range>
    requires(!std::is_convertible_v<const Range&, std::span<const Pair>>)
  explicit ScopeContextPropertyEnumerator(const Range& pairs)
      : ScopeContextPropertyEnumerator(pairs, [](const auto& item) {
          return Pair(std::string(std::get<0>(item)), TValue(std::get<1>(item)));
        }) {}
  // Any range of other items, each turned into a pair by toPair(item).
  template <std::ranges::input_range Range, typename ToPair>
  ScopeContextPropertyEnumerator(const Range& items, ToPair toPair)
      : start_([&items, toPair]() -> std::function<bool(Pair&)> {
          return [it = std::ranges::begin(items), end = std::ranges::end(items), toPair](Pair& out) mutable {
            if (it == end) return false;
            out = toPair(*it);
            ++it;
            return true;
          };
        }),
        next_(start_()) {}

  // MoveNext: advances to the next pair; false at the end.
  bool MoveNext() {
    if (usesList_) {
      if (index_ >= list_.size()) return false;
      ++index_;
      return true;
    }
    return next_(storage_);
  }
  // Current: the pair reached by the last successful MoveNext.
  const Pair& Current() const noexcept { return usesList_ ? list_[index_ - 1] : storage_; }
  // Reset: back to before the first pair.
  void Reset() {
    index_ = 0;
    if (!usesList_) next_ = start_();
  }

  // HasUniqueCollectionKeys: true when the collection holds at most 10 names and no two of them are
  // equal under keyComparer (a pair-wise check; more names are not checked and count as not unique).
  template <std::ranges::forward_range Range, typename KeyEqual>
  static bool HasUniqueCollectionKeys(const Range& collection, KeyEqual keyComparer) {
    constexpr std::size_t kMaxNames = 10;
    std::string_view names[kMaxNames];
    std::size_t count = 0;
    for (const auto& item : collection) {
      if (count == kMaxNames) return false;
      std::string_view name(std::get<0>(item));
      for (std::size_t i = 0; i < count; ++i) {
        if (keyComparer(names[i], name)) return false;
      }
      names[count++] = name;
    }
    return true;
  }

 private:
  std::span<const Pair> list_;
  std::size_t index_ = 0;
  bool usesList_ = false;
  std::function<std::function<bool(Pair&)>()> start_;
  std::function<bool(Pair&)> next_;
  Pair storage_{};
};

struct ScopeContextState;  // one immutable scope (ScopeContext.cpp)

class ScopeContext {
 public:
  using PropertyList = std::vector<std::pair<std::string, Platform::Value>>;

  // Name comparison of scope properties: ordinal, ignoring case.
  static constexpr Platform::OrdinalIgnoreCaseEqual DefaultComparer{};

  // Restores, when destroyed or disposed, the scope that was current when it was pushed. Move-only.
  class [[nodiscard]] ScopeHandle {
   public:
    ScopeHandle() noexcept = default;
    ScopeHandle(ScopeHandle&& other) noexcept;
    ScopeHandle& operator=(ScopeHandle&& other) noexcept;
    ScopeHandle(const ScopeHandle&) = delete;
    ScopeHandle& operator=(const ScopeHandle&) = delete;
    ~ScopeHandle();

    // Dispose: restores the scope once; later calls do nothing.
    void Dispose();

   private:
    friend class ScopeContext;
    explicit ScopeHandle(std::shared_ptr<const ScopeContextState> previous) noexcept;

    std::shared_ptr<const ScopeContextState> previous_;
    bool active_ = false;
  };

  ScopeContext() = delete;

  static ScopeHandle PushProperty(std::string name, Platform::Value value);
  static ScopeHandle PushProperties(PropertyList properties);
  static ScopeHandle PushNestedState(Platform::Value nestedState);

  // GetAllProperties: the merged properties of the current flow (never null; empty without a scope).
  static std::shared_ptr<const PropertyList> GetAllProperties();
  // TryGetProperty: the value of the named property (any letter case), or nullopt.
  static std::optional<Platform::Value> TryGetProperty(std::string_view name);
  // GetAllNestedStateList: the nested states of the current flow, innermost first.
  static std::vector<Platform::Value> GetAllNestedStateList();
  // PeekNestedState: the innermost nested state, or a null value.
  static Platform::Value PeekNestedState();
  // PeekInnerNestedDuration / PeekOuterNestedDuration: the time since the innermost (outermost)
  // nested state was pushed, or nullopt when none is open.
  static std::optional<Platform::TimeSpan> PeekInnerNestedDuration();
  static std::optional<Platform::TimeSpan> PeekOuterNestedDuration();

  // TryLookupProperty: a map that compares names as DefaultComparer is asked directly; any other
  // collection of pairs is searched in order for the first name equal under DefaultComparer.
  template <typename Hash>
  static bool TryLookupProperty(
      const Platform::OrderedMap<std::string, Platform::Value, Hash, Platform::OrdinalIgnoreCaseEqual>& map,
      std::string_view name, Platform::Value& value) {
    return map.TryGetValue(name, value);
  }
  template <std::ranges::input_range Range>
  static bool TryLookupProperty(const Range& pairs, std::string_view name, Platform::Value& value) {
    for (const auto& item : pairs) {
      if (DefaultComparer(std::string_view(std::get<0>(item)), name)) {
        value = std::get<1>(item);
        return true;
      }
    }
    return false;
  }

 private:
  static ScopeHandle Push(std::shared_ptr<const PropertyList> properties, std::optional<Platform::Value> nestedState);
};

}  // namespace Inkwell
