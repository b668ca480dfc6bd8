/*
 * Keeps the trace log's state in one process-wide record: the setters swap the stream and label
 * under a mutex, and WriteToLog formats and writes each line under the same mutex.
 */
#include "msg_reader/support/Logger.h"

#include <atomic>
#include <mutex>

#include "platform/CultureInfo.h"
#include "platform/DateTime.h"

namespace RivUroraz::Helpers {

namespace {

struct LogState {
  std::mutex mutex;
  std::shared_ptr<Platform::Stream> stream;
  std::optional<std::string> label;
  // IsEnabled reads this without the lock, so callers can skip building a message cheaply. It
  // mirrors whether a stream is set.
  std::atomic<bool> enabled{false};
};

LogState& State() {
  static auto* state = new LogState();  // never destroyed: logging may happen during shutdown
  return *state;
}

}  // namespace

void Logger::SetLogStream(std::shared_ptr<Platform::Stream> stream) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.enabled.store(stream != nullptr, std::memory_order_release);
  state.stream = std::move(stream);
}

void Logger::SetSourceLabel(std::optional<std::string> label) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.label = std::move(label);
}

bool Logger::IsEnabled() noexcept { return State().enabled.load(std::memory_order_acquire); }

void Logger::WriteToLog(std::string_view message) {
  // This early exit takes no lock, so the stream is checked again under the lock, because
  // SetLogStream may clear it in between.
  if (!IsEnabled()) return;
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  try {
    if (!state.stream || !state.stream->CanWrite()) return;
    std::string line =
        Platform::DateTime::Now().ToString("yyyy-MM-ddTHH:mm:ss.fff", Platform::CultureInfo::InvariantCulture());
    if (state.label) line += " - " + *state.label;
    line += " - ";
    line += message;
    line += "\r\n";
    // The line is written and flushed while the mutex is held, so lines from different threads
    // never interleave.
    state.stream->Write(std::span(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
    state.stream->Flush();
  } catch (...) {
    // A failing log must never stop the reader.
  }
}

}  // namespace RivUroraz::Helpers
