/*
 * Tests SettleSender on messages built in memory. A table of cases checks the sender's chosen
 * e-mail and display name, and a second test checks that a sent-representing appears only with a
 * non-blank address.
 */
#include "msg_reader/outlook/SenderSettlement.h"

#include <gtest/gtest.h>

#include <functional>

#include "storage/RootStorage.h"
#include "testing/MessageBuilder.h"

namespace {

using RivUroraz::Outlook::SettleSender;
using RivUroraz::Outlook::Storage;
using TestSupport::MessageBuilder;
using TestSupport::MsgStorageBuilder;

// Builds the message bytes, reopens them as a root storage and settles the sender of the top-level
// message.
RivUroraz::Outlook::SenderSettlement Settle(const MessageBuilder& builder) {
  auto message = Storage::Open(Cfb::RootStorage::Open(builder.Build().OpenStream()));
  return SettleSender(*message);
}

TEST(SenderSettlement, SenderOrderAndSettling) {
  struct Case {
    const char* name;
    std::function<void(MessageBuilder&)> fill;
    std::string email;
    std::string displayName;
  };
  // For "8580 as stored", 0C1F and 5D01 are empty, so 8580 is taken and 5D0A never read; the
  // display name stays "" because 0C1A is absent.
  const std::vector<Case> cases = {
      {"Exchange path, then 5D01",
       [](MessageBuilder& b) { b.Root().SetString(0x0C1F, "/O=ORG/CN=ADA").SetString(0x5D01, "ada@example.org").SetString(0x0C1A, "Ada"); },
       "ada@example.org", "Ada"},
      {"8580 as stored, then 5D0A",
       [](MessageBuilder& b) { b.Root().SetString(0x8580, "ada@example.org").SetString(0x5D0A, "other@example.org"); },
       "ada@example.org", ""},
      {"EX without @ keeps no address",
       [](MessageBuilder& b) { b.Root().SetString(0x0C1F, "/O=ORG/CN=ADA").SetString(0x0C1E, "EX"); },
       "", ""},
      {"0E28 from the last piece down to the second",
       [](MessageBuilder& b) {
         b.Root().SetString(0x0C1E, "EX").SetString(0x0E28, std::string("first@example.org\x01second@example.org\x01not an address"));
       },
       "second@example.org", ""},
      {"0E28 never takes the first piece",
       [](MessageBuilder& b) { b.Root().SetString(0x0E28, std::string("first@example.org\x01nothing")); }, "", ""},
      {"/O= name",
       [](MessageBuilder& b) { b.Root().SetString(0x0C1F, "ada@example.org").SetString(0x0C1A, "/o=ORG/OU=GROUP/CN=RECIPIENTS/CN=USER1"); },
       "ada@example.org", "USER1"},
      {"apostrophes", [](MessageBuilder& b) { b.Root().SetString(0x0C1F, "'ada@example.org'").SetString(0x0C1A, "'Ada'"); },
       "ada@example.org", "Ada"},
      {"name valid, address empty: swapped", [](MessageBuilder& b) { b.Root().SetString(0x0C1A, "ada@example.org"); },
       "ada@example.org", ""},
      {"both valid: the name", [](MessageBuilder& b) { b.Root().SetString(0x0C1F, "a@example.org").SetString(0x0C1A, "b@example.org"); },
       "b@example.org", "b@example.org"},
      {"equal ignoring case", [](MessageBuilder& b) { b.Root().SetString(0x0C1F, "ADA@example.org").SetString(0x0C1A, "ada@EXAMPLE.org"); },
       "ada@EXAMPLE.org", ""},
      {"transport headers for another type",
       [](MessageBuilder& b) {
         // 0C1F "ada" lacks '@' and 5D01 is empty, so the address becomes empty and the SMTP type
         // loads the headers, whose From gives both the e-mail and "Ada L.".
         b.Root().SetString(0x0C1F, "ada").SetString(0x0C1E, "SMTP");
         b.SetTransportHeaders("From: \"Ada L.\" <ada@example.org>\r\nSubject: x\r\n\r\n");
       },
       "ada@example.org", "Ada L."},
      {"unreadable transport headers are ignored",
       [](MessageBuilder& b) {
         // The case expects the Subject's malformed encoded word to make header extraction throw,
         // so no From is used and the sender stays empty.
         b.Root().SetString(0x0C1E, "SMTP");
         b.SetTransportHeaders("From: ada@example.org\r\nSubject: =?utf-8?X?bad?=\r\n\r\n");
       },
       "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBuilder builder;
    c.fill(builder);
    const auto settled = Settle(builder);
    EXPECT_EQ(settled.sender.Email, c.email);
    EXPECT_EQ(settled.sender.DisplayName, c.displayName);
  }
}

TEST(SenderSettlement, SentRepresenting) {
  MessageBuilder with;
  // The apostrophes around 0065 go before settling, and the 0064 type is carried over unchanged.
  with.Root().SetString(0x0064, "SMTP").SetString(0x0065, "'boss@example.org'").SetString(0x0042, "Boss");
  const auto settled = Settle(with);
  ASSERT_TRUE(settled.representing);
  EXPECT_EQ(settled.representing->Email, "boss@example.org");
  EXPECT_EQ(settled.representing->DisplayName, "Boss");
  EXPECT_EQ(settled.representing->AddressType, "SMTP");

  MessageBuilder blank;
  // "  " holds no '@' and "Boss" is no valid address either, so nothing is swapped and the blank
  // e-mail drops the sent-representing.
  blank.Root().SetString(0x0065, "  ").SetString(0x0042, "Boss");
  EXPECT_FALSE(Settle(blank).representing);
}

}  // namespace
