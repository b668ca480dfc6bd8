// ColoredConsoleTarget ("ColoredConsole"): writes each event's Layout text as one console line, like
// ConsoleTarget, in colour.
//
// The row gets the colours of the first row rule whose condition holds (RowHighlightingRules, then
// the printer's default rules while UseDefaultRowHighlightingRules); words inside it get the
// colours of the matching word rules. Word rules tag the text in-band: a literal BEL becomes BEL
// BEL, a span starts with BEL, 'A' + foreground, 'A' + background ('Q' for no change) and ends with
// BEL 'X'; the printer interprets the tags (ColoredConsolePrinters.h). Colours are reset before a
// line break inside a row and applied again after it.
//
// Printers: the system printer (default) changes the console's colours around the writes; the
// ANSI printer (EnableAnsiOutput) writes the row with ANSI sequences as one line. The printer is
// chosen again at every initialisation. Either way the whole row is written under the shared
// console lock, so another thread's console line never lands inside a coloured row.
//
// Colours are off when DetectOutputRedirected finds the chosen stream redirected, or when NoColor
// renders true (by default: the environment variable NO_COLOR, trimmed and upper-cased, is "1" or
// "TRUE" when the target is made); rows are then plain lines.
//
// Failures: as ConsoleTarget (the three race kinds pause the target; others reach the caller).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "logging/LogEventInfo.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/TypedLayout.h"
#include "logging/targets/ColoredConsolePrinters.h"
#include "logging/targets/ConsoleHighlightingRules.h"
#include "logging/targets/TargetWithLayoutHeaderAndFooter.h"
#include "platform/Console.h"
#include "platform/Encoding.h"

namespace Inkwell::Targets {

class ColoredConsoleTarget : public TargetWithLayoutHeaderAndFooter {
 public:
  using RowRules = std::vector<std::shared_ptr<ConsoleRowHighlightingRule>>;
  using WordRules = std::vector<std::shared_ptr<ConsoleWordHighlightingRule>>;

  ColoredConsoleTarget();
  explicit ColoredConsoleTarget(std::string name);
  ~ColoredConsoleTarget() override;

  std::shared_ptr<Layouts::TypedLayout<bool>> StdErr() const { return stdErr_.Load(); }
  void SetStdErr(std::shared_ptr<Layouts::TypedLayout<bool>> value) { stdErr_.Store(std::move(value)); }
  // The fixed value of StdErr (false when unset or not fixed); setting stores a fixed StdErr.
  bool ErrorStream() const;
  void SetErrorStream(bool value);
  bool UseDefaultRowHighlightingRules() const noexcept { return useDefaultRowHighlightingRules_.load(); }  // true
  void SetUseDefaultRowHighlightingRules(bool value) noexcept { useDefaultRowHighlightingRules_.store(value); }
  // As ConsoleTarget::Encoding.
  std::shared_ptr<const Platform::Encoding> Encoding() const;
  void SetEncoding(std::shared_ptr<const Platform::Encoding> value);
  bool DetectConsoleAvailable() const noexcept { return detectConsoleAvailable_.load(); }  // false
  void SetDetectConsoleAvailable(bool value) noexcept { detectConsoleAvailable_.store(value); }
  bool DetectOutputRedirected() const noexcept { return detectOutputRedirected_.load(); }  // false
  void SetDetectOutputRedirected(bool value) noexcept { detectOutputRedirected_.store(value); }
  bool AutoFlush() const noexcept { return autoFlush_.load(); }  // false
  void SetAutoFlush(bool value) noexcept { autoFlush_.store(value); }
  bool EnableAnsiOutput() const noexcept { return enableAnsiOutput_.load(); }  // false
  void SetEnableAnsiOutput(bool value) noexcept { enableAnsiOutput_.store(value); }
  std::shared_ptr<Layouts::TypedLayout<bool>> NoColor() const { return noColor_.Load(); }
  void SetNoColor(std::shared_ptr<Layouts::TypedLayout<bool>> value) { noColor_.Store(std::move(value)); }
  // Replaced as a whole (configuration child elements "highlight-row" and "highlight-word").
  RowRules RowHighlightingRules() const;
  void SetRowHighlightingRules(RowRules value);
  WordRules WordHighlightingRules() const;
  void SetWordHighlightingRules(WordRules value);

  bool PauseLogging() const noexcept { return pauseLogging_.load(); }
  // Whether initialisation switched colours off (redirected output or NO_COLOR).
  bool DisableColors() const noexcept { return disableColors_.load(); }

  // The NoColor default: NO_COLOR trimmed and upper-cased by the current culture is "1" or "TRUE".
  static bool NoColorFromEnvironment();
  // The tagged text of a message (unchanged when no rule matched and it holds no BEL).
  std::string GenerateColorEscapeSequences(const LogEventInfo& logEvent, const std::string& message) const;

 protected:
  void InitializeTarget() override;
  void CloseTarget() override;
  void FlushAsync(AsyncContinuation asyncContinuation) override;
  void Write(const LogEventInfo& logEvent) override;
  using TargetWithLayoutHeaderAndFooter::Write;

 private:
  std::shared_ptr<Platform::ConsoleWriter> GetOutputStream(bool stdErr) const;
  bool RenderStdErr(const LogEventInfo& logEvent);
  void WriteToOutput(const LogEventInfo& logEvent, const std::string& message);
  void WriteToOutputWithColor(const LogEventInfo& logEvent, const std::string& message);
  void WriteToOutputWithPrinter(Platform::ConsoleWriter& consoleStream, const std::string& message,
                                OptionalColor newForegroundColor, OptionalColor newBackgroundColor, bool wordHighlighted);
  void ColorizeEscapeSequences(Platform::ConsoleWriter& writer, std::string_view message, OptionalColor defaultForeground,
                               OptionalColor defaultBackground, OptionalColor rowForeground, OptionalColor rowBackground);
  const ConsoleRowHighlightingRule& GetMatchingRowHighlightingRule(const LogEventInfo& logEvent) const;
  void ExplicitConsoleFlush();

  Internal::PublishedPointer<Layouts::TypedLayout<bool>> stdErr_;
  Internal::PublishedPointer<Layouts::TypedLayout<bool>> noColor_;
  Internal::PublishedPointer<const Platform::Encoding> encoding_;
  Internal::PublishedPointer<const RowRules> rowRules_;
  Internal::PublishedPointer<const WordRules> wordRules_;
  std::atomic<bool> useDefaultRowHighlightingRules_{true};
  std::atomic<bool> detectConsoleAvailable_{false};
  std::atomic<bool> detectOutputRedirected_{false};
  std::atomic<bool> autoFlush_{false};
  std::atomic<bool> enableAnsiOutput_{false};
  std::atomic<bool> pauseLogging_{false};
  std::atomic<bool> disableColors_{false};
  // Replaced at initialisation and used under the target lock.
  std::shared_ptr<IColoredConsolePrinter> printer_;
};

}  // namespace Inkwell::Targets
