// File: charset_detection/models/StateMachineNotation.h
//
// Compile-time readers of the notation the state-machine models are written in, so the tables
// read as they are documented and a slip fails the build instead of hiding in packed integers:
//  - byte classes: "00-0D 1, 0E-0F 0, 10 3, ..." — ranges of hexadecimal byte values, in order,
//    covering 00-FF exactly once, each with its class;
//  - state rows: "(1 0 3 1) (1 x4) ..." — one parenthesised row per state, one next state per
//    class; "v xN" inside a row stands for N copies of v (the v just written included);
//  - character lengths: "0 1 2 0", one per class, or "all 0".
// Every reader throws on malformed text, which in a constant expression stops the compilation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "charset_detection/BitPackage.h"

namespace CharsetDetection::Core::Models::Notation {

namespace Detail {

constexpr void SkipSpaces(std::string_view text, size_t& at) {
  while (at < text.size() && text[at] == ' ') ++at;
}

constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw "expected an upper-case hexadecimal digit";
}

constexpr int ReadHexByte(std::string_view text, size_t& at) {
  if (at + 2 > text.size()) throw "expected a byte value";
  int value = HexDigit(text[at]) * 16 + HexDigit(text[at + 1]);
  at += 2;
  return value;
}

constexpr int ReadDecimal(std::string_view text, size_t& at) {
  if (at >= text.size() || text[at] < '0' || text[at] > '9') throw "expected a decimal number";
  int value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at] - '0');
    if (value > 255) throw "number out of range";
    ++at;
  }
  return value;
}

}  // namespace Detail

// ParseClasses reads a byte-class table: 256 classes, each below `classCount`.
constexpr std::array<uint8_t, 256> ParseClasses(std::string_view text, int classCount) {
  std::array<uint8_t, 256> classes{};
  size_t at = 0;
  int next = 0;
  while (true) {
    Detail::SkipSpaces(text, at);
    int first = Detail::ReadHexByte(text, at);
    int last = first;
    if (at < text.size() && text[at] == '-') {
      ++at;
      last = Detail::ReadHexByte(text, at);
    }
    if (first != next || last < first) throw "byte ranges must follow each other without gaps";
    Detail::SkipSpaces(text, at);
    int cls = Detail::ReadDecimal(text, at);
    if (cls >= classCount) throw "class out of range";
    for (int b = first; b <= last; ++b) classes[static_cast<size_t>(b)] = static_cast<uint8_t>(cls);
    next = last + 1;
    Detail::SkipSpaces(text, at);
    if (at == text.size()) break;
    if (text[at] != ',') throw "expected a comma between ranges";
    ++at;
  }
  if (next != 256) throw "the ranges must end at FF";
  return classes;
}

// ParseRows reads States rows of Classes next states each, row-major.
template <size_t Classes, size_t States>
constexpr std::array<uint8_t, Classes * States> ParseRows(std::string_view text) {
  std::array<uint8_t, Classes * States> cells{};
  size_t at = 0;
  for (size_t row = 0; row < States; ++row) {
    Detail::SkipSpaces(text, at);
    if (at >= text.size() || text[at] != '(') throw "expected '(' at the start of a row";
    ++at;
    size_t column = 0;
    while (true) {
      Detail::SkipSpaces(text, at);
      if (at >= text.size()) throw "unterminated row";
      if (text[at] == ')') {
        ++at;
        break;
      }
      if (text[at] == 'x') {
        ++at;
        int count = Detail::ReadDecimal(text, at);
        if (column == 0 || count < 1) throw "a repeat needs a value before it";
        uint8_t value = cells[row * Classes + column - 1];
        for (int i = 1; i < count; ++i) {
          if (column >= Classes) throw "row too long";
          cells[row * Classes + column++] = value;
        }
        continue;
      }
      int state = Detail::ReadDecimal(text, at);
      if (state >= static_cast<int>(States)) throw "next state out of range";
      if (column >= Classes) throw "row too long";
      cells[row * Classes + column++] = static_cast<uint8_t>(state);
    }
    if (column != Classes) throw "row too short";
  }
  Detail::SkipSpaces(text, at);
  if (at != text.size()) throw "more rows than states";
  return cells;
}

// ParseLengths reads one character length per class, or "all 0".
template <size_t Classes>
constexpr std::array<int32_t, Classes> ParseLengths(std::string_view text) {
  std::array<int32_t, Classes> lengths{};
  if (text == "all 0") return lengths;
  size_t at = 0;
  for (size_t i = 0; i < Classes; ++i) {
    Detail::SkipSpaces(text, at);
    lengths[i] = Detail::ReadDecimal(text, at);
  }
  Detail::SkipSpaces(text, at);
  if (at != text.size()) throw "more lengths than classes";
  return lengths;
}

// The packed storage of one model.
template <size_t Classes, size_t States>
struct PackedTables {
  std::array<int32_t, 32> classes;
  std::array<int32_t, (Classes * States + 7) / 8> states;
  std::array<int32_t, Classes> charLengths;

  constexpr PackedTables(std::string_view lengthText, std::string_view classText, std::string_view rowText)
      : classes(BitPackage::Pack(ParseClasses(classText, static_cast<int>(Classes)))),
        states(BitPackage::Pack(ParseRows<Classes, States>(rowText))),
        charLengths(ParseLengths<Classes>(lengthText)) {}
};

}  // namespace CharsetDetection::Core::Models::Notation
