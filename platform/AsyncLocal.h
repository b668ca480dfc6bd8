// Values local to a logical flow of work, and the snapshot of them that follows queued work.
//
// AsyncLocal<T> holds one value per flow. A thread starts with no values; SetValue changes the
// value for the calling thread's flow from then on. The thread pool (IThreadPool) captures the
// current values when an item is queued, a timer (ITimerFactory) when it is created, and both
// install them around each callback, restoring the worker's own values afterwards. So an item
// queued after SetValue sees the value, one queued before does not, and a timer's callbacks see its
// creator's values. Threads started directly with std::thread begin empty: they inherit nothing.
// Once a thread's thread-local objects are gone (at its end, or in exit() before the exit handlers
// run) its flow reads as empty and SetValue there does nothing.
//
// Values are kept in immutable snapshots: a captured ExecutionContext never changes, and a change
// made inside a callback stays with that callback's run.
//
// Example:
//   static Platform::AsyncLocal<std::string> requestId;
//   requestId.SetValue("r-17");
//   Platform::IThreadPool::Current()->QueueUserWorkItem([] { Use(requestId.Value()); });  // "r-17"
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Platform {

namespace FlowInternal {

// One flow's values: slot id -> value, sorted by id, never changed once published.
struct Values {
  std::vector<std::pair<uint64_t, std::shared_ptr<const void>>> slots;
};

std::shared_ptr<const Values> Current() noexcept;
void Install(std::shared_ptr<const Values> values) noexcept;
std::shared_ptr<const void> Get(uint64_t slot) noexcept;
void Set(uint64_t slot, std::shared_ptr<const void> value);
uint64_t NewSlot() noexcept;

}  // namespace FlowInternal

// A snapshot of the flow values of one thread.
class ExecutionContext {
 public:
  // An empty context (no values).
  ExecutionContext() noexcept = default;
  // Capture: the calling thread's current values.
  static ExecutionContext Capture() noexcept { return ExecutionContext(FlowInternal::Current()); }

  // Run: calls fn with these values installed and puts the thread's own values back afterwards,
  // also when fn raises.
  template <typename F>
  void Run(F&& fn) const {
    Scope scope(*this);
    std::forward<F>(fn)();
  }

  // Scope: installs a context for its lifetime.
  class Scope {
   public:
    explicit Scope(const ExecutionContext& context) noexcept : previous_(FlowInternal::Current()) {
      FlowInternal::Install(context.values_);
    }
    ~Scope() { FlowInternal::Install(std::move(previous_)); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    std::shared_ptr<const FlowInternal::Values> previous_;
  };

 private:
  explicit ExecutionContext(std::shared_ptr<const FlowInternal::Values> values) noexcept : values_(std::move(values)) {}
  std::shared_ptr<const FlowInternal::Values> values_;
};

template <typename T>
class AsyncLocal {
 public:
  AsyncLocal() noexcept : slot_(FlowInternal::NewSlot()) {}
  AsyncLocal(const AsyncLocal&) = delete;
  AsyncLocal& operator=(const AsyncLocal&) = delete;

  // Value: the value of the calling thread's flow; T{} when none was set.
  T Value() const {
    std::shared_ptr<const void> stored = FlowInternal::Get(slot_);
    if (!stored) return T{};
    return *static_cast<const T*>(stored.get());
  }
  // SetValue: sets the value for the calling thread's flow (work queued later takes it along).
  void SetValue(T value) { FlowInternal::Set(slot_, std::make_shared<const T>(std::move(value))); }

 private:
  uint64_t slot_;
};

}  // namespace Platform
