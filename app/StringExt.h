// File: app/StringExt.h
//
// StringExt: the shell's text helpers. HeadAndTail shortens a long text to its head and tail
// around "...", counting and cutting UTF-16 units as the rest of the program does; a cut never
// splits a surrogate pair (the pair is left out, so the result may be a unit shorter per side).
//
// Example:
//   StringExt::HeadAndTail(std::string(3000, 'x'), 2040);  // 1020 "x", "...", 1020 "x"
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace Quillon {

class StringExt {
 public:
  StringExt() = delete;

  // HeadAndTail: text itself when it holds at most n UTF-16 units; else its first n / 2 units,
  // "..." and its last n / 2 units.
  static std::string HeadAndTail(const std::string& text, std::size_t n);
  // The same; an absent text stays absent.
  static std::optional<std::string> HeadAndTail(const std::optional<std::string>& text, std::size_t n);
};

}  // namespace Quillon
