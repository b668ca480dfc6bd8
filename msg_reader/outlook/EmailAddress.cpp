/*
 * Judges whether a text holds an e-mail address by counting the matches of one case-insensitive
 * regular expression. The expression is compiled once, on first use, and shared by every call.
 * FirstMatches stops after two matches, because the callers only need to tell zero, one and more
 * apart.
 */
#include "msg_reader/outlook/EmailAddress.h"

#include <vector>

#include "msg_reader/support/StaticRegex.h"

namespace RivUroraz::Helpers {

// Kept byte for byte, including the "\x53-\x7f" range of the domain-literal part.
const char* const EmailAddress::Pattern =
    R"((?:[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?|[a-z0-9-]*[a-z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))";

namespace {

// A function-local static is initialised once, even when first called from several threads at the
// same time.
const Platform::Regex& Expression() {
  static const Platform::Regex expression =
      MakeStaticRegex("RivUroraz.Helpers.EmailAddress", EmailAddress::Pattern, Platform::RegexOptions::IgnoreCase);
  return expression;
}

// The first two matches at most: more only tell that the text is not one address.
std::vector<Platform::Match> FirstMatches(std::string_view text) {
  std::vector<Platform::Match> matches;
  Platform::Match match = Expression().Match(text);
  // Stops at two matches, so a text full of addresses costs no more than a text with two.
  while (match.Success() && matches.size() < 2) {
    matches.push_back(match);
    match = match.NextMatch();
  }
  return matches;
}

}  // namespace

bool EmailAddress::IsEmailAddressValid(std::string_view emailAddress) {
  // An empty text is rejected before the expression runs.
  if (emailAddress.empty()) return false;
  return FirstMatches(emailAddress).size() == 1;
}

std::optional<std::string> EmailAddress::GetValidEmailAddress(std::string_view emailAddress) {
  if (emailAddress.empty()) return std::nullopt;
  const std::vector<Platform::Match> matches = FirstMatches(emailAddress);
  if (matches.size() != 1) return std::nullopt;
  return matches.front().Value();
}

std::string EmailAddress::RemoveSingleQuotes(std::string_view emailAddress) {
  // At most one apostrophe comes off each end, so "''x''" gives "'x'". For "'" the prefix removal
  // empties the view, ends_with then fails, and the result is "".
  if (emailAddress.starts_with('\'')) emailAddress.remove_prefix(1);
  if (emailAddress.ends_with('\'')) emailAddress.remove_suffix(1);
  return std::string(emailAddress);
}

}  // namespace RivUroraz::Helpers
