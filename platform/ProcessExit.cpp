#include "platform/ProcessExit.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "platform/Exception.h"
#include "platform/Trace.h"

namespace Platform {

namespace {

std::atomic<bool> gRaised{false};

Event<>& ExitEvent() {
  static Event<>* event = new Event<>();  // never destroyed: raised from an atexit handler
  return *event;
}

void RaiseProcessExit() {
  if (gRaised.exchange(true)) return;
  // Each handler is guarded on its own, so one that fails does not stop the others.
  ExitEvent().RaiseEach([](const std::function<void()>& handler) {
    try {
      handler();
    } catch (...) {
      Trace::WriteLine("ProcessExit: a handler raised an exception: " + ExceptionToString(std::current_exception()));
    }
  });
}

}  // namespace

Event<>& ProcessExit() {
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(RaiseProcessExit); });
  return ExitEvent();
}

}  // namespace Platform
