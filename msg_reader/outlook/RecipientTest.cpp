/*
 * Table-driven test of recipient settlement: each case writes properties into the first recipient
 * of a built message, reopens the message from its bytes and checks the settled fields of that
 * recipient.
 */
#include "msg_reader/outlook/Recipient.h"

#include <gtest/gtest.h>

#include <functional>

#include "storage/RootStorage.h"
#include "testing/MessageBuilder.h"

namespace {

using RivUroraz::Outlook::Storage;
using TestSupport::MsgStorageBuilder;

struct Expected {
  std::string email;
  std::string displayName;
  std::string addressType;
  std::optional<int32_t> type;
};

// Covers each branch of Settle: the SMTP and EX address orders, the case-insensitive EX test, the
// 403E fallback, apostrophe removal with a swap, the room override of 0C15, and equal address and
// name.
TEST(Recipient, SettlesAddressNameAndType) {
  struct Case {
    const char* name;
    std::function<void(MsgStorageBuilder&)> fill;
    Expected expected;
  };
  const std::vector<Case> cases = {
      {"SMTP", [](MsgStorageBuilder& r) { r.SetString(0x3002, "SMTP").SetString(0x3003, "ada@example.org").SetString(0x3001, "Ada").SetInt32(0x0C15, 1); },
       {"ada@example.org", "Ada", "SMTP", 1}},
      {"Exchange prefers 39FE", [](MsgStorageBuilder& r) { r.SetString(0x3002, "EX").SetString(0x3003, "/O=ORG/CN=ADA").SetString(0x39FE, "ada@example.org").SetString(0x3001, "Ada"); },
       {"ada@example.org", "Ada", "EX", std::nullopt}},
      {"lower-case ex is Exchange too", [](MsgStorageBuilder& r) { r.SetString(0x3002, "ex").SetString(0x3003, "/O=ORG/CN=ADA").SetString(0x39FE, "ada@example.org"); },
       {"ada@example.org", "", "ex", std::nullopt}},
      {"403E when no @", [](MsgStorageBuilder& r) { r.SetString(0x3003, "ADA").SetString(0x403E, "ada@example.org").SetString(0x3001, "Ada").SetInt32(0x0C15, 2); },
       {"ada@example.org", "Ada", "", 2}},
      {"apostrophes and swap", [](MsgStorageBuilder& r) { r.SetString(0x3002, "  ").SetString(0x3001, "'ada@example.org'"); },
       {"ada@example.org", "", "", std::nullopt}},
      {"room", [](MsgStorageBuilder& r) { r.SetString(0x3003, "room@example.org").SetInt32(0x3905, 7).SetInt32(0x0C15, 1); },
       {"room@example.org", "", "", 5}},
      {"same address and name", [](MsgStorageBuilder& r) { r.SetString(0x3003, "Ada@Example.org").SetString(0x3001, "ada@example.ORG").SetInt32(0x0C15, 3); },
       {"ada@example.ORG", "", "", 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::MessageBuilder builder;
    c.fill(builder.Root().AddRecipient());
    auto message = Storage::Open(Cfb::RootStorage::Open(builder.Build().OpenStream()));
    // Create gets no message here, so this recipient decodes 8-bit strings with its own code pages
    // only.
    auto recipient = Storage::Recipient::Create(message->StorageEntries().At(TestSupport::MsgNames::Recipient(0)));
    // The header size is fixed by Create, not read from the storage.
    EXPECT_EQ(recipient->PropertyHeaderSize(), 8);
    EXPECT_EQ(recipient->Email(), c.expected.email);
    EXPECT_EQ(recipient->DisplayName(), c.expected.displayName);
    EXPECT_EQ(recipient->AddressType(), c.expected.addressType);
    EXPECT_EQ(recipient->Type(), c.expected.type);
  }
}

}  // namespace
