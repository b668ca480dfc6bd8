/*
 * Keeps one process-wide case-insensitive map behind a mutex, with an immutable snapshot cached
 * for lock-free reads. Each change edits the map under the lock and clears the cached snapshot;
 * GetReadOnlyDict loads the snapshot without locking and, when none is cached, copies the map
 * under the lock and publishes that copy.
 */
#include "logging/GlobalDiagnosticsContext.h"

#include <mutex>
#include <utility>

#include "logging/internal/PublishedPointer.h"

namespace Inkwell {

namespace {

struct GlobalState {
  std::mutex mutex;
  GlobalDiagnosticsContext::Map map;                                       // guarded by mutex
  Internal::PublishedPointer<const GlobalDiagnosticsContext::Map> view;  // null after a change
};

// Never destroyed: layouts may read it from other singletons' work at exit.
GlobalState& State() {
  static GlobalState* state = new GlobalState();
  return *state;
}

}  // namespace

void GlobalDiagnosticsContext::Set(std::string_view item, Platform::Value value) {
  GlobalState& state = State();
  std::shared_ptr<const Map> replaced;
  {
    std::lock_guard lock(state.mutex);
    state.map.Set(std::string(item), std::move(value));
    // The old view is kept in replaced so that it is released after the lock scope ends, not while
    // the mutex is held.
    replaced = state.view.Exchange(nullptr);
  }
}

Platform::Value GlobalDiagnosticsContext::GetObject(std::string_view item) {
  std::shared_ptr<const Map> view = GetReadOnlyDict();
  const Platform::Value* found = view->Find(item);
  return found ? *found : Platform::Value();
}

bool GlobalDiagnosticsContext::Remove(std::string_view item) {
  GlobalState& state = State();
  // Declared before the lock guard, so the dropped view is destroyed after the mutex is unlocked.
  std::shared_ptr<const Map> replaced;
  std::lock_guard lock(state.mutex);
  // Nothing was removed, so the cached view is still current and is kept.
  if (!state.map.Remove(item)) return false;
  replaced = state.view.Exchange(nullptr);
  return true;
}

void GlobalDiagnosticsContext::Clear() {
  GlobalState& state = State();
  std::shared_ptr<const Map> replaced;
  std::lock_guard lock(state.mutex);
  state.map.Clear();
  replaced = state.view.Exchange(nullptr);
}

std::shared_ptr<const GlobalDiagnosticsContext::Map> GlobalDiagnosticsContext::GetReadOnlyDict() {
  GlobalState& state = State();
  if (std::shared_ptr<const Map> view = state.view.Load()) return view;
  std::lock_guard lock(state.mutex);
  // Made under the lock, so a view never outlives the change that follows it.
  if (std::shared_ptr<const Map> view = state.view.Load()) return view;
  return state.view.PublishIfEmpty(std::make_shared<const Map>(state.map));
}

}  // namespace Inkwell
