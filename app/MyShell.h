// File: app/MyShell.h
//
// MyShell: the files the arguments name, opening a document with the system's default program, the
// executable's path, and the path helpers the other modules share.
//
// Expansion: each argument ("%NAME%" references expanded first) is a folder and a file-name
// pattern. A name without wildcards is looked up directly: it names that very file, byte for byte
// (a folder that may be entered but not listed works). Otherwise the folder's files (never its
// folders) whose names match the pattern are listed, in ordinal order. Patterns follow the Win32
// rules over UTF-16 units: "*" any run, "?" one unit (a character beyond U+FFFF is two; a run of
// "?" before a "." or at the end of the pattern may match fewer), "*.*" every name, "*." names
// without a ".", a final "." also a name without extension; case-sensitive; names beginning with
// "." included. Bytes that are not UTF-8 match only themselves, each one counting as one unit that
// no character or part of one ever matches. An empty pattern (an argument ending in "/") names
// nothing.
//
// Example:
//   for (const std::string& file : MyShell::ExpandFilePaths({"%HOME%/mail/*.msg"})) ...
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Bytes.h"

namespace Quillon {

class MyShell {
 public:
  MyShell() = delete;

  // ExpandFilePaths: the existing files the arguments name, in argument order; a file named twice is
  // listed twice. An argument whose folder is missing, not a folder or unreadable (or the current
  // folder when that is gone) adds nothing and writes the error FileNotExists + the argument.
  static std::vector<std::string> ExpandFilePaths(const std::vector<std::string>& args);
  // MatchesPattern: whether a file name matches a pattern under the rules above.
  static bool MatchesPattern(std::string_view name, std::string_view pattern);
  // ShellOpen: opens path with the system's default program, never through a shell and without
  // waiting: "xdg-open" (Linux and other Unix systems) or "open" (macOS) with path as its one
  // argument, the shell start of path itself on Windows (verb "OPEN", minimised, its folder as
  // working folder). Writes "Starting " + the program first. A program that cannot be started
  // writes the error with its message and gives false.
  static bool ShellOpen(const std::string& path);
  // GetExePath: the executable's full path, or its folder when the path is unknown.
  static std::string GetExePath();

  // Path helpers. Combine: folder and name joined by one "/" (name alone when folder is empty or
  // name is rooted). GetDirectoryName: the part before the last "/" ("/" for a file at the root,
  // "" without one). GetFileName: the part after the last "/".
  static std::string Combine(const std::string& folder, const std::string& name);
  static std::string GetDirectoryName(std::string_view path);
  static std::string GetFileName(std::string_view path);
  // FileExists: a regular file is there (links followed); DirectoryExists: a folder. Any failure
  // to look counts as absent.
  static bool FileExists(const std::string& path);
  static bool DirectoryExists(const std::string& path);
  // ReadAllBytes: the file's whole content; failures raise the platform's I/O kinds.
  static Platform::Bytes ReadAllBytes(const std::string& path);
};

}  // namespace Quillon
