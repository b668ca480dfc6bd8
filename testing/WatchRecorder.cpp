/*
 * Connects handlers to the watcher's created, changed, deleted, renamed and error events; each
 * turns its arguments into a Seen record in the shared State. The handlers capture that State by
 * shared_ptr rather than the recorder. Every Record call wakes waiters, which re-check their
 * predicate under the State's mutex. Tests either read a locked copy of the records or block until
 * a predicate over them holds.
 */
#include "testing/WatchRecorder.h"

#include <utility>

#include "platform/Exception.h"

namespace TestSupport {

using Platform::FileSystemEventArgs;
using Platform::FileSystemWatcher;

WatchRecorder::WatchRecorder(FileSystemWatcher& watcher) {
  // Created, Changed and Deleted share one handler, which takes the type from e.ChangeType() and
  // leaves the old names and the error empty.
  auto change = [state = state_](FileSystemWatcher&, const FileSystemEventArgs& e) {
    state->Record(Seen{false, e.ChangeType(), e.Name(), e.FullPath(), {}, {}, {}});
  };
  connections_.emplace_back(watcher.Created().Add(change));
  connections_.emplace_back(watcher.Changed().Add(change));
  connections_.emplace_back(watcher.Deleted().Add(change));
  connections_.emplace_back(
      watcher.Renamed().Add([state = state_](FileSystemWatcher&, const Platform::RenamedEventArgs& e) {
        state->Record(Seen{false, e.ChangeType(), e.Name(), e.FullPath(), e.OldName(), e.OldFullPath(), {}});
      }));
  connections_.emplace_back(watcher.Error().Add([state = state_](FileSystemWatcher&, const Platform::ErrorEventArgs& e) {
    // Error records have no path, and their type is All.
    state->Record(Seen{true, Platform::WatcherChangeTypes::All, {}, {}, {}, {},
                       Platform::ExceptionTypeName(e.GetException()) + ": " + Platform::ExceptionMessage(e.GetException())});
  }));
}

void WatchRecorder::State::Record(Seen seen) {
  {
    std::lock_guard lock(mutex);
    events.push_back(std::move(seen));
  }
  // Waiters are notified after the lock is released, so a woken waiter does not block at once on
  // the mutex.
  changed.notify_all();
}

std::vector<WatchRecorder::Seen> WatchRecorder::Events() const {
  std::lock_guard lock(state_->mutex);
  return state_->events;
}

size_t WatchRecorder::Count() const {
  std::lock_guard lock(state_->mutex);
  return state_->events.size();
}

bool WatchRecorder::WaitFor(const std::function<bool(const Seen&)>& match, std::chrono::milliseconds deadline) const {
  std::unique_lock lock(state_->mutex);
  // Every wake-up re-scans the whole list. Once the deadline passes, the result is the predicate's
  // last value.
  return state_->changed.wait_for(lock, deadline, [&] {
    for (const Seen& seen : state_->events) {
      if (match(seen)) return true;
    }
    return false;
  });
}

bool WatchRecorder::WaitForCount(size_t count, std::chrono::milliseconds deadline) const {
  std::unique_lock lock(state_->mutex);
  // Error records count toward the total as well.
  return state_->changed.wait_for(lock, deadline, [&] { return state_->events.size() >= count; });
}

}  // namespace TestSupport
