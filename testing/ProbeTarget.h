// ProbeTarget: a target double (registered as "Probe": text form "ProbeTarget(Name=...)").
//
// It records the events it writes and their lines rendered with its layout (the default line
// unless changed), counts InitializeTarget, CloseTarget, writes and flushes, and on demand:
// - fails in InitializeTarget, Write or FlushAsync (InvalidOperationException "Probe initialize
//   failure", "Probe write failure", "Probe flush failure");
// - completes a write's continuation and then throws ("Probe failure after completion");
// - blocks in Write or FlushAsync, holding the target lock, until a latch is released
//   (WaitUntilBlocked tells when it got there);
// - never calls back from FlushAsync (CompletePendingFlushes completes the held continuations);
// - holds back the continuations of its writes (SetHoldWrites; CompleteHeldWrites completes them
//   later, as a target that finishes on another thread);
// - fails initialisation with a given exception (SetInitializeFailure).
// Batches() records every list handed to it (the events of each WriteAsyncLogEvents call, in order).
// Safe from several threads.
//
// Example:
//   auto target = std::make_shared<TestSupport::ProbeTarget>("logfile");
//   target->Initialize(nullptr);
//   target->WriteAsyncLogEvent(Inkwell::AsyncLogEventInfo(event, nullptr));
//   EXPECT_EQ(target->Lines().size(), 1u);
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/LogEventInfo.h"
#include "logging/targets/TargetWithLayout.h"

namespace TestSupport {

class ProbeTarget : public Inkwell::Targets::TargetWithLayout {
 public:
  enum class Operation { Write, Flush };

  ProbeTarget();
  explicit ProbeTarget(std::string name);
  ~ProbeTarget() override;

  void SetFailInitialize(bool fail) { failInitialize_ = fail; }
  void SetFailWrite(bool fail) { failWrite_ = fail; }
  void SetFailFlush(bool fail) { failFlush_ = fail; }
  void SetCompleteThenThrow(bool value) { completeThenThrow_ = value; }
  void SetNeverCallBack(bool value) { neverCallBack_ = value; }
  // Initialisation throws this exception (null: the default failure switch decides).
  void SetInitializeFailure(std::exception_ptr failure);
  void SetHoldWrites(bool value) { holdWrites_ = value; }
  // Completes the write continuations held back by SetHoldWrites; returns how many.
  size_t CompleteHeldWrites(const std::exception_ptr& error = nullptr);
  // The next `operation` blocks (holding the target lock) until `release` counts down to zero.
  void BlockIn(Operation operation, std::shared_ptr<std::latch> release);
  // Waits until an operation blocked by BlockIn has started waiting.
  void WaitUntilBlocked();
  // Completes the flush continuations held back by SetNeverCallBack.
  void CompletePendingFlushes(const std::exception_ptr& error = nullptr);

  std::vector<std::shared_ptr<Inkwell::LogEventInfo>> Events() const;
  std::vector<std::string> Lines() const;
  std::vector<std::vector<std::shared_ptr<Inkwell::LogEventInfo>>> Batches() const;
  int InitializeCount() const noexcept { return initializeCount_.load(); }
  int CloseCount() const noexcept { return closeCount_.load(); }
  int WriteCount() const noexcept { return writeCount_.load(); }
  int FlushCount() const noexcept { return flushCount_.load(); }

  // Public for tests: the base's protected scan.
  using Inkwell::Targets::Target::FindAllLayouts;

 protected:
  void InitializeTarget() override;
  void CloseTarget() override;
  void FlushAsync(Inkwell::AsyncContinuation asyncContinuation) override;
  void Write(const Inkwell::LogEventInfo& logEvent) override;
  void Write(const Inkwell::AsyncLogEventInfo& logEvent) override;
  void Write(std::vector<Inkwell::AsyncLogEventInfo>& logEvents) override;

 private:
  void BlockIfAsked(Operation operation);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Inkwell::LogEventInfo>> events_;
  std::vector<std::string> lines_;
  std::vector<Inkwell::AsyncContinuation> pendingFlushes_;
  std::vector<Inkwell::AsyncContinuation> heldWrites_;
  std::vector<std::vector<std::shared_ptr<Inkwell::LogEventInfo>>> batches_;
  std::exception_ptr initializeFailure_;
  std::shared_ptr<std::latch> release_;
  Operation blockedOperation_ = Operation::Write;
  std::shared_ptr<std::latch> entered_;
  std::atomic<bool> failInitialize_{false};
  std::atomic<bool> failWrite_{false};
  std::atomic<bool> failFlush_{false};
  std::atomic<bool> completeThenThrow_{false};
  std::atomic<bool> neverCallBack_{false};
  std::atomic<bool> holdWrites_{false};
  std::atomic<int> initializeCount_{0};
  std::atomic<int> closeCount_{0};
  std::atomic<int> writeCount_{0};
  std::atomic<int> flushCount_{0};
};

// Shortens the targets' lock deadline (Flush, Dispose) for its lifetime.
class ScopedFlushLockTimeout {
 public:
  explicit ScopedFlushLockTimeout(std::chrono::milliseconds timeout);
  ~ScopedFlushLockTimeout();
  ScopedFlushLockTimeout(const ScopedFlushLockTimeout&) = delete;
  ScopedFlushLockTimeout& operator=(const ScopedFlushLockTimeout&) = delete;

 private:
  std::chrono::milliseconds previous_;
};

// A probe that calls a function after a write it took: after each one, or after its first only.
class CallingTarget : public ProbeTarget {
 public:
  enum class Calls { AfterEachWrite, AfterFirstWrite };
  CallingTarget(std::string name, std::function<void()> call, Calls calls = Calls::AfterEachWrite)
      : ProbeTarget(std::move(name)), call_(std::move(call)), calls_(calls) {}

 protected:
  // Under the target lock.
  void Write(const Inkwell::AsyncLogEventInfo& logEvent) override {
    ProbeTarget::Write(logEvent);
    if (calls_ == Calls::AfterEachWrite) {
      call_();
    } else if (auto call = std::exchange(call_, nullptr)) {
      call();
    }
  }

 private:
  std::function<void()> call_;
  const Calls calls_;
};


// A probe that, inside its first write (holding its target lock), signals `entered`, waits for
// the latch `go` and then calls a function.
class WaitingWriterTarget : public ProbeTarget {
 public:
  WaitingWriterTarget(std::string name, std::shared_ptr<std::latch> go, std::function<void()> call)
      : ProbeTarget(std::move(name)), go_(std::move(go)), call_(std::move(call)) {}
  std::latch entered{1};

 protected:
  void Write(const Inkwell::AsyncLogEventInfo& logEvent) override {
    ProbeTarget::Write(logEvent);
    if (auto call = std::exchange(call_, nullptr)) {
      entered.count_down();
      go_->wait();
      call();
    }
  }

 private:
  std::shared_ptr<std::latch> go_;
  std::function<void()> call_;
};

// A probe whose initialisation signals `entered` and then waits for the latch `release`.
class SlowStartTarget : public ProbeTarget {
 public:
  SlowStartTarget(std::string name, std::shared_ptr<std::latch> release)
      : ProbeTarget(std::move(name)), release_(std::move(release)) {}
  std::latch entered{1};

 protected:
  void InitializeTarget() override {
    entered.count_down();
    release_->wait();
    ProbeTarget::InitializeTarget();
  }

 private:
  std::shared_ptr<std::latch> release_;
};

}  // namespace TestSupport
