// File: mime/utils/ParseUtils.h
//
// The byte tokenizer that every header parser of the MIME model shares: white space, comments,
// quoted strings, atoms, tokens, dot-atoms, domain literals, message ids and decimal numbers.
//
// Every operation reads text[index, endIndex) and moves index past what it accepted. Those that
// can fail take throwOnError: true raises ParseException (with the offset where the failing token
// began and the offset where scanning stood), false returns false. Either way index is left where
// scanning stopped. Every step that does not stop consumes at least one byte, so no loop over
// these calls can stand still.
//
// Example:
//   int32_t index = 0;
//   std::string id;
//   if (ParseUtils::TryParseMsgId(bytes, index, size, true, false, id)) ...  // "<a@b>" gives "a@b"
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Missive::Utils {

class ParseUtils {
 public:
  using Text = std::span<const uint8_t>;

  // SkipWhiteSpace: skips space, tab, CR and LF; true when index moved.
  static bool SkipWhiteSpace(Text text, int32_t& index, int32_t endIndex) noexcept;

  // SkipComment: index on '('; skips the comment with its nested comments (a backslash escapes the
  // next byte) and leaves index after the closing ')'. False when the text ends first (index at the
  // end).
  static bool SkipComment(Text text, int32_t& index, int32_t endIndex) noexcept;
  // The same over a UTF-8 string, index a byte offset on '('.
  static bool SkipComment(std::string_view text, int32_t& index) noexcept;

  // SkipCommentsAndWhiteSpace: skips any mix of white space and comments. An unclosed comment is
  // "Incomplete comment token at offset {0}" (the comment's start) or false.
  static bool SkipCommentsAndWhiteSpace(Text text, int32_t& index, int32_t endIndex, bool throwOnError);

  // SkipQuoted: index on the opening double quote; skips the quoted string. Unclosed: index at the
  // end and "Incomplete quoted-string token at offset {0}" (the opening quote) or false.
  static bool SkipQuoted(Text text, int32_t& index, int32_t endIndex, bool throwOnError);

  // SkipAtom, SkipToken: skip a run of atom (RFC 5322 atext and bytes 128-255) or token (RFC 2045)
  // characters; true when index moved.
  static bool SkipAtom(Text text, int32_t& index, int32_t endIndex) noexcept;
  static bool SkipToken(Text text, int32_t& index, int32_t endIndex) noexcept;

  static bool IsSentinel(uint8_t c, std::string_view sentinels) noexcept;

  // TryParseDotAtom: words of atom characters joined by dots, with comments and white space
  // allowed around the dots (and dropped). A dot followed by the end or by a sentinel byte ends the
  // value without that dot. Errors: "Invalid {tokenType} token at offset {0}" when a word is
  // missing; "Internationalized domains may only contain UTF-8 characters." for a word that is not
  // UTF-8.
  static bool TryParseDotAtom(Text text, int32_t& index, int32_t endIndex, std::string_view sentinels,
                              bool throwOnError, std::string_view tokenType, std::string& dotatom);

  // TryParseDomainLiteral: index on '['; the literal with its brackets and without white space
  // ("[ 1.2.3.4 ]" gives "[1.2.3.4]"). Errors: "Incomplete domain literal token at offset {0}",
  // "Invalid domain literal token at offset {0}".
  static bool TryParseDomainLiteral(Text text, int32_t& index, int32_t endIndex, bool throwOnError,
                                    std::string& domain);

  // TryParseMsgId: one message id, without its angle brackets; "xn--" domains come back in their
  // Unicode form. Words of the local part separated only by white space run together. Errors: "No
  // msg-id token found.", "Incomplete msg-id token at offset {0}", "Incomplete msg-id at offset
  // {0}", and those of the quoted strings, comments, domains and local-part words.
  static bool TryParseMsgId(Text text, int32_t& index, int32_t endIndex, bool requireAngleAddr, bool throwOnError,
                            std::string& msgid);

  // TryParseInt32: decimal digits up to 2147483647; false when there is none, or when the next
  // digit would pass the range (index left on that digit).
  static bool TryParseInt32(Text text, int32_t& index, int32_t endIndex, int32_t& value) noexcept;

  // IsInternational: whether a character above U+007F lies in value[startIndex, startIndex + length)
  // (byte offsets).
  static bool IsInternational(std::string_view value, size_t startIndex, size_t length) noexcept;
  static bool IsInternational(std::string_view value) noexcept { return IsInternational(value, 0, value.size()); }

  // IsIdnEncoded: the domain begins with "xn--" (and is longer than that) or holds ".xn--";
  // case-sensitive.
  static bool IsIdnEncoded(std::string_view domain) noexcept;
};

}  // namespace Missive::Utils
