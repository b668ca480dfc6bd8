/*
 * Implements three layout-driven targets. The first renders each event only to count it and keep
 * its text. The second forwards rendered text to a debugger hook, but only while DebuggerIsLogging
 * reports true. The third writes each rendered line to Platform::Trace. Both header-and-footer
 * targets render their Header and Footer against a null event: the header after the base
 * initialisation and the footer before the base close.
 */
#include "logging/targets/DebugTargets.h"

#include <utility>

#include "logging/InternalLogger.h"
#include "platform/Trace.h"

namespace Inkwell::Targets {

// ---- DebugTarget ----

std::string DebugTarget::LastMessage() const {
  std::lock_guard<std::mutex> guard(lastMutex_);
  return lastMessage_;
}

void DebugTarget::Write(const LogEventInfo& logEvent) {
  // The count rises before rendering, so an event whose layout throws is still counted.
  counter_.fetch_add(1, std::memory_order_relaxed);
  // Rendering happens outside the lock, so only the string move contends with LastMessage readers.
  std::string text = RenderLogEvent(Layout(), logEvent);
  std::lock_guard<std::mutex> guard(lastMutex_);
  lastMessage_ = std::move(text);
}

// ---- DebuggerTarget ----

void DebuggerTarget::SendHeaderOrFooter(const std::shared_ptr<Layouts::Layout>& layout) {
  if (!layout || !DebuggerIsLogging()) return;
  const auto empty = LogEventInfo::CreateNullEvent();
  // The null event's level ordinal goes with the text, and the newline makes a header or footer
  // end like an event line.
  SendToDebugger(empty->Level().Ordinal(), RenderLogEvent(layout, *empty) + "\n");
}

void DebuggerTarget::InitializeTarget() {
  TargetWithLayoutHeaderAndFooter::InitializeTarget();
  if (!DebuggerIsLogging()) {
    InternalLogger::Debug("{0}: System.Diagnostics.Debugger.IsLogging()==false. Output has been disabled.", *this);
  }
  // The header is attempted even when logging is off; SendHeaderOrFooter drops it then.
  SendHeaderOrFooter(Header());
}

void DebuggerTarget::CloseTarget() {
  // The footer goes out before the base close runs.
  SendHeaderOrFooter(Footer());
  TargetWithLayoutHeaderAndFooter::CloseTarget();
}

void DebuggerTarget::Write(const LogEventInfo& logEvent) {
  if (!DebuggerIsLogging()) return;
  SendToDebugger(logEvent.Level().Ordinal(), RenderLogEvent(Layout(), logEvent) + "\n");
}

// ---- DebugSystemTarget ----

void DebugSystemTarget::InitializeTarget() {
  TargetWithLayoutHeaderAndFooter::InitializeTarget();
  if (const auto header = Header()) Platform::Trace::WriteLine(RenderLogEvent(header, *LogEventInfo::CreateNullEvent()));
}

void DebugSystemTarget::CloseTarget() {
  if (const auto footer = Footer()) Platform::Trace::WriteLine(RenderLogEvent(footer, *LogEventInfo::CreateNullEvent()));
  TargetWithLayoutHeaderAndFooter::CloseTarget();
}

void DebugSystemTarget::Write(const LogEventInfo& logEvent) {
  Platform::Trace::WriteLine(RenderLogEvent(Layout(), logEvent));
}

}  // namespace Inkwell::Targets
