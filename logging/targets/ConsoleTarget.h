// ConsoleTarget ("Console"): writes each event's Layout text as one line to the standard output,
// or to the standard error when StdErr renders true for the event.
//
// The writers are Platform::Console::Out() and Error(), fetched for every write so that a
// replacement installed meanwhile is used. Lines end with the platform newline ("\n"), whether
// an event is written alone or in a batch.
//
// Batches (a list of events) are gathered in one 16384-byte buffer and written with one console
// write per buffer fill or stream switch; an event longer than the buffer (16383 bytes and more)
// is written alone, after what the buffer held. Each event's continuation is completed when the
// write that carries its text has returned, with that write's failure if it failed. ForceWriteLine
// (or WriteBuffer false) writes every event with its own line write instead.
//
// Failures: the arithmetic-overflow, index-out-of-range and argument-out-of-range exceptions of a
// console write pause the target (Warn; nothing more is written until the next initialisation,
// and events complete with no error). Any other failure (IOException from a platform writer, for
// instance ENOSPC on /dev/full) reaches the events' continuations.
//
// DetectConsoleAvailable tests at initialisation whether a console is attached
// (ConsoleTargetHelper::IsConsoleAvailable) and, when not, pauses the target with an Info line
// giving the reason.
//
// Options are atomics or published pointers: they may be read from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logging/AsyncContinuation.h"
#include "logging/AsyncLogEventInfo.h"
#include "logging/LogEventInfo.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/TypedLayout.h"
#include "logging/targets/TargetWithLayoutHeaderAndFooter.h"
#include "platform/Console.h"
#include "platform/Encoding.h"

namespace Platform {
class ModuleBuilder;
}

namespace Inkwell::Targets {

class ConsoleTarget : public TargetWithLayoutHeaderAndFooter {
 public:
  // Bytes the batch buffer holds.
  static constexpr std::size_t kWriteBufferSize = 16384;

  ConsoleTarget();
  explicit ConsoleTarget(std::string name);
  ~ConsoleTarget() override;

  // True for an event: the event goes to the standard error stream. Null: false for every event.
  std::shared_ptr<Layouts::TypedLayout<bool>> StdErr() const { return stdErr_.Load(); }
  void SetStdErr(std::shared_ptr<Layouts::TypedLayout<bool>> value) { stdErr_.Store(std::move(value)); }
  // The fixed value of StdErr (false when it is unset or not fixed); setting stores a fixed StdErr.
  bool Error() const;
  void SetError(bool value);
  // The console output encoding (ConsoleTargetHelper::GetConsoleOutputEncoding); setting applies it
  // to the console once initialised, and stores it when accepted (always before initialisation,
  // never while paused).
  std::shared_ptr<const Platform::Encoding> Encoding() const;
  void SetEncoding(std::shared_ptr<const Platform::Encoding> value);
  bool DetectConsoleAvailable() const noexcept { return detectConsoleAvailable_.load(); }  // false
  void SetDetectConsoleAvailable(bool value) noexcept { detectConsoleAvailable_.store(value); }
  bool AutoFlush() const noexcept { return autoFlush_.load(); }  // false
  void SetAutoFlush(bool value) noexcept { autoFlush_.store(value); }
  bool ForceWriteLine() const noexcept { return forceWriteLine_.load(); }  // false
  void SetForceWriteLine(bool value) noexcept { forceWriteLine_.store(value); }
  // The inverse of ForceWriteLine.
  bool WriteBuffer() const noexcept { return !ForceWriteLine(); }
  void SetWriteBuffer(bool value) noexcept { SetForceWriteLine(!value); }

  // Whether console output is switched off (failed detection or a console race failure) until
  // the next initialisation.
  bool PauseLogging() const noexcept { return pauseLogging_.load(); }

 protected:
  void InitializeTarget() override;
  void CloseTarget() override;
  void FlushAsync(AsyncContinuation asyncContinuation) override;
  void Write(const LogEventInfo& logEvent) override;
  void Write(std::vector<AsyncLogEventInfo>& logEvents) override;
  using TargetWithLayoutHeaderAndFooter::Write;

 private:
  std::shared_ptr<Platform::ConsoleWriter> GetOutput(bool stdErr) const;
  bool RenderStdErr(const LogEventInfo& logEvent);
  // Writes one event (header and footer included) through the buffer or as a line.
  void RenderToOutput(const std::shared_ptr<Layouts::Layout>& layout, const LogEventInfo& logEvent);
  // Puts the text and a line end into the buffer; writes the buffer first when the text does not
  // fit, and the text alone (completing `continuation` after it) when it is longer than the buffer.
  void PutIntoBuffer(Platform::ConsoleWriter& writer, std::string_view text, const AsyncContinuation& continuation);
  // Writes the buffer (when not empty and not paused) and completes the events it carries.
  void WriteBufferToOutput(Platform::ConsoleWriter& writer);
  void WriteLineToOutput(Platform::ConsoleWriter& writer, std::string_view text);
  void ExplicitConsoleFlush();

  Internal::PublishedPointer<Layouts::TypedLayout<bool>> stdErr_;
  Internal::PublishedPointer<const Platform::Encoding> encoding_;
  std::atomic<bool> detectConsoleAvailable_{false};
  std::atomic<bool> autoFlush_{false};
  std::atomic<bool> forceWriteLine_{false};
  std::atomic<bool> pauseLogging_{false};
  // Used under the target lock only.
  std::string buffer_;
  std::vector<AsyncContinuation> bufferedContinuations_;
};

// Describes ConsoleTarget, ColoredConsoleTarget and the highlighting rules to the type registry.
void DescribeConsoleTargets(Platform::ModuleBuilder& module);

}  // namespace Inkwell::Targets
