/*
 * Keeps one sink behind a mutex in a never-destroyed state object. WriteLine calls the sink under
 * that lock; SetSink swaps it and returns the previous one.
 */
#include "platform/Trace.h"

#include <mutex>
#include <utility>

namespace Platform::Trace {

namespace {

struct State {
  std::mutex mutex;
  Sink sink;
};

State& GetState() {
  static State* state = new State();  // never destroyed: lines may be traced during exit
  return *state;
}

}  // namespace

void WriteLine(std::string_view line) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  // An empty sink makes WriteLine a no-op, still taking the lock.
  if (state.sink) state.sink(line);
}

Sink SetSink(Sink sink) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return std::exchange(state.sink, std::move(sink));
}

}  // namespace Platform::Trace
