// FileInfoDateTime: one candidate of the archive clean-up (a file, its creation time and the
// sequence number read from its name), with the name rules the archive handlers share.
//
// Positions inside names (the wildcard's "*", the part it matched) count UTF-16 units, as the
// rest of the library counts characters.
//
//   std::string wildcard = FileInfoDateTime::GetDeleteOldFileNameWildcard("/logs/app.txt");  // "app*.txt"
//   WildcardPosition at = WildcardPosition::Of(wildcard);    // star 3, tail 5
//   std::optional<int> n = FileInfoDateTime::TryParseStartSequenceNumber("app_07.txt", at.star, at.tail);  // 7
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/targets/archive/ArchivePathParts.h"
#include "platform/DateTime.h"

namespace Inkwell::Targets {

// Where the one "*" of a search wildcard sits: star is its position (-1 without one); tail is the
// wildcard's length from the "*" on (-1 unless the wildcard holds exactly one "*"). The characters of
// a name from star to (name length - tail), both included, are what the "*" matched.
struct WildcardPosition {
  int star = -1;
  int tail = -1;
  static WildcardPosition Of(std::string_view wildcard);
};

class FileInfoDateTime {
 public:
  FileInfoDateTime(std::string fullName, std::string name, Platform::DateTime creationTimeUtc,
                   std::optional<int> archiveSequenceNumber);

  const std::string& FullName() const noexcept { return fullName_; }
  const std::string& Name() const noexcept { return name_; }
  Platform::DateTime CreationTimeUtc() const noexcept { return creationTimeUtc_; }
  std::optional<int> ArchiveSequenceNumber() const noexcept { return archiveSequenceNumber_; }
  std::string ToString() const { return name_; }

  // Two numbered entries by number; otherwise by creation time when the creation dates differ;
  // otherwise by name: the base names (without extension) first, so that a file comes before the
  // files numbered after it whatever the separator, each run of digits read as a number
  // ("_20240305_98" before "_20240305_100"), the rest ordinal, ignoring case. Not a strict weak
  // ordering when numbered and unnumbered entries mix, so Sort never hands it to std::sort.
  static int Compare(const FileInfoDateTime& x, const FileInfoDateTime& y);
  // Insertion sort with Compare: stable, and memory-safe whatever Compare answers.
  static void Sort(std::vector<FileInfoDateTime>& entries);

  // The wildcard that lists the numbered or dated variants of path's file, and more: every run that
  // starts at a character that varies (a Date byte's digit or letter) and goes on until a letter or
  // a digit that stays becomes "*" ("app-2024-01-31.log" -> "app-*.log", "log20240131x.txt" ->
  // "log*x*.txt", "app-20241216T08.log" -> "app-*T*.log", "app.log.2024-01-31" -> "app.log*.*"),
  // and a "*" ends the base name ("app.log" -> "app*.log"). "" when the file name has neither base
  // name nor extension. `kinds`: one per byte of the file name (NameByte; none: all Literal, so
  // "svc1.log" -> "svc1*.log"). The listing may find other files: the clean-up keeps only the names
  // of the target's own naming (ArchiveNamePattern).
  static std::string GetDeleteOldFileNameWildcard(std::string_view path, const std::vector<NameByte>& kinds = {});

  // The first run of decimal digits in the part of name that the "*" matched (characters before it
  // are skipped). None without such a run, with a digit after the run, or for a number beyond
  // INT32_MAX.
  static std::optional<int> TryParseStartSequenceNumber(std::string_view name, int star, int tail);
  // Whether name is not a variant of the file: a letter in the part the "*" matched, or name equal to
  // excludedName (ordinal, ignoring case).
  static bool ExcludeFileName(std::string_view name, int star, int tail, std::optional<std::string_view> excludedName);
  // The highest readable number among names that are not excluded; none when star < 0 or none reads.
  static std::optional<int> ScanFileNamesForMaxSequenceNo(const std::vector<std::string>& names, int star, int tail);

  // The files of folder (names as listed) to delete, oldest first, so that `keep` remain (keep < 0:
  // no count limit) and none is older than maxArchiveDays whole days (0: no age limit). A single
  // file is chosen only when keep is 0. Creation times are read through the installed file-system
  // layer; a file gone meanwhile is left out. With readNumbers a name whose part at the "*" is
  // empty (the plain file of a numbered log) is number 0.
  static std::vector<FileInfoDateTime> CleanupFiles(const std::string& folder, const std::vector<std::string>& names,
                                                    int keep, int maxArchiveDays, int star, int tail, bool readNumbers,
                                                    std::optional<std::string_view> excludedName);

 private:
  std::string fullName_;
  std::string name_;
  Platform::DateTime creationTimeUtc_;
  std::optional<int> archiveSequenceNumber_;
};

}  // namespace Inkwell::Targets
