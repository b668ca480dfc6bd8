// A program linked without line tables, as the release program is: it names the frames of a stack
// it captured, file and line asked for, as a failure's text does, and reports what it got and how
// often libbacktrace's symboliser was asked (StackTraceTest runs it). The symboliser reads every
// loaded module and the debug files installed for them on its first lookup, which would cost each
// start that names frames hundreds of milliseconds. The program is linked with libbacktrace's
// symbolising entry points wrapped (--wrap, see CMakeLists.txt): a call to one of them lands here,
// is counted and looks nothing up. Capturing (backtrace_simple) stays libbacktrace's own.
#include "platform/StackTrace.h"

#include <backtrace.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int symboliserCalls = 0;

}  // namespace

extern "C" {

int __wrap_backtrace_pcinfo(backtrace_state*, uintptr_t, backtrace_full_callback, backtrace_error_callback, void*) {
  ++symboliserCalls;
  return 0;
}

int __wrap_backtrace_syminfo(backtrace_state*, uintptr_t, backtrace_syminfo_callback, backtrace_error_callback,
                             void*) {
  ++symboliserCalls;
  return 0;
}

int __wrap_backtrace_full(backtrace_state*, int, backtrace_full_callback, backtrace_error_callback, void*) {
  ++symboliserCalls;
  return 0;
}

}  // extern "C"

namespace StackTraceChild {

[[gnu::noinline]] Platform::StackTrace Inner() {
  Platform::StackTrace trace = Platform::StackTrace::Capture();
  asm volatile("" ::: "memory");  // keeps the call out of tail position
  return trace;
}

[[gnu::noinline]] Platform::StackTrace Outer() {
  Platform::StackTrace trace = Inner();
  asm volatile("" ::: "memory");
  return trace;
}

}  // namespace StackTraceChild

int main() {
  const Platform::StackTrace trace = StackTraceChild::Outer();
  const std::vector<Platform::StackFrame> frames = trace.GetFrames(true);
  const std::string text = trace.ToString();
  bool fileAndLine = false;
  for (const Platform::StackFrame& frame : frames) fileAndLine = fileAndLine || !frame.File.empty() || frame.Line != 0;
  std::printf("frame 0: %s\n", frames.size() > 0 ? frames[0].Function.c_str() : "");
  std::printf("frame 1: %s\n", frames.size() > 1 ? frames[1].Function.c_str() : "");
  std::printf("file and line: %s\n", fileAndLine ? "some" : "none");
  std::printf("symboliser calls: %d\n", symboliserCalls);
  std::printf("%s\n", text.c_str());
  return 0;
}
