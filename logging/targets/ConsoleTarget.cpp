/*
 * Writes events' rendered text to the standard output or error stream, one line each. Single
 * events go out through RenderToOutput with one write each. Batches gather text in buffer_ and the
 * matching continuations in bufferedContinuations_. WriteBufferToOutput empties both when the
 * stream switches, the buffer would overflow, or the batch ends. The pauseLogging_ flag is cleared
 * only by InitializeTarget, and set either by failed console detection there or by a race failure
 * caught during a write. While it is set, no output is written.
 */
#include "logging/targets/ConsoleTarget.h"

#include <utility>

#include "logging/InternalLogger.h"
#include "logging/targets/ConsoleTargetHelper.h"
#include "platform/Text.h"

namespace Inkwell::Targets {

namespace {

// Appended after every text, and its size is counted against the buffer limit.
constexpr std::string_view kNewLine = "\n";

}  // namespace

ConsoleTarget::ConsoleTarget() { buffer_.reserve(kWriteBufferSize); }

ConsoleTarget::ConsoleTarget(std::string name) : ConsoleTarget() { SetName(std::move(name)); }

ConsoleTarget::~ConsoleTarget() {
  // Dispose may render the footer and flush. Both can throw, and the exception is swallowed here.
  try {
    Dispose();
  } catch (...) {
    // A destructor never throws; the footer is lost.
  }
}

// ---- Options ----

bool ConsoleTarget::Error() const {
  const std::shared_ptr<Layouts::TypedLayout<bool>> stdErr = StdErr();
  // True only for a fixed StdErr layout whose fixed value is true. A per-event layout reads as
  // false.
  return stdErr != nullptr && stdErr->IsFixed() && stdErr->FixedValue();
}

void ConsoleTarget::SetError(bool value) { SetStdErr(std::make_shared<Layouts::TypedLayout<bool>>(value)); }

std::shared_ptr<const Platform::Encoding> ConsoleTarget::Encoding() const {
  return ConsoleTargetHelper::GetConsoleOutputEncoding(encoding_.Load(), IsInitialized(), PauseLogging());
}

void ConsoleTarget::SetEncoding(std::shared_ptr<const Platform::Encoding> value) {
  // The value is stored only when the helper accepts it.
  if (ConsoleTargetHelper::SetConsoleOutputEncoding(value, IsInitialized(), PauseLogging())) {
    encoding_.Store(std::move(value));
  }
}

// ---- Life cycle ----

void ConsoleTarget::InitializeTarget() {
  // The pause is reset first, so a re-initialisation resumes output after an earlier failure.
  pauseLogging_.store(false);
  if (DetectConsoleAvailable()) {
    std::string reason;
    if (!ConsoleTargetHelper::IsConsoleAvailable(reason)) {
      pauseLogging_.store(true);
      InternalLogger::Info(
          "{0}: Console detected as turned off. Set DetectConsoleAvailable=false to skip detection. Reason: {1}", *this,
          reason);
    }
  }
  // A stored encoding is applied to the console before the header is written.
  if (const std::shared_ptr<const Platform::Encoding> encoding = encoding_.Load()) {
    ConsoleTargetHelper::SetConsoleOutputEncoding(encoding, true, PauseLogging());
  }
  TargetWithLayoutHeaderAndFooter::InitializeTarget();
  // The header is rendered with a null event after the base initialisation. It is skipped when
  // detection paused the target.
  if (const std::shared_ptr<Layouts::Layout> header = Header(); header != nullptr && !PauseLogging()) {
    RenderToOutput(header, *LogEventInfo::CreateNullEvent());
  }
}

void ConsoleTarget::CloseTarget() {
  // The footer is written before the final flush, so it is flushed too.
  if (const std::shared_ptr<Layouts::Layout> footer = Footer(); footer != nullptr && !PauseLogging()) {
    RenderToOutput(footer, *LogEventInfo::CreateNullEvent());
  }
  ExplicitConsoleFlush();
}

void ConsoleTarget::FlushAsync(AsyncContinuation asyncContinuation) {
  try {
    // The continuation is called exactly once: with the flush's exception, or with nullptr on
    // success.
    ExplicitConsoleFlush();
  } catch (...) {
    asyncContinuation(std::current_exception());
    return;
  }
  asyncContinuation(nullptr);
}

void ConsoleTarget::ExplicitConsoleFlush() {
  // Nothing is flushed while paused or when AutoFlush is set.
  if (PauseLogging() || AutoFlush()) return;
  ConsoleTargetHelper::FlushOutputs(StdErr().get());
}

// ---- Writing ----

std::shared_ptr<Platform::ConsoleWriter> ConsoleTarget::GetOutput(bool stdErr) const {
  return ConsoleTargetHelper::OutputFor(stdErr);
}

bool ConsoleTarget::RenderStdErr(const LogEventInfo& logEvent) {
  const std::shared_ptr<Layouts::TypedLayout<bool>> stdErr = StdErr();
  return RenderLogEvent<bool>(stdErr.get(), &logEvent, false);
}

void ConsoleTarget::Write(const LogEventInfo& logEvent) {
  if (PauseLogging()) return;
  RenderToOutput(Layout(), logEvent);
}

void ConsoleTarget::RenderToOutput(const std::shared_ptr<Layouts::Layout>& layout, const LogEventInfo& logEvent) {
  const std::shared_ptr<Platform::ConsoleWriter> writer = GetOutput(RenderStdErr(logEvent));
  const std::string text = RenderLogEvent(layout, logEvent);
  if (ForceWriteLine()) {
    WriteLineToOutput(*writer, text);
    return;
  }
  // A single event goes through the buffer alone. It is cleared first, and an empty continuation
  // means nothing is recorded for it.
  buffer_.clear();
  bufferedContinuations_.clear();
  PutIntoBuffer(*writer, text, AsyncContinuation());
  WriteBufferToOutput(*writer);
}

void ConsoleTarget::Write(std::vector<AsyncLogEventInfo>& logEvents) {
  if (PauseLogging()) {
    // While paused, every event completes with no error and nothing is written.
    for (const AsyncLogEventInfo& logEvent : logEvents) logEvent.Continuation()(nullptr);
    return;
  }
  if (ForceWriteLine()) {
    // With ForceWriteLine the base handles each event, and each becomes its own line write.
    TargetWithLayoutHeaderAndFooter::Write(logEvents);
    return;
  }
  buffer_.clear();
  bufferedContinuations_.clear();
  std::shared_ptr<Platform::ConsoleWriter> writer = GetOutput(false);
  bool stdErr = false;
  try {
    for (const AsyncLogEventInfo& logEvent : logEvents) {
      const bool eventStdErr = RenderStdErr(*logEvent.LogEvent());
      // On a stream switch, the buffer is first written to the old stream, keeping the order. For
      // example, out, out, err, out gives three writes.
      if (eventStdErr != stdErr) {
        WriteBufferToOutput(*writer);
        writer = GetOutput(eventStdErr);
        stdErr = eventStdErr;
      }
      PutIntoBuffer(*writer, RenderLogEvent(Layout(), *logEvent.LogEvent()), logEvent.Continuation());
    }
    WriteBufferToOutput(*writer);
  } catch (...) {
    // The events in the buffer were not written; the base completes the ones not reached yet.
    const std::exception_ptr error = std::current_exception();
    // Only the buffered events receive the error here. The list is swapped out first, so none is
    // completed twice.
    std::vector<AsyncContinuation> unwritten;
    unwritten.swap(bufferedContinuations_);
    buffer_.clear();
    for (const AsyncContinuation& continuation : unwritten) continuation(error);
    throw;
  }
}

void ConsoleTarget::PutIntoBuffer(Platform::ConsoleWriter& writer, std::string_view text,
                                  const AsyncContinuation& continuation) {
  // For example, with 16000 bytes buffered and a 500-byte text, 16000 + 500 + 1 exceeds 16384. The
  // buffer is written first, then the text is buffered.
  if (buffer_.size() + text.size() + kNewLine.size() > kWriteBufferSize) {
    WriteBufferToOutput(writer);
    // A text of 16384 bytes or more never fits. It is written as its own line, and its
    // continuation is completed right after.
    if (text.size() + kNewLine.size() > kWriteBufferSize) {
      WriteLineToOutput(writer, text);
      if (continuation) continuation(nullptr);
      return;
    }
  }
  buffer_.append(text);
  buffer_.append(kNewLine);
  if (continuation) bufferedContinuations_.push_back(continuation);
}

void ConsoleTarget::WriteBufferToOutput(Platform::ConsoleWriter& writer) {
  if (buffer_.empty()) return;
  // While paused, the buffered text is dropped, but its events still complete with no error. An
  // exception other than a race failure leaves the buffer and continuations for the caller's
  // catch.
  if (!PauseLogging()) {
    try {
      ConsoleTargetHelper::WriteBufferThreadSafe(writer, buffer_, AutoFlush());
    } catch (...) {
      ConsoleTargetHelper::PauseOnRaceFailure(*this, pauseLogging_, std::current_exception());
    }
  }
  buffer_.clear();
  std::vector<AsyncContinuation> written;
  // The list is emptied before the continuations run. If one of them throws, the catch in Write
  // finds nothing left to complete a second time.
  written.swap(bufferedContinuations_);
  for (const AsyncContinuation& continuation : written) continuation(nullptr);
  written.clear();
  written.swap(bufferedContinuations_);  // keeps the list's capacity for the next batch
}

void ConsoleTarget::WriteLineToOutput(Platform::ConsoleWriter& writer, std::string_view text) {
  // While paused, the line is dropped. Race failures pause the target, and other exceptions reach
  // the caller.
  if (PauseLogging()) return;
  try {
    ConsoleTargetHelper::WriteLineThreadSafe(writer, text, AutoFlush());
  } catch (...) {
    ConsoleTargetHelper::PauseOnRaceFailure(*this, pauseLogging_, std::current_exception());
  }
}

}  // namespace Inkwell::Targets
