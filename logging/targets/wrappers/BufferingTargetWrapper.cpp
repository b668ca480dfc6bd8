/*
 * Holds events in an AsyncRequestQueue and passes them to the wrapped target in one
 * WriteAsyncLogEvents call. That call happens when a full buffer meets the Flush action, when the
 * flush timer fires, on an explicit flush, or on close. InitializeTarget replaces the queue with
 * one of the rendered size and creates an idle timer. Write arms the timer. FlushCallback and the
 * other drains take bufferLock_. CloseTarget detaches and disposes the timer before the final
 * drain, so that a timer callback cannot write after close.
 */
#include "logging/targets/wrappers/BufferingTargetWrapper.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/InkwellRuntimeException.h"
#include "logging/InternalLogger.h"
#include "logging/internal/AsyncHelpers.h"
#include "logging/targets/wrappers/TimedLock.h"
#include "platform/TimeSpan.h"

namespace Inkwell::Targets::Wrappers {

// With no wrapped target set, WriteEventsInBuffer logs an error and leaves the events buffered.
BufferingTargetWrapper::BufferingTargetWrapper() : BufferingTargetWrapper(nullptr) {}

BufferingTargetWrapper::BufferingTargetWrapper(std::shared_ptr<Target> wrappedTarget, int32_t bufferSize,
                                               int32_t flushTimeout)
    : bufferSize_(std::make_shared<Layouts::TypedLayout<int32_t>>(bufferSize)),
      flushTimeout_(std::make_shared<Layouts::TypedLayout<int32_t>>(flushTimeout)),
      buffer_(std::make_shared<AsyncRequestQueue>(100, AsyncTargetWrapperOverflowAction::Discard)),
      timerFactory_(Platform::ITimerFactory::Current()) {
  if (wrappedTarget) SetWrappedTarget(std::move(wrappedTarget));
}

BufferingTargetWrapper::~BufferingTargetWrapper() {
  try {
    // Exceptions from Dispose are swallowed because a destructor must not throw.
    Dispose();
  } catch (...) {
  }
}

void BufferingTargetWrapper::SetTimerFactory(std::shared_ptr<Platform::ITimerFactory> factory) {
  // Passing null restores the process-wide factory.
  timerFactory_.Store(factory ? std::move(factory) : Platform::ITimerFactory::Current());
}

void BufferingTargetWrapper::InitializeTarget() {
  WrapperTargetBase::InitializeTarget();
  const std::shared_ptr<LogEventInfo> nullEvent = LogEventInfo::CreateNullEvent();
  // No event exists at initialisation, so the layout is rendered against a null event, with 100
  // passed as the fallback.
  const int32_t bufferSize = RenderLogEvent(BufferSize().get(), nullEvent.get(), 100);
  if (bufferSize < 1) {
    // 0 may be meant as "no limit" or as "no buffering"; a buffer that holds nothing cannot take
    // the event that arrives.
    throw InkwellConfigurationException("The BufferingTargetWrapper's BufferSize property must be > 0.");
  }
  // A new queue of the rendered size replaces the old one. Events in the old queue are cleared,
  // not written.
  const std::shared_ptr<AsyncRequestQueue> previous =
      buffer_.Exchange(std::make_shared<AsyncRequestQueue>(bufferSize, AsyncTargetWrapperOverflowAction::Discard));
  previous->Clear();

  InternalLogger::Trace("{0}: Create Timer", *this);
  const int32_t flushTimeout = RenderLogEvent(FlushTimeout().get(), nullEvent.get(), -1);
  const std::weak_ptr<BufferingTargetWrapper> weak = weak_from_this();
  std::lock_guard<std::mutex> guard(timerLock_);
  // The timer is created with Infinite due and period times, so it stays idle until ChangeTimer
  // arms it. The weak reference keeps the timer from holding the wrapper alive, and a callback
  // after destruction does nothing.
  flushTimer_ = timerFactory_.Load()->CreateTimer(
      [weak, flushTimeout] {
        if (const std::shared_ptr<BufferingTargetWrapper> self = weak.lock()) self->FlushCallback(flushTimeout);
      },
      Platform::ITimer::Infinite, Platform::ITimer::Infinite);
  timerActive_.store(true, std::memory_order_release);
}

void BufferingTargetWrapper::CloseTarget() {
  std::shared_ptr<Platform::ITimer> timer;
  {
    std::lock_guard<std::mutex> guard(timerLock_);
    // Once flushTimer_ is null, a concurrent ChangeTimer from Write does nothing.
    timer = std::move(flushTimer_);
    flushTimer_ = nullptr;
    timerActive_.store(false, std::memory_order_release);
  }
  // Waited for without the timer lock, which a running callback may need to re-arm itself.
  const bool disposed = !timer || Internal::AsyncHelpers::WaitForDispose(*timer, Platform::TimeSpan::FromSeconds(1));
  // If the timer is not disposed within 1 s, a callback may still be running, so the drain is
  // skipped and the events fail below.
  if (disposed) {
    if (OverflowAction() == BufferingTargetWrapperOverflowAction::Discard) {
      buffer_.Load()->Clear();
    } else if (TryLockFor(bufferLock_, std::chrono::milliseconds(1500))) {
      // adopt_lock takes over the lock that TryLockFor acquired, so it is released at scope exit.
      std::unique_lock<std::recursive_mutex> guard(bufferLock_, std::adopt_lock);
      WriteEventsInBuffer("Closing Target");
    } else {
      InternalLogger::Debug("{0}: Failed to flush after lock timeout", *this);
    }
  }
  // This runs on every path. After a successful drain the queue is empty and nothing fails.
  FailBufferedEvents();
}

void BufferingTargetWrapper::FailBufferedEvents() {
  std::vector<AsyncLogEventInfo> left = buffer_.Load()->DequeueBatch(INT32_MAX);
  if (left.empty()) return;
  const std::exception_ptr error = std::make_exception_ptr(
      InkwellRuntimeException("Target " + ToString() + " failed to flush after lock timeout."));
  for (const AsyncLogEventInfo& logEvent : left) logEvent.Continuation()(error);
}

void BufferingTargetWrapper::ChangeTimer(int64_t dueTime) {
  std::lock_guard<std::mutex> guard(timerLock_);
  // Due times above 4294967294 ms are clamped before they reach the timer.
  if (flushTimer_) flushTimer_->Change(std::min<int64_t>(dueTime, 4294967294LL), Platform::ITimer::Infinite);
}

void BufferingTargetWrapper::Write(const AsyncLogEventInfo& logEvent) {
  PrecalculateVolatileLayouts(*logEvent.LogEvent());
  const std::shared_ptr<AsyncRequestQueue> buffer = buffer_.Load();
  const bool wasEmpty = buffer->Enqueue(logEvent);
  // With a limit of 100, the 100th event triggers the check. In Discard mode the function returns
  // without writing, and the timer is not re-armed either.
  if (buffer->RequestCount() >= buffer->RequestLimit()) {
    if (OverflowAction() == BufferingTargetWrapperOverflowAction::Flush) {
      std::lock_guard<std::recursive_mutex> guard(bufferLock_);
      WriteEventsInBuffer("Exceeding BufferSize");
    }
    return;
  }
  // Without sliding, only the event that finds the buffer empty arms the timer. A rendered timeout
  // of 0 or less leaves the timer as it is.
  if (wasEmpty || SlidingTimeout()) {
    const int32_t flushTimeout = RenderLogEvent(FlushTimeout().get(), logEvent.LogEvent().get(), -1);
    if (flushTimeout > 0) ChangeTimer(flushTimeout);
  }
}

void BufferingTargetWrapper::FlushCallback(int32_t timeout) {
  try {
    // Worked values: a timeout of 1000 gives 100 ms, 50 gives 25 ms, and -1 gives 0, because -1 /
    // 2 is 0 in integer division.
    const int32_t lockWait = std::max(0, std::min(timeout / 2, 100));
    if (TryLockFor(bufferLock_, std::chrono::milliseconds(lockWait))) {
      std::unique_lock<std::recursive_mutex> guard(bufferLock_, std::adopt_lock);
      // timerActive_ is checked while the lock is held, so a callback that races CloseTarget
      // writes nothing.
      if (timerActive_.load(std::memory_order_acquire)) WriteEventsInBuffer({});
    } else if (!buffer_.Load()->IsEmpty()) {
      // The timer retries after lockWait ms only while events remain. With a lockWait of 0 the due
      // time is 0.
      ChangeTimer(lockWait);
    }
  } catch (...) {
    // Errors are logged here rather than thrown into the timer's thread.
    InternalLogger::Error(std::current_exception(), "{0}: Error in flush procedure.", *this);
  }
}

void BufferingTargetWrapper::WriteEventsInBuffer(std::string_view reason) {
  const std::shared_ptr<Target> wrapped = WrappedTarget();
  if (!wrapped) {
    InternalLogger::Error("{0}: WrappedTarget is NULL", *this);
    return;
  }
  std::vector<AsyncLogEventInfo> logEvents = buffer_.Load()->DequeueBatch(INT32_MAX);
  if (logEvents.empty()) return;
  // The timer passes an empty reason, which suppresses the trace.
  if (!reason.empty()) {
    InternalLogger::Trace("{0}: Writing {1} events ({2})", *this, static_cast<int32_t>(logEvents.size()),
                          std::string(reason));
  }
  wrapped->WriteAsyncLogEvents(logEvents);
}

void BufferingTargetWrapper::FlushAsync(AsyncContinuation asyncContinuation) {
  // The buffer is written before the wrapped target is flushed, so the flush covers those events.
  // On a lock time-out nothing is written and only the continuation learns of it.
  if (TryLockFor(bufferLock_, std::chrono::milliseconds(flushLockTimeoutMs_.load(std::memory_order_relaxed)))) {
    std::unique_lock<std::recursive_mutex> guard(bufferLock_, std::adopt_lock);
    WriteEventsInBuffer("Flush Async");
    WrapperTargetBase::FlushAsync(std::move(asyncContinuation));
  } else {
    asyncContinuation(std::make_exception_ptr(
        InkwellRuntimeException("Target " + ToString() + " failed to flush after lock timeout.")));
  }
}

}  // namespace Inkwell::Targets::Wrappers
