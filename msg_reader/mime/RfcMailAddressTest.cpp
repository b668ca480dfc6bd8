/*
 * Checks ParseMailAddress on tidy and untidy header addresses by comparing Email, ShownName and
 * whether a MailAddress was built. Also checks that list parsing splits only at commas outside
 * double quotes.
 */
#include "msg_reader/mime/RfcMailAddress.h"

#include <gtest/gtest.h>

namespace {

using RivUroraz::Mime::Header::RfcMailAddress;

TEST(RfcMailAddress, ParsesUntidyAddresses) {
  struct Case {
    const char* input;
    std::string email;
    std::string shownName;
    bool parsed;
  };
  const Case cases[] = {
      {"Ada <ada@example.org>", "ada@example.org", "Ada", true},
      {"\"Lovelace, Ada\" <ada@example.org>", "ada@example.org", "Lovelace, Ada", true},
      {"<<ada@example.org>>", "ada@example.org", "", true},
      {"<ada@example.org>", "ada@example.org", "", true},
      {"Ada <<<ada@example.org>>> tail", "ada@example.org", "Ada", true},
      {"ada@example.org", "ada@example.org", "", true},
      {" =?utf-8?Q?Ad=C3=A9?= <ada@example.org>", "ada@example.org", "Adé", true},
      {"Undisclosed recipients", "", "Undisclosed recipients", false},
      {"Ada <not an address>", "", "Ada <not an address>", false},
      {"a > b < c@d", "", "a > b < c@d", false},
      {"<>", "", "<>", false},
      {"two@@example.org", "", "two@@example.org", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const RfcMailAddress address = RfcMailAddress::ParseMailAddress(c.input);
    EXPECT_EQ(address.Email(), c.email);
    EXPECT_EQ(address.ShownName(), c.shownName);
    EXPECT_EQ(address.HasValidMailAddress(), c.parsed);
  }
  // The surrounding spaces survive in RawText because a rejected address is built from the input
  // before trimming.
  const auto rejected = RfcMailAddress::ParseMailAddress(" Ada <not an address> ");
  EXPECT_EQ(rejected.RawText(), " Ada <not an address> ");  // the input as given
}

TEST(RfcMailAddress, ListsSplitOutsideQuotes) {
  const auto list = RfcMailAddress::ParseMailAddresses("\"B, A\" <a@x.org>, c@y.org");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].ShownName(), "B, A");
  EXPECT_EQ(list[1].Email(), "c@y.org");
  // A parsed address's ToString comes from MailAddress, so the display name appears quoted again.
  EXPECT_EQ(list[0].ToString(), "\"B, A\" <a@x.org>");
}

}  // namespace
