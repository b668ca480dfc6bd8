/*
 * Implements ProbeTarget, a log target double that registers itself once as the "Probe" target
 * type, records events, batches and rendered lines, and can fail, hold continuations or block
 * inside one operation. Blocking works in steps: BlockIn arms a release latch and a fresh entered
 * latch, the next Write or Flush of that kind counts entered down and waits on release, and
 * WaitUntilBlocked lets the test wait for that moment. The mutex guards the recorded vectors, held
 * continuations and block state. ScopedFlushLockTimeout restores the static flush-lock timeout
 * when it goes out of scope.
 */
#include "testing/ProbeTarget.h"

#include <utility>

#include "logging/internal/LibraryRegistration.h"
#include "logging/targets/Target.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"

namespace TestSupport {

namespace {

// call_once keeps registration to one time however many targets are built, and the library's own
// registration runs before the module that names TargetWithLayout as its base.
void RegisterProbeTarget() {
  static std::once_flag once;
  std::call_once(once, [] {
    Inkwell::Internal::RegisterLibrary();
    Platform::ModuleBuilder module("TestSupport.ProbeTargets", "1.0.0.0");
    module.Class<ProbeTarget>("TestSupport.ProbeTarget")
        .Base<Inkwell::Targets::TargetWithLayout>()
        .Attribute(Inkwell::Targets::kTargetAttribute, {Platform::Value("Probe")});
    Platform::TypeRegistry::Instance().Register(std::move(module));
  });
}

}  // namespace

ProbeTarget::ProbeTarget() { RegisterProbeTarget(); }

ProbeTarget::ProbeTarget(std::string name) : ProbeTarget() { SetName(std::move(name)); }

// Dispose may throw, and an exception escaping a destructor would terminate the process, so it is
// swallowed.
ProbeTarget::~ProbeTarget() {
  try {
    Dispose();
  } catch (...) {
  }
}

// Arms one block: BlockIfAsked takes release_ away on its first match, so only one call waits per
// BlockIn, and the test must count release down to free it.
void ProbeTarget::BlockIn(Operation operation, std::shared_ptr<std::latch> release) {
  std::lock_guard<std::mutex> guard(mutex_);
  blockedOperation_ = operation;
  release_ = std::move(release);
  entered_ = std::make_shared<std::latch>(1);
}

// Returns at once if nothing was ever armed; after the first block, entered stays at zero, so
// later waits return immediately.
void ProbeTarget::WaitUntilBlocked() {
  std::shared_ptr<std::latch> entered;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    entered = entered_;
  }
  if (entered) entered->wait();
}

void ProbeTarget::BlockIfAsked(Operation operation) {
  std::shared_ptr<std::latch> release;
  std::shared_ptr<std::latch> entered;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Other operations, and every call after the armed one, pass straight through.
    if (!release_ || blockedOperation_ != operation) return;
    release = std::exchange(release_, nullptr);
    entered = entered_;
  }
  // Both latches are used outside the mutex, so other threads can still read the target's state
  // while this call waits.
  entered->count_down();
  release->wait();
}

// Swaps the list out under the lock and runs continuations outside it, so one that calls back into
// the target cannot deadlock; flushes queued meanwhile wait for the next call.
void ProbeTarget::CompletePendingFlushes(const std::exception_ptr& error) {
  std::vector<Inkwell::AsyncContinuation> pending;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    pending.swap(pendingFlushes_);
  }
  for (const auto& continuation : pending) continuation(error);
}

void ProbeTarget::SetInitializeFailure(std::exception_ptr failure) {
  std::lock_guard<std::mutex> guard(mutex_);
  initializeFailure_ = std::move(failure);
}

size_t ProbeTarget::CompleteHeldWrites(const std::exception_ptr& error) {
  std::vector<Inkwell::AsyncContinuation> held;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    held.swap(heldWrites_);
  }
  for (const auto& continuation : held) continuation(error);
  return held.size();
}

std::vector<std::vector<std::shared_ptr<Inkwell::LogEventInfo>>> ProbeTarget::Batches() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return batches_;
}

std::vector<std::shared_ptr<Inkwell::LogEventInfo>> ProbeTarget::Events() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return events_;
}

std::vector<std::string> ProbeTarget::Lines() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return lines_;
}

// The count rises even when initialization fails. A stored exception is thrown before the fixed
// failure flag is checked.
void ProbeTarget::InitializeTarget() {
  ++initializeCount_;
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    failure = initializeFailure_;
  }
  if (failure) std::rethrow_exception(failure);
  if (failInitialize_) throw Platform::InvalidOperationException("Probe initialize failure");
  TargetWithLayout::InitializeTarget();
}

void ProbeTarget::CloseTarget() { ++closeCount_; }

// Counts, then may block, then may fail. With neverCallBack_ the continuation waits for
// CompletePendingFlushes.
void ProbeTarget::FlushAsync(Inkwell::AsyncContinuation asyncContinuation) {
  ++flushCount_;
  BlockIfAsked(Operation::Flush);
  if (failFlush_) throw Platform::InvalidOperationException("Probe flush failure");
  if (neverCallBack_) {
    std::lock_guard<std::mutex> guard(mutex_);
    pendingFlushes_.push_back(std::move(asyncContinuation));
    return;
  }
  asyncContinuation(nullptr);
}

// A write that blocks or fails is still counted. Rendering happens outside the lock.
void ProbeTarget::Write(const Inkwell::LogEventInfo& logEvent) {
  ++writeCount_;
  BlockIfAsked(Operation::Write);
  if (failWrite_) throw Platform::InvalidOperationException("Probe write failure");
  std::string line = RenderLogEvent(Layout(), logEvent);
  std::lock_guard<std::mutex> guard(mutex_);
  lines_.push_back(std::move(line));
}

// The event is recorded first. completeThenThrow_ reports success through the continuation and
// then throws anyway. holdWrites_ renders through the plain Write, which counts, may block or
// fail, and keeps the continuation for CompleteHeldWrites.
void ProbeTarget::Write(const Inkwell::AsyncLogEventInfo& logEvent) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back(logEvent.LogEvent());
  }
  if (completeThenThrow_) {
    ++writeCount_;
    logEvent.Continuation()(nullptr);
    throw Platform::InvalidOperationException("Probe failure after completion");
  }
  if (holdWrites_) {
    Write(*logEvent.LogEvent());
    std::lock_guard<std::mutex> guard(mutex_);
    heldWrites_.push_back(logEvent.Continuation());
    return;
  }
  TargetWithLayout::Write(logEvent);
}

// The whole batch is recorded as one list before the base handles it.
void ProbeTarget::Write(std::vector<Inkwell::AsyncLogEventInfo>& logEvents) {
  {
    std::vector<std::shared_ptr<Inkwell::LogEventInfo>> batch;
    batch.reserve(logEvents.size());
    for (const auto& logEvent : logEvents) batch.push_back(logEvent.LogEvent());
    std::lock_guard<std::mutex> guard(mutex_);
    batches_.push_back(std::move(batch));
  }
  TargetWithLayout::Write(logEvents);
}

// Saves the current static timeout, which the destructor puts back, so a test's change does not
// outlive its scope.
ScopedFlushLockTimeout::ScopedFlushLockTimeout(std::chrono::milliseconds timeout)
    : previous_(Inkwell::Targets::Target::FlushLockTimeout()) {
  Inkwell::Targets::Target::SetFlushLockTimeout(timeout);
}

ScopedFlushLockTimeout::~ScopedFlushLockTimeout() { Inkwell::Targets::Target::SetFlushLockTimeout(previous_); }

}  // namespace TestSupport
