// ThreadLocalSlot<T, Tag>: the calling thread's own T, made on first use, that reads as absent once
// the thread's thread-local objects are gone: at the thread's end, and on the thread that calls
// exit(), which destroys them before the exit handlers run. The value is reached through a plain
// thread-local pointer that outlives it, so state that the exit path reads (the flow values, the
// thread's name) stays safe to read there. Each Tag is one slot per thread.
//
// Example:
//   struct NameTag;
//   using NameSlot = Platform::ThreadLocalSlot<std::string, NameTag>;
//   if (std::string* name = NameSlot::Get()) name->assign("worker");
//   const std::string* name = NameSlot::Find();  // null: never set, or gone
#pragma once

namespace Platform {

template <typename T, typename Tag>
class ThreadLocalSlot {
 public:
  // The thread's value, made on first use; null once the thread's thread-local objects are gone.
  static T* Get() noexcept {
    if (current_ == nullptr && !gone_) current_ = &slot_.value;
    return current_;
  }
  // The thread's value if it was made and is not gone; null otherwise (makes nothing).
  static T* Find() noexcept { return current_; }

 private:
  struct Slot {
    T value{};
    ~Slot() {
      current_ = nullptr;
      gone_ = true;
    }
  };

  static inline thread_local Slot slot_;
  static inline thread_local T* current_ = nullptr;
  static inline thread_local bool gone_ = false;
};

}  // namespace Platform
