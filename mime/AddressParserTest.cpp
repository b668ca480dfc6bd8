/*
 * Tests the address-list parser and the address types built on it. Each table row parses its text
 * with options chosen by a Variant and with a flags value. ParseList turns the outcome into one
 * string: the described addresses, the ParseException's message with its token and error
 * positions, or "false". That string is then compared with the row's expected text. The later
 * tests go through InternetAddressList, InternetAddress and MailboxAddress to check the charset
 * kept for encoded names, how string and byte inputs treat invalid UTF-8, single-address parsing,
 * and strict address setting with its Changed events.
 */
#include "mime/AddressParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mime/GroupAddress.h"
#include "mime/InternetAddressList.h"
#include "mime/MailboxAddress.h"
#include "mime/ParseException.h"
#include "platform/EncoderFallback.h"
#include "testing/ExpectedError.h"

namespace {

using Missive::AddressParser;
using Missive::AddressParserFlags;
using Missive::GroupAddress;
using Missive::InternetAddress;
using Missive::InternetAddressList;
using Missive::MailboxAddress;
using Missive::ParseException;
using Missive::ParserOptions;
using Missive::RfcComplianceMode;

// "[name]<route:addr-spec>" for a mailbox, "[name]:{members}" for a group, joined by ", ".
std::string Describe(const InternetAddress& address);

// An empty vector gives an empty string, which is how a group with no members prints as ":{}".
std::string Describe(const std::vector<std::shared_ptr<InternetAddress>>& addresses) {
  std::string text;
  for (const auto& address : addresses) {
    if (!text.empty()) text += ", ";
    text += Describe(*address);
  }
  return text;
}

std::string Describe(const InternetAddress& address) {
  // An absent display name prints as "(none)" and an empty one as "[]", so the table can tell the
  // two apart.
  std::string text = "[" + address.DisplayName().value_or("(none)") + "]";
  // Any address that is not a mailbox is taken to be a group; the reference cast below throws
  // std::bad_cast for any other type.
  if (const auto* mailbox = dynamic_cast<const MailboxAddress*>(&address)) {
    const std::string route = mailbox->SourceRoute().ToString();
    // The route and its ':' appear only when the route text is non-empty, as in the
    // "<@r1,@r2:j@x>" row.
    return text + "<" + (route.empty() ? "" : route + ":") + mailbox->Address() + ">";
  }
  const auto& group = dynamic_cast<const GroupAddress&>(address);
  // The members are copied into a vector so that the list overload can recurse; a nested group
  // prints as nested braces, e.g. "[g]:{[]<a@x>, [h]:{[]<b@x>}}".
  return text + ":{" + Describe(std::vector<std::shared_ptr<InternetAddress>>(group.GroupMembers().begin(),
                                                                               group.GroupMembers().end())) +
         "}";
}

// Each variant changes at most one parser setting; Default changes none.
enum class Variant { Default, Rigorous, Permissive, NoUnquotedCommas, NoLocalOnly };

std::shared_ptr<ParserOptions> OptionsFor(Variant variant) {
  // The setting is changed on the result of Clone(), never on Default() itself, so one row's
  // variant does not reach the next row or the other tests.
  auto options = ParserOptions::Default()->Clone();
  switch (variant) {
    case Variant::Rigorous:
      options->SetAddressConformance(RfcComplianceMode::Rigorous);
      break;
    case Variant::Permissive:
      options->SetAddressConformance(RfcComplianceMode::Permissive);
      break;
    case Variant::NoUnquotedCommas:
      options->SetAcceptUnquotedCommas(false);
      break;
    case Variant::NoLocalOnly:
      options->SetAcceptLocalOnlyAddresses(false);
      break;
    case Variant::Default:
      break;
  }
  return options;
}

// The described addresses of the list parse, or "message @token/error" of its ParseException, or
// "false" when it returns false.
std::string ParseList(std::string_view text, Variant variant, AddressParserFlags flags) {
  // Options are built anew for each call, so every row starts from the same defaults.
  const auto options = OptionsFor(variant);
  // The parser reads bytes, so the text is viewed as unsigned bytes; the parse covers the whole
  // text, from index 0 to its size.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  int32_t index = 0;
  std::vector<std::shared_ptr<InternetAddress>> addresses;
  try {
    // Whether a bad input throws or returns false depends on the flags. Throwing flags reach the
    // catch below, and the TryParse flags give "false", as the empty-text rows show.
    if (!AddressParser::TryParseAddressList(flags, *options, bytes, index, static_cast<int32_t>(text.size()), false,
                                            0, addresses)) {
      return "false";
    }
  } catch (const ParseException& e) {
    // For example, "g:" parsed with Parse gives "No addresses found. @2/2", where 2 is both the
    // token and the error position.
    return e.Message() + " @" + std::to_string(e.TokenPosition()) + "/" + std::to_string(e.ErrorPosition());
  }
  return Describe(addresses);
}

// One table row: the input, the option variant, the parser flags and the expected ParseList
// string.
struct Case {
  std::string_view text;
  Variant variant;
  AddressParserFlags flags;
  std::string expected;
};

constexpr auto kParse = AddressParserFlags::Parse;
constexpr auto kTry = AddressParserFlags::TryParse;
constexpr auto kReread = AddressParserFlags::Reread;

// Rows are grouped by theme. An expected value is either the described address list or an error
// string, so the same text can appear in several rows with different variants or flags. For
// example, "a@x, @@, b@x" throws with Parse, returns false with TryParse, and with Reread skips
// the bad entry and keeps both good ones.
const Case kCases[] = {
    // Mailboxes and display names.
    {"John Smith <j@x>", Variant::Default, kParse, "[John Smith]<j@x>"},
    {"Smith, John <j@x>", Variant::Default, kParse, "[Smith, John]<j@x>"},
    {"Smith, John <j@x>", Variant::NoUnquotedCommas, kParse, "[]<Smith>, [John]<j@x>"},
    {"Dr. J. Smith <j@x>", Variant::Default, kParse, "[Dr. J. Smith]<j@x>"},
    {"\"Smith, \\\"J\\\"\" <j@x>", Variant::Default, kParse, "[Smith, \"J\"]<j@x>"},
    {"=?utf-8?b?SsO8cmdlbiBNw7xsbGVy?= <j@x>", Variant::Default, kParse, "[J\xC3\xBCrgen M\xC3\xBCller]<j@x>"},
    {"j@x (John Smith)", Variant::Default, kParse, "[John Smith]<j@x>"},
    {"j@x (=?utf-8?q?J=C3=BCrgen?=), k@y", Variant::Default, kParse, "[J\xC3\xBCrgen]<j@x>, []<k@y>"},
    {"j@x (unclosed", Variant::Default, kParse, "Incomplete comment token at offset 4 @4/13"},
    {"postmaster", Variant::Default, kParse, "[]<postmaster>"},
    {"postmaster (Admin)", Variant::Default, kParse, "[Admin]<postmaster>"},
    // A comma after the comment joins the phrase, and the addr-spec then skips the comment.
    {"postmaster (Admin), b@x", Variant::Default, kParse, "[]<postmaster>, []<b@x>"},
    {"postmaster", Variant::NoLocalOnly, kParse, "Incomplete addr-spec token at offset 0 @0/10"},
    {"j@xn--bcher-kva.example", Variant::Default, kParse, "[]<j@b\xC3\xBC" "cher.example>"},
    {"j@[1.2.3.4]", Variant::Default, kParse, "[]<j@[1.2.3.4]>"},
    {"\"j doe\"@x", Variant::Default, kParse, "[]<\"j doe\"@x>"},
    {"<@r1,@r2:j@x>", Variant::Default, kParse, "[]<@r1,@r2:j@x>"},
    {"a@x b@x", Variant::Default, kParse, "[]<a@x>, []<b@x>"},
    {"a@x <b@y>", Variant::Default, kParse, "[a@x]<b@y>"},
    {"j@x>", Variant::Default, kParse, "[]<j@x>"},
    {"<<j@x>>", Variant::Default, kParse, "[]<j@x>"},
    {"\"unclosed <j@x>", Variant::Default, kParse, "[unclosed]<j@x>"},
    // An unclosed leading quote with nothing after it: Parse reports it, TryParse reads on.
    {"\"<j@x>", Variant::Default, kParse, "Incomplete quoted-string token at offset 0 @0/6"},
    {"\"<j@x>", Variant::Default, kTry, "[]<j@x>"},
    {"<a\\@b@x>", Variant::Permissive, kParse, "[]<a%40b@x>"},
    {"a.@x", Variant::Permissive, kParse, "[]<a.@x>"},
    {"a.@x", Variant::Default, kParse, "Invalid local-part at offset 0 @0/2"},
    // Groups.
    {"undisclosed-recipients:;", Variant::Default, kParse, "[undisclosed-recipients]:{}"},
    {"g: a@x, b@x;", Variant::Default, kParse, "[g]:{[]<a@x>, []<b@x>}"},
    {"g: a@x, h: b@x;; c@x", Variant::Default, kParse, "[g]:{[]<a@x>, [h]:{[]<b@x>}}, []<c@x>"},
    {"a: b: c: x@y;;;", Variant::Default, kParse, "[a]:{[b]:{[c]:{[]<x@y>}}}"},
    {"a: b: c: d: x@y;;;;", Variant::Default, kParse, "Exceeded maximum rfc822 group depth at offset 9 @9/10"},
    {"g: a@x", Variant::Default, kParse, "[g]:{[]<a@x>}"},
    {"g:", Variant::Default, kParse, "No addresses found. @2/2"},
    {"g:", Variant::Default, kTry, "[g]:{}"},
    {"g: a@x;", Variant::Default, AddressParserFlags::MailboxesAllowed | AddressParserFlags::ReportErrors,
     "Group address token at offset 0 @0/1"},
    {"a@x", Variant::Default, AddressParserFlags::GroupsAllowed | AddressParserFlags::ReportErrors,
     "Mailbox address token at offset 0 @0/1"},
    {"a", Variant::Default, AddressParserFlags::GroupsAllowed | AddressParserFlags::ReportErrors,
     "Addr-spec token at offset 0 @0/1"},
    // Errors.
    {"", Variant::Default, kParse, "No addresses found. @0/0"},
    {"   ", Variant::Default, kParse, "No addresses found. @3/3"},
    {"", Variant::Default, kTry, "false"},
    {"John \\x", Variant::Default, kParse, "Invalid address token at offset 0 @0/5"},
    {"a@x, @@, b@x", Variant::Default, kParse, "Invalid local-part at offset 5 @5/5"},
    {"a@x, @@, b@x", Variant::Default, kTry, "false"},
    {"a@x, @@, b@x", Variant::Default, kReread, "[]<a@x>, []<b@x>"},
    {"a@x, <, g: ; b@x", Variant::Default, kReread, "[]<a@x>, [g]:{}, []<b@x>"},
    {"<@r1 j@x>", Variant::Default, kParse, "Incomplete route in mailbox at offset 0 @0/5"},
    {"<@,j@x>", Variant::Default, kParse, "Invalid route in mailbox at offset 0 @0/2"},
    {"John <", Variant::Default, kParse, "Incomplete mailbox at offset 0 @0/6"},
    {"a@", Variant::Default, kParse, "Incomplete addr-spec token at offset 0 @0/2"},
    // Rigorous.
    {"<<j@x>>", Variant::Rigorous, kParse, "Excessive angle brackets at offset 1 @0/1"},
    {"<j@x>>", Variant::Rigorous, kParse, "Excessive angle brackets at offset 5 @0/5"},
    {"a@x b@x", Variant::Rigorous, kParse, "Expected ',' between addresses. @4/4"},
    {"g: a@x b@x;", Variant::Rigorous, kParse,
     "Expected ',' between addresses or ';' to denote the end of a group of addresses. @7/7"},
    {"g: a@x", Variant::Rigorous, kParse, "Expected to find ';' at offset 6 @0/6"},
    {"John <j@x", Variant::Rigorous, kParse, "Unexpected end of mailbox at offset 0 @0/9"},
    {"j@x>", Variant::Rigorous, kParse, "Unexpected '>' token at offset 3 @0/3"},
    {"a@x <b@y>", Variant::Rigorous, kParse, "Unexpected '<' token at offset 4 @0/4"},
    {"\"unclosed <j@x>", Variant::Rigorous, kParse, "Incomplete quoted-string token at offset 0 @0/15"},
    {"\xFF@x", Variant::Rigorous, kParse,
     "Internationalized local-part tokens may only contain UTF-8 characters. @0/0"},
    {"\xFF@x", Variant::Default, kParse, "[]<\xC3\xBF@x>"},  // bytes that are not UTF-8 read as Latin-1
};

TEST(AddressParser, Table) {
  for (const Case& c : kCases) {
    // The trace names the input, the variant's enum position (Default is 0, Rigorous 1, and so on)
    // and the flags as an integer, so a failing row can be found.
    SCOPED_TRACE(::testing::Message() << "\"" << c.text << "\" variant " << static_cast<int>(c.variant) << " flags "
                                      << static_cast<int>(c.flags));
    // EXPECT rather than ASSERT, so one failing row does not stop the rest of the table from
    // running.
    EXPECT_EQ(ParseList(c.text, c.variant, c.flags), c.expected);
  }
}

TEST(AddressParser, EncodedNamesKeepTheirCharset) {
  // The list holds a mailbox with an encoded name, a group whose name contains an encoded word,
  // and a plain mailbox.
  const auto list = InternetAddressList::Parse(*ParserOptions::Default(),
                                               "=?iso-8859-1?q?J=FCrgen?= <j@x>, g =?iso-8859-1?q?=E9?=: a@x;, k@x");
  ASSERT_EQ(list->Count(), 3);
  // The mailbox and the group report the same code page, taken from the charset their encoded
  // words named, and the plain mailbox reports a different one; the decoded names are still held
  // as UTF-8.
  EXPECT_EQ((*list)[0]->Encoding()->CodePage(), 28591);
  EXPECT_EQ((*list)[0]->DisplayName(), "J\xC3\xBCrgen");
  EXPECT_EQ((*list)[1]->Encoding()->CodePage(), 28591);
  EXPECT_EQ((*list)[1]->DisplayName(), "g \xC3\xA9");
  EXPECT_EQ((*list)[2]->Encoding()->CodePage(), 65001);
}

TEST(AddressParser, StringFormsReplaceInvalidUtf8WhileTheByteFormKeepsTheBytes) {
  // 0xFF is not valid UTF-8, and here it appears both in the display name and in the local part.
  const std::string text = "J\xFFrgen <\xFF@x>";
  const auto parsed = InternetAddressList::Parse(*ParserOptions::Default(), text);
  const std::string replaced = "J\xEF\xBF\xBDrgen";
  ASSERT_EQ(parsed->Count(), 1);
  // The string overload replaces the invalid byte in both places with the same replacement
  // sequence.
  EXPECT_EQ(Describe(*(*parsed)[0]), "[" + replaced + "]<\xEF\xBF\xBD@x>");

  std::shared_ptr<InternetAddressList> tried;
  ASSERT_TRUE(InternetAddressList::TryParse(*ParserOptions::Default(), text, tried));
  // TryParse on the same string gives a list equal to the one Parse gave.
  EXPECT_TRUE(tried->Equals(*parsed));

  // The byte-span overload with an explicit start and end reads 0xFF as a Latin-1 character
  // instead of replacing it, as the table's last row also does.
  ASSERT_TRUE(InternetAddressList::TryParse(
      *ParserOptions::Default(), std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0,
      static_cast<int32_t>(text.size()), tried));
  EXPECT_EQ(Describe(*(*tried)[0]), "[J\xC3\xBFrgen]<\xC3\xBF@x>");

  // A start of 1 beyond an end of 0 on an empty span fails without throwing and leaves the output
  // null.
  EXPECT_FALSE(InternetAddressList::TryParse(*ParserOptions::Default(), std::span<const uint8_t>(), 1, 0, tried));
  EXPECT_EQ(tried, nullptr);
}

TEST(AddressParser, SingleAddressParseRefusesTrailingText) {
  // Comments and white space around a single address are dropped; the trailing comment is not
  // taken as the name.
  const auto address = InternetAddress::Parse(*ParserOptions::Default(), " (c) John <j@x> (d) ");
  EXPECT_EQ(Describe(*address), "[John]<j@x>");
  EXPECT_TRUE(TestSupport::Raises({"Missive.ParseException", "Unexpected ',' token at offset 5"},
                                  [] { InternetAddress::Parse(*ParserOptions::Default(), "a@x.y, b@x"); }));
}

TEST(AddressParser, MailboxAddressSetterParsesStrictly) {
  MailboxAddress mailbox("Name", "a@b");
  int changes = 0;
  // Counts every Changed event, so the test can check that failed sets raise none.
  Platform::ScopedEventConnection connection = mailbox.Changed().Add([&] { ++changes; });

  try {
    // Offset 4 is the 'c' after the space, since the setter takes a single addr-spec and nothing
    // after it.
    mailbox.SetAddress("a@b c");
    ADD_FAILURE() << "no exception";
  } catch (const ParseException& e) {
    EXPECT_EQ(e.Message(), "Unexpected 'c' token at offset 4");
    EXPECT_EQ(e.TokenPosition(), 4);
    EXPECT_EQ(e.ErrorPosition(), 4);
  }
  // A byte that is not UTF-8 fails with an encoder exception instead of a ParseException.
  EXPECT_THROW(mailbox.SetAddress("a\xFF@b"), Platform::EncoderFallbackException);
  // Neither failed set changed the address or raised Changed.
  EXPECT_EQ(mailbox.Address(), "a@b");
  EXPECT_EQ(changes, 0);

  // Comments and white space around the parts and the '@' are dropped, and the xn-- domain is
  // stored decoded.
  mailbox.SetAddress("J\xC3\xBC.d (note) @ xn--bcher-kva.example (x)");
  EXPECT_EQ(mailbox.Address(), "J\xC3\xBC.d@b\xC3\xBC" "cher.example");
  // J, the two-byte character, '.' and 'd' count as 4 UTF-16 units, even though the local part is
  // 5 bytes long.
  EXPECT_EQ(mailbox.AtSignIndex(), 4);  // UTF-16 units of the local part
  mailbox.SetAddress("");
  EXPECT_EQ(mailbox.Address(), "");
  // An empty address has no '@', which AtSignIndex reports as -1.
  EXPECT_EQ(mailbox.AtSignIndex(), -1);
  // One event for each of the two successful sets.
  EXPECT_EQ(changes, 2);

  // The constructor that takes an encoding parses the address just as strictly as the setter does.
  EXPECT_TRUE(TestSupport::Raises({"Missive.ParseException", "Unexpected 'c' token at offset 4"},
                                  [] { MailboxAddress(Platform::Encoding::UTF8(), "x", "a@b c"); }));
  // A null encoding is refused with an argument exception that names the "encoding" parameter.
  EXPECT_TRUE(TestSupport::Raises({"System.ArgumentNullException", TestSupport::WithParameter("Value cannot be null.", "encoding")},
                                  [] { MailboxAddress(nullptr, "x", "a@b c"); }));
}

}  // namespace
