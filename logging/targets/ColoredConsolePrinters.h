// The two back-ends of the coloured console target (ColoredConsoleTarget.h):
// - ColoredConsoleSystemPrinter writes the parts of a row straight to the console writer and
//   changes colours through Platform::Console's colour members (terminal sequences written through
//   the console when it is a terminal, nothing otherwise).
// - ColoredConsoleAnsiPrinter builds the whole row with ANSI sequences in the target's reusable
//   builder and writes it as one line with ConsoleTargetHelper::WriteLineThreadSafe.
//
// Colours are optional console colours: none means "no colour given". The system printer's
// previous colours are always values (the console's colour at that moment, Default for the
// terminal's own); the ANSI printer has none.
//
// Printers keep no state between rows; the target uses one under its target lock and holds the
// console lock around a whole row.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/targets/ConsoleHighlightingRules.h"
#include "platform/Console.h"

namespace Inkwell::Targets {

using OptionalColor = std::optional<Platform::ConsoleColor>;

class IColoredConsolePrinter {
 public:
  virtual ~IColoredConsolePrinter() = default;

  // The writer a row is written to.
  virtual Platform::ConsoleWriter& AcquireTextWriter(Platform::ConsoleWriter& consoleStream, std::string& reusableBuilder) = 0;
  // Ends the row: restores the given colours and writes or flushes what is left.
  virtual void ReleaseTextWriter(Platform::ConsoleWriter& consoleWriter, Platform::ConsoleWriter& consoleStream,
                                 OptionalColor oldForegroundColor, OptionalColor oldBackgroundColor, bool flush) = 0;
  // Returns the colour before the change (or none).
  virtual OptionalColor ChangeForegroundColor(Platform::ConsoleWriter& consoleWriter, OptionalColor foregroundColor,
                                              OptionalColor oldForegroundColor = std::nullopt) = 0;
  virtual OptionalColor ChangeBackgroundColor(Platform::ConsoleWriter& consoleWriter, OptionalColor backgroundColor,
                                              OptionalColor oldBackgroundColor = std::nullopt) = 0;
  virtual void ResetDefaultColors(Platform::ConsoleWriter& consoleWriter, OptionalColor foregroundColor,
                                  OptionalColor backgroundColor) = 0;
  virtual void WriteSubString(Platform::ConsoleWriter& consoleWriter, std::string_view text, std::size_t index,
                              std::size_t endIndex) = 0;
  virtual void WriteChar(Platform::ConsoleWriter& consoleWriter, char text) = 0;
  virtual void WriteLine(Platform::ConsoleWriter& consoleWriter, std::string_view text) = 0;
  virtual const std::vector<std::shared_ptr<ConsoleRowHighlightingRule>>& DefaultConsoleRowHighlightingRules() const = 0;
};

class ColoredConsoleSystemPrinter final : public IColoredConsolePrinter {
 public:
  // Fatal, Error Red; Warn Yellow; Info White; Debug, Trace Gray.
  static const std::vector<std::shared_ptr<ConsoleRowHighlightingRule>>& DefaultRules();

  Platform::ConsoleWriter& AcquireTextWriter(Platform::ConsoleWriter& consoleStream, std::string& reusableBuilder) override;
  void ReleaseTextWriter(Platform::ConsoleWriter& consoleWriter, Platform::ConsoleWriter& consoleStream,
                         OptionalColor oldForegroundColor, OptionalColor oldBackgroundColor, bool flush) override;
  OptionalColor ChangeForegroundColor(Platform::ConsoleWriter& consoleWriter, OptionalColor foregroundColor,
                                      OptionalColor oldForegroundColor = std::nullopt) override;
  OptionalColor ChangeBackgroundColor(Platform::ConsoleWriter& consoleWriter, OptionalColor backgroundColor,
                                      OptionalColor oldBackgroundColor = std::nullopt) override;
  void ResetDefaultColors(Platform::ConsoleWriter& consoleWriter, OptionalColor foregroundColor,
                          OptionalColor backgroundColor) override;
  void WriteSubString(Platform::ConsoleWriter& consoleWriter, std::string_view text, std::size_t index,
                      std::size_t endIndex) override;
  void WriteChar(Platform::ConsoleWriter& consoleWriter, char text) override;
  void WriteLine(Platform::ConsoleWriter& consoleWriter, std::string_view text) override;
  const std::vector<std::shared_ptr<ConsoleRowHighlightingRule>>& DefaultConsoleRowHighlightingRules() const override {
    return DefaultRules();
  }
};

class ColoredConsoleAnsiPrinter final : public IColoredConsolePrinter {
 public:
  // Fatal, Error DarkRed; Warn DarkYellow.
  static const std::vector<std::shared_ptr<ConsoleRowHighlightingRule>>& DefaultRules();
  // The sequences of a colour (colours outside Black..White: ESC "[39m" ESC "[22m" and ESC "[49m").
  static std::string_view TerminalDefaultColorEscapeCode(Platform::ConsoleColor color, bool background);
  static constexpr std::string_view kTerminalDefaultColorEscapeCode = "\x1b[0m";

  Platform::ConsoleWriter& AcquireTextWriter(Platform::ConsoleWriter& consoleStream, std::string& reusableBuilder) override;
  void ReleaseTextWriter(Platform::ConsoleWriter& consoleWriter, Platform::ConsoleWriter& consoleStream,
                         OptionalColor oldForegroundColor, OptionalColor oldBackgroundColor, bool flush) override;
  OptionalColor ChangeForegroundColor(Platform::ConsoleWriter& consoleWriter, OptionalColor foregroundColor,
                                      OptionalColor oldForegroundColor = std::nullopt) override;
  OptionalColor ChangeBackgroundColor(Platform::ConsoleWriter& consoleWriter, OptionalColor backgroundColor,
                                      OptionalColor oldBackgroundColor = std::nullopt) override;
  void ResetDefaultColors(Platform::ConsoleWriter& consoleWriter, OptionalColor foregroundColor,
                          OptionalColor backgroundColor) override;
  void WriteSubString(Platform::ConsoleWriter& consoleWriter, std::string_view text, std::size_t index,
                      std::size_t endIndex) override;
  void WriteChar(Platform::ConsoleWriter& consoleWriter, char text) override;
  void WriteLine(Platform::ConsoleWriter& consoleWriter, std::string_view text) override;
  const std::vector<std::shared_ptr<ConsoleRowHighlightingRule>>& DefaultConsoleRowHighlightingRules() const override {
    return DefaultRules();
  }

 private:
  // Appends to the builder it was acquired with.
  class BuilderWriter final : public Platform::ConsoleWriter {
   public:
    void Write(std::string_view text) override { builder_->append(text); }
    bool IsRedirected() const override { return true; }
    std::string* builder_ = nullptr;
  };
  BuilderWriter writer_;
};

}  // namespace Inkwell::Targets
