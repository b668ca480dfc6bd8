// ArchivePathParts: a path cut into the folder part, the file's base name and its extension, as the
// archive naming rules need them. Only "/" separates folders; the extension starts at the last "."
// of the file name ("" when there is none or the name ends in ".").
//
//   ArchivePathParts parts = ArchivePathParts::Of("/var/log/app.txt");
//   // parts.directory "/var/log", parts.fileName "app.txt", parts.baseName "app", parts.extension ".txt"
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Text.h"

namespace Inkwell::Targets {

// How a byte of a rendered file name came about, as far as archive naming cares. Names of one
// naming differ only in what changes with time or from run to run: the digits and the names of days
// and months that renderers of time write (a date, a time of day), and the digits of renderers of
// the run (the process id, its start time); those bytes are Date. Everything else stands for
// itself (Literal): the layout's own text and what any other renderer wrote (a logger's or a
// program's name, a level, a property), digits included. A list of these holds one per byte of a
// name; where the list is empty or short, the bytes are Literal (not known: the reading that never
// takes another writer's files).
enum class NameByte : uint8_t { Literal, Date };

// Whether a character that came about as `kind` may differ between the names of one naming.
inline bool NameCharVaries(char32_t point, NameByte kind) {
  return kind == NameByte::Date && (Platform::IsDigit(point) || Platform::IsLetter(point));
}

// What one renderer of time or of the run wrote at bytes [from, to) of a file name, and what it
// can write there:
// - runs: every run of letters: the names of days or of months in its culture and case, its
//   format's own letters ("T" of "yyyyMMdd'T'HH"), "AM" and "PM"; where a date's letters have no
//   such list, they stand for themselves;
// - digits: for each run of digits it wrote, in order, the fewest and the most digits it writes
//   there ("yyyyMMdd": 8 and 8, "d": 1 and 2); empty when not known (a renderer of the run: any
//   number of digits).
struct DateText {
  std::size_t from = 0;
  std::size_t to = 0;
  std::vector<std::string> runs;
  std::vector<std::pair<std::size_t, std::size_t>> digits;
};

// `runs` with every run of letters that `render` writes for a stamp in each month, on each day of
// the week, before and after noon: sorted, each once. A failure of `render` ends the sampling
// (what it wrote so far stays).
std::vector<std::string> DateLetterRuns(const std::function<std::string(const Platform::DateTime&)>& render,
                                        std::vector<std::string> runs);
// Stamps whose parts take the fewest and the most digits: a one-digit year, month, day, hour,
// minute and second, two-digit ones, and fractions of a second with and without trailing zeros.
std::array<Platform::DateTime, 3> DigitWidthStamps();
// Adds each run of letters of `text` to `runs`.
void AddLetterRuns(std::string_view text, std::vector<std::string>& runs);

// The kind of byte `offset` of a name (Literal past the end of `kinds`).
inline NameByte NameByteAt(const std::vector<NameByte>& kinds, std::size_t offset) {
  return offset < kinds.size() ? kinds[offset] : NameByte::Literal;
}

struct ArchivePathParts {
  std::string directory;  // everything before the last "/" (without it); "" without a "/"
  std::string fileName;   // the last path part
  std::string baseName;   // fileName without extension
  std::string extension;  // from the last "." on

  // Whether the file name holds a character that differs between the names of its naming: a
  // decimal digit (any script) or a letter of a Date byte. `kinds` has one entry per byte of the
  // file name (or none: all Literal).
  bool NameVaries(const std::vector<NameByte>& kinds = {}) const {
    for (const Platform::Utf8CodePoint point : Platform::CodePoints(fileName)) {
      if (NameCharVaries(point.value, NameByteAt(kinds, point.offset))) return true;
    }
    return false;
  }

  static ArchivePathParts Of(std::string_view path) {
    ArchivePathParts parts;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) {
      parts.directory = std::string(path.substr(0, slash == 0 ? 1 : slash));
      parts.fileName = std::string(path.substr(slash + 1));
    } else {
      parts.fileName = std::string(path);
    }
    const std::size_t dot = parts.fileName.rfind('.');
    if (dot == std::string::npos || dot + 1 == parts.fileName.size()) {
      parts.baseName = dot == std::string::npos ? parts.fileName : parts.fileName.substr(0, dot);
    } else {
      parts.baseName = parts.fileName.substr(0, dot);
      parts.extension = parts.fileName.substr(dot);
    }
    return parts;
  }
};

}  // namespace Inkwell::Targets
