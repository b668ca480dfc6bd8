// ReusableObjectCreator<T>: one object lent again and again to a single owner at a time (a target
// under its own write lock). Not thread-safe.
//
// The constructor creates the first instance, so one is parked from the start. Allocate() takes
// the parked instance (or creates a new one when it is lent out) and leaves the slot empty; the
// returned LockOject runs the clear action on the instance when it is disposed (or destroyed) and
// parks it again; when two were out, the last one returned stays.
//
// Specialisations: ReusableBuilderCreator (text builders, 512 bytes, shrunk back after growing past
// 409600), ReusableBufferCreator (character buffers of a fixed length), ReusableStreamCreator
// (memory streams of 4096 bytes, shrunk to 81920 after growing past 1,000,000 bytes, or
// 10,000,000 bytes for the batch form).
//
// Example:
//   ReusableBuilderCreator builders;
//   {
//     auto lent = builders.Allocate();
//     lent.Result().append("text");
//   }  // cleared and parked again
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/MemoryStream.h"

namespace Inkwell::Internal {

template <typename T>
class ReusableObjectCreator {
 public:
  // A lent instance. Move-only; Dispose() (idempotent, also run by the destructor) gives it back.
  class LockOject {
   public:
    LockOject(LockOject&& other) noexcept
        : result_(std::move(other.result_)), owner_(std::exchange(other.owner_, nullptr)) {}
    LockOject& operator=(LockOject&& other) noexcept {
      if (this != &other) {
        Dispose();
        result_ = std::move(other.result_);
        owner_ = std::exchange(other.owner_, nullptr);
      }
      return *this;
    }
    LockOject(const LockOject&) = delete;
    LockOject& operator=(const LockOject&) = delete;
    ~LockOject() { Dispose(); }

    T& Result() noexcept { return *result_; }
    void Dispose() noexcept {
      if (ReusableObjectCreator* owner = std::exchange(owner_, nullptr)) owner->Deallocate(std::move(result_));
    }

   private:
    friend class ReusableObjectCreator;
    LockOject(std::unique_ptr<T> result, ReusableObjectCreator* owner) noexcept
        : result_(std::move(result)), owner_(owner) {}

    std::unique_ptr<T> result_;
    ReusableObjectCreator* owner_;
  };

  // clear may also replace the instance (a fresh, smaller one).
  ReusableObjectCreator(std::function<std::unique_ptr<T>()> create, std::function<void(std::unique_ptr<T>&)> clear)
      : create_(std::move(create)), clear_(std::move(clear)), reusable_(create_()) {}
  ReusableObjectCreator(const ReusableObjectCreator&) = delete;
  ReusableObjectCreator& operator=(const ReusableObjectCreator&) = delete;
  virtual ~ReusableObjectCreator() = default;

  LockOject Allocate() {
    std::unique_ptr<T> instance = std::move(reusable_);
    if (!instance) instance = create_();
    return LockOject(std::move(instance), this);
  }

 protected:
  // The parked instance, or null while it is lent out.
  std::unique_ptr<T>& Reusable() noexcept { return reusable_; }

 private:
  void Deallocate(std::unique_ptr<T> instance) noexcept {
    try {
      clear_(instance);
    } catch (...) {
      return;  // an instance that cannot be cleared is dropped; the next Allocate makes a new one
    }
    if (instance) reusable_ = std::move(instance);
  }

  std::function<std::unique_ptr<T>()> create_;
  std::function<void(std::unique_ptr<T>&)> clear_;
  std::unique_ptr<T> reusable_;
};

// Text builders of 512 bytes. A builder that holds more than 40960 bytes with a capacity above
// 409600 comes back as a fresh one reserved to 40960; every builder comes back empty.
class ReusableBuilderCreator : public ReusableObjectCreator<std::string> {
 public:
  static constexpr std::size_t InitialCapacity = 512;
  static constexpr std::size_t MaxLength = 40960;
  static constexpr std::size_t MaxCapacity = 409600;

  ReusableBuilderCreator();
  static void ResetCapacity(std::unique_ptr<std::string>& builder);
};

// Character buffers of a fixed length; they come back as they are.
class ReusableBufferCreator : public ReusableObjectCreator<std::vector<char>> {
 public:
  explicit ReusableBufferCreator(std::size_t capacity);
};

// Memory streams of 4096 bytes; they come back at position 0 and length 0. A stream whose
// capacity (its buffer's size) passed 1,000,000 bytes (10,000,000 for the batch form) is replaced
// by a fresh one of 81920 bytes. Dispose() (idempotent) disposes the parked stream.
class ReusableStreamCreator : public ReusableObjectCreator<Platform::MemoryStream> {
 public:
  static constexpr int32_t InitialCapacity = 4096;
  static constexpr int32_t ShrunkCapacity = 81920;
  static constexpr std::size_t MaxCapacity = 1000000;
  static constexpr std::size_t MaxBatchCapacity = 10000000;

  explicit ReusableStreamCreator(bool batchStream = false);
  ~ReusableStreamCreator() override;
  void Dispose() noexcept;

  static void ResetCapacity(std::unique_ptr<Platform::MemoryStream>& stream, std::size_t maxCapacity);
};

}  // namespace Inkwell::Internal
