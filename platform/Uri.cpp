/*
 * Parses URI and IRI text into offsets over a private copy of the text, checks each component
 * against its character rules, and resolves references against an absolute base. Parse walks
 * scheme, authority (userinfo, host, port), path, query and fragment in that order and records
 * where each starts and ends. The accessors then slice text_ with these offsets on every call. For
 * absolute URIs, Parse also builds key_, a normalised form (case, percent-escapes, default port,
 * dot segments) that Hash uses. Resolve assembles the target as a string and sends it back through
 * Parse, so a resolved URI passes the same checks as parsed text.
 */
#include "platform/Uri.h"

#include <unicode/utf8.h>

#include <array>
#include <functional>
#include <utility>

#include "platform/Wordings.h"

namespace Platform {

namespace {

// An offset equal to npos marks a component that is absent, for example authorityStart_ when the
// text has no "//".
constexpr size_t npos = std::string::npos;

bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsUnreservedAscii(unsigned char c) {
  return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool IsSubDelim(unsigned char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}

// RFC 3987's ucschar (and, for queries, iprivate).
bool IsUcsChar(UChar32 c) {
  if (c >= 0xA0 && c <= 0xD7FF) return true;
  if (c >= 0xF900 && c <= 0xFDCF) return true;
  if (c >= 0xFDF0 && c <= 0xFFEF) return true;
  // Leaves out the last two code points of every plane. For 0x1FFFE, the low 16 bits are 0xFFFE,
  // which is above 0xFFFD, so it is rejected.
  if (c >= 0x10000 && c <= 0xEFFFD) return (c & 0xFFFF) <= 0xFFFD;
  return false;
}
bool IsPrivate(UChar32 c) {
  return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

// Checks text against "*( unreserved / pct-encoded / sub-delims / <extra ASCII> )", with the IRI
// characters outside ASCII counted as unreserved (and private-use ones where allowPrivate).
bool IsMadeOf(std::string_view text, std::string_view extra, bool allowPrivate = false) {
  const size_t length = text.size();
  size_t i = 0;
  while (i < length) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '%') {
        // A '%' needs two hex digits after it that fit in the text. In "%4" at the end, i + 2
        // equals the length, so the check fails before reading past the end.
        if (i + 2 >= length || !IsHex(static_cast<unsigned char>(text[i + 1])) ||
            !IsHex(static_cast<unsigned char>(text[i + 2]))) {
          return false;
        }
        i += 3;
        continue;
      }
      if (!IsUnreservedAscii(c) && !IsSubDelim(c) && extra.find(static_cast<char>(c)) == std::string_view::npos) {
        return false;
      }
      ++i;
      continue;
    }
    UChar32 cp;
    // U8_NEXT moves i past the whole multi-byte sequence and gives a negative cp for ill-formed
    // UTF-8, which is rejected here.
    U8_NEXT(text.data(), i, length, cp);
    if (cp < 0 || !(IsUcsChar(cp) || (allowPrivate && IsPrivate(cp)))) return false;
  }
  return true;
}

bool IsScheme(std::string_view text) {
  if (text.empty() || !IsAlpha(static_cast<unsigned char>(text[0]))) return false;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

bool IsIPv4(std::string_view text) {
  int parts = 0;
  size_t i = 0;
  while (true) {
    size_t start = i;
    while (i < text.size() && IsDigit(static_cast<unsigned char>(text[i]))) ++i;
    const size_t digits = i - start;
    // Rejects an empty part, more than three digits, and leading zeros ("01" fails, "0" passes).
    // The three-digit limit also keeps the stoi call small enough to never overflow.
    if (digits == 0 || digits > 3 || (digits > 1 && text[start] == '0')) return false;
    if (std::stoi(std::string(text.substr(start, digits))) > 255) return false;
    ++parts;
    // Needs exactly four parts: "1.2.3" ends with three and fails, and in "1.2.3.4." the dot after
    // the fourth part fails on the next line.
    if (i == text.size()) return parts == 4;
    if (text[i] != '.' || parts == 4) return false;
    ++i;
  }
}

bool IsIPv6(std::string_view text) {
  const size_t gap = text.find("::");
  // At most one "::" is allowed. In ":::" the second search finds a match at gap + 1, so the text
  // is rejected.
  if (gap != npos && text.find("::", gap + 1) != npos) return false;
  // Counts the 16-bit pieces of one side of the gap; an IPv4 address at the very end counts two.
  auto count = [](std::string_view side, bool last, int& pieces) {
    pieces = 0;
    if (side.empty()) return true;
    size_t i = 0;
    while (true) {
      size_t end = side.find(':', i);
      std::string_view piece = side.substr(i, end == npos ? npos : end - i);
      if (end == npos && last && piece.find('.') != npos) {
        if (!IsIPv4(piece)) return false;
        pieces += 2;
        return true;
      }
      if (piece.empty() || piece.size() > 4) return false;
      for (char c : piece) {
        if (!IsHex(static_cast<unsigned char>(c))) return false;
      }
      ++pieces;
      if (end == npos) return true;
      i = end + 1;
    }
  };
  int before = 0;
  int after = 0;
  if (gap == npos) return count(text, true, before) && before == 8;
  return count(text.substr(0, gap), false, before) && count(text.substr(gap + 2), true, after) && before + after <= 7;
}

bool IsIPvFuture(std::string_view text) {
  // The shortest accepted form is "v", one hex digit, ".", and one character, for example "v1.x".
  if (text.size() < 4 || (text[0] != 'v' && text[0] != 'V')) return false;
  size_t dot = text.find('.');
  if (dot == npos || dot == 1) return false;
  for (size_t i = 1; i < dot; ++i) {
    if (!IsHex(static_cast<unsigned char>(text[i]))) return false;
  }
  std::string_view rest = text.substr(dot + 1);
  if (rest.empty()) return false;
  for (char ch : rest) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (!IsUnreservedAscii(c) && !IsSubDelim(c) && c != ':') return false;
  }
  return true;
}

// ---- Normalisation for equality -----------------------------------------------------------

std::string NormalizePercent(std::string_view text, bool lowerCase) {
  // Decodes escapes of unreserved bytes and rewrites the other escapes with uppercase hex. So
  // "%7e" becomes "~" and "%2f" becomes "%2F". The continue keeps re-escaped hex digits uppercase
  // even when lowerCase is set, while a decoded "%41" does get lowercased to "a".
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto hexValue = [](char c) { return IsDigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size() && IsHex(static_cast<unsigned char>(text[i + 1])) &&
        IsHex(static_cast<unsigned char>(text[i + 2]))) {
      const unsigned char byte = static_cast<unsigned char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
      if (IsUnreservedAscii(byte)) {
        c = static_cast<char>(byte);
      } else {
        out.push_back('%');
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
        continue;
      }
    }
    if (lowerCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    out.push_back(c);
  }
  return out;
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view input) {
  std::string output;
  auto popLastSegment = [&output] {
    size_t slash = output.rfind('/');
    // Removes the last segment together with the slash in front of it, or clears the output if it
    // has no slash.
    output.erase(slash == npos ? 0 : slash);
  };
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.remove_prefix(3);
      popLastSegment();
    } else if (input == "/..") {
      input = "/";
      popLastSegment();
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // Moves one segment, including its leading slash, to the output. Trace for "/a/b/../c": "/a"
      // and "/b" are appended, then "/../c" becomes "/c" and pops "/b", and finally "/c" is
      // appended, giving "/a/c".
      size_t next = input.find('/', input[0] == '/' ? 1 : 0);
      output.append(input.substr(0, next));
      input.remove_prefix(next == npos ? input.size() : next);
    }
  }
  return output;
}

std::string_view DefaultPort(std::string_view lowerScheme) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kPorts = {{
      {"http", "80"},
      {"https", "443"},
      {"ws", "80"},
      {"wss", "443"},
      {"ftp", "21"},
      {"gopher", "70"},
      {"nntp", "119"},
      {"telnet", "23"},
      {"ldap", "389"},
  }};
  for (const auto& [scheme, port] : kPorts) {
    if (scheme == lowerScheme) return port;
  }
  return {};
}

}  // namespace

// ---- Parsing --------------------------------------------------------------------------------

std::optional<Uri> Uri::Parse(std::string_view text, bool absolute) {
  Uri uri;
  uri.text_ = std::string(text);
  uri.absolute_ = absolute;
  // Only offsets into uri.text_ are stored; every accessor rebuilds its view from them.
  const std::string_view t = uri.text_;

  size_t pos = 0;
  const size_t colon = t.find(':');
  const size_t firstDelimiter = t.find_first_of("/?#");
  // A colon ends a scheme only if it comes before any "/", "?" or "#". So "a/b:c" has no scheme.
  const bool hasScheme =
      colon != npos && (firstDelimiter == npos || colon < firstDelimiter) && IsScheme(t.substr(0, colon));
  // A relative parse never takes a scheme. Text such as "x:y" is instead rejected further down by
  // the first-segment check.
  if (absolute) {
    if (!hasScheme) return std::nullopt;
    uri.schemeEnd_ = colon;
    pos = colon + 1;
  }

  // "//" at the current position starts an authority. In relative mode this covers network-path
  // references such as "//host/p".
  if (t.substr(pos).starts_with("//")) {
    uri.authorityStart_ = pos + 2;
    uri.authorityEnd_ = t.find_first_of("/?#", uri.authorityStart_);
    if (uri.authorityEnd_ == npos) uri.authorityEnd_ = t.size();
    std::string_view authority = t.substr(uri.authorityStart_, uri.authorityEnd_ - uri.authorityStart_);
    size_t hostStart = 0;
    if (size_t at = authority.find('@'); at != npos) {
      // Userinfo is everything up to the first '@' and may contain ':'. Any later '@' then falls
      // inside the host part and fails the host check.
      if (!IsMadeOf(authority.substr(0, at), ":")) return std::nullopt;
      hostStart = at + 1;
    }
    size_t hostEnd;
    if (authority.substr(hostStart).starts_with("[")) {
      const size_t close = authority.find(']', hostStart);
      if (close == npos) return std::nullopt;
      std::string_view literal = authority.substr(hostStart + 1, close - hostStart - 1);
      if (!IsIPv6(literal) && !IsIPvFuture(literal)) return std::nullopt;
      hostEnd = close + 1;
      // After the closing bracket, only a ':' port separator may follow.
      if (hostEnd < authority.size() && authority[hostEnd] != ':') return std::nullopt;
    } else {
      hostEnd = authority.find(':', hostStart);
      if (hostEnd == npos) hostEnd = authority.size();
      if (!IsMadeOf(authority.substr(hostStart, hostEnd - hostStart), "")) return std::nullopt;
    }
    if (hostEnd < authority.size()) {
      for (char c : authority.substr(hostEnd + 1)) {
        if (!IsDigit(static_cast<unsigned char>(c))) return std::nullopt;
      }
    }
    uri.hostStart_ = uri.authorityStart_ + hostStart;
    uri.hostEnd_ = uri.authorityStart_ + hostEnd;
    pos = uri.authorityEnd_;
  } else {
    // Without an authority, the host range is empty and sits at the path start.
    uri.hostStart_ = uri.hostEnd_ = pos;
  }

  uri.pathStart_ = pos;
  uri.pathEnd_ = t.find_first_of("?#", pos);
  if (uri.pathEnd_ == npos) uri.pathEnd_ = t.size();
  std::string_view path = t.substr(uri.pathStart_, uri.pathEnd_ - uri.pathStart_);
  if (!IsMadeOf(path, ":@/")) return std::nullopt;
  // A relative path may not look like a scheme: its first segment has no ":".
  if (!absolute && uri.authorityStart_ == npos && !path.starts_with("/") &&
      path.substr(0, path.find('/')).find(':') != npos) {
    return std::nullopt;
  }

  pos = uri.pathEnd_;
  // queryStart_ points at the '?' itself, so Query() and the key include it. The same holds for
  // fragmentStart_ and '#'.
  if (pos < t.size() && t[pos] == '?') {
    uri.queryStart_ = pos;
    pos = t.find('#', pos);
    if (pos == npos) pos = t.size();
    // Only the query accepts private-use code points.
    if (!IsMadeOf(t.substr(uri.queryStart_ + 1, pos - uri.queryStart_ - 1), ":@/?", true)) return std::nullopt;
  }
  if (pos < t.size()) {  // at "#"
    uri.fragmentStart_ = pos;
    // The fragment runs to the end of the text, so a second '#' fails the character check.
    if (!IsMadeOf(t.substr(pos + 1), ":@/?")) return std::nullopt;
  }

  if (!absolute) {
    // A relative URI's key is its raw text, with no normalisation.
    uri.key_ = uri.text_;
    return uri;
  }
  // The normalised form compared by equality.
  std::string scheme = NormalizePercent(uri.Scheme(), true);
  std::string& key = uri.key_;
  key = scheme + ":";
  if (uri.authorityStart_ != npos) {
    key += "//";
    // The userinfo, including its trailing '@', keeps its letter case and gets only escape
    // normalisation. Scheme and host are lowercased.
    if (uri.hostStart_ > uri.authorityStart_)
      key += NormalizePercent(t.substr(uri.authorityStart_, uri.hostStart_ - uri.authorityStart_), false);
    key += NormalizePercent(uri.Host(), true);
    std::string_view port = uri.hostEnd_ < uri.authorityEnd_
                                ? t.substr(uri.hostEnd_ + 1, uri.authorityEnd_ - uri.hostEnd_ - 1)
                                : std::string_view();
    while (port.size() > 1 && port[0] == '0') port.remove_prefix(1);
    if (!port.empty() && port != DefaultPort(scheme)) {
      key += ":";
      key += port;
    }
  }
  std::string normalizedPath = NormalizePercent(path, false);
  // Dot segments are removed only when there is an authority or the path starts with "/". For
  // example, "urn:a/../b" keeps its path as written.
  if (uri.authorityStart_ != npos || normalizedPath.starts_with("/"))
    normalizedPath = RemoveDotSegments(normalizedPath);
  if (uri.authorityStart_ != npos && normalizedPath.empty()) normalizedPath = "/";
  key += normalizedPath;
  // The fragment is never added to the key.
  if (uri.queryStart_ != npos) key += NormalizePercent(uri.Query(), false);
  return uri;
}

std::optional<Uri> Uri::TryCreate(std::string_view text, UriKind kind) {
  if (kind != UriKind::Relative) {
    // Every kind except Relative tries an absolute parse first. Only Absolute stops on failure
    // instead of falling back to a relative parse.
    if (auto uri = Parse(text, true)) return uri;
    if (kind == UriKind::Absolute) return std::nullopt;
  }
  return Parse(text, false);
}

Uri::Uri(std::string_view text, UriKind kind) {
  std::optional<Uri> uri = TryCreate(text, kind);
  if (!uri) {
    // Parses again only to choose the message: a relative URI was requested but the text parses as
    // absolute.
    if (kind == UriKind::Relative && Parse(text, true)) throw UriFormatException(Wordings::UriRelativeGivenAbsolute);
    throw UriFormatException(Wordings::UriFormatUndetermined);
  }
  *this = std::move(*uri);
}

// ---- Components -----------------------------------------------------------------------------

void Uri::RequireAbsolute() const {
  // Every component accessor calls this first, so relative URIs throw instead of returning slices.
  if (!absolute_) throw InvalidOperationException(Wordings::UriRelativeOperation);
}

std::string_view Uri::Scheme() const {
  RequireAbsolute();
  return std::string_view(text_).substr(0, schemeEnd_);
}

std::string_view Uri::Authority() const {
  RequireAbsolute();
  if (authorityStart_ == npos) return {};
  return std::string_view(text_).substr(authorityStart_, authorityEnd_ - authorityStart_);
}

std::string_view Uri::Host() const {
  RequireAbsolute();
  return std::string_view(text_).substr(hostStart_, hostEnd_ - hostStart_);
}

std::string_view Uri::AbsolutePath() const {
  RequireAbsolute();
  // An empty path under an authority is reported as "/", consistent with the key.
  if (authorityStart_ != npos && pathEnd_ == pathStart_) return "/";
  return std::string_view(text_).substr(pathStart_, pathEnd_ - pathStart_);
}

std::string_view Uri::Query() const {
  RequireAbsolute();
  if (queryStart_ == npos) return {};
  return std::string_view(text_).substr(queryStart_,
                                        (fragmentStart_ == npos ? text_.size() : fragmentStart_) - queryStart_);
}

std::string_view Uri::Fragment() const {
  RequireAbsolute();
  if (fragmentStart_ == npos) return {};
  return std::string_view(text_).substr(fragmentStart_);
}

// The absolute flag is XORed into the hash as 0 or 1, so a relative and an absolute URI with equal
// key text usually hash differently.
size_t Uri::Hash() const noexcept { return std::hash<std::string>{}(key_) ^ static_cast<size_t>(absolute_); }

// ---- Resolution (RFC 3986 section 5.2) ------------------------------------------------------

std::optional<Uri> Uri::Resolve(const Uri& baseUri, const Uri& reference) {
  if (!baseUri.absolute_) return std::nullopt;
  const std::string_view b = baseUri.text_;
  const std::string_view r = reference.text_;
  auto slice = [](std::string_view text, size_t start, size_t end) { return text.substr(start, end - start); };
  auto queryOf = [](const Uri& uri, std::string_view text) -> std::optional<std::string_view> {
    if (uri.queryStart_ == npos) return std::nullopt;
    return text.substr(uri.queryStart_,
                       (uri.fragmentStart_ == npos ? text.size() : uri.fragmentStart_) - uri.queryStart_);
  };
  auto authorityOf = [](const Uri& uri, std::string_view text) -> std::optional<std::string_view> {
    if (uri.authorityStart_ == npos) return std::nullopt;
    return text.substr(uri.authorityStart_, uri.authorityEnd_ - uri.authorityStart_);
  };

  std::string_view scheme = reference.absolute_ ? slice(r, 0, reference.schemeEnd_) : slice(b, 0, baseUri.schemeEnd_);
  std::optional<std::string_view> authority;
  std::string path;
  std::optional<std::string_view> query;
  const std::string_view referencePath = slice(r, reference.pathStart_, reference.pathEnd_);

  // When the reference has its own scheme or authority, its authority, path (with dot segments
  // removed) and query are used. The base then supplies at most the scheme.
  if (reference.absolute_ || reference.authorityStart_ != npos) {
    authority = authorityOf(reference, r);
    path = RemoveDotSegments(referencePath);
    query = queryOf(reference, r);
  } else {
    authority = authorityOf(baseUri, b);
    const std::string_view basePath = slice(b, baseUri.pathStart_, baseUri.pathEnd_);
    // An empty reference path keeps the base path unchanged, without dot removal. The query comes
    // from the reference if it has one, otherwise from the base.
    if (referencePath.empty()) {
      path = basePath;
      query = reference.queryStart_ != npos ? queryOf(reference, r) : queryOf(baseUri, b);
    } else {
      if (referencePath.starts_with("/")) {
        path = RemoveDotSegments(referencePath);
      } else {
        std::string merged;
        if (authority && basePath.empty()) {
          merged = "/";
        } else if (size_t slash = basePath.rfind('/'); slash != npos) {
          // Otherwise the base path's last segment is dropped, so "/x/y" with "z" gives "/x/z". A
          // base path without a slash contributes nothing.
          merged = basePath.substr(0, slash + 1);
        }
        merged += referencePath;
        path = RemoveDotSegments(merged);
      }
      query = queryOf(reference, r);
    }
  }

  std::string text(scheme);
  text += ":";
  if (authority) {
    text += "//";
    text += *authority;
  } else if (path.starts_with("//")) {
    // For example, path "//a" with no authority becomes "s:/.//a". Dot removal in the key turns it
    // back into "//a".
    text += "/.";  // keeps an empty first segment from reading as an authority
  }
  text += path;
  if (query) text += *query;
  if (reference.fragmentStart_ != npos) text += r.substr(reference.fragmentStart_);
  // Parsing again checks the joined text and builds its key; if it fails to parse, the result is
  // nullopt.
  return Parse(text, true);
}

std::optional<Uri> Uri::TryCreate(const Uri& baseUri, const Uri& reference) { return Resolve(baseUri, reference); }

Uri::Uri(const Uri& baseUri, const Uri& reference) {
  // The base is checked first so that a relative base gets its own exception; UriCannotResolve
  // covers a joined text that does not parse.
  if (!baseUri.absolute_) throw InvalidOperationException(Wordings::UriRelativeOperation);
  std::optional<Uri> resolved = Resolve(baseUri, reference);
  if (!resolved) throw UriFormatException(Wordings::UriCannotResolve);
  *this = std::move(*resolved);
}

}  // namespace Platform
