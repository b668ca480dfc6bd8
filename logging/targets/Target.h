// Target: the abstract base of every target (the end point log events are written to).
//
// The base owns the life cycle (Initialize, Close, Dispose), the target lock, the entry points
// through which loggers and wrappers hand over events with their continuations
// (WriteAsyncLogEvent, WriteAsyncLogEvents, Flush), the layout scan, precalculation on the logging
// thread, rendering through the target's reusable builder and the text form used in every
// internal-log message ("FileTarget(Name=logfile)"). Concrete targets override the virtual
// operations (InitializeTarget, CloseTarget, FlushAsync, Write ...) and leave initialisation
// state and continuations to the base.
//
// Guarantees:
// - Every write and flush completes its continuation exactly once, with or without an error. A
//   failure the exception policy rethrows (ThrowExceptions) first completes the continuation with
//   that failure (an error the continuation raises then is dropped) and then reaches the caller;
//   out of memory passes at once.
// - A continuation completed while this target's lock is held (writes, flushes, the default
//   Write) is queued and runs right after the lock is released, on the same thread, in order,
//   before the entry point returns. So a continuation that writes into another target never nests
//   two target locks. A queued continuation that throws does not stop the others; the first error
//   reaches the caller once all have run.
// - Writes to a target that is not initialised (never, or closed) complete with no error and write
//   nothing; writes after a failed initialisation complete with InkwellRuntimeException
//   "Target {0} failed to initialize." (inner: the failure).
//
// Disposal: the destructor disposes, but runs only the base's (empty) CloseTarget; a target that
// holds an output calls Dispose() in its own destructor.
//
// The layout scan reads the properties the type registry describes for the target's class; a
// target class is registered as a concrete class (an unregistered one reads as its abstract
// base, which describes none).
//
// Threads: TargetLock is a recursive mutex (overrides and wrappers re-enter it). Flush and Dispose
// wait for it at most FlushLockTimeout() (15000 ms), polling try_lock. The write entry points mark
// the calling thread as writing (TargetWithFilterChain::WriteScope) for as long as they run, so a
// configuration change made from inside any target's write, also on a wrapper's worker thread,
// knows it may hold locks that flushing or closing targets needs. IsInitialized is an atomic;
// the scan's results are one immutable snapshot, published whole, read without the lock.
//
// Example:
//   class MyTarget : public Inkwell::Targets::TargetWithLayout {
//    protected:
//     void Write(const Inkwell::LogEventInfo& logEvent) override { Output(RenderLogEvent(Layout(), logEvent)); }
//   };
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/AsyncLogEventInfo.h"
#include "logging/IInternalLoggerContext.h"
#include "logging/LogEventInfo.h"
#include "logging/config/StackTraceUsage.h"
#include "logging/internal/ISupportsInitialize.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/internal/ReusableObjectCreator.h"
#include "logging/internal/StringBuilderPool.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/TypedLayout.h"
#include "platform/Object.h"
#include "platform/Value.h"

namespace Inkwell::Targets {

// The registered name of the naming attribute of target classes. Positional argument: the name
// ("File"); named arguments "IsWrapper" and "IsCompound" (bool) mark wrappers and groups.
inline constexpr const char* kTargetAttribute = "Inkwell.Targets.TargetAttribute";

class Target : public Platform::Object, public Internal::ISupportsInitialize, public IInternalLoggerContext {
 public:
  ~Target() override;
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  // ---- Settings ----

  std::string Name() const override;
  // Also clears the cached text form.
  void SetName(std::string name);
  // Kept for configuration files: always true; setting it changes nothing.
  bool OptimizeBufferReuse() const noexcept { return true; }
  void SetOptimizeBufferReuse(bool) noexcept {}
  // When true, precalculation runs under the target lock with the target's builder. Unset: false.
  std::optional<bool> LayoutWithLock() const noexcept;
  void SetLayoutWithLock(std::optional<bool> layoutWithLock) noexcept;

  // ---- State ----

  // The configuration that initialised the target (null before Initialize and after Close).
  Config::LoggingConfiguration* LoggingConfiguration() const noexcept {
    return configuration_.load(std::memory_order_acquire);
  }
  // The configuration's factory, held while the pointer is (null while configurations carry none).
  std::shared_ptr<const ILogFactoryExceptionSettings> LogFactory() const override;
  bool IsInitialized() const noexcept { return isInitialized_.load(std::memory_order_acquire); }
  // The failure of the last initialisation, or null.
  std::exception_ptr InitializeException() const;
  bool ScannedForLayouts() const noexcept { return scannedForLayouts_.load(std::memory_order_acquire); }

  // Results of the layout scan (empty and false before the first scan).
  std::vector<std::shared_ptr<Layouts::Layout>> AllLayouts() const;
  bool AllLayoutsAreThreadAgnostic() const;
  bool AnyLayoutsAreThreadAgnosticImmutable() const;
  Config::StackTraceUsage StackTraceUsage() const;

  // ---- Life cycle ----

  // Under the lock: stores the configuration; unless already initialised, runs InitializeTarget
  // (and the layout scan when the override did not) and marks the target initialised, also when
  // it failed (the failure is kept in InitializeException and thrown on as the policy says). An
  // already initialised target given a configuration rescans its layouts.
  void Initialize(Config::LoggingConfiguration* configuration) override;
  // Under the lock: clears the configuration; when initialised, marks it closed and, unless its
  // initialisation failed, runs CloseTarget between Debug "{0}: Closing..." and "{0}: Closed.".
  void Close() override;
  // Dispose(true).
  void Dispose();

  // ---- Writing ----

  void WriteAsyncLogEvent(const AsyncLogEventInfo& logEvent);
  // The elements are replaced in place by the same events with single-call continuations.
  void WriteAsyncLogEvents(std::vector<AsyncLogEventInfo>& logEvents);
  // Empty continuation: ArgumentNullException ("asyncContinuation").
  void Flush(AsyncContinuation asyncContinuation);
  // Renders the layouts that must be taken on the logging thread into the event's cache.
  void PrecalculateVolatileLayouts(const LogEventInfo& logEvent);

  // ---- Rendering ----

  // The layout's text for the event: direct text, else the event's cached value, else rendered
  // through the target's reusable builder. Empty for a null layout or event.
  std::string RenderLogEvent(const std::shared_ptr<Layouts::Layout>& layout, const LogEventInfo* logEvent);
  std::string RenderLogEvent(const std::shared_ptr<Layouts::Layout>& layout, const LogEventInfo& logEvent) {
    return RenderLogEvent(layout, &logEvent);
  }
  // The typed value for the event: `defaultValue` for a null layout; a fixed layout's value;
  // otherwise the typed rendering with the target's reusable builder.
  template <typename T>
  T RenderLogEvent(Layouts::TypedLayout<T>* layout, const LogEventInfo* logEvent, T defaultValue);
  // The event's cached value of the layout, when the layout can have one and the event holds it.
  bool TryGetCachedValue(const Layouts::Layout& layout, const LogEventInfo& logEvent, Platform::Value& value) const;

  // ---- Text form ----

  // The cached text form (built by GenerateTargetToString(false, none) on first use).
  std::string ToString() const override;
  // The text form: the registered target name (the class's TargetAttribute, else its type name,
  // trimmed), "Target" appended unless a wrapper or the name holds it (any case), then
  // "(Name=<name>)"; without a name "([unnamed])", or nothing for a wrapper.
  std::string GenerateTargetToString(bool isWrapper, const std::optional<std::string>& name = std::nullopt) const;

  // ---- Policy ----

  // ExceptionHelper::MustBeRethrown with this target as context.
  bool ExceptionMustBeRethrown(const std::exception_ptr& exception, std::string_view callerMemberName = {}) const;

  // Whether the calling thread holds the lock of a target through the base's scopes (its writes,
  // flushes, initialisation and close).
  static bool CurrentThreadHoldsALock() noexcept;

  // How long Flush and Dispose wait for the target lock: 15000 ms unless changed (tests shorten it).
  static std::chrono::milliseconds FlushLockTimeout() noexcept;
  static void SetFlushLockTimeout(std::chrono::milliseconds timeout) noexcept;

 protected:
  Target();

  // The scan of every layout reachable from the target's settable properties (registry property
  // tables). Sets the scan results and ScannedForLayouts.
  void FindAllLayouts();

  // ---- Virtual operations ----

  // First write after a failed initialisation: Error "{0}: No output because target failed
  // initialize."; later: Debug with the exception's type and message. Completes the continuation
  // with InkwellRuntimeException "Target {0} failed to initialize.".
  virtual void WriteFailedNotInitialized(const AsyncLogEventInfo& logEvent, const std::exception_ptr& initializeException);
  // Closes when disposing and initialised: under the lock (bounded wait; on a time-out Debug
  // "{0}: Dispose skipped closing after lock timeout." and nothing is closed), without messages.
  virtual void Dispose(bool disposing);
  // The base runs FindAllLayouts.
  virtual void InitializeTarget();
  virtual void CloseTarget() {}
  // The base completes the continuation with no error.
  virtual void FlushAsync(AsyncContinuation asyncContinuation);
  // The base writes nothing.
  virtual void Write(const LogEventInfo& logEvent);
  // Write(event), then the continuation with no error; a failure goes to the continuation unless
  // the policy rethrows it.
  virtual void Write(const AsyncLogEventInfo& logEvent);
  // Under the lock: Write, or a continuation with no error when closed meanwhile.
  virtual void WriteAsyncThreadSafe(const AsyncLogEventInfo& logEvent);
  // Write(AsyncLogEventInfo) for each element.
  virtual void Write(std::vector<AsyncLogEventInfo>& logEvents);
  // Under the lock: Write(list), or every continuation with no error when closed meanwhile.
  virtual void WriteAsyncThreadSafe(std::vector<AsyncLogEventInfo>& logEvents);

  // The target lock, held for a scope. Continuations of this target completed while the scope's
  // thread holds the lock are queued and run when the outermost scope of this target on the
  // thread releases it.
  class LockScope {
   public:
    // Waits for the lock.
    explicit LockScope(const Target& target);
    // Polls for the lock until the timeout; OwnsLock() tells whether it was taken.
    LockScope(const Target& target, std::chrono::milliseconds timeout);
    // Releases when still held; queued continuations run, their errors dropped (the exceptional
    // path: call Release() on the normal one).
    ~LockScope();
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

    bool OwnsLock() const noexcept { return owns_; }
    // Releases the lock, runs the queued continuations and throws the first error one raised.
    void Release();

   private:
    friend class Target;
    // The queue of one held scope (kept in the scope itself: taking the lock allocates nothing).
    struct Frame {
      const Target* target = nullptr;
      Frame* outer = nullptr;  // the scope this thread entered before this one
      std::vector<std::pair<AsyncContinuation, std::exception_ptr>> queue;
    };
    // The outermost scope of `target` on this thread, or null.
    static Frame* OutermostFrameOf(const Target* target) noexcept;
    void Enter();
    std::vector<std::pair<AsyncContinuation, std::exception_ptr>> Leave() noexcept;

    const Target& target_;
    bool owns_ = false;
    Frame frame_;
  };

  // The reusable builder: lent (Allocate) only while the lock is held.
  Internal::ReusableBuilderCreator& ReusableLayoutBuilder() noexcept { return reusableLayoutBuilder_; }
  std::recursive_mutex& TargetLock() const noexcept { return lock_; }

  // The continuation a target hands on: single-call, with the exception policy, and queued while
  // this target's lock is held on the calling thread.
  AsyncContinuation WrapContinuation(AsyncContinuation asyncContinuation) const;

 private:
  struct LayoutScan {
    std::vector<std::shared_ptr<Layouts::Layout>> allLayouts;
    bool allLayoutsAreThreadAgnostic = false;
    bool anyLayoutsAreThreadAgnosticImmutable = false;
    Config::StackTraceUsage stackTraceUsage = Config::StackTraceUsage::None;
  };

  void InitializeUnderLock(Config::LoggingConfiguration* configuration);
  // A failure caught by an entry point: out of memory passes; when the policy rethrows, the
  // continuation is completed with it first (its own error dropped); otherwise it completes the
  // continuation.
  void HandleWriteFailure(const AsyncContinuation& continuation, std::string_view memberName);
  std::exception_ptr FailedToInitialize(const std::exception_ptr& initializeException) const;
  std::shared_ptr<Internal::StringBuilderPool> PrecalculateBuilderPool();
  std::shared_ptr<const LayoutScan> Scan() const;

  mutable std::recursive_mutex lock_;
  Internal::PublishedPointer<const std::string> name_;
  mutable Internal::PublishedPointer<const std::string> cachedText_;
  std::atomic<Config::LoggingConfiguration*> configuration_{nullptr};
  std::atomic<bool> isInitialized_{false};
  std::atomic<bool> scannedForLayouts_{false};
  std::atomic<bool> hasInitializeException_{false};
  std::exception_ptr initializeException_;  // written and read under lock_
  // -1 unset, 0 false, 1 true.
  std::atomic<int8_t> layoutWithLock_{-1};
  Internal::PublishedPointer<const LayoutScan> scan_;
  Internal::ReusableBuilderCreator reusableLayoutBuilder_;
  Internal::PublishedPointer<Internal::StringBuilderPool> precalculateBuilderPool_;
};

template <typename T>
T Target::RenderLogEvent(Layouts::TypedLayout<T>* layout, const LogEventInfo* logEvent, T defaultValue) {
  if (layout == nullptr) return defaultValue;
  if (layout->IsFixed()) return layout->FixedValue();
  if (logEvent == nullptr) return defaultValue;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto lent = ReusableLayoutBuilder().Allocate();
  return layout->RenderTypedValue(logEvent, &lent.Result(), std::move(defaultValue));
}

}  // namespace Inkwell::Targets
