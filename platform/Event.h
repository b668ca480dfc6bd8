// A small multicast event: Event<Args...> with connection handles.
//
// Add() registers a handler and returns a move-only EventConnection; ScopedEventConnection
// disconnects in its destructor, so a subscriber that holds one never leaves a dangling callback.
// Raise() calls the handlers synchronously, in the order they were added, over a snapshot of the
// list taken when the raise starts: a handler added during a raise is not called by it, and one
// removed during it may still be called once by that raise. Adding the same callable twice makes
// two subscriptions. Add, disconnect and raise are safe from several threads. A connection holds
// only a weak reference to its event, so disconnecting after the event is gone does nothing.
//
// Example:
//   Platform::Event<const std::string&> changed;
//   Platform::ScopedEventConnection c = changed.Add([](const std::string& s) { ... });
//   changed.Raise("subject");
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Platform {

namespace EventInternal {

// The part of an event's shared state that a connection needs, whatever the handler type.
class StateBase {
 public:
  virtual ~StateBase() = default;
  virtual void Remove(std::uint64_t id) noexcept = 0;
  virtual bool Contains(std::uint64_t id) const noexcept = 0;
};

}  // namespace EventInternal

// One subscription. Destroying it leaves the handler registered (use ScopedEventConnection or
// Disconnect() to remove it). An empty (default or moved-from) connection does nothing.
class [[nodiscard]] EventConnection {
 public:
  EventConnection() noexcept = default;
  EventConnection(const EventConnection&) = delete;
  EventConnection& operator=(const EventConnection&) = delete;
  EventConnection(EventConnection&& other) noexcept
      : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}
  EventConnection& operator=(EventConnection&& other) noexcept {
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
    return *this;
  }
  ~EventConnection() = default;

  // Disconnect: removes the handler from its event (if both still exist); later calls do nothing.
  void Disconnect() noexcept {
    if (auto state = state_.lock()) state->Remove(id_);
    state_.reset();
    id_ = 0;
  }

  // Connected: whether the event still exists and the handler is still registered.
  bool Connected() const noexcept {
    auto state = state_.lock();
    return state && state->Contains(id_);
  }

 private:
  template <typename... Args>
  friend class Event;
  EventConnection(std::weak_ptr<EventInternal::StateBase> state, std::uint64_t id) noexcept
      : state_(std::move(state)), id_(id) {}

  std::weak_ptr<EventInternal::StateBase> state_;
  std::uint64_t id_ = 0;
};

// A connection that disconnects when it is destroyed or assigned over.
class ScopedEventConnection {
 public:
  ScopedEventConnection() noexcept = default;
  ScopedEventConnection(EventConnection&& connection) noexcept  // NOLINT: implicit by design
      : connection_(std::move(connection)) {}
  ScopedEventConnection(const ScopedEventConnection&) = delete;
  ScopedEventConnection& operator=(const ScopedEventConnection&) = delete;
  ScopedEventConnection(ScopedEventConnection&&) noexcept = default;
  ScopedEventConnection& operator=(ScopedEventConnection&& other) noexcept {
    if (this != &other) {
      connection_.Disconnect();
      connection_ = std::move(other.connection_);
    }
    return *this;
  }
  ~ScopedEventConnection() { connection_.Disconnect(); }

  void Disconnect() noexcept { connection_.Disconnect(); }
  bool Connected() const noexcept { return connection_.Connected(); }
  // Release: hands the subscription back as a plain connection, which no longer disconnects.
  EventConnection Release() noexcept { return std::move(connection_); }

 private:
  EventConnection connection_;
};

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() : state_(std::make_shared<State>()) {}
  // An event belongs to its owner: it is neither copied nor moved (connections point at it).
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Add: registers the handler (an empty std::function is ignored and gives an empty connection).
  EventConnection Add(Handler handler) {
    if (!handler) return EventConnection();
    std::uint64_t id = state_->Insert(std::move(handler));
    return EventConnection(std::weak_ptr<EventInternal::StateBase>(state_), id);
  }

  // Raise: calls every handler registered when the call starts, in order of registration. An
  // exception from a handler propagates and the later handlers are not called. A handler may add
  // or remove handlers, or destroy the event itself.
  void Raise(Args... args) const {
    std::shared_ptr<const List> snapshot = state_->Snapshot();
    if (!snapshot) return;
    for (const auto& entry : *snapshot) entry->handler(args...);
  }

  // RaiseEach: like Raise, but hands each handler to invoke(handler), which calls it, so the caller
  // can guard every handler on its own.
  template <typename Invoke>
  void RaiseEach(Invoke&& invoke) const {
    std::shared_ptr<const List> snapshot = state_->Snapshot();
    if (!snapshot) return;
    for (const auto& entry : *snapshot) invoke(entry->handler);
  }

  // Clear: removes every handler (the owner is being disposed). A raise already running finishes
  // over its snapshot; connections to the removed handlers become disconnected.
  void Clear() noexcept { state_->RemoveAll(); }

  // HandlerCount: the number of registered handlers now.
  std::size_t HandlerCount() const {
    auto snapshot = state_->Snapshot();
    return snapshot ? snapshot->size() : 0;
  }
  bool HasHandlers() const { return HandlerCount() != 0; }

 private:
  struct Entry {
    std::uint64_t id;
    Handler handler;
  };
  using List = std::vector<std::shared_ptr<const Entry>>;

  // The handler list is copied on write, so a raise only takes a reference to the current list.
  class State final : public EventInternal::StateBase {
   public:
    std::uint64_t Insert(Handler handler) {
      auto entry = std::make_shared<Entry>(Entry{0, std::move(handler)});
      std::lock_guard lock(mutex_);
      std::uint64_t id = ++lastId_;
      entry->id = id;
      auto next = std::make_shared<List>();
      if (list_) {
        next->reserve(list_->size() + 1);
        *next = *list_;
      }
      next->push_back(std::move(entry));
      list_ = std::move(next);
      return id;
    }

    void Remove(std::uint64_t id) noexcept override {
      std::shared_ptr<const List> old;  // released outside the lock: handlers may own anything
      try {
        std::lock_guard lock(mutex_);
        if (!list_) return;
        auto next = std::make_shared<List>();
        next->reserve(list_->size());
        for (const auto& entry : *list_) {
          if (entry->id != id) next->push_back(entry);
        }
        if (next->size() == list_->size()) return;
        old = std::exchange(list_, next->empty() ? nullptr : std::shared_ptr<const List>(std::move(next)));
      } catch (...) {
        // Out of memory while copying the list: the handler stays registered.
      }
    }

    void RemoveAll() noexcept {
      std::shared_ptr<const List> old;  // released outside the lock
      std::lock_guard lock(mutex_);
      old = std::exchange(list_, nullptr);
    }

    bool Contains(std::uint64_t id) const noexcept override {
      std::lock_guard lock(mutex_);
      if (!list_) return false;
      for (const auto& entry : *list_) {
        if (entry->id == id) return true;
      }
      return false;
    }

    std::shared_ptr<const List> Snapshot() const {
      std::lock_guard lock(mutex_);
      return list_;
    }

   private:
    mutable std::mutex mutex_;
    std::shared_ptr<const List> list_;
    std::uint64_t lastId_ = 0;
  };

  std::shared_ptr<State> state_;
};

}  // namespace Platform
