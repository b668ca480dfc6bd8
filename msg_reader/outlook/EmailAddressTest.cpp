/*
 * Tests EmailAddress: that the pattern keeps its exact length, the exactly-one-match rule for
 * validity and extraction, the removal of a single apostrophe from each end, and that a search
 * which runs out of steps counts as no match while an earlier match still counts.
 */
#include "msg_reader/outlook/EmailAddress.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using RivUroraz::Helpers::EmailAddress;

// Any change to the raw string shows up as a length other than 426.
TEST(EmailAddress, PatternIsKeptWhole) { EXPECT_EQ(std::strlen(EmailAddress::Pattern), 426u); }

TEST(EmailAddress, ExactlyOneMatch) {
  struct Case {
    const char* text;
    bool valid;
    std::optional<std::string> address;
  };
  // "ada@localhost" fails because the domain needs a dot or a bracketed literal. The X.500-style
  // path fails because it has no "@", and two addresses fail because there are two matches.
  const Case cases[] = {
      {"ada@example.org", true, "ada@example.org"},
      {"ADA.Lovelace@Example.ORG", true, "ADA.Lovelace@Example.ORG"},
      {"Ada Lovelace <ada@example.org>", true, "ada@example.org"},
      {"a&b$c{d|e}~f-g@ex-ample.org", true, "a&b$c{d|e}~f-g@ex-ample.org"},  // literals inside the brackets
      {"user@[192.168.0.1]", true, "user@[192.168.0.1]"},
      {"\"quoted-name\"@example.org", true, "\"quoted-name\"@example.org"},
      {"ada@example.org bob@example.org", false, std::nullopt},
      {"/O=ORG/OU=GROUP/CN=RECIPIENTS/CN=USER1", false, std::nullopt},
      {"ada@localhost", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EmailAddress::IsEmailAddressValid(c.text), c.valid);
    EXPECT_EQ(EmailAddress::GetValidEmailAddress(c.text), c.address);
  }
}

TEST(EmailAddress, RemoveSingleQuotes) {
  EXPECT_EQ(EmailAddress::RemoveSingleQuotes("'ada@example.org'"), "ada@example.org");
  EXPECT_EQ(EmailAddress::RemoveSingleQuotes("'ada"), "ada");
  EXPECT_EQ(EmailAddress::RemoveSingleQuotes("''x''"), "'x'");
  EXPECT_EQ(EmailAddress::RemoveSingleQuotes("'"), "");
  EXPECT_EQ(EmailAddress::RemoveSingleQuotes(""), "");
}

// A long run without "@" makes the local-part loop backtrack quadratically; the step limit ends the
// search, which then counts as no match.
TEST(EmailAddress, BacktrackingInputEndsAsNotValid) {
  // 60000 repetitions of "a." give 120000 characters with no "@", which is enough to exhaust the
  // step limit.
  std::string crafted;
  for (int i = 0; i < 60000; ++i) crafted += "a.";
  EXPECT_FALSE(EmailAddress::IsEmailAddressValid(crafted));
  // A match found before a search runs out stands.
  EXPECT_TRUE(EmailAddress::IsEmailAddressValid("ada@example.org " + crafted));
}

}  // namespace
