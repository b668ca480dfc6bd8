// The process-exit notification: an Event<> raised once when the process ends normally (exit() or
// a return from main), not on _exit, abort or a fatal signal.
//
// The first call of ProcessExit() registers an atexit handler; subscribing is safe from any thread.
// Handlers run on the exiting thread, in order of subscription, after the static objects made
// after that registration were destroyed (the C++ rules for atexit). So what a handler reaches must
// outlive them: the never-destroyed process-wide objects (IThreadPool::Current(), the timer factory,
// cultures, the trace sink, ...). An exception that escapes a handler is written to
// Platform::Trace and the later handlers still run.
//
// Example:
//   Platform::ScopedEventConnection onExit = Platform::ProcessExit().Add([] { FlushLogs(); });
#pragma once

#include "platform/Event.h"

namespace Platform {

Event<>& ProcessExit();

}  // namespace Platform
