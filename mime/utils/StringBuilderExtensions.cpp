/*
 * Appends header text while keeping lines within the options' fold width, counting characters in
 * UTF-16 code units. Each caller passes lineLength by reference, and every break resets it to 1
 * for the space or tab that begins the new line. LineWrap breaks at the current end; AppendFolded
 * splits a value into words, keeping quoted strings whole, and joins them with single spaces;
 * AppendTokens lays out tokens that are already cut, keeping the white space given between them
 * unless a break replaces it.
 */
#include "mime/utils/StringBuilderExtensions.h"

#include "platform/Text.h"

namespace Missive::Utils::StringBuilderExtensions {

namespace {

int32_t Units(std::string_view text) { return static_cast<int32_t>(Platform::Utf16Length(text)); }

// The byte offset where the last character of text starts (text must not be empty).
size_t LastCharacterOffset(std::string_view text) {
  // Steps back at most three continuation bytes: for "aé" (3 bytes) the offset moves from 2 to 1,
  // the two-byte character there ends at 3, so 1 is returned.
  size_t offset = text.size() - 1;
  // Step back over continuation bytes, but never further than one UTF-8 sequence can be long.
  while (offset > 0 && text.size() - offset < 4 && (static_cast<uint8_t>(text[offset]) & 0xC0) == 0x80) {
    --offset;
  }
  const Platform::Utf8CodePoint c = Platform::DecodeUtf8At(text, offset);
  // When the sequence found does not end exactly at the string's end, the last byte alone is taken
  // as the character.
  return offset + c.length == text.size() ? offset : text.size() - 1;
}

bool IsWhiteSpaceAt(std::string_view text, size_t offset, size_t& length) {
  const Platform::Utf8CodePoint c = Platform::DecodeUtf8At(text, offset);
  length = c.length;
  return c.valid && Platform::IsWhiteSpace(c.value);
}

bool IsTokenSeparator(std::string_view token) { return Platform::IsNullOrWhiteSpace(token); }

}  // namespace

void LineWrap(std::string& text, const FormatOptions& options) {
  if (text.empty()) {
    return;
  }
  const size_t last = LastCharacterOffset(text);
  size_t length = 0;
  // A trailing white-space character is kept and moved to start the next line; otherwise a tab is
  // added after the new line.
  if (IsWhiteSpaceAt(text, last, length)) {
    text.insert(last, options.NewLine());
  } else {
    text.append(options.NewLine());
    text.push_back('\t');
  }
}

void AppendFolded(std::string& text, const FormatOptions& options, bool firstWord, std::string_view value,
                  int32_t& lineLength) {
  const int32_t width = options.FoldWidth();
  size_t i = 0;
  size_t length = 0;
  // Leading white space is not a word.
  while (i < value.size() && IsWhiteSpaceAt(value, i, length)) i += length;

  bool first = true;
  while (i < value.size()) {
    const size_t start = i;
    if (value[i] == '"') {
      ++i;
      while (i < value.size()) {
        // A backslash skips the byte after it, so an escaped quote does not end the quoted string;
        // an unclosed quote runs to the end of the value.
        if (value[i] == '\\' && i + 1 < value.size()) {
          i += 2;
        } else if (value[i++] == '"') {
          break;
        }
      }
    } else {
      while (i < value.size() && !IsWhiteSpaceAt(value, i, length)) i += length;
    }
    const std::string_view word = value.substr(start, i - start);
    const int32_t wordLength = Units(word);

    // The first word of a first call never breaks, and lineLength 1 means a line just begun, so a
    // break never leaves an empty line.
    if (!(first && firstWord) && lineLength > 1 && lineLength + wordLength > width) {
      LineWrap(text, options);
      lineLength = 1;
    }
    text.append(word);
    lineLength += wordLength;
    first = false;

    const size_t spaceStart = i;
    while (i < value.size() && IsWhiteSpaceAt(value, i, length)) i += length;
    // Each white-space run becomes one space, and a run at the end of the value is dropped.
    if (i > spaceStart && i < value.size()) {
      text.push_back(' ');
      lineLength += 1;
    }
  }
}

void AppendTokens(std::string& text, const FormatOptions& options, int32_t& lineLength,
                  const std::vector<std::string>& tokens) {
  const int32_t width = options.FoldWidth();
  const std::string_view newLine = options.NewLine();
  std::string_view separator;
  for (const std::string& token : tokens) {
    // Blank tokens become the separator and are not written; when several follow each other, only
    // the last one is used.
    if (IsTokenSeparator(token)) {
      separator = token;
      continue;
    }
    const int32_t separatorLength = Units(separator);
    const int32_t tokenLength = Units(token);
    // On a break the pending separator is dropped and the new line starts with a tab instead.
    if (lineLength + separatorLength + tokenLength > width) {
      text.append(newLine);
      text.push_back('\t');
      lineLength = 1;
    } else {
      text.append(separator);
      lineLength += separatorLength;
    }
    text.append(token);
    lineLength += tokenLength;
    // The separator is cleared after each token, so a trailing one is never written.
    separator = {};
  }
}

}  // namespace Missive::Utils::StringBuilderExtensions
