/*
 * Implements the base target's life cycle, its write, flush and render paths, and its layout scan.
 * Each target has one recursive lock_. LockScope takes it and also keeps a per-thread chain of
 * held scopes. A continuation called while this thread holds the target's lock is queued in the
 * outermost scope and runs only when that scope releases. A target whose initialisation failed is
 * still marked initialised, and its writes are then completed with a FailedToInitialize error. The
 * layout scan is published as an immutable LayoutScan snapshot that readers load without the lock.
 */
#include "logging/targets/Target.h"

#include <algorithm>
#include <thread>
#include <typeinfo>
#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "logging/InkwellRuntimeException.h"
#include "logging/InternalLogger.h"
#include "logging/LogFactoryExceptionSettings.h"
#include "logging/TargetWithFilterChain.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/ConfigurationLogFactory.h"
#include "logging/config/InkwellDependencyResolveException.h"
#include "logging/config/ObjectGraphScanner.h"
#include "logging/internal/AppendBuilderCreator.h"
#include "logging/internal/AsyncHelpers.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/TypeInfo.h"

namespace Inkwell::Targets {

namespace {

using Internal::ExceptionHelper;

// Flush and Dispose wait at most this long for the target lock. It is shared by all targets and
// defaults to 15000 ms (15 s).
std::atomic<int64_t> gFlushLockTimeoutMs{15000};

// These are the starting and maximum capacities handed to the precalculation StringBuilderPool.
constexpr int32_t kPrecalculateInitialCapacity = 1024;
constexpr int32_t kPrecalculateMaxCapacity = 40960;

}  // namespace

// ---- LockScope ----

namespace {
// The innermost scope this thread holds; each frame links to the one entered before it. Frames are
// owned by their LockScope. A plain pointer, with no destructor: the process-exit handlers, which
// flush and close targets, run after the exiting thread's thread-local objects were destroyed.
thread_local void* tInnermost = nullptr;
}  // namespace

// This is true while any LockScope on this thread holds any target, not only this one.
bool Target::CurrentThreadHoldsALock() noexcept { return tInnermost != nullptr; }

// The walk goes from the innermost frame outward and overwrites on each match, so it returns the
// outermost scope for this target. For frames A(t1), B(t2), C(t1) it returns A. That way, nested
// re-entries of the recursive lock queue work that runs only at the last release.
Target::LockScope::Frame* Target::LockScope::OutermostFrameOf(const Target* target) noexcept {
  Frame* outermost = nullptr;
  for (auto* frame = static_cast<Frame*>(tInnermost); frame != nullptr; frame = frame->outer) {
    if (frame->target == target) outermost = frame;
  }
  return outermost;
}

Target::LockScope::LockScope(const Target& target) : target_(target) {
  // This blocks until the lock is held. Owning is recorded before the frame is linked.
  target_.lock_.lock();
  owns_ = true;
  Enter();
}

// It polls try_lock every millisecond until the deadline. On timeout it returns with owns_ false
// and no frame linked, so neither Release nor the destructor does anything. A zero timeout makes
// exactly one attempt.
Target::LockScope::LockScope(const Target& target, std::chrono::milliseconds timeout) : target_(target) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!target_.lock_.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  owns_ = true;
  Enter();
}

// The frame becomes the thread's innermost scope, linked to the previous one.
void Target::LockScope::Enter() {
  frame_.target = &target_;
  frame_.outer = static_cast<Frame*>(tInnermost);
  tInnermost = &frame_;
}

// The lock is released before the queued continuations are handed back, so callers run them
// without holding this target.
std::vector<std::pair<AsyncContinuation, std::exception_ptr>> Target::LockScope::Leave() noexcept {
  // Scopes end innermost first; one released early is unlinked wherever it sits.
  if (tInnermost == &frame_) {
    tInnermost = frame_.outer;
  } else {
    for (auto* frame = static_cast<Frame*>(tInnermost); frame != nullptr; frame = frame->outer) {
      if (frame->outer == &frame_) {
        frame->outer = frame_.outer;
        break;
      }
    }
  }
  owns_ = false;
  target_.lock_.unlock();
  return std::move(frame_.queue);
}

// This runs when the scope ends without Release, for example while an exception leaves the
// function. Queued continuations still run.
Target::LockScope::~LockScope() {
  if (!owns_) return;
  for (auto& [continuation, error] : Leave()) {
    try {
      continuation(error);
    } catch (...) {
      // An exception already leaves the scope: the continuations' own errors are dropped.
    }
  }
}

// Every queued continuation runs even if an earlier one throws. Only the first exception is
// rethrown after all have run.
void Target::LockScope::Release() {
  if (!owns_) return;
  std::exception_ptr first;
  for (auto& [continuation, error] : Leave()) {
    try {
      continuation(error);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

// ---- Target ----

Target::Target() : scan_(std::make_shared<const LayoutScan>()) {}

// The destructor closes through Dispose(true) and swallows anything it throws.
Target::~Target() {
  try {
    Dispose(true);
  } catch (...) {
  }
}

std::string Target::Name() const {
  const std::shared_ptr<const std::string> name = name_.Load();
  return name ? *name : std::string();
}

// Clearing cachedText_ makes the next ToString rebuild its text with the new name.
void Target::SetName(std::string name) {
  name_.Store(std::make_shared<const std::string>(std::move(name)));
  cachedText_.Store(nullptr);
}

// The stored value has three states: -1 for unset (nullopt), 0 for false and 1 for true.
std::optional<bool> Target::LayoutWithLock() const noexcept {
  const int8_t value = layoutWithLock_.load(std::memory_order_acquire);
  if (value < 0) return std::nullopt;
  return value != 0;
}

void Target::SetLayoutWithLock(std::optional<bool> layoutWithLock) noexcept {
  layoutWithLock_.store(layoutWithLock ? static_cast<int8_t>(*layoutWithLock ? 1 : 0) : int8_t{-1},
                        std::memory_order_release);
}

std::shared_ptr<const ILogFactoryExceptionSettings> Target::LogFactory() const {
  return Config::ConfigurationLogFactory(LoggingConfiguration());
}

std::exception_ptr Target::InitializeException() const {
  // initializeException_ is a plain exception_ptr written under lock_, so it is read under the
  // same lock.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return initializeException_;
}

// Callers keep the snapshot they loaded, so a concurrent rescan never changes fields under them.
std::shared_ptr<const Target::LayoutScan> Target::Scan() const { return scan_.Load(); }

std::vector<std::shared_ptr<Layouts::Layout>> Target::AllLayouts() const { return Scan()->allLayouts; }
bool Target::AllLayoutsAreThreadAgnostic() const { return Scan()->allLayoutsAreThreadAgnostic; }
bool Target::AnyLayoutsAreThreadAgnosticImmutable() const { return Scan()->anyLayoutsAreThreadAgnosticImmutable; }
Config::StackTraceUsage Target::StackTraceUsage() const { return Scan()->stackTraceUsage; }

std::chrono::milliseconds Target::FlushLockTimeout() noexcept {
  return std::chrono::milliseconds(gFlushLockTimeoutMs.load(std::memory_order_relaxed));
}

void Target::SetFlushLockTimeout(std::chrono::milliseconds timeout) noexcept {
  gFlushLockTimeoutMs.store(timeout.count(), std::memory_order_relaxed);
}

bool Target::ExceptionMustBeRethrown(const std::exception_ptr& exception, std::string_view callerMemberName) const {
  return ExceptionHelper::MustBeRethrown(exception, this, callerMemberName);
}

// ---- Life cycle ----

void Target::Initialize(Config::LoggingConfiguration* configuration) {
  LockScope lock(*this);
  const bool wasInitialized = IsInitialized();
  InitializeUnderLock(configuration);
  // InitializeUnderLock returns early for an already initialised target, so a repeat call with a
  // configuration rescans the layouts explicitly.
  if (wasInitialized && configuration != nullptr) FindAllLayouts();
  // Release runs the continuations queued during initialisation and rethrows the first of their
  // errors.
  lock.Release();
}

void Target::InitializeUnderLock(Config::LoggingConfiguration* configuration) {
  // The configuration is stored even when the target is already initialised, which the early
  // return then skips.
  configuration_.store(configuration, std::memory_order_release);
  if (IsInitialized()) return;

  // Initialised whatever happens, so a failed target rejects writes instead of retrying.
  struct MarkInitialized {
    std::atomic<bool>& flag;
    ~MarkInitialized() { flag.store(true, std::memory_order_release); }
  } mark{isInitialized_};

  try {
    // This flag is cleared so the check below can tell whether an overriding InitializeTarget
    // scanned layouts itself. The default InitializeTarget does.
    scannedForLayouts_.store(false, std::memory_order_release);
    InitializeTarget();
    initializeException_ = nullptr;
    hasInitializeException_.store(false, std::memory_order_release);
    if (!ScannedForLayouts()) {
      InternalLogger::Debug("{0}: InitializeTarget is done but not scanned For Layouts", *this);
      FindAllLayouts();
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // These exceptions propagate before anything is recorded.
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    initializeException_ = error;
    hasInitializeException_.store(true, std::memory_order_release);
    scannedForLayouts_.store(false, std::memory_order_release);
    if (ExceptionMustBeRethrown(error, "Initialize")) throw;
    // Dependency-resolve failures are never escalated. Other failures become an
    // InkwellConfigurationException when ThrowConfigExceptions, or ThrowExceptions if that is
    // unset, is true. The configuration's factory settings are used, or the global ones when there
    // are none.
    if (!Platform::ExceptionIs<Config::InkwellDependencyResolveException>(error)) {
      const std::shared_ptr<const ILogFactoryExceptionSettings> own = LogFactory();
      const ILogFactoryExceptionSettings* factory = own != nullptr ? own.get() : GlobalLogFactorySettings();
      if (factory != nullptr && factory->ThrowConfigExceptions().value_or(factory->ThrowExceptions())) {
        throw InkwellConfigurationException("Error during initialization of target " + ToString(), error);
      }
    }
  }
}

void Target::Close() {
  LockScope lock(*this);
  // The target is marked uninitialised before CloseTarget runs, so writes arriving afterwards are
  // completed without output. CloseTarget is skipped for a target whose initialisation failed.
  configuration_.store(nullptr, std::memory_order_release);
  if (IsInitialized()) {
    isInitialized_.store(false, std::memory_order_release);
    try {
      if (!hasInitializeException_.load(std::memory_order_acquire)) {
        InternalLogger::Debug("{0}: Closing...", *this);
        CloseTarget();
        InternalLogger::Debug("{0}: Closed.", *this);
      }
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
      if (ExceptionMustBeRethrown(error, "Close")) throw;
    }
  }
  lock.Release();
}

void Target::Dispose() { Dispose(true); }

// Only an initialised target is closed here. The lock wait is bounded by FlushLockTimeout, and
// IsInitialized is checked again once the lock is held because another thread may have closed it
// meanwhile. Exceptions from CloseTarget are not caught in this method.
void Target::Dispose(bool disposing) {
  if (!disposing || !IsInitialized()) return;
  LockScope lock(*this, FlushLockTimeout());
  if (!lock.OwnsLock()) {
    InternalLogger::Debug("{0}: Dispose skipped closing after lock timeout.", *this);
    return;
  }
  if (IsInitialized()) {
    isInitialized_.store(false, std::memory_order_release);
    if (!hasInitializeException_.load(std::memory_order_acquire)) CloseTarget();
  }
  lock.Release();
}

// The default initialisation only scans for layouts, which also sets scannedForLayouts_.
void Target::InitializeTarget() { FindAllLayouts(); }

// ---- Layout scan ----

void Target::FindAllLayouts() {
  // The scan needs the target as a shared root; a non-owning pointer serves for its duration.
  const std::shared_ptr<Platform::Object> self(std::shared_ptr<void>(), static_cast<Platform::Object*>(this));
  const std::vector<std::shared_ptr<Layouts::Layout>> found =
      Config::ObjectGraphScanner::FindReachableObjects<Layouts::Layout>(Config::ConfigurationItemFactory::Default(),
                                                                        false, {self});
  InternalLogger::Trace("{0} has {1} layouts", *this, static_cast<int32_t>(found.size()));

  auto scan = std::make_shared<LayoutScan>();
  // A target with no layouts gets true from all_of and false from any_of.
  // PrecalculateVolatileLayouts then returns at once.
  scan->allLayoutsAreThreadAgnostic =
      std::all_of(found.begin(), found.end(), [](const auto& layout) { return layout->ThreadAgnostic(); });
  scan->anyLayoutsAreThreadAgnosticImmutable =
      scan->allLayoutsAreThreadAgnostic &&
      std::any_of(found.begin(), found.end(), [](const auto& layout) { return layout->ThreadAgnosticImmutable(); });

  Config::StackTraceUsage usage = Config::StackTraceUsage::None;
  for (const auto& layout : found) usage |= layout->StackTraceUsage();
  // A target that itself implements IUsesStackTrace adds its own usage to that of its layouts.
  if (const auto* own = dynamic_cast<const Config::IUsesStackTrace*>(this)) usage |= own->StackTraceUsage();
  scan->stackTraceUsage = usage;

  for (const auto& layout : found) {
    const Layouts::Layout& item = *layout;
    const bool plainSimple = typeid(item) == typeid(Layouts::SimpleLayout);
    // allLayouts omits duplicates and plain SimpleLayouts that are thread-agnostic but not
    // immutable. The flags above were still computed over every layout found.
    if (layout->ThreadAgnostic() && !layout->ThreadAgnosticImmutable() && plainSimple) continue;
    if (std::find(scan->allLayouts.begin(), scan->allLayouts.end(), layout) != scan->allLayouts.end()) continue;
    scan->allLayouts.push_back(layout);
  }

  // The snapshot is published before the flag, so a reader that sees the flag set also finds the
  // new scan.
  scan_.Store(std::move(scan));
  scannedForLayouts_.store(true, std::memory_order_release);
}

// ---- Continuations and failures ----

AsyncContinuation Target::WrapContinuation(AsyncContinuation asyncContinuation) const {
  // The continuation is guarded against repeat calls. At call time, the wrapper queues it in this
  // thread's outermost scope on this target if there is one, or otherwise calls it at once.
  AsyncContinuation guarded = Internal::AsyncHelpers::PreventMultipleCalls(std::move(asyncContinuation));
  const Target* self = this;
  return AsyncContinuation::SingleCall(AsyncContinuation([self, guarded](const std::exception_ptr& error) {
    if (LockScope::Frame* frame = LockScope::OutermostFrameOf(self)) {
      frame->queue.emplace_back(guarded, error);
    } else {
      guarded(error);
    }
  }));
}

// This must be called inside a catch block, because it takes std::current_exception. For errors
// that are rethrown, the continuation still hears of them, but its own exception is dropped so the
// original propagates.
void Target::HandleWriteFailure(const AsyncContinuation& continuation, std::string_view memberName) {
  const std::exception_ptr error = std::current_exception();
  if (ExceptionHelper::MustBeRethrownImmediately(error)) std::rethrow_exception(error);
  if (ExceptionMustBeRethrown(error, memberName)) {
    try {
      continuation(error);
    } catch (...) {
      // The original failure is what the caller gets.
    }
    std::rethrow_exception(error);
  }
  continuation(error);
}

std::exception_ptr Target::FailedToInitialize(const std::exception_ptr& initializeException) const {
  return std::make_exception_ptr(
      InkwellRuntimeException("Target " + ToString() + " failed to initialize.", initializeException));
}

// ---- Writing ----

void Target::WriteAsyncLogEvent(const AsyncLogEventInfo& logEvent) {
  const TargetWithFilterChain::WriteScope writing;
  const AsyncLogEventInfo wrapped(logEvent.LogEvent(), WrapContinuation(logEvent.Continuation()));
  // An uninitialised target completes the event with no error. The lock makes the wrapped
  // continuation queue and run at Release.
  if (!IsInitialized()) {
    LockScope lock(*this);
    wrapped.Continuation()(nullptr);
    lock.Release();
    return;
  }
  if (hasInitializeException_.load(std::memory_order_acquire)) {
    LockScope lock(*this);
    // This reads initializeException_ while lock_ is held.
    WriteFailedNotInitialized(wrapped, initializeException_);
    lock.Release();
    return;
  }
  try {
    WriteAsyncThreadSafe(wrapped);
  } catch (...) {
    HandleWriteFailure(wrapped.Continuation(), "WriteAsyncLogEvent");
  }
}

// An empty batch returns before anything is wrapped. Entries are replaced in place, so the
// caller's vector ends up holding the wrapped continuations.
void Target::WriteAsyncLogEvents(std::vector<AsyncLogEventInfo>& logEvents) {
  if (logEvents.empty()) return;
  const TargetWithFilterChain::WriteScope writing;
  for (AsyncLogEventInfo& logEvent : logEvents) {
    logEvent = AsyncLogEventInfo(logEvent.LogEvent(), WrapContinuation(logEvent.Continuation()));
  }
  if (!IsInitialized()) {
    LockScope lock(*this);
    for (const AsyncLogEventInfo& logEvent : logEvents) logEvent.Continuation()(nullptr);
    lock.Release();
    return;
  }
  if (hasInitializeException_.load(std::memory_order_acquire)) {
    LockScope lock(*this);
    for (const AsyncLogEventInfo& logEvent : logEvents) WriteFailedNotInitialized(logEvent, initializeException_);
    lock.Release();
    return;
  }
  try {
    WriteAsyncThreadSafe(logEvents);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    // When the error is rethrown, every event's continuation gets it first and their own
    // exceptions are ignored. Otherwise each event is completed with the error and the call
    // returns normally.
    if (ExceptionMustBeRethrown(error, "WriteAsyncLogEvents")) {
      for (const AsyncLogEventInfo& logEvent : logEvents) {
        try {
          logEvent.Continuation()(error);
        } catch (...) {
        }
      }
      throw;
    }
    for (const AsyncLogEventInfo& logEvent : logEvents) logEvent.Continuation()(error);
  }
}

void Target::Flush(AsyncContinuation asyncContinuation) {
  // A null continuation is refused up front. On lock timeout the continuation gets a runtime error
  // and runs without the lock. An uninitialised target reports success immediately.
  if (!asyncContinuation) throw Platform::ArgumentNullException("asyncContinuation");
  const AsyncContinuation continuation = WrapContinuation(std::move(asyncContinuation));
  LockScope lock(*this, FlushLockTimeout());
  if (!lock.OwnsLock()) {
    continuation(std::make_exception_ptr(
        InkwellRuntimeException("Target " + ToString() + " failed to flush after lock timeout.")));
    return;
  }
  try {
    if (IsInitialized()) {
      FlushAsync(continuation);
    } else {
      continuation(nullptr);
    }
  } catch (...) {
    HandleWriteFailure(continuation, "Flush");
  }
  lock.Release();
}

void Target::WriteFailedNotInitialized(const AsyncLogEventInfo& logEvent, const std::exception_ptr& initializeException) {
  // After a failed initialisation this flag is false, so the first rejected write logs an Error.
  // Later ones log only at Debug.
  if (!scannedForLayouts_.exchange(true, std::memory_order_acq_rel)) {
    InternalLogger::Error(initializeException, "{0}: No output because target failed initialize.", *this);
  } else {
    InternalLogger::Debug("{0}: No output because target failed initialize. {1} {2}", *this,
                          Platform::ExceptionTypeName(initializeException),
                          Platform::ExceptionMessage(initializeException));
  }
  logEvent.Continuation()(FailedToInitialize(initializeException));
}

// Targets without buffering have nothing to flush, so the default completes at once.
void Target::FlushAsync(AsyncContinuation asyncContinuation) { asyncContinuation(nullptr); }

void Target::Write(const LogEventInfo&) {}

// The event is written synchronously and then completed with success. A throw routes through
// HandleWriteFailure instead.
void Target::Write(const AsyncLogEventInfo& logEvent) {
  try {
    Write(*logEvent.LogEvent());
    logEvent.Continuation()(nullptr);
  } catch (...) {
    HandleWriteFailure(logEvent.Continuation(), "Write");
  }
}

// IsInitialized is checked again under the lock, because Close may have run between the caller's
// check and acquiring it.
void Target::WriteAsyncThreadSafe(const AsyncLogEventInfo& logEvent) {
  LockScope lock(*this);
  if (!IsInitialized()) {
    logEvent.Continuation()(nullptr);
  } else {
    Write(logEvent);
  }
  lock.Release();
}

// By default a batch is written one event at a time, each completed by the single-event Write.
void Target::Write(std::vector<AsyncLogEventInfo>& logEvents) {
  for (const AsyncLogEventInfo& logEvent : logEvents) Write(logEvent);
}

void Target::WriteAsyncThreadSafe(std::vector<AsyncLogEventInfo>& logEvents) {
  LockScope lock(*this);
  if (!IsInitialized()) {
    for (const AsyncLogEventInfo& logEvent : logEvents) logEvent.Continuation()(nullptr);
  } else {
    Write(logEvents);
  }
  lock.Release();
}

// ---- Precalculation and rendering ----

std::shared_ptr<Internal::StringBuilderPool> Target::PrecalculateBuilderPool() {
  if (std::shared_ptr<Internal::StringBuilderPool> pool = precalculateBuilderPool_.Load()) return pool;
  // A losing creator's pool is dropped.
  return precalculateBuilderPool_.PublishIfEmpty(std::make_shared<Internal::StringBuilderPool>(
      Internal::AppendBuilderCreator::PoolCapacity(), kPrecalculateInitialCapacity, kPrecalculateMaxCapacity));
}

// It returns early when every layout is thread-agnostic and none is immutable, or when the event
// is already immutable. Each layout's PrecalculateBuilder gets a cleared builder, and the builder
// text is not used here. With LayoutWithLock true, the reusable builder is used under lock_;
// otherwise a pooled builder is used without the lock.
void Target::PrecalculateVolatileLayouts(const LogEventInfo& logEvent) {
  const std::shared_ptr<const LayoutScan> scan = Scan();
  if (scan->allLayoutsAreThreadAgnostic) {
    if (!scan->anyLayoutsAreThreadAgnosticImmutable) return;
    if (logEvent.IsLogEventThreadAgnosticImmutable()) return;
  }
  if (!IsInitialized()) return;

  if (LayoutWithLock().value_or(false)) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto lent = reusableLayoutBuilder_.Allocate();
    for (const auto& layout : scan->allLayouts) {
      lent.Result().clear();
      layout->PrecalculateBuilder(logEvent, lent.Result());
    }
  } else {
    const std::shared_ptr<Internal::StringBuilderPool> pool = PrecalculateBuilderPool();
    Internal::StringBuilderPool::ItemHolder holder = pool->Acquire();
    for (const auto& layout : scan->allLayouts) {
      holder.Item().clear();
      layout->PrecalculateBuilder(logEvent, holder.Item());
    }
  }
}

bool Target::TryGetCachedValue(const Layouts::Layout& layout, const LogEventInfo& logEvent,
                               Platform::Value& value) const {
  // Thread-agnostic layouts that are not immutable never read from the event's cache.
  if (layout.ThreadAgnostic() && !layout.ThreadAgnosticImmutable()) return false;
  return logEvent.TryGetCachedLayoutValue(layout.Identity(), value);
}

// A null layout or event gives an empty string. The order is the layout's string fast path, then
// the event's cached value (null gives ""), then rendering into the reusable builder under lock_.
// The result is copied out while the lock is still held.
std::string Target::RenderLogEvent(const std::shared_ptr<Layouts::Layout>& layout, const LogEventInfo* logEvent) {
  if (!layout || logEvent == nullptr) return {};
  if (layout->OffersStringValue()) {
    if (std::optional<std::string> text = layout->GetFormattedString(*logEvent)) return std::move(*text);
  }
  Platform::Value cached;
  if (TryGetCachedValue(*layout, *logEvent, cached)) return cached.IsNull() ? std::string() : cached.ToString();
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto lent = reusableLayoutBuilder_.Allocate();
  layout->Render(*logEvent, lent.Result());
  return lent.Result();
}

// ---- Text form ----

std::string Target::ToString() const {
  // If two threads race, both build the text and PublishIfEmpty keeps the first. Each caller
  // returns the text it holds.
  if (const std::shared_ptr<const std::string> text = cachedText_.Load()) return *text;
  auto text = std::make_shared<const std::string>(GenerateTargetToString(false));
  cachedText_.PublishIfEmpty(text);
  return *text;
}

// The registered short name is used when present, otherwise the type name. "Target" is appended
// unless the name already contains it (ignoring case) or the target is a wrapper. For example,
// "Null" with name "n" gives "NullTarget(Name=n)", and with no name gives "NullTarget([unnamed])".
// An IsWrapper or IsCompound attribute flag counts as a wrapper, and a wrapper with no name gives
// the short name alone.
std::string Target::GenerateTargetToString(bool isWrapper, const std::optional<std::string>& name) const {
  Internal::RegisterLibrary();  // the registered names come from the registry
  const Platform::TypeInfo& type = GetType();
  std::string shortName;
  if (const Platform::Attribute* attribute = type.FindAttribute(kTargetAttribute, false)) {
    if (!attribute->Argument(0).IsNull()) shortName = attribute->Argument(0).ToString();
    for (const char* flag : {"IsWrapper", "IsCompound"}) {
      if (const Platform::Value* value = attribute->Named(flag)) {
        if (const bool* set = value->TryGet<bool>(); set != nullptr && *set) isWrapper = true;
      }
    }
  }
  if (shortName.empty()) shortName = std::string(type.Name());
  shortName = std::string(Platform::Trim(shortName));
  if (!isWrapper && Platform::IndexOfIgnoreCase(shortName, "Target") == std::string::npos) shortName += "Target";

  const std::string targetName = name ? *name : Name();
  if (!targetName.empty()) return shortName + "(Name=" + targetName + ")";
  return isWrapper ? shortName : shortName + "([unnamed])";
}

}  // namespace Inkwell::Targets
