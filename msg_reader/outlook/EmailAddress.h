// File: msg_reader/outlook/EmailAddress.h
//
// EmailAddress: the message reader's test for an e-mail address: one regular expression (426
// characters, matched ignoring case and not anchored) that must match exactly once in the text.
// The expression is compiled once, on first use, with the platform's step limit: a search that runs
// out counts as no match from where it started.
//
// Example:
//   EmailAddress::IsEmailAddressValid("Ada <ada@example.org>");   // true: one match
//   EmailAddress::GetValidEmailAddress("Ada <ada@example.org>");  // "ada@example.org"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace RivUroraz::Helpers {

class EmailAddress {
 public:
  // The expression as the reader uses it.
  static const char* const Pattern;

  // IsEmailAddressValid: false for an empty text; true when the expression matches exactly once.
  static bool IsEmailAddressValid(std::string_view emailAddress);
  // GetValidEmailAddress: the one match, or nothing for an empty text or another number of matches.
  static std::optional<std::string> GetValidEmailAddress(std::string_view emailAddress);
  // RemoveSingleQuotes: one leading and then one trailing apostrophe removed ("'" gives "").
  static std::string RemoveSingleQuotes(std::string_view emailAddress);
};

}  // namespace RivUroraz::Helpers
