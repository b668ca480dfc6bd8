// File: mime/utils/StringBuilderExtensions.h
//
// Folding of header text into lines of at most the options' fold width. The text is UTF-8; every
// length compared with the fold width (and the running line length) counts UTF-16 code units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mime/FormatOptions.h"

namespace Missive::Utils::StringBuilderExtensions {

// Ends the current line: when the text ends with white space, the options' new line goes before
// that character (which becomes the folding white space of the next line); otherwise the new line
// and a tab are appended. Does nothing on an empty text.
void LineWrap(std::string& text, const FormatOptions& options);

// Appends value word by word (a word is a quoted string, to the next unescaped double quote or the
// end, or a run of non-white-space), wrapping before a word that would pass the fold width unless
// it is the first word and firstWord is set, or the line holds at most one character. White space
// between words becomes one space; white space at the end is not written.
void AppendFolded(std::string& text, const FormatOptions& options, bool firstWord, std::string_view value,
                  int32_t& lineLength);

// Appends tokens; empty and all-white-space tokens are separators (the last one before a word
// wins). A token that would pass the fold width starts a new line (new line and tab) and drops the
// separator; trailing separators are never written.
void AppendTokens(std::string& text, const FormatOptions& options, int32_t& lineLength,
                  const std::vector<std::string>& tokens);

}  // namespace Missive::Utils::StringBuilderExtensions
