/*
 * Parses Authentication-Results header values and writes them back, either on one line or folded.
 * TryParse reads an optional "i=N;" instance, then an authserv-id with an optional version, then
 * passes the rest to TryParseMethods. TryParseMethods appends one AuthenticationMethodResult per
 * ';'-separated entry, holding the method, version, result keyword, note, reason or action, and
 * property specs. Reader wraps the bytes and a reference to the caller's index, so the caller sees
 * where reading stopped; depending on throwOnError, each failure either throws ParseException or
 * returns false. WriteTo produces the single-line form. Encode folds at FoldWidth while tracking
 * the column, writing a method result whole when it fits and otherwise as tokens that
 * StringBuilderExtensions::AppendTokens places.
 */
#include "mime/AuthenticationResults.h"

#include <string_view>
#include <utility>

#include "mime/Header.h"
#include "mime/ParseException.h"
#include "mime/utils/ByteExtensions.h"
#include "mime/utils/MimeUtils.h"
#include "mime/utils/ParseUtils.h"
#include "mime/utils/StringBuilderExtensions.h"
#include "platform/CultureInfo.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace Missive::Cryptography {

namespace {

using Utils::CharType;
using Utils::MimeUtils;
using Utils::ParseUtils;
using Utils::ByteExtensions::Is;

// Widths are counted in UTF-16 units rather than bytes, so the column arithmetic in Encode uses
// the same measure throughout.
int32_t Units(std::string_view text) { return static_cast<int32_t>(Platform::Utf16Length(text)); }

// The invariant culture keeps the digits of instances and versions the same on every locale.
std::string Decimal(int32_t value) { return Platform::Format(Platform::CultureInfo::InvariantCulture(), "{0}", value); }

// The characters that make a property value quoted when nothing says otherwise.
constexpr std::string_view QuoteSpecials = "()<>,;:\\/[]?=\"@";

// White space too: a value with a space written bare would read back as two tokens.
bool NeedsQuotes(std::string_view value) {
  // For example, "a b" or "x;y" is quoted, while "pass.example" is written bare.
  return value.find_first_of(QuoteSpecials) != std::string_view::npos ||
         value.find_first_of(" \t\r\n") != std::string_view::npos;
}

// A service id is written as it came only when it is one token; anything else (empty, white space,
// specials, non-ASCII) is quoted so that it reads back as the same id.
bool IsPlainToken(std::string_view value) {
  if (value.empty()) return false;
  for (const char c : value) {
    const auto b = static_cast<uint8_t>(c);
    // Bytes 0 to 32 cover the control characters and the space; a token special ends the token
    // early, so either one forces quoting.
    if (b <= 32 || Is(b, CharType::IsTokenSpecial)) return false;
  }
  return true;
}

void AppendServId(std::string& builder, std::string_view id) {
  if (IsPlainToken(id)) {
    builder.append(id);
  } else {
    MimeUtils::AppendQuoted(builder, id);
  }
}

std::string ServIdText(std::string_view id) {
  std::string text;
  AppendServId(text, id);
  return text;
}

// The note of a result comment: the inside unfolded. A backslash that escapes a CR or LF goes with
// it, so that the note's parentheses stay balanced as the comment had them.
std::string UnfoldComment(std::string_view inside) {
  // The backslash and the CR or LF it escapes are dropped together. For example, the inside
  // "a\\\r\n b" becomes "a b" before Header::Unfold. Other escape pairs such as "\\)" are kept
  // whole.
  std::string text;
  text.reserve(inside.size());
  for (size_t i = 0; i < inside.size(); ++i) {
    const char c = inside[i];
    if (c == '\\' && i + 1 < inside.size()) {
      const char next = inside[++i];
      if (next != '\r' && next != '\n') text.append({c, next});
    } else if (c != '\r' && c != '\n') {
      text.push_back(c);
    }
  }
  return Header::Unfold(text);
}

// "(" note ")"; a note that ends in an escaping backslash (its escaped white space was trimmed)
// gets a space back so that the ')' stays unescaped.
std::string CommentText(std::string_view note) {
  size_t backslashes = 0;
  while (backslashes < note.size() && note[note.size() - 1 - backslashes] == '\\') ++backslashes;
  std::string text = "(";
  text.append(note);
  if (backslashes % 2 == 1) text.push_back(' ');
  text.push_back(')');
  return text;
}

// The characters allowed in methods, result keywords, ptypes and property names.
bool IsKeyword(uint8_t c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
}

// The reader of one value: text[index, end), failing by exception or by false.
class Reader {
 public:
  // The index is held by reference, so every advance, including the position where a failure
  // happened, is visible to the caller.
  Reader(std::span<const uint8_t> text, int32_t& index, int32_t end, bool throwOnError)
      : text_(text), index_(index), end_(end), throw_(throwOnError) {}

  bool AtEnd() const noexcept { return index_ >= end_; }
  // No bounds check; every caller tests AtEnd first.
  uint8_t Peek() const noexcept { return text_[static_cast<size_t>(index_)]; }
  int32_t& Index() noexcept { return index_; }

  // A false result here is passed straight up by every caller, as any other failure is.
  bool Skip() { return ParseUtils::SkipCommentsAndWhiteSpace(text_, index_, end_, throw_); }

  // The error position is the current index, so it can lie past the token start given in the
  // message. When not throwing, it returns false so that callers can write "return
  // reader.Fail(...)".
  bool Fail(std::string_view format, int32_t tokenIndex) {
    if (throw_) {
      throw ParseException(Platform::Format(Platform::CultureInfo::InvariantCulture(), format, tokenIndex), tokenIndex,
                           index_);
    }
    return false;
  }
  bool Fail(std::string_view format, std::string_view name, int32_t tokenIndex) {
    if (throw_) {
      throw ParseException(Platform::Format(Platform::CultureInfo::InvariantCulture(), format, name, tokenIndex),
                           tokenIndex, index_);
    }
    return false;
  }

  // Returns an empty string when the current byte is not a keyword character; callers treat that
  // as an invalid token.
  std::string Keyword() {
    const int32_t start = index_;
    while (index_ < end_ && IsKeyword(Peek())) ++index_;
    return Slice(start, index_);
  }

  // A quoted string or a token; quoted tells which.
  bool SkipValue(bool& quoted) {
    quoted = !AtEnd() && Peek() == '"';
    if (quoted) return ParseUtils::SkipQuoted(text_, index_, end_, false);
    return ParseUtils::SkipToken(text_, index_, end_);
  }

  // A property value: a quoted string, or the run up to white space, ';' or '('.
  bool SkipPropertyValue(bool& quoted) {
    quoted = !AtEnd() && Peek() == '"';
    if (quoted) return ParseUtils::SkipQuoted(text_, index_, end_, false);
    while (index_ < end_ && !Utils::ByteExtensions::IsWhitespace(Peek()) && Peek() != ';' && Peek() != '(') ++index_;
    return true;
  }

  // Atoms separated by single dots, not ending with a dot.
  bool SkipDomain() {
    const int32_t start = index_;
    while (true) {
      const int32_t atom = index_;
      while (index_ < end_ && Is(Peek(), CharType::IsAtom)) ++index_;
      if (index_ == atom) {
        if (index_ > start) --index_;  // leave the dot that no atom followed
        return false;
      }
      // A dot is taken only when an atom character follows it.
      if (index_ + 1 < end_ && Peek() == '.' && Is(text_[static_cast<size_t>(index_) + 1], CharType::IsAtom)) {
        ++index_;
        continue;
      }
      return true;
    }
  }

  bool SkipCommentAt() { return ParseUtils::SkipComment(text_, index_, end_); }

  bool Int32(int32_t& value) { return ParseUtils::TryParseInt32(text_, index_, end_, value); }

  // The byte range is converted with Platform::ToValidUtf8 before being returned.
  std::string Slice(int32_t start, int32_t end) const {
    return Platform::ToValidUtf8(
        std::string_view(reinterpret_cast<const char*>(text_.data()) + start, static_cast<size_t>(end - start)));
  }
  // Unquotes only values that were read as quoted strings, so a bare value keeps its characters as
  // written.
  std::string Value(int32_t start, bool quoted) const {
    std::string text = Slice(start, index_);
    return quoted ? MimeUtils::Unquote(text, true) : text;
  }

 private:
  std::span<const uint8_t> text_;
  int32_t& index_;
  int32_t end_;
  bool throw_;
};

// Reads method entries separated by ';' until the end. It returns true at the end of the text,
// after a trailing ';' as well.
bool TryParseMethods(Reader& reader, AuthenticationResults& results) {
  constexpr std::string_view incompleteMethod = "Incomplete methodspec token at offset {0}";
  constexpr std::string_view incompleteProp = "Incomplete propspec token at offset {0}";
  constexpr std::string_view invalidProp = "Invalid propspec token at offset {0}";
  while (true) {
    if (!reader.Skip()) return false;
    if (reader.AtEnd()) return true;

    std::optional<std::string> office;
    int32_t methodStart = reader.Index();
    std::string method = reader.Keyword();
    if (method.empty()) return reader.Fail("Invalid method token at offset {0}", methodStart);
    // A '.' right after the first keyword shows that it was a dotted domain id standing before the
    // method. The reader rewinds to read the id as a domain, requires ';' after it, and then reads
    // the real method.
    if (!reader.AtEnd() && reader.Peek() == '.') {
      reader.Index() = methodStart;
      if (!reader.SkipDomain()) return reader.Fail("Invalid Office365 authserv-id token at offset {0}", methodStart);
      office = reader.Slice(methodStart, reader.Index());
      if (!reader.Skip()) return false;
      if (reader.AtEnd()) {
        return reader.Fail("Missing semi-colon after Office365 authserv-id token at offset {0}", methodStart);
      }
      if (reader.Peek() != ';') {
        return reader.Fail("Unexpected token after Office365 authserv-id token at offset {0}", reader.Index());
      }
      ++reader.Index();
      if (!reader.Skip()) return false;
      methodStart = reader.Index();
      method = reader.Keyword();
      if (method.empty()) return reader.Fail("Invalid method token at offset {0}", methodStart);
    }

    if (!reader.Skip()) return false;
    // A bare "none" is accepted only as the first and only entry. After other results it is an
    // error, and any other method at the end is incomplete.
    if (reader.AtEnd()) {
      if (method == "none") {
        if (results.MethodResults().empty()) return true;
        return reader.Fail("Invalid no-result token at offset {0}", methodStart);
      }
      return reader.Fail(incompleteMethod, methodStart);
    }

    // The result is appended before its spec is complete. A failure leaves it partly filled, but
    // TryParse publishes the object only on success.
    AuthenticationMethodResult& result = results.MethodResults().emplace_back(method);
    result.SetOffice365ServId(std::move(office));
    if (reader.Peek() == '/') {
      ++reader.Index();
      if (!reader.Skip()) return false;
      const int32_t versionStart = reader.Index();
      int32_t version = 0;
      if (!reader.Int32(version)) return reader.Fail("Invalid method-version token at offset {0}", versionStart);
      result.SetMethodVersion(version);
      if (!reader.Skip()) return false;
      if (reader.AtEnd()) return reader.Fail(incompleteMethod, methodStart);
    }
    if (reader.Peek() != '=') return reader.Fail("Invalid methodspec token at offset {0}", methodStart);
    ++reader.Index();
    if (!reader.Skip()) return false;
    if (reader.AtEnd()) return reader.Fail(incompleteMethod, methodStart);
    const int32_t resultStart = reader.Index();
    std::string keyword = reader.Keyword();
    if (keyword.empty()) return reader.Fail("Invalid result token at offset {0}", resultStart);
    result.SetResultKeyword(std::move(keyword));

    while (!reader.AtEnd() && Utils::ByteExtensions::IsWhitespace(reader.Peek())) ++reader.Index();
    if (!reader.AtEnd() && reader.Peek() == '(') {
      const int32_t commentStart = reader.Index();
      if (!reader.SkipCommentAt()) return reader.Fail("Incomplete comment token at offset {0}", commentStart);
      // The note is the text between the parentheses, without them.
      result.SetResultNote(UnfoldComment(reader.Slice(commentStart + 1, reader.Index() - 1)));
      if (!reader.Skip()) return false;
    }
    if (reader.AtEnd()) return true;
    if (reader.Peek() == ';') {
      ++reader.Index();
      continue;
    }

    int32_t specStart = reader.Index();
    std::string ptype = reader.Keyword();
    if (ptype.empty()) return reader.Fail("Invalid reasonspec or propspec token at offset {0}", specStart);
    // At most one reason or action spec is read. The keyword that follows it is fed into the
    // property loop below as its first ptype.
    if (ptype == "reason" || ptype == "action") {
      if (!reader.Skip()) return false;
      if (reader.AtEnd()) return reader.Fail("Incomplete {0}spec token at offset {1}", ptype, specStart);
      if (reader.Peek() != '=') return reader.Fail("Invalid {0}spec token at offset {1}", ptype, specStart);
      ++reader.Index();
      if (!reader.Skip()) return false;
      const int32_t valueStart = reader.Index();
      bool quoted = false;
      if (reader.AtEnd() || !reader.SkipValue(quoted)) {
        return reader.Fail("Invalid {0}spec value token at offset {1}", ptype, valueStart);
      }
      std::string value = reader.Value(valueStart, quoted);
      if (ptype == "action") {
        result.SetActionValue(std::move(value));
      } else {
        result.SetReasonValue(std::move(value));
      }
      if (!reader.Skip()) return false;
      if (reader.AtEnd()) return true;
      if (reader.Peek() == ';') {
        ++reader.Index();
        continue;
      }
      specStart = reader.Index();
      ptype = reader.Keyword();
      if (ptype.empty()) return reader.Fail(invalidProp, specStart);
    }

    // Property specs: ptype "." property "=" value, until the end or ';'.
    while (true) {
      if (!reader.Skip()) return false;
      if (reader.AtEnd()) return reader.Fail(incompleteProp, specStart);
      if (reader.Peek() != '.') return reader.Fail(invalidProp, specStart);
      ++reader.Index();
      if (!reader.Skip()) return false;
      if (reader.AtEnd()) return reader.Fail(incompleteProp, specStart);
      const int32_t propertyStart = reader.Index();
      std::string property = reader.Keyword();
      if (property.empty()) return reader.Fail("Invalid property token at offset {0}", propertyStart);
      if (!reader.Skip()) return false;
      if (reader.AtEnd()) return reader.Fail(incompleteProp, specStart);
      if (reader.Peek() != '=') return reader.Fail(invalidProp, specStart);
      ++reader.Index();
      if (!reader.Skip()) return false;
      if (reader.AtEnd()) return reader.Fail(incompleteProp, specStart);
      const int32_t valueStart = reader.Index();
      bool quoted = false;
      if (!reader.SkipPropertyValue(quoted)) return reader.Fail(incompleteProp, specStart);
      // Whether the value was quoted is stored, so that writing it back keeps the original
      // quoting.
      result.PropSpecs().emplace_back(std::move(ptype), std::move(property), reader.Value(valueStart, quoted), quoted);
      if (!reader.Skip()) return false;
      if (reader.AtEnd()) return true;
      if (reader.Peek() == ';') {
        ++reader.Index();
        // Leaves the property loop so that the outer loop reads the next method entry.
        break;
      }
      specStart = reader.Index();
      ptype = reader.Keyword();
      if (ptype.empty()) return reader.Fail(invalidProp, specStart);
    }
  }
}

}  // namespace

// ---- AuthenticationMethodProperty ------------------------------------------------------------

AuthenticationMethodProperty::AuthenticationMethodProperty(std::string ptype, std::string property, std::string value,
                                                           std::optional<bool> quoted)
    : ptype_(std::move(ptype)), property_(std::move(property)), value_(std::move(value)), quoted_(quoted) {}

// An empty value is always quoted. Otherwise the stored quoted flag wins, and only when it is
// unset is NeedsQuotes consulted; for example, an unset flag with "a b" writes "\"a b\"".
bool AuthenticationMethodProperty::WritesQuoted() const noexcept {
  // An empty value is always written as "" so that it reads back.
  if (value_.empty()) return true;
  return quoted_.has_value() ? *quoted_ : NeedsQuotes(value_);
}

std::string AuthenticationMethodProperty::ValueText() const {
  return WritesQuoted() ? MimeUtils::Quote(value_) : value_;
}

// The +2 counts the '.' and the '='. With width 78, ptype "smtp" (4), property "mailfrom" (8) and
// a 10-unit value, 24 < 78, so one token is emitted. Otherwise the value is split off, and as a
// last resort every part becomes its own token.
void AuthenticationMethodProperty::AppendTokens(const FormatOptions& options, std::vector<std::string>& tokens) const {
  const int32_t width = options.FoldWidth();
  const std::string value = ValueText();
  const int32_t ptype = Units(ptype_);
  const int32_t property = Units(property_);
  tokens.emplace_back(" ");
  if (ptype + property + Units(value) + 2 < width) {
    tokens.push_back(ptype_ + "." + property_ + "=" + value);
  } else if (ptype + property + 2 < width) {
    tokens.push_back(ptype_ + "." + property_ + "=");
    tokens.push_back(value);
  } else {
    tokens.push_back(ptype_);
    tokens.emplace_back(".");
    tokens.push_back(property_);
    tokens.emplace_back("=");
    tokens.push_back(value);
  }
}

std::string AuthenticationMethodProperty::ToString() const {
  std::string text;
  WriteTo(text);
  return text;
}

void AuthenticationMethodProperty::WriteTo(std::string& builder) const {
  builder.append(ptype_).append(".").append(property_).append("=");
  if (WritesQuoted()) {
    MimeUtils::AppendQuoted(builder, value_);
  } else {
    builder.append(value_);
  }
}

// ---- AuthenticationMethodResult --------------------------------------------------------------

AuthenticationMethodResult::AuthenticationMethodResult(std::string method) : method_(std::move(method)) {}

// If the whole result plus its leading space is shorter than the width, it is written in one
// piece: after a space, or on a new line after a tab when it would pass the width, with the column
// reset to 1. Otherwise it is broken into tokens that can fold between them.
void AuthenticationMethodResult::Encode(const FormatOptions& options, std::string& builder, int32_t& column) const {
  const int32_t width = options.FoldWidth();
  const std::string whole = ToString();
  const int32_t length = Units(whole);
  if (length + 1 < width) {
    if (column + length + 1 > width) {
      builder.append(options.NewLine()).push_back('\t');
      column = 1;
    } else {
      builder.push_back(' ');
      column += 1;
    }
    builder.append(whole);
    column += length;
    return;
  }

  std::vector<std::string> tokens;
  tokens.emplace_back(" ");
  // The domain id keeps its ';' in the same token, so a fold can never separate the two.
  if (office365ServId_) {
    tokens.push_back(*office365ServId_ + ";");
    tokens.emplace_back(" ");
  }
  const int32_t method = Units(method_);
  const int32_t result = Units(result_);
  if (version_) {
    const std::string version = Decimal(*version_);
    const int32_t v = Units(version);
    // Falls back in steps: "method/version=result" as one token, then "method/version" with "="
    // and the result apart, then each part alone.
    if (method + v + result + 2 < width) {
      tokens.push_back(method_ + "/" + version + "=" + result_);
    } else if (method + v + 1 < width) {
      tokens.push_back(method_ + "/" + version);
      tokens.emplace_back("=");
      tokens.push_back(result_);
    } else {
      tokens.push_back(method_);
      tokens.emplace_back("/");
      tokens.push_back(version);
      tokens.emplace_back("=");
      tokens.push_back(result_);
    }
  } else if (method + result + 1 < width) {
    tokens.push_back(method_ + "=" + result_);
  } else {
    tokens.push_back(method_);
    tokens.emplace_back("=");
    tokens.push_back(result_);
  }
  // An empty note writes nothing, the same as no note at all.
  if (resultNote_ && !resultNote_->empty()) {
    tokens.emplace_back(" ");
    tokens.push_back(CommentText(*resultNote_));
  }
  const auto appendSpec = [&](std::string_view name, const std::string& value) {
    const std::string quoted = MimeUtils::Quote(value);
    tokens.emplace_back(" ");
    // 7 is the length of "reason=" and of "action=", so the name and the quoted value stay
    // together when both fit.
    if (Units(quoted) + 7 < width) {
      tokens.push_back(std::string(name) + "=" + quoted);
    } else {
      tokens.push_back(std::string(name) + "=");
      tokens.push_back(quoted);
    }
  };
  // Only one of reason and action is written, and reason wins; WriteTo follows the same rule.
  if (reason_ && !reason_->empty()) {
    appendSpec("reason", *reason_);
  } else if (action_ && !action_->empty()) {
    appendSpec("action", *action_);
  }
  for (const AuthenticationMethodProperty& property : properties_) property.AppendTokens(options, tokens);
  // The leading " " tokens are where folding can take place.
  Utils::StringBuilderExtensions::AppendTokens(builder, options, column, tokens);
}

std::string AuthenticationMethodResult::ToString() const {
  std::string text;
  WriteTo(text);
  return text;
}

// The single-line form, with "; " between the domain id and the method and one space before each
// later part.
void AuthenticationMethodResult::WriteTo(std::string& builder) const {
  if (office365ServId_) builder.append(*office365ServId_).append("; ");
  builder.append(method_);
  if (version_) builder.append("/").append(Decimal(*version_));
  builder.append("=").append(result_);
  if (resultNote_ && !resultNote_->empty()) builder.append(" ").append(CommentText(*resultNote_));
  if (reason_ && !reason_->empty()) {
    builder.append(" reason=");
    MimeUtils::AppendQuoted(builder, *reason_);
  } else if (action_ && !action_->empty()) {
    builder.append(" action=");
    MimeUtils::AppendQuoted(builder, *action_);
  }
  for (const AuthenticationMethodProperty& property : properties_) {
    builder.push_back(' ');
    property.WriteTo(builder);
  }
}

// ---- AuthenticationResults -------------------------------------------------------------------

AuthenticationResults::AuthenticationResults(std::string authservid) : authServId_(std::move(authservid)) {}

bool AuthenticationResults::TryParse(std::span<const uint8_t> text, int32_t& index, int32_t endIndex,
                                     bool throwOnError, std::shared_ptr<AuthenticationResults>& results) {
  // Set first, so that every failure path leaves the output null.
  results = nullptr;
  // Clamps the end to the span, so reading never goes past the bytes given.
  if (endIndex > static_cast<int32_t>(text.size())) endIndex = static_cast<int32_t>(text.size());
  Reader reader(text, index, endIndex, throwOnError);
  std::optional<int32_t> instance;
  if (!reader.Skip()) return false;
  while (true) {
    const int32_t start = reader.Index();
    bool quoted = false;
    if (reader.AtEnd() || !reader.SkipValue(quoted)) {
      return reader.Fail("Incomplete authserv-id token at offset {0}", start);
    }
    std::string value = reader.Value(start, quoted);
    // A bare value followed by '=' is not an authserv-id. It is either the "i=" instance or the
    // first method of a list with no service id.
    if (!quoted) {
      if (!reader.Skip()) return false;
      if (!reader.AtEnd() && reader.Peek() == '=') {
        // A second "x=" after an instance has already been read is refused.
        if (instance) return reader.Fail("Invalid token at offset {0}", start);
        // For example, in "spf=pass" the value "spf" is a method. The object is made by the
        // default constructor, and the index rewinds so that TryParseMethods reads "spf" again.
        if (value != "i") {
          // No service id: the whole value is the method list.
          auto parsed = std::make_shared<AuthenticationResults>();
          reader.Index() = start;
          if (!TryParseMethods(reader, *parsed)) return false;
          results = std::move(parsed);
          return true;
        }
        ++reader.Index();
        if (!reader.Skip()) return false;
        const int32_t numberStart = reader.Index();
        int32_t number = 0;
        if (!reader.Int32(number)) return reader.Fail("Invalid instance value at offset {0}", numberStart);
        // After "i=N;" the loop reads the authserv-id itself.
        instance = number;
        if (!reader.Skip()) return false;
        if (reader.AtEnd()) return reader.Fail("Missing semi-colon after instance value at offset {0}", numberStart);
        if (reader.Peek() != ';') {
          return reader.Fail("Unexpected token after instance value at offset {0}", reader.Index());
        }
        ++reader.Index();
        if (!reader.Skip()) return false;
        continue;
      }
    }

    auto parsed = std::make_shared<AuthenticationResults>(std::move(value));
    parsed->instance_ = instance;
    if (!reader.Skip()) return false;
    // Anything before ';' other than the end must be a decimal authres-version, e.g. "mx.example
    // 1; spf=pass".
    if (!reader.AtEnd() && reader.Peek() != ';') {
      const int32_t versionStart = reader.Index();
      int32_t version = 0;
      if (!reader.Int32(version)) return reader.Fail("Invalid authres-version at offset {0}", versionStart);
      parsed->version_ = version;
      if (!reader.Skip()) return false;
      if (!reader.AtEnd() && reader.Peek() != ';') return reader.Fail("Unknown token at offset {0}", reader.Index());
    }
    // With no ';' the method list stays empty, which the writers print as "none".
    if (!reader.AtEnd()) {
      ++reader.Index();
      if (!TryParseMethods(reader, *parsed)) return false;
    }
    results = std::move(parsed);
    return true;
  }
}

// The column is taken by value and changes only here. appendFolding starts a new tab-indented line
// when the next piece would pass the width.
void AuthenticationResults::Encode(const FormatOptions& options, std::string& builder, int32_t column) const {
  const int32_t width = options.FoldWidth();
  const auto appendFolding = [&](const std::string& text) {
    const int32_t length = Units(text);
    if (column + length + 1 > width) {
      builder.append(options.NewLine()).push_back('\t');
      column = 1;
    } else {
      builder.push_back(' ');
      column += 1;
    }
    builder.append(text);
    column += length;
  };
  if (instance_) {
    const std::string number = Decimal(*instance_);
    builder.append(" i=").append(number).append(";");
    // The 4 counts " i=" and the trailing ';' around the digits.
    column += Units(number) + 4;
  }
  if (authServId_) {
    appendFolding(ServIdText(*authServId_));
    if (version_) appendFolding(Decimal(*version_));
    builder.push_back(';');
    column += 1;
  }
  if (results_.empty()) {
    builder.append(" none");
    // " none" is 5 units long.
    column += 5;
  } else {
    for (size_t i = 0; i < results_.size(); ++i) {
      if (i > 0) {
        builder.push_back(';');
        column += 1;
      }
      results_[i].Encode(options, builder, column);
    }
  }
  // The encoded value ends with the newline of the format options.
  builder.append(options.NewLine());
}

std::string AuthenticationResults::ToString() const {
  std::string text;
  WriteTo(text);
  return text;
}

void AuthenticationResults::WriteTo(std::string& builder) const {
  if (instance_) builder.append("i=").append(Decimal(*instance_)).append("; ");
  if (authServId_) {
    AppendServId(builder, *authServId_);
    if (version_) builder.append(" ").append(Decimal(*version_));
    builder.append("; ");
  }
  // An empty result list is written as "none", which TryParseMethods reads back as an empty list.
  if (results_.empty()) {
    builder.append("none");
    return;
  }
  for (size_t i = 0; i < results_.size(); ++i) {
    if (i > 0) builder.append("; ");
    results_[i].WriteTo(builder);
  }
}

}  // namespace Missive::Cryptography
