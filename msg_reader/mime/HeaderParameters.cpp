/*
 * Classifies RFC 2045 token characters, writes "; name=value" parameters with quoting where
 * needed, and parses "leading; name=value; ..." header values. ParseValue splits with
 * SplitParameters, checks each name with IsToken and unquotes values with ReadParameterValue.
 * AppendParameter is the writing side and quotes any value that IsToken rejects.
 */
#include "msg_reader/mime/HeaderParameters.h"

#include <cstring>
#include <vector>

namespace RivUroraz::Mime::HeaderGrammar {

bool IsTokenChar(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return true;
  // Zero is rejected here, so the strchr below never sees '\0', which would match the string's
  // terminator.
  if (u <= 0x20 || u == 0x7F) return false;
  return std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

bool IsToken(std::string_view text) noexcept {
  // An empty value is not a token, so AppendParameter writes it as "".
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

// For example, name "a" with value "x y" appends `; a="x y"`, and `p"q` is written as `"p\"q"`.
// The name is written unchecked.
void AppendParameter(std::string& out, std::string_view name, std::string_view value) {
  out += "; ";
  out += name;
  out += '=';
  if (IsToken(value)) {
    out += value;
    return;
  }
  out += '"';
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

}  // namespace RivUroraz::Mime::HeaderGrammar

namespace RivUroraz::Mime::HeaderGrammar {

namespace {

// The pieces between semicolons outside quoted strings.
std::vector<std::string_view> SplitParameters(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Inside quotes a backslash skips the next character, so an escaped quote does not end the
    // quoted part. Outside quotes a backslash is ordinary.
    if (quoted && c == '\\') {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // There is always at least one piece, so ParseValue can read pieces.front() even for empty text.
  pieces.push_back(text.substr(start));
  return pieces;
}

bool ReadParameterValue(std::string_view text, std::string& value) {
  value.clear();
  if (text.empty() || text.front() != '"') {
    // An unquoted value is taken as is.
    value.assign(text);
    return true;
  }
  for (size_t i = 1; i < text.size(); ++i) {
    // A backslash that is the last character is kept as a literal; the loop then ends without a
    // closing quote and returns false.
    if (text[i] == '\\' && i + 1 < text.size()) {
      value += text[++i];
    } else if (text[i] == '"') {
      // The closing quote must be the last character, so `"a"b` is rejected.
      return i + 1 == text.size();
    } else {
      value += text[i];
    }
  }
  return false;
}

}  // namespace

bool ParseValue(std::string_view text, std::string& leading, HeaderParameters& parameters) {
  const std::vector<std::string_view> pieces = SplitParameters(text);
  leading.assign(Platform::Trim(pieces.front()));
  for (size_t i = 1; i < pieces.size(); ++i) {
    const std::string_view piece = Platform::Trim(pieces[i]);
    // Empty pieces, as from ";;" or a trailing ";", are skipped.
    if (piece.empty()) continue;
    const size_t equals = piece.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view name = Platform::Trim(piece.substr(0, equals));
    if (!IsToken(name)) return false;
    std::string value;
    if (!ReadParameterValue(Platform::Trim(piece.substr(equals + 1)), value)) return false;
    // Set replaces an earlier value whose name matches ignoring case. On a later false return,
    // `leading` and the parameters already set stay in place.
    parameters.Set(std::string(name), std::move(value));
  }
  return true;
}

}  // namespace RivUroraz::Mime::HeaderGrammar
