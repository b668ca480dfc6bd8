// ConsoleOutputColor: the colours of the coloured console target's rules. Black to White are the
// console colours of the same names and numbers; NoChange leaves the colour as it is.
#pragma once

#include <optional>

#include "platform/Console.h"
#include "platform/Enum.h"

namespace Inkwell::Targets {

enum class ConsoleOutputColor : int {
  Black = 0,
  DarkBlue = 1,
  DarkGreen = 2,
  DarkCyan = 3,
  DarkRed = 4,
  DarkMagenta = 5,
  DarkYellow = 6,
  Gray = 7,
  DarkGray = 8,
  Blue = 9,
  Green = 10,
  Cyan = 11,
  Red = 12,
  Magenta = 13,
  Yellow = 14,
  White = 15,
  NoChange = 16,
};
PLATFORM_DECLARE_ENUM(ConsoleOutputColor, "Inkwell.Targets.ConsoleOutputColor", Black, DarkBlue, DarkGreen, DarkCyan,
                      DarkRed, DarkMagenta, DarkYellow, Gray, DarkGray, Blue, Green, Cyan, Red, Magenta, Yellow, White,
                      NoChange)

// The console colour of a rule colour; none for NoChange (and for values outside the table).
inline std::optional<Platform::ConsoleColor> ToConsoleColor(ConsoleOutputColor color) noexcept {
  const int value = static_cast<int>(color);
  if (value < 0 || value > 15) return std::nullopt;
  return static_cast<Platform::ConsoleColor>(value);
}

}  // namespace Inkwell::Targets
