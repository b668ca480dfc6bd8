// ArchiveNamePattern: the file names that one target's own naming can give, so that archive
// clean-up never takes another target's files. A name is the base name as the file-name layout
// rendered it, then nothing or the archive suffix, then the extension:
//  - in the base name and the extension a run of digits of Date bytes (NameByte: what renderers of
//    time or of the run wrote) stands for as many digits as its renderer writes there (DateText;
//    any number when not known), a run of their letters for any one of the runs that renderer can
//    write there (the names of days or months of its culture), and everything else stands for
//    itself, the layout's own text and other renderers' text alike ("svc1" stays "svc1", so
//    svc10.log is not svc1.log's; "app-20240305" takes eight digits, so app-202403.log is not
//    its);
//  - in the suffix the format's text stands for itself and each hole for what it can render:
//    "_{0:00}" is "_" and two or more digits, "_{1:yyyyMMdd}" "_" and eight digits, "-{1:MMMdd}"
//    "-", the abbreviated name of a month (the invariant culture's) and two digits. A hole whose
//    renderings differ in shape ("{1:FFF}", "{0,3}") stands for any text without "/". A format that
//    cannot be formatted stands for "_{0:00}", which names are then given instead.
//
//   ArchiveNamePattern own = ArchiveNamePattern::Of("svc1.log", {}, {}, "_{0:00}", false);
//   own.Matches("svc1.log");     // true
//   own.Matches("svc1_07.log");  // true
//   own.Matches("svc10.log");    // false
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "logging/targets/archive/ArchivePathParts.h"

namespace Inkwell::Targets {

class ArchiveNamePattern {
 public:
  // fileName: the last part of the file's cleaned path. kinds: one per byte of it (NameByte; empty:
  // all Literal). dates: what the renderers of time and of the run can write where they wrote
  // (bytes of fileName). dated: whether archives are named with a date ({1} renders an empty text
  // without).
  static ArchiveNamePattern Of(std::string_view fileName, const std::vector<NameByte>& kinds,
                               const std::vector<DateText>& dates, std::string_view suffixFormat, bool dated);

  // Whether the naming gives name (case-sensitive, as folders are listed).
  bool Matches(std::string_view name) const;

 private:
  // Words: one of the runs words_[words].
  enum class Kind { Char, Digits, Letters, Words, Any };
  struct Token {
    Kind kind = Kind::Char;
    char32_t ch = 0;
    std::size_t min = 1;
    std::size_t max = 1;
    std::size_t words = 0;
  };
  static std::vector<Token> Shape(std::string_view text);
  // The suffix's tokens; what its date holes can write as letters joins words_.
  std::vector<Token> SuffixTokens(std::string_view format, bool dated);
  bool MatchTokens(const std::vector<Token>& tokens, const std::vector<char32_t>& name) const;

  std::vector<std::vector<std::u32string>> words_;
  std::vector<Token> base_;
  std::vector<Token> suffix_;
  std::vector<Token> extension_;
};

}  // namespace Inkwell::Targets
