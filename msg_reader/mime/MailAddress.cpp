/*
 * Checks and stores e-mail addresses. TryCreate trims the text, splits it at the last '@' and
 * tests the local part with IsDotAtom or IsQuotedString, and the domain with IsDotAtom or
 * IsDomainLiteral. It only builds the record when both pass. Create turns a rejection into
 * FormatException, and ToString writes the address back with its display name.
 */
#include "msg_reader/mime/MailAddress.h"

#include <cstring>

#include "platform/Exception.h"
#include "platform/Text.h"

namespace RivUroraz::Mime {

namespace {

bool IsAtext(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // The '\0' test is needed because strchr would find the string's terminator.
  return c != '\0' && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
}

bool IsDotAtom(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.') {
      if (text[i + 1] == '.') return false;  // never the last character, tested above
    } else if (!IsAtext(text[i])) {
      return false;
    }
  }
  return true;
}

bool IsQuotedString(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      // For `"a\"` (size 4) the backslash at 2 would escape the closing quote, so the text is
      // rejected.
      if (i + 2 >= text.size()) return false;  // the escape would take the closing quote
      ++i;
    } else if (c == '"' || c == '\r' || c == '\n') {
      return false;
    }
  }
  return true;
}

bool IsDomainLiteral(std::string_view text) {
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    const char c = text[i];
    // Brackets, backslashes, spaces and control characters inside the brackets are rejected.
    if (c == '[' || c == ']' || c == '\\' || static_cast<unsigned char>(c) <= 0x20) return false;
  }
  return true;
}

}  // namespace

std::optional<MailAddress> MailAddress::TryCreate(std::string_view address, std::string_view displayName) {
  const std::string_view text = Platform::Trim(address);
  // Splitting at the last '@' lets a quoted local part contain '@': `"a@b"@c` gives local `"a@b"`
  // and domain c.
  const size_t at = text.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view local = text.substr(0, at);
  const std::string_view domain = text.substr(at + 1);
  if (!(IsDotAtom(local) || IsQuotedString(local))) return std::nullopt;
  if (!(IsDotAtom(domain) || IsDomainLiteral(domain))) return std::nullopt;
  MailAddress result;
  result.user_.assign(local);
  result.host_.assign(domain);
  std::string_view name = Platform::Trim(displayName);
  // Only one pair of surrounding quotes is removed, and a lone quote is kept.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  result.displayName_.assign(name);
  return result;
}

MailAddress MailAddress::Create(std::string_view address, std::string_view displayName) {
  if (std::optional<MailAddress> result = TryCreate(address, displayName)) return std::move(*result);
  throw Platform::FormatException("The specified string is not in the form required for an e-mail address.");
}

std::string MailAddress::ToString() const {
  // Without a display name only the bare address is written; otherwise the stored name is put in
  // quotes as is.
  if (displayName_.empty()) return Address();
  return "\"" + displayName_ + "\" <" + Address() + ">";
}

}  // namespace RivUroraz::Mime
