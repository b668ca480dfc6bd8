// The structured folders of Header: References, Received, DKIM and ARC signatures,
// Disposition-Notification-Options and the mailing-list command headers. Each works on the value
// text and writes a leading space (or a fold), the folded text and the new line; columns count
// UTF-16 code units and start after "<field>:".
#include <string>
#include <string_view>
#include <vector>

#include "mime/AddressParser.h"
#include "mime/Header.h"
#include "mime/utils/ByteExtensions.h"
#include "mime/utils/MimeUtils.h"
#include "mime/utils/ParseUtils.h"
#include "mime/utils/Rfc2047.h"
#include "platform/Text.h"

namespace Missive {

namespace {

using Utils::CharType;
using Utils::ParseUtils;
using Utils::ByteExtensions::Is;

// Counts the UTF-16 code units of UTF-8 text, so every column here agrees with the header's fold
// width; "Grüße" is 7 bytes but 5 units.
int32_t Units(std::string_view text) { return static_cast<int32_t>(Platform::Utf16Length(text)); }

// Decodes the character at offset: length gets its byte count, forced to at least 1 so callers
// that step by it never stall, and the result is 2 for a code point above 0xFFFF (a surrogate pair
// in UTF-16), else 1.
int32_t UnitsAt(std::string_view text, size_t offset, size_t& length) {
  const Platform::Utf8CodePoint c = Platform::DecodeUtf8At(text, offset);
  length = c.length == 0 ? 1 : c.length;
  return c.value > 0xFFFF ? 2 : 1;
}

// Takes whole characters of text from offset while they fit in room units (at least one).
std::string_view TakeUnits(std::string_view text, size_t& offset, int32_t room, int32_t& taken) {
  const size_t start = offset;
  taken = 0;
  while (offset < text.size()) {
    size_t length = 0;
    const int32_t units = UnitsAt(text, offset, length);
    // The first character is taken even when it is wider than room, so a loop that calls this with
    // bytes left always advances. With room 3 and "a😀b", 'a' makes 1 and the emoji makes 3, then
    // 'b' would make 4; the result is "a😀" with taken 3.
    if (taken > 0 && taken + units > room) break;
    taken += units;
    offset += length;
  }
  return text.substr(start, offset - start);
}

// New line, a tab, column 1.
void FoldWithTab(std::string& out, const FormatOptions& options, int32_t& column) {
  out.append(options.NewLine());
  out.push_back('\t');
  // The tab is the fold's white space and fills column 0, so the next text starts at column 1.
  column = 1;
}

// Trims only space, tab, CR and LF (Header::IsWhiteSpace), not other Unicode white space.
std::string_view TrimWhiteSpace(std::string_view text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && Header::IsWhiteSpace(text[start])) ++start;
  while (end > start && Header::IsWhiteSpace(text[end - 1])) --end;
  return text.substr(start, end - start);
}

// ---- Tag lists (DKIM, ARC, Disposition-Notification-Options) ---------------------------------

struct Tag {
  std::string name;  // without white space
  std::string text;  // name=value; without white space
};

// The tags of a "name=value; name=value" list, white space left out. A tag runs through its ';'
// (or to the end); a tag without '=' ends at ';' too.
std::vector<Tag> ExtractTags(std::string_view value) {
  std::vector<Tag> tags;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && Header::IsWhiteSpace(value[i])) ++i;
    if (i >= value.size()) break;
    Tag tag;
    while (i < value.size() && value[i] != '=' && value[i] != ';') {
      if (!Header::IsWhiteSpace(value[i])) tag.name.push_back(value[i]);
      ++i;
    }
    // text begins with the name, and the loop below adds '=' and the value with white space
    // dropped. For " a = b c ;d" the tags are name "a" with text "a=bc;", then name "d" with text
    // "d".
    tag.text = tag.name;
    while (i < value.size() && value[i] != ';') {
      if (!Header::IsWhiteSpace(value[i])) tag.text.push_back(value[i]);
      ++i;
    }
    // A tag keeps its ';' only when one follows it, so the last tag of an unterminated list has
    // none.
    if (i < value.size()) {
      tag.text.push_back(';');
      ++i;
    }
    tags.push_back(std::move(tag));
  }
  return tags;
}

// A tag cut anywhere into lines; never half a surrogate pair, at least one character a piece.
void EncodeDkimLongValue(std::string& out, const FormatOptions& options, int32_t& column, std::string_view text) {
  const int32_t width = options.FoldWidth();
  size_t offset = 0;
  while (offset < text.size()) {
    size_t length = 0;
    // Folds when the room left is narrower than the next character. Width 78, column 70 and a
    // 20-unit ASCII tag give 8 units on this line; the next pass has no room, folds to column 1
    // and writes the other 12, ending at column 13.
    if (width - column < UnitsAt(text, offset, length)) FoldWithTab(out, options, column);
    int32_t taken = 0;
    out.append(TakeUnits(text, offset, width - column, taken));
    column += taken;
  }
}

// A list folded only after its separators.
void EncodeDkimHeaderList(std::string& out, const FormatOptions& options, int32_t& column, std::string_view text,
                          char separator) {
  const int32_t width = options.FoldWidth();
  size_t start = 0;
  bool first = true;
  while (true) {
    const size_t end = text.find(separator, start);
    // With no separator left, substr(start, npos) takes the rest as the last piece.
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
    const int32_t length = Units(piece);
    if (!first) {
      out.push_back(separator);
      column += 1;
      // The separator stays at the end of the old line. The fold comes when the next piece plus
      // one more column will not fit, and no fold comes before the first piece. Width 78, column
      // 75, piece "Subject": after ':' the column is 76, 76 + 7 + 1 > 78, so it folds and
      // "Subject" ends at column 8. A piece wider than a line is not cut.
      if (column + length + 1 > width) FoldWithTab(out, options, column);
    }
    out.append(piece);
    column += length;
    first = false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

// ---- Mailing-list commands -------------------------------------------------------------------

bool IsMailingListCommandSpecial(char c) { return c == '(' || c == ',' || c == '<'; }

// Builds the folded value of a mailing-list command header in out_ and tracks column_. Each Append
// call writes a space or a fold and then its token, except AppendComma, which attaches to the
// token before it.
class ListCommandWriter {
 public:
  ListCommandWriter(const FormatOptions& options, const Platform::Encoding& charset, int32_t column)
      : options_(options), charset_(charset), column_(column) {}

  std::string& Out() noexcept { return out_; }

  void AppendBracketed(std::string_view token) {
    const int32_t length = Units(token);
    // The test is strict here, while AppendWord allows the line to reach the width exactly. At
    // width 78 and column 40, a 37-unit token folds, because 40 + 37 + 1 is not below 78.
    if (column_ + length + 1 < options_.FoldWidth()) {
      out_.push_back(' ');
      column_ += 1;
    } else {
      out_.append(options_.NewLine());
      out_.push_back(' ');
      column_ = 1;
    }
    out_.append(token);
    column_ += length;
  }

  // There is no width check, so a comma after a token that ends at the width goes one column past
  // it.
  void AppendComma() {
    out_.push_back(',');
    column_ += 1;
  }

  void AppendWord(std::string_view word) {
    const int32_t width = options_.FoldWidth();
    const int32_t length = Units(word);
    if (column_ + length + 1 <= width) {
      out_.push_back(' ');
      out_.append(word);
      column_ += 1 + length;
    } else if (length + 1 <= width) {
      out_.append(options_.NewLine());
      out_.push_back(' ');
      out_.append(word);
      column_ = length + 1;
    } else {
      size_t offset = 0;
      while (offset < word.size()) {
        size_t next = 0;
        // No room left for the next character after a space: fold first.
        if (width - column_ - 1 < UnitsAt(word, offset, next)) {
          out_.append(options_.NewLine());
          // Column 0, because the space pushed below is the continuation line's leading white
          // space and counts as its first column.
          column_ = 0;
        }
        int32_t taken = 0;
        const std::string_view piece = TakeUnits(word, offset, width - column_ - 1, taken);
        out_.push_back(' ');
        out_.append(piece);
        column_ += 1 + taken;
        if (offset < word.size()) {
          out_.append(options_.NewLine());
          column_ = 0;
        }
      }
    }
  }

  // comment: the text with its parentheses.
  void AppendComment(std::string_view comment) {
    const int32_t width = options_.FoldWidth();
    std::string text;
    // International output keeps the comment with its parentheses as written. Otherwise only the
    // inside, with the outer parentheses cut off by substr(1, size - 2), is RFC 2047 encoded in
    // comment mode. The caller always passes a span that ends in the closing ')'.
    if (options_.International()) {
      text = std::string(comment);
    } else {
      Utils::Rfc2047::Encode(text, options_, charset_, comment.substr(1, comment.size() - 2),
                             Utils::Rfc2047::EncodeMode::Comment);
    }
    const int32_t length = Units(text);
    if (column_ + length + 1 <= width) {
      out_.push_back(' ');
      out_.append(text);
      column_ += length + 1;
    } else if (length + 1 <= width) {
      out_.append(options_.NewLine());
      out_.push_back(' ');
      out_.append(text);
      column_ = length + 1;
    } else {
      // A comment too long even for a fresh line is split at white space, and each word goes
      // through AppendWord, which can cut it further.
      const std::string_view view = text;
      size_t i = 0;
      while (i < view.size()) {
        while (i < view.size() && Header::IsWhiteSpace(view[i])) ++i;
        const size_t start = i;
        while (i < view.size() && !Header::IsWhiteSpace(view[i])) ++i;
        if (i > start) AppendWord(view.substr(start, i - start));
      }
    }
  }

 private:
  // Both are held by reference, so the writer must not outlive the options and charset it was
  // given; EncodeMailingListCommandHeader keeps it local.
  const FormatOptions& options_;
  const Platform::Encoding& charset_;
  int32_t column_;
  std::string out_;
};

}  // namespace

// ---- References ------------------------------------------------------------------------------

Platform::Bytes Header::EncodeReferencesHeader(const FormatOptions& options,
                                               const std::shared_ptr<const Platform::Encoding>& charset,
                                               std::string_view field, std::string_view value) {
  const int32_t width = options.FoldWidth();
  std::string out;
  // The first line starts after "<field>:": "References" plus the colon makes column 11.
  int32_t column = Units(field) + 1;
  int32_t onLine = 0;
  for (const std::string& id : Utils::MimeUtils::EnumerateReferences(value)) {
    const int32_t length = Units(id);
    // The 3 covers the space and the two angle brackets. The first id on a line is never folded,
    // so an id wider than the line stays on it and runs past the width.
    if (onLine > 0 && column + length + 3 > width) {
      FoldWithTab(out, options, column);
      onLine = 0;
    } else {
      out.push_back(' ');
      column += 1;
    }
    out.append("<").append(id).append(">");
    column += length + 2;
    ++onLine;
  }
  // With no ids the value is only the new line, with no leading space.
  out.append(options.NewLine());
  return charset->GetBytes(out);
}

// ---- Received --------------------------------------------------------------------------------

const std::array<Header::ReceivedTokenValue, 6>& Header::ReceivedKeywords() noexcept {
  // Each keyword names the skip function for the value that follows it. TokenizeReceived matches
  // words against these exactly and case-sensitively.
  static const std::array<ReceivedTokenValue, 6> keywords{{
      {"from", &Header::ReceivedTokenSkipDomain},
      {"by", &Header::ReceivedTokenSkipDomain},
      {"via", &Header::ReceivedTokenSkipDomain},
      {"with", &Header::ReceivedTokenSkipAtom},
      {"id", &Header::ReceivedTokenSkipMessageId},
      {"for", &Header::ReceivedTokenSkipAddress},
  }};
  return keywords;
}

void Header::ReceivedTokenSkipAtom(std::span<const uint8_t> text, int32_t& index) {
  const auto end = static_cast<int32_t>(text.size());
  // Comments and white space ahead of the value are skipped before the atom, as in every skip
  // function here.
  ParseUtils::SkipCommentsAndWhiteSpace(text, index, end, false);
  ParseUtils::SkipAtom(text, index, end);
}

void Header::ReceivedTokenSkipDomain(std::span<const uint8_t> text, int32_t& index) {
  const auto end = static_cast<int32_t>(text.size());
  ParseUtils::SkipCommentsAndWhiteSpace(text, index, end, false);
  // A domain literal is skipped through its ']', or to the end when there is none.
  if (index < end && text[static_cast<size_t>(index)] == '[') {
    while (index < end && text[static_cast<size_t>(index)] != ']') ++index;
    if (index < end) ++index;
    return;
  }
  // A dot is taken only when an atom character follows it, so "a.example.org;" stops at ';', and a
  // trailing dot is left outside the domain.
  while (true) {
    while (index < end && Is(text[static_cast<size_t>(index)], CharType::IsAtom)) ++index;
    if (index + 1 < end && text[static_cast<size_t>(index)] == '.' &&
        Is(text[static_cast<size_t>(index) + 1], CharType::IsAtom)) {
      ++index;
      continue;
    }
    return;
  }
}

namespace {

void SkipBracketedAddrspec(std::span<const uint8_t> text, int32_t& index, std::string_view sentinels) {
  const auto end = static_cast<int32_t>(text.size());
  std::string addrspec;
  int32_t atSign = -1;
  // When the addr-spec fails to parse and the parser left index before where it began, index goes
  // back to start. The '>' after it, if any, is taken as well.
  const int32_t start = index;
  if (!AddressParser::TryParseAddrspec(text, index, end, sentinels, RfcComplianceMode::Rigorous, false, addrspec,
                                       atSign) &&
      index < start) {
    index = start;
  }
  if (index < end && text[static_cast<size_t>(index)] == '>') ++index;
}

}  // namespace

void Header::ReceivedTokenSkipAddress(std::span<const uint8_t> text, int32_t& index) {
  const auto end = static_cast<int32_t>(text.size());
  ParseUtils::SkipCommentsAndWhiteSpace(text, index, end, false);
  // The '<' is optional before a "for" address. A message id without one is skipped as a plain
  // atom.
  if (index < end && text[static_cast<size_t>(index)] == '<') ++index;
  SkipBracketedAddrspec(text, index, ">;");
}

void Header::ReceivedTokenSkipMessageId(std::span<const uint8_t> text, int32_t& index) {
  const auto end = static_cast<int32_t>(text.size());
  ParseUtils::SkipCommentsAndWhiteSpace(text, index, end, false);
  if (index >= end || text[static_cast<size_t>(index)] != '<') {
    ParseUtils::SkipAtom(text, index, end);
    return;
  }
  ++index;
  SkipBracketedAddrspec(text, index, ">");
}

std::vector<Header::ReceivedToken> Header::TokenizeReceived(std::span<const uint8_t> text) {
  std::vector<ReceivedToken> tokens;
  const auto end = static_cast<int32_t>(text.size());
  const auto isWhite = [&](int32_t i) { return Utils::ByteExtensions::IsWhitespace(text[static_cast<size_t>(i)]); };
  int32_t index = 0;
  while (index < end) {
    const int32_t start = index;
    // When the comment and white-space skip returns false, or nothing is left, the remainder,
    // leading white space included, becomes the last token.
    if (!ParseUtils::SkipCommentsAndWhiteSpace(text, index, end, false) || index >= end) {
      tokens.push_back({start, end - start});
      break;
    }
    const int32_t wordStart = index;
    while (index < end && !isWhite(index)) ++index;
    const std::string_view word(reinterpret_cast<const char*>(text.data()) + wordStart,
                                static_cast<size_t>(index - wordStart));
    bool semicolon = false;
    const ReceivedTokenValue* keyword = nullptr;
    for (const ReceivedTokenValue& candidate : ReceivedKeywords()) {
      if (candidate.Atom == word) {
        keyword = &candidate;
        break;
      }
    }
    if (keyword != nullptr) {
      keyword->Skip(text, index);
      ParseUtils::SkipCommentsAndWhiteSpace(text, index, end, false);
      // A ';' after a keyword's value ends the clauses, and everything after it becomes one final
      // token.
      if (index < end && text[static_cast<size_t>(index)] == ';') {
        ++index;
        semicolon = true;
      }
    } else {
      // A word that is no keyword goes with the word after it.
      ParseUtils::SkipCommentsAndWhiteSpace(text, index, end, false);
      while (index < end && !isWhite(index)) ++index;
    }
    // A token runs from start, including any comments before its word, to the end of its value and
    // any comments after it. "from a.example (c)" is one token, and so is a non-keyword word with
    // the word that follows it.
    tokens.push_back({start, index - start});
    ParseUtils::SkipWhiteSpace(text, index, end);
    if (semicolon && index < end) {
      tokens.push_back({index, end - index});
      break;
    }
  }
  return tokens;
}

Platform::Bytes Header::EncodeReceivedHeader(const FormatOptions& options,
                                             const std::shared_ptr<const Platform::Encoding>& charset,
                                             std::string_view field, std::string_view value) {
  const int32_t width = options.FoldWidth();
  // The tokenizer works on the charset's bytes, so each token is turned back into text below.
  const Platform::Bytes bytes = charset->GetBytes(value);
  std::string out;
  int32_t column = Units(field) + 1;
  int32_t onLine = 0;
  for (const ReceivedToken& token : TokenizeReceived(bytes)) {
    const std::string text = charset->GetString(
        Platform::ByteSpan(bytes.data() + token.StartIndex, static_cast<size_t>(token.Length)));
    const std::string_view trimmed = TrimWhiteSpace(text);
    // Tokens of white space only, such as trailing blanks, are dropped.
    if (trimmed.empty()) continue;
    const int32_t length = Units(trimmed);
    // Same rule as References: the first token on a line never folds, and the 1 is the space
    // before the token.
    if (onLine > 0 && column + length + 1 > width) {
      FoldWithTab(out, options, column);
      onLine = 0;
    } else {
      out.push_back(' ');
      column += 1;
    }
    out.append(trimmed);
    column += length;
    ++onLine;
  }
  out.append(options.NewLine());
  return charset->GetBytes(out);
}

// ---- DKIM and ARC signatures -----------------------------------------------------------------

Platform::Bytes Header::EncodeDkimOrArcSignatureHeader(const FormatOptions& options,
                                                       const std::shared_ptr<const Platform::Encoding>& charset,
                                                       std::string_view field, std::string_view value) {
  const int32_t width = options.FoldWidth();
  std::string out;
  int32_t column = Units(field) + 1;
  for (const Tag& tag : ExtractTags(value)) {
    const int32_t length = Units(tag.text);
    // b= and bh= fold every time, even as the first tag, so each begins a continuation line. Any
    // tag that does not fit where the line stands also folds, the first included.
    if (column + length + 1 > width || tag.name == "b" || tag.name == "bh") {
      FoldWithTab(out, options, column);
    } else {
      out.push_back(' ');
      column += 1;
    }
    // A tag that fits on a fresh line is written whole. Longer ones are folded inside: z= at '|',
    // h= at ':', and anything else is cut anywhere.
    if (length <= width) {
      out.append(tag.text);
      column += length;
    } else if (tag.name == "z") {
      EncodeDkimHeaderList(out, options, column, tag.text, '|');
    } else if (tag.name == "h") {
      EncodeDkimHeaderList(out, options, column, tag.text, ':');
    } else {
      EncodeDkimLongValue(out, options, column, tag.text);
    }
  }
  out.append(options.NewLine());
  return charset->GetBytes(out);
}

// ---- Disposition-Notification-Options --------------------------------------------------------

Platform::Bytes Header::EncodeDispositionNotificationOptions(const FormatOptions& options,
                                                             const std::shared_ptr<const Platform::Encoding>& charset,
                                                             std::string_view field, std::string_view value) {
  const int32_t width = options.FoldWidth();
  std::string out;
  int32_t column = Units(field) + 1;
  bool written = false;
  for (const Tag& tag : ExtractTags(value)) {
    const int32_t length = Units(tag.text);
    // The first option never folds, however long it is.
    if (written && column + length + 1 > width) {
      FoldWithTab(out, options, column);
    } else {
      out.push_back(' ');
      column += 1;
    }
    out.append(tag.text);
    column += length;
    written = true;
  }
  out.append(options.NewLine());
  return charset->GetBytes(out);
}

// ---- Mailing-list commands -------------------------------------------------------------------

Platform::Bytes Header::EncodeMailingListCommandHeader(const FormatOptions& options,
                                                       const std::shared_ptr<const Platform::Encoding>& charset,
                                                       std::string_view field, std::string_view value) {
  // The column starts after "<field>:".
  ListCommandWriter writer(options, *charset, Units(field) + 1);
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && IsWhiteSpace(value[i])) ++i;
    if (i >= value.size()) break;
    const char c = value[i];
    if (c == '<') {
      // Everything up to the first '>' becomes one bracketed token, with no look at quoting
      // inside.
      const size_t close = value.find('>', i + 1);
      if (close == std::string_view::npos) {
        writer.AppendWord(value.substr(i));  // unclosed: the rest is one word
        break;
      }
      writer.AppendBracketed(value.substr(i, close + 1 - i));
      i = close + 1;
    } else if (c == '(') {
      int32_t index = static_cast<int32_t>(i);
      // When the comment does not close, the rest of the value goes out as one word and parsing
      // stops.
      if (!ParseUtils::SkipComment(value, index)) {
        writer.AppendWord(value.substr(i));  // unclosed: the rest is one word
        break;
      }
      writer.AppendComment(value.substr(i, static_cast<size_t>(index) - i));
      i = static_cast<size_t>(index);
    } else if (c == ',') {
      while (i < value.size() && (value[i] == ',' || IsWhiteSpace(value[i]))) ++i;
      writer.AppendComma();
    } else {
      const size_t start = i;
      while (i < value.size() && !IsWhiteSpace(value[i]) && !IsMailingListCommandSpecial(value[i])) ++i;
      writer.AppendWord(value.substr(start, i - start));
    }
  }
  // The new line is added only here, after the last token.
  writer.Out().append(options.NewLine());
  return charset->GetBytes(writer.Out());
}

}  // namespace Missive
