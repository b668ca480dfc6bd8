/*
 * Implements the two printers behind the coloured console target. The system printer writes each
 * piece of a row straight to the console stream and changes colours on Platform::Console. It
 * returns the colour it replaced so that ReleaseTextWriter can put it back. The ANSI printer
 * instead hands out a writer that appends text and escape sequences to a borrowed string; on
 * release it ends that string with the reset sequence and writes it out as one line. Both are
 * driven in the same order for every row: AcquireTextWriter, then colour changes and writes, then
 * ReleaseTextWriter. Each printer also supplies its own level-based default row rules.
 */
#include "logging/targets/ColoredConsolePrinters.h"

#include <array>

#include "logging/LogLevel.h"
#include "logging/targets/ConsoleTargetHelper.h"

namespace Inkwell::Targets {

namespace {

// "level == LogLevel.<name>", precompiled: compares the event's level and shows the text.
class LevelEqualsCondition final : public Conditions::ConditionExpression {
 public:
  // The display text is built once here, so ToString does no work per call.
  explicit LevelEqualsCondition(const LogLevel& level)
      : level_(level), text_("level == LogLevel." + std::string(level.Name())) {}
  std::string ToString() const override { return text_; }

 protected:
  Platform::Value EvaluateNode(const LogEventInfo& logEvent) const override {
    return Conditions::Boxed(logEvent.Level() == level_);
  }

 private:
  const LogLevel level_;
  const std::string text_;
};

// The rule colours only the foreground for one level and leaves the background as it is
// (NoChange).
std::shared_ptr<ConsoleRowHighlightingRule> LevelRule(const LogLevel& level, ConsoleOutputColor foreground) {
  return std::make_shared<ConsoleRowHighlightingRule>(std::make_shared<LevelEqualsCondition>(level), foreground,
                                                      ConsoleOutputColor::NoChange);
}

}  // namespace

// ---- System printer ----

const std::vector<std::shared_ptr<ConsoleRowHighlightingRule>>& ColoredConsoleSystemPrinter::DefaultRules() {
  // The vector is created on the first call and never deleted, so the returned reference stays
  // valid until the program ends, static destruction included; the target checks these rules in
  // order and takes the first match.
  static const auto* const rules = new std::vector<std::shared_ptr<ConsoleRowHighlightingRule>>{
      LevelRule(LogLevel::Fatal, ConsoleOutputColor::Red),   LevelRule(LogLevel::Error, ConsoleOutputColor::Red),
      LevelRule(LogLevel::Warn, ConsoleOutputColor::Yellow), LevelRule(LogLevel::Info, ConsoleOutputColor::White),
      LevelRule(LogLevel::Debug, ConsoleOutputColor::Gray),  LevelRule(LogLevel::Trace, ConsoleOutputColor::Gray),
  };
  return *rules;
}

// Rows go directly to the console stream, so the reusable builder is left untouched.
Platform::ConsoleWriter& ColoredConsoleSystemPrinter::AcquireTextWriter(Platform::ConsoleWriter& consoleStream,
                                                                        std::string&) {
  return consoleStream;
}

// Puts back the colours saved by the Change calls, where none leaves that part alone, then flushes
// only when asked.
void ColoredConsoleSystemPrinter::ReleaseTextWriter(Platform::ConsoleWriter&, Platform::ConsoleWriter& consoleStream,
                                                    OptionalColor oldForegroundColor, OptionalColor oldBackgroundColor,
                                                    bool flush) {
  ResetDefaultColors(consoleStream, oldForegroundColor, oldBackgroundColor);
  if (flush) consoleStream.Flush();
}

OptionalColor ColoredConsoleSystemPrinter::ChangeForegroundColor(Platform::ConsoleWriter&, OptionalColor foregroundColor,
                                                                 OptionalColor oldForegroundColor) {
  // The caller's old colour wins; without one, the console's current colour is read, so a first
  // call returns what was on screen before the row.
  const Platform::ConsoleColor previous = oldForegroundColor.value_or(Platform::Console::ForegroundColor());
  // The console call is skipped when no colour is given or it is already set, but the previous
  // colour is still returned so the target can decide what to restore.
  if (foregroundColor && *foregroundColor != previous) Platform::Console::SetForegroundColor(*foregroundColor);
  return previous;
}

OptionalColor ColoredConsoleSystemPrinter::ChangeBackgroundColor(Platform::ConsoleWriter&, OptionalColor backgroundColor,
                                                                 OptionalColor oldBackgroundColor) {
  const Platform::ConsoleColor previous = oldBackgroundColor.value_or(Platform::Console::BackgroundColor());
  if (backgroundColor && *backgroundColor != previous) Platform::Console::SetBackgroundColor(*backgroundColor);
  return previous;
}

void ColoredConsoleSystemPrinter::ResetDefaultColors(Platform::ConsoleWriter&, OptionalColor foregroundColor,
                                                     OptionalColor backgroundColor) {
  if (foregroundColor) Platform::Console::SetForegroundColor(*foregroundColor);
  if (backgroundColor) Platform::Console::SetBackgroundColor(*backgroundColor);
}

// endIndex is exclusive: index 3 with endIndex 7 writes four characters.
void ColoredConsoleSystemPrinter::WriteSubString(Platform::ConsoleWriter& consoleWriter, std::string_view text,
                                                 std::size_t index, std::size_t endIndex) {
  consoleWriter.Write(text.substr(index, endIndex - index));
}

void ColoredConsoleSystemPrinter::WriteChar(Platform::ConsoleWriter& consoleWriter, char text) {
  consoleWriter.Write(std::string_view(&text, 1));
}

void ColoredConsoleSystemPrinter::WriteLine(Platform::ConsoleWriter& consoleWriter, std::string_view text) {
  consoleWriter.WriteLine(text);
}

// ---- ANSI printer ----

const std::vector<std::shared_ptr<ConsoleRowHighlightingRule>>& ColoredConsoleAnsiPrinter::DefaultRules() {
  // Only three levels are coloured here, so Info, Debug and Trace fall through to
  // ConsoleRowHighlightingRule::Default in the target.
  static const auto* const rules = new std::vector<std::shared_ptr<ConsoleRowHighlightingRule>>{
      LevelRule(LogLevel::Fatal, ConsoleOutputColor::DarkRed),
      LevelRule(LogLevel::Error, ConsoleOutputColor::DarkRed),
      LevelRule(LogLevel::Warn, ConsoleOutputColor::DarkYellow),
  };
  return *rules;
}

std::string_view ColoredConsoleAnsiPrinter::TerminalDefaultColorEscapeCode(Platform::ConsoleColor color, bool background) {
  static constexpr std::array<std::string_view, 16> kForeground = {
      "\x1b[30m", "\x1b[34m", "\x1b[32m", "\x1b[36m", "\x1b[31m", "\x1b[35m", "\x1b[33m", "\x1b[37m",
      "\x1b[90m", "\x1b[94m", "\x1b[92m", "\x1b[96m", "\x1b[91m", "\x1b[95m", "\x1b[93m", "\x1b[97m"};
  static constexpr std::array<std::string_view, 16> kBackground = {
      "\x1b[40m",  "\x1b[44m",  "\x1b[42m",  "\x1b[46m",  "\x1b[41m",  "\x1b[45m",  "\x1b[43m",  "\x1b[47m",
      "\x1b[100m", "\x1b[104m", "\x1b[102m", "\x1b[106m", "\x1b[101m", "\x1b[105m", "\x1b[103m", "\x1b[107m"};
  // The colour's numeric value indexes both 16-entry tables, which follow the same order.
  const int index = static_cast<int>(color);
  // Values below 0 or above 15 get the fallback sequences instead of indexing the tables.
  if (index < 0 || index > 15) return background ? "\x1b[49m" : "\x1b[39m\x1b[22m";
  return background ? kBackground[static_cast<std::size_t>(index)] : kForeground[static_cast<std::size_t>(index)];
}

Platform::ConsoleWriter& ColoredConsoleAnsiPrinter::AcquireTextWriter(Platform::ConsoleWriter&,
                                                                      std::string& reusableBuilder) {
  // The pointer is kept only until ReleaseTextWriter, so every write of the row goes into this
  // builder and nothing reaches the console yet.
  writer_.builder_ = &reusableBuilder;
  return writer_;
}

void ColoredConsoleAnsiPrinter::ReleaseTextWriter(Platform::ConsoleWriter& consoleWriter,
                                                  Platform::ConsoleWriter& consoleStream, OptionalColor, OptionalColor,
                                                  bool flush) {
  // consoleWriter is the builder writer returned by AcquireTextWriter, so the reset lands at the
  // end of the built row; no saved colours are needed because the reset restores the terminal's
  // own.
  consoleWriter.Write(kTerminalDefaultColorEscapeCode);
  if (writer_.builder_ != nullptr) {
    // The whole row, escapes included, goes out in one call that also adds the line ending and
    // flushes when asked. Clearing the builder afterwards leaves the pooled string empty for its
    // next user.
    ConsoleTargetHelper::WriteLineThreadSafe(consoleStream, *writer_.builder_, flush);
    writer_.builder_->clear();
  }
  writer_.builder_ = nullptr;
}

OptionalColor ColoredConsoleAnsiPrinter::ChangeForegroundColor(Platform::ConsoleWriter& consoleWriter,
                                                               OptionalColor foregroundColor, OptionalColor) {
  if (foregroundColor) consoleWriter.Write(TerminalDefaultColorEscapeCode(*foregroundColor, false));
  // Returns none because escape sequences cannot read the colour in effect, and the reset written
  // at release covers restoring it.
  return std::nullopt;
}

OptionalColor ColoredConsoleAnsiPrinter::ChangeBackgroundColor(Platform::ConsoleWriter& consoleWriter,
                                                               OptionalColor backgroundColor, OptionalColor) {
  if (backgroundColor) consoleWriter.Write(TerminalDefaultColorEscapeCode(*backgroundColor, true));
  return std::nullopt;
}

// Writes the full reset whatever colours are passed, so both parts return to the terminal's own.
void ColoredConsoleAnsiPrinter::ResetDefaultColors(Platform::ConsoleWriter& consoleWriter, OptionalColor,
                                                   OptionalColor) {
  consoleWriter.Write(kTerminalDefaultColorEscapeCode);
}

void ColoredConsoleAnsiPrinter::WriteSubString(Platform::ConsoleWriter& consoleWriter, std::string_view text,
                                               std::size_t index, std::size_t endIndex) {
  consoleWriter.Write(text.substr(index, endIndex - index));
}

void ColoredConsoleAnsiPrinter::WriteChar(Platform::ConsoleWriter& consoleWriter, char text) {
  consoleWriter.Write(std::string_view(&text, 1));
}

// No line ending is written here; ReleaseTextWriter adds it when the built row goes out.
void ColoredConsoleAnsiPrinter::WriteLine(Platform::ConsoleWriter& consoleWriter, std::string_view text) {
  consoleWriter.Write(text);
}

}  // namespace Inkwell::Targets
