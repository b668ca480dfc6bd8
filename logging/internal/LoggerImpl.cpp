/*
 * Delivers one event to the targets of a level's chain, applying each node's filter list. Write
 * first sets the formatter, captures the call site when needed and picks the continuation. It then
 * walks the nodes through NextInChain and calls GetFilterResult only when a node's filter list
 * differs from the previous node's. The result of the last evaluation carries over to later nodes
 * that share the list.
 */
#include "logging/internal/LoggerImpl.h"

#include <thread>

#include "logging/InkwellRuntimeException.h"
#include "logging/InternalLogger.h"
#include "logging/LogEventInfo.h"
#include "logging/LogFactory.h"
#include "logging/filters/Filter.h"
#include "logging/internal/CallSiteInformation.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/targets/Target.h"

namespace Inkwell::Internal {

namespace {

using Filters::FilterResult;

// The continuation of writes while ThrowExceptions is off: does nothing.
const AsyncContinuation& NoOpContinuation() {
  // Deliberately leaked, so writes made during static destruction still have a valid continuation;
  // it captures nothing, so one instance serves every call.
  static const auto* continuation = new AsyncContinuation([](const std::exception_ptr&) {});  // never destroyed
  return *continuation;
}

// Under ThrowExceptions: a failure reported on the writing thread is thrown to the caller.
AsyncContinuation ThrowingContinuation() {
  // Captures the thread that built the continuation. A failure reported from any other thread is
  // dropped, because a throw there could not reach the caller of Write.
  return AsyncContinuation([writer = std::this_thread::get_id()](const std::exception_ptr& error) {
    if (error && std::this_thread::get_id() == writer) {
      throw InkwellRuntimeException("Exception occurred in Inkwell", error);
    }
  });
}

}  // namespace

FilterResult LoggerImpl::GetFilterResult(const TargetWithFilterChain::FilterList& filterChain,
                                         const LogEventInfo& logEvent, FilterResult filterDefaultAction) {
  // Both a null list and an empty list give Neutral, not filterDefaultAction.
  if (!filterChain || filterChain->empty()) return FilterResult::Neutral;
  try {
    for (const auto& filter : *filterChain) {
      const FilterResult result = filter->GetFilterResult(logEvent);
      if (result != FilterResult::Neutral) return result;
    }
    return filterDefaultAction;
  } catch (...) {
    // HandleCaught may rethrow under its policy. Otherwise the failure is logged and the event is
    // ignored for every node sharing this list.
    ExceptionHelper::HandleCaught(nullptr, [](const std::exception_ptr& error) {
      InternalLogger::Warn(error, "Exception during filter evaluation. Message will be ignore.");
    });
    return FilterResult::Ignore;
  }
}

void LoggerImpl::Write(const Platform::TypeInfo* loggerType, const TargetWithFilterChain::NodePtr& targetsForLevel,
                       const std::shared_ptr<LogEventInfo>& logEvent, const LogFactory* factory) {
  if (!targetsForLevel || !logEvent) return;
  if (factory != nullptr) {
    // The single-target formatter is chosen only when the chain has no second node.
    logEvent->SetMessageFormatter(factory->ActiveMessageFormatter(),
                                  targetsForLevel->NextInChain() ? nullptr : factory->SingleTargetMessageFormatter());
  }

  const Config::StackTraceUsage usage = targetsForLevel->StackTraceUsage();
  if (usage != Config::StackTraceUsage::None) {
    const CallSiteWriter writer{loggerType, logEvent->LoggerName(), factory};
    CallSiteCapture::CaptureCallSiteIfNeeded(
        usage, logEvent->CallSiteInformation(),
        [&]() -> CallSiteInformation& { return logEvent->GetCallSiteInformationInternal(); },
        [&]() -> CallSiteClassNameCache& { return targetsForLevel->CallSiteClassNameCache(); }, writer);
  }

  const AsyncContinuation continuation =
      factory != nullptr && factory->ThrowExceptions() ? ThrowingContinuation() : NoOpContinuation();

  // The walk starts from the empty list, so a first node whose list is also empty skips evaluation
  // and keeps Neutral, the same result GetFilterResult gives for an empty list.
  const TargetWithFilterChain::FilterList* previous = &TargetWithFilterChain::EmptyFilterList();
  FilterResult result = FilterResult::Neutral;
  for (const TargetWithFilterChain* node = targetsForLevel.get(); node != nullptr; node = node->NextInChain().get()) {
    // The list handles are compared. Example: nodes A and B share a list that yields Ignore, so
    // both are skipped after one evaluation; node C has its own list yielding Neutral, so it is
    // written.
    if (node->FilterChain() != *previous) {
      result = GetFilterResult(node->FilterChain(), *logEvent, node->FilterDefaultAction());
    }
    previous = &node->FilterChain();
    if (result == FilterResult::Ignore || result == FilterResult::IgnoreFinal) {
      if (InternalLogger::IsDebugEnabled()) {
        InternalLogger::Debug("{0} [{1}] Rejecting message because of a filter.", logEvent->LoggerName(),
                              logEvent->Level());
      }
      // IgnoreFinal stops the walk, while plain Ignore moves on to the next node.
      if (result == FilterResult::IgnoreFinal) return;
      continue;
    }
    node->Target()->WriteAsyncLogEvent(AsyncLogEventInfo(logEvent, continuation));
    // LogFinal ends the walk only after this node's target has received the event.
    if (result == FilterResult::LogFinal) return;
  }
}

}  // namespace Inkwell::Internal
