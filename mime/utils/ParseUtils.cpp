/*
 * Implements the shared byte tokenizer over spans of header bytes. Small skip routines move an
 * int32 index past white space, nested comments, quoted strings, atoms and tokens. The dot-atom,
 * domain-literal and msg-id parsers are built from these routines, and the msg-id parser decodes
 * "xn--" domains through the shared Punycode instance. When throwOnError is set, every formatted
 * error goes through Throw, so the message uses the invariant culture and carries both the token's
 * start and the scan position. Words are checked with Platform::IsValidUtf8 before they are kept.
 */
#include "mime/utils/ParseUtils.h"

#include "mime/ParseException.h"
#include "mime/encodings/Punycode.h"
#include "mime/utils/ByteExtensions.h"
#include "platform/CultureInfo.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace Missive::Utils {

namespace {

using ByteExtensions::Is;

constexpr bool IsWhite(uint8_t c) noexcept { return ByteExtensions::IsWhitespace(c); }
constexpr bool IsAtom(uint8_t c) noexcept { return Is(c, CharType::IsAtom); }

// Views bytes [start, end) as chars without copying. It needs start <= end and stays valid only
// while the span's storage lives.
std::string_view Slice(ParseUtils::Text text, int32_t start, int32_t end) {
  return std::string_view(reinterpret_cast<const char*>(text.data()) + start, static_cast<size_t>(end - start));
}

// The token index fills {0} in the message and becomes the exception's token position; errorIndex
// is where scanning stood. For example, " (a\)" gives "Incomplete comment token at offset 1" with
// positions 1 and 5.
[[noreturn]] void Throw(std::string_view format, int32_t tokenIndex, int32_t errorIndex) {
  throw ParseException(Platform::Format(Platform::CultureInfo::InvariantCulture(), format, tokenIndex), tokenIndex,
                       errorIndex);
}

}  // namespace

bool ParseUtils::SkipWhiteSpace(Text text, int32_t& index, int32_t endIndex) noexcept {
  const int32_t start = index;
  while (index < endIndex && IsWhite(text[static_cast<size_t>(index)])) ++index;
  return index > start;
}

bool ParseUtils::SkipComment(Text text, int32_t& index, int32_t endIndex) noexcept {
  bool escaped = false;
  // Depth starts at 1 for the '(' that index is on, which is stepped over unchecked. A backslash
  // flips escaped, so a pair of backslashes leaves the next byte unescaped; any other byte clears
  // the flag after use. On success, index is just past the ')' that brought depth back to 0.
  int depth = 1;
  ++index;
  while (index < endIndex && depth > 0) {
    const uint8_t c = text[static_cast<size_t>(index++)];
    if (c == '\\') {
      escaped = !escaped;
    } else {
      if (!escaped) {
        if (c == '(') {
          ++depth;
        } else if (c == ')') {
          --depth;
        }
      }
      escaped = false;
    }
  }
  return depth == 0;
}

bool ParseUtils::SkipComment(std::string_view text, int32_t& index) noexcept {
  // The span covers the whole string, so index is a byte offset and a multi-byte UTF-8 character
  // counts as several bytes.
  const Text bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return SkipComment(bytes, index, static_cast<int32_t>(text.size()));
}

bool ParseUtils::SkipCommentsAndWhiteSpace(Text text, int32_t& index, int32_t endIndex, bool throwOnError) {
  SkipWhiteSpace(text, index, endIndex);
  // Only '(' starts a comment here. White space after each comment is skipped as well, so "(a)
  // (b)x" stops on x.
  while (index < endIndex && text[static_cast<size_t>(index)] == '(') {
    // The start is kept so that the error names where the unclosed comment began, not where the
    // text ran out.
    const int32_t start = index;
    if (!SkipComment(text, index, endIndex)) {
      if (throwOnError) Throw("Incomplete comment token at offset {0}", start, index);
      return false;
    }
    SkipWhiteSpace(text, index, endIndex);
  }
  return true;
}

bool ParseUtils::SkipQuoted(Text text, int32_t& index, int32_t endIndex, bool throwOnError) {
  const int32_t start = index;
  // Backslashes toggle as in comments: in "a\\" the two backslashes cancel, so the quote after
  // them closes the string. On success index is just past the closing quote; on failure it is
  // endIndex.
  bool escaped = false;
  ++index;
  while (index < endIndex) {
    const uint8_t c = text[static_cast<size_t>(index++)];
    if (c == '\\') {
      escaped = !escaped;
    } else if (c == '"' && !escaped) {
      return true;
    } else {
      escaped = false;
    }
  }
  if (throwOnError) Throw("Incomplete quoted-string token at offset {0}", start, index);
  return false;
}

bool ParseUtils::SkipAtom(Text text, int32_t& index, int32_t endIndex) noexcept {
  const int32_t start = index;
  while (index < endIndex && IsAtom(text[static_cast<size_t>(index)])) ++index;
  return index > start;
}

bool ParseUtils::SkipToken(Text text, int32_t& index, int32_t endIndex) noexcept {
  const int32_t start = index;
  while (index < endIndex) {
    const uint8_t c = text[static_cast<size_t>(index)];
    // A control byte, a token special or white space ends the token, so "ab#c/d" stops before '/'
    // even though SkipAtom accepts it.
    if (Is(c, CharType::IsControl | CharType::IsTokenSpecial | CharType::IsWhitespace)) break;
    ++index;
  }
  return index > start;
}

bool ParseUtils::IsSentinel(uint8_t c, std::string_view sentinels) noexcept {
  return sentinels.find(static_cast<char>(c)) != std::string_view::npos;
}

bool ParseUtils::TryParseDotAtom(Text text, int32_t& index, int32_t endIndex, std::string_view sentinels,
                                 bool throwOnError, std::string_view tokenType, std::string& dotatom) {
  std::string value;
  value.reserve(128);
  // The error message always names where the dot-atom began, not the word that failed.
  const int32_t start = index;
  while (true) {
    // This check runs for the first word and again after each dot that is not followed by the end
    // or a sentinel. So ".a" fails at 0 and "a..b" fails at 2, with index on the bad byte.
    if (index >= endIndex || !IsAtom(text[static_cast<size_t>(index)])) {
      if (throwOnError) {
        const std::string format = "Invalid " + std::string(tokenType) + " token at offset {0}";
        Throw(format, start, index);
      }
      return false;
    }
    const int32_t wordStart = index;
    SkipAtom(text, index, endIndex);
    const std::string_view word = Slice(text, wordStart, index);
    // Atom characters include bytes 128-255, so a word can hold bytes that are not UTF-8. The
    // error gives the word's start as both positions.
    if (!Platform::IsValidUtf8(word)) {
      if (throwOnError) {
        throw ParseException("Internationalized domains may only contain UTF-8 characters.", wordStart, wordStart);
      }
      return false;
    }
    value.append(word);

    // A word with no dot after it gives back the white space and comments just skipped: "host
    // name" stops at 4, leaving the space for the caller.
    const int32_t afterWord = index;
    if (!SkipCommentsAndWhiteSpace(text, index, endIndex, throwOnError)) return false;
    if (index >= endIndex || text[static_cast<size_t>(index)] != '.') {
      index = afterWord;
      break;
    }
    // After a dot, white space and comments are consumed for good. If the end or a sentinel
    // follows, the dot is dropped and index stays past it: "ab.cd." ends at 6, and "ab.>" with
    // sentinel '>' ends at 3.
    ++index;
    if (!SkipCommentsAndWhiteSpace(text, index, endIndex, throwOnError)) return false;
    if (index >= endIndex || IsSentinel(text[static_cast<size_t>(index)], sentinels)) break;
    // The dot is added only once another word is known to follow.
    value.push_back('.');
  }
  dotatom = std::move(value);
  return true;
}

bool ParseUtils::TryParseDomainLiteral(Text text, int32_t& index, int32_t endIndex, bool throwOnError,
                                       std::string& domain) {
  const int32_t start = index;
  std::string value = "[";
  ++index;
  // White space right after '[' is dropped.
  SkipWhiteSpace(text, index, endIndex);
  while (true) {
    while (index < endIndex && Is(text[static_cast<size_t>(index)], CharType::IsDomainSafe)) {
      value.push_back(static_cast<char>(text[static_cast<size_t>(index++)]));
    }
    SkipWhiteSpace(text, index, endIndex);
    if (index >= endIndex) {
      if (throwOnError) Throw("Incomplete domain literal token at offset {0}", start, index);
      return false;
    }
    const uint8_t c = text[static_cast<size_t>(index)];
    if (c == ']') {
      value.push_back(']');
      ++index;
      break;
    }
    // Any other byte, such as a nested '[', is an error at its own offset: "[1[2]" fails at 2.
    if (!Is(c, CharType::IsDomainSafe)) {
      if (throwOnError) Throw("Invalid domain literal token at offset {0}", start, index);
      return false;
    }
  }
  domain = std::move(value);
  return true;
}

bool ParseUtils::TryParseMsgId(Text text, int32_t& index, int32_t endIndex, bool requireAngleAddr,
                               bool throwOnError, std::string& msgid) {
  // Comments and white space may come before the id, even before its '<'.
  if (!SkipCommentsAndWhiteSpace(text, index, endIndex, throwOnError)) return false;
  if (index >= endIndex || (requireAngleAddr && text[static_cast<size_t>(index)] != '<')) {
    if (throwOnError) throw ParseException("No msg-id token found.", index, index);
    return false;
  }

  const int32_t tokenIndex = index;
  const bool angleAddr = text[static_cast<size_t>(index)] == '<';
  if (angleAddr) {
    ++index;
    SkipWhiteSpace(text, index, endIndex);
    if (index >= endIndex) {
      if (throwOnError) Throw("Incomplete msg-id token at offset {0}", tokenIndex, index);
      return false;
    }
  }

  std::string value;
  value.reserve(128);
  // This byte is kept so that a bare id opening with '[' can have its ']' put back at the end.
  const uint8_t first = text[static_cast<size_t>(index)];
  while (true) {
    // One word of the local part.
    const int32_t wordStart = index;
    // A quoted word is taken whole, with its quotes and escapes. Any other word runs up to '.',
    // '>', '@' or white space and may be empty, as in "<>", which gives "".
    if (text[static_cast<size_t>(index)] == '"') {
      if (!SkipQuoted(text, index, endIndex, throwOnError)) return false;
    } else {
      while (index < endIndex) {
        const uint8_t c = text[static_cast<size_t>(index)];
        if (c == '.' || c == '>' || c == '@' || IsWhite(c)) break;
        ++index;
      }
    }
    const std::string_view word = Slice(text, wordStart, index);
    if (!Platform::IsValidUtf8(word)) {
      if (throwOnError) {
        throw ParseException("Internationalized local-part tokens may only contain UTF-8 characters.", wordStart,
                             wordStart);
      }
      return false;
    }
    value.append(word);
    // White space after a word is dropped, so "abc def@x" joins into "abcdef@x".
    SkipWhiteSpace(text, index, endIndex);

    // Without angle brackets the end of text ends the id; inside brackets it is the error
    // "Incomplete msg-id".
    if (index >= endIndex) {
      if (!angleAddr) break;
      if (throwOnError) Throw("Incomplete msg-id at offset {0}", tokenIndex, index);
      return false;
    }
    const uint8_t c = text[static_cast<size_t>(index)];
    // A dot must be followed by more text, so "abc." fails even without brackets.
    if (c == '.') {
      value.push_back('.');
      ++index;
      SkipWhiteSpace(text, index, endIndex);
      if (index >= endIndex) {
        if (throwOnError) Throw("Incomplete msg-id at offset {0}", tokenIndex, index);
        return false;
      }
      continue;
    }
    if (c == '>') break;
    if (c == '@') {
      value.push_back('@');
      while (index < endIndex && text[static_cast<size_t>(index)] == '@') ++index;
      if (!SkipCommentsAndWhiteSpace(text, index, endIndex, throwOnError)) return false;
      if (index >= endIndex || text[static_cast<size_t>(index)] == '>') break;
      // Each domain is a literal when it starts with '[' and otherwise a dot-atom with '>' and '@'
      // as sentinels. Each further '@' appends another domain, so "<a@@x@y>" gives "a@x@y".
      while (true) {
        std::string domain;
        if (index < endIndex && text[static_cast<size_t>(index)] == '[') {
          if (!TryParseDomainLiteral(text, index, endIndex, throwOnError, domain)) return false;
        } else {
          if (!TryParseDotAtom(text, index, endIndex, ">@", throwOnError, "domain", domain)) return false;
          // Dot-atom domains holding an "xn--" label are replaced by their Punycode-decoded form;
          // domain literals are never decoded.
          if (IsIdnEncoded(domain)) domain = Encodings::Punycode::Shared().Decode(domain);
        }
        value.append(domain);
        if (index < endIndex && text[static_cast<size_t>(index)] == '@') {
          value.push_back('@');
          ++index;
          continue;
        }
        break;
      }
      if (!SkipCommentsAndWhiteSpace(text, index, endIndex, throwOnError)) return false;
      break;
    }
    // Any other byte starts the next word directly.
  }

  // For a bare "[a@b]" the domain stops on ']', which is not an atom character. This step appends
  // the ']' and consumes it.
  if (first == '[' && index < endIndex && text[static_cast<size_t>(index)] == ']') {
    value.push_back(']');
    ++index;
  }

  // With brackets the closing '>' is required; without them a '>' is consumed only when present.
  if (angleAddr) {
    if (index >= endIndex || text[static_cast<size_t>(index)] != '>') {
      if (throwOnError) Throw("Incomplete msg-id token at offset {0}", tokenIndex, index);
      return false;
    }
    ++index;
  } else if (index < endIndex && text[static_cast<size_t>(index)] == '>') {
    ++index;
  }

  msgid = std::move(value);
  return true;
}

bool ParseUtils::TryParseInt32(Text text, int32_t& index, int32_t endIndex, int32_t& value) noexcept {
  // kLimit is the largest value that can still be multiplied by 10 without passing 2147483647, and
  // at kLimit only digits up to 7 fit. So "2147483648" fails with index on its last digit and
  // value left untouched.
  constexpr int32_t kLimit = 214748364;  // 2147483647 / 10
  const int32_t start = index;
  int32_t result = 0;
  while (index < endIndex) {
    const uint8_t c = text[static_cast<size_t>(index)];
    if (c < '0' || c > '9') break;
    const int32_t digit = c - '0';
    if (result > kLimit || (result == kLimit && digit > 7)) return false;
    result = result * 10 + digit;
    ++index;
  }
  // Reached also when there is no digit at all: value becomes 0 and the result is false.
  value = result;
  return index > start;
}

bool ParseUtils::IsInternational(std::string_view value, size_t startIndex, size_t length) noexcept {
  // A start past the end gives false. substr clamps length, so a range that runs beyond the value
  // is cut at its end.
  if (startIndex > value.size()) return false;
  const std::string_view range = value.substr(startIndex, length);
  for (const char c : range) {
    if (static_cast<uint8_t>(c) > 127) return true;
  }
  return false;
}

bool ParseUtils::IsIdnEncoded(std::string_view domain) noexcept {
  // The match is case-sensitive and counts only at the very start or right after a dot, so
  // "XN--abc" and "axn--b" are not IDN encoded.
  return domain.starts_with("xn--") || domain.find(".xn--") != std::string_view::npos;
}

}  // namespace Missive::Utils
