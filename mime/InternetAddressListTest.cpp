/*
 * Tests how mailboxes, groups and address lists are encoded, folded, compared and checked for bad
 * arguments, and how their Changed events spread. Mailbox builds UTF-8 mailboxes held by
 * shared_ptr, the form the lists take. EncodeHeader and Encode start the column count where a
 * header's value would begin. ChangeCounter counts how often an event is raised. Most expectations
 * are exact strings, so a change in quoting, folding or IDNA handling shows up as a plain
 * mismatch.
 */
#include "mime/InternetAddressList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mime/FormatOptions.h"
#include "mime/GroupAddress.h"
#include "mime/MailboxAddress.h"
#include "mime/ParserOptions.h"
#include "testing/ExpectedError.h"

namespace {

using Missive::FormatOptions;
using Missive::GroupAddress;
using Missive::InternetAddress;
using Missive::InternetAddressList;
using Missive::MailboxAddress;

// Every mailbox in these tests is UTF-8 and shared, so one object can sit in a list twice or in a
// list and a group at once.
std::shared_ptr<MailboxAddress> Mailbox(std::optional<std::string> name, std::string address) {
  return std::make_shared<MailboxAddress>(Platform::Encoding::UTF8(), std::move(name), std::move(address));
}

// The header value as a message writes it: the list after "<field>: ".
std::string EncodeHeader(const InternetAddressList& list, const std::string& field,
                         const FormatOptions& options = FormatOptions::Default()) {
  std::string text;
  // The column starts after the field name, the colon and the space: 4 for "To", 6 for "From". The
  // list is written as the header's first token.
  int32_t lineLength = static_cast<int32_t>(field.size()) + 2;
  list.Encode(options, text, true, lineLength);
  return text;
}

// The default of 6 is the column after "From: ", as if the address were a whole From header.
std::string Encode(const InternetAddress& address, int32_t lineLength = 6) {
  std::string text;
  address.Encode(FormatOptions::Default(), text, true, lineLength);
  return text;
}

class ChangeCounter {
 public:
  // The handler captures this, so a counter must stay where it was built; it is used only as a
  // local that is never moved.
  explicit ChangeCounter(Platform::Event<>& event) : connection_(event.Add([this] { ++count_; })) {}
  int Count() const { return count_; }

 private:
  int count_ = 0;
  // Declared after count_, so it is destroyed first and the handler is gone before the counter it
  // bumps.
  Platform::ScopedEventConnection connection_;
};

TEST(MailboxAddress, EncodesNamesAddressesAndRoutes) {
  EXPECT_EQ(Encode(*Mailbox("J\xC3\xBCrgen M\xC3\xBCller", "j@x.example")),
            "=?utf-8?b?SsO8cmdlbiBNw7xsbGVy?= <j@x.example>");
  // Without a display name the addr-spec is written bare, with no angle brackets.
  EXPECT_EQ(Encode(*Mailbox(std::nullopt, "j@x.example")), "j@x.example");
  // A named mailbox with an empty address still writes the brackets.
  EXPECT_EQ(Encode(*Mailbox("Name", "")), "Name <>");
  // The comma would split the list, so the name is quoted.
  EXPECT_EQ(Encode(*Mailbox("Smith, John", "j@x")), "\"Smith, John\" <j@x>");

  // Domains go out in their ASCII form; a non-ASCII local part never changes.
  const auto idn = Mailbox(std::nullopt, "j\xC3\xBC@b\xC3\xBC" "cher.example");
  EXPECT_EQ(Encode(*idn), "j\xC3\xBC@xn--bcher-kva.example");
  FormatOptions international = FormatOptions::Default().Clone();
  international.SetInternational(true);
  // International output keeps the Unicode domain unchanged.
  EXPECT_EQ(idn->ToString(international, true), "j\xC3\xBC@b\xC3\xBC" "cher.example");
  // Under international options a non-ASCII name is quoted as it is instead of becoming an encoded
  // word.
  EXPECT_EQ(Mailbox("Smith, J\xC3\xBC", "j@x")->ToString(international, true), "\"Smith, J\xC3\xBC\" <j@x>");

  const auto routed = Mailbox(std::nullopt, "j@x");
  routed->SourceRoute().Add("r1");
  // A route entry of only white space does not appear in the output below.
  routed->SourceRoute().Add("  ");
  routed->SourceRoute().Add("b\xC3\xBC" "cher.example");
  EXPECT_EQ(Encode(*routed), "<@r1,@xn--bcher-kva.example:j@x>");
  // The readable form writes route domains in Unicode; only Encode converts them.
  EXPECT_EQ(routed->ToString(), "<@r1,@b\xC3\xBC" "cher.example:j@x>");
  routed->SetDisplayName("Jo");
  // With a name, the route moves inside the brackets after it.
  EXPECT_EQ(Encode(*routed), "Jo <@r1,@xn--bcher-kva.example:j@x>");

  // The readable form always quotes a name.
  EXPECT_EQ(Mailbox("Ann", "a@x")->ToString(), "\"Ann\" <a@x>");
}

TEST(MailboxAddress, WrapsBeforeAnAddressThatDoesNotFit) {
  // The name fits on the line, name and address together do not.
  const std::string name(60, 'n');
  // The name ends at column 6 + 60 = 66. With " <", the 19-character address and ">", the line
  // would reach 88 columns, past the fold width, so the address starts a new line with a tab.
  EXPECT_EQ(Encode(*Mailbox(name, "someone@example.com"), 6), name + "\r\n\t<someone@example.com>");
  // Unnamed with a route: a "<" starts the next line unless it is the header's first token.
  const auto routed = Mailbox(std::nullopt, "someone@example.com");
  routed->SourceRoute().Add("relay.example.com");
  std::string text = "x";
  int32_t lineLength = 50;
  // Not the first token, so the "<" may move to a new line.
  routed->Encode(FormatOptions::Default(), text, false, lineLength);
  EXPECT_EQ(text, "x\r\n\t<@relay.example.com:someone@example.com>");
  // The route "@relay.example.com:" and the spec are 19 units each, and 50 + 19 + 19 + 2 = 90 is
  // too long. The new line starts at 2 for the tab and "<", and 2 + 19 + 19 + 1 for ">" gives 41.
  EXPECT_EQ(lineLength, 41);
}

TEST(MailboxAddress, ReEncodingAfterAChangeMatchesAFreshMailbox) {
  // A mailbox keeps its encoded pieces between encodes; after every change, and with other
  // options, it must write what a newly made mailbox with the same contents writes.
  const auto latin1 = Platform::Encoding::GetEncoding(28591);
  const auto mailbox = Mailbox("J\xC3\xBCrgen", "j@b\xC3\xBC" "cher.example");
  // This first encode fills the mailbox's cached pieces, which the steps below must invalidate.
  EXPECT_EQ(Encode(*mailbox), "=?utf-8?b?SsO8cmdlbg==?= <j@xn--bcher-kva.example>");

  // A new encoding has to rebuild the encoded name even though the name text did not change.
  mailbox->SetEncoding(latin1);
  EXPECT_EQ(Encode(*mailbox), Encode(MailboxAddress(latin1, "J\xC3\xBCrgen", "j@b\xC3\xBC" "cher.example")));
  // Shows the latin1 charset really reached the encoded word.
  EXPECT_NE(Encode(*mailbox).find("iso-8859-1"), std::string::npos);
  mailbox->SetDisplayName("M\xC3\xBCller");
  EXPECT_EQ(Encode(*mailbox), Encode(MailboxAddress(latin1, "M\xC3\xBCller", "j@b\xC3\xBC" "cher.example")));
  mailbox->SetAddress("k@x.example");
  const MailboxAddress fresh(latin1, "M\xC3\xBCller", "k@x.example");
  EXPECT_EQ(Encode(*mailbox), Encode(fresh));
  mailbox->SourceRoute().Add("relay");
  // fresh has no route, so putting "@relay:" right after its "<" gives what the routed mailbox
  // must write.
  EXPECT_EQ(Encode(*mailbox), Encode(fresh).replace(Encode(fresh).find('<') + 1, 0, "@relay:"));

  FormatOptions international = FormatOptions::Default().Clone();
  international.SetInternational(true);
  // International options are a different cache key, so the Unicode name and domain come back
  // here.
  EXPECT_EQ(mailbox->ToString(international, true), "M\xC3\xBCller <@relay:k@x.example>");
  // After the international call, default options must not reuse those pieces: the name is encoded
  // again.
  EXPECT_EQ(Encode(*mailbox).find("M\xC3\xBC"), std::string::npos);
}

TEST(InternetAddressList, EncodesAndFoldsAHeader) {
  InternetAddressList list;
  list.Add(Mailbox("Alice Example", "alice@example.com"));
  list.Add(Mailbox("Bobby Example", "bobby@example.com"));
  list.Add(Mailbox("Carol Example", "carol@example.com"));
  EXPECT_EQ(EncodeHeader(list, "To"),
            "Alice Example <alice@example.com>, Bobby Example <bobby@example.com>,\r\n"
            " Carol Example <carol@example.com>");
  // The readable form quotes every name and never folds.
  EXPECT_EQ(list.ToString(), "\"Alice Example\" <alice@example.com>, \"Bobby Example\" <bobby@example.com>, "
                             "\"Carol Example\" <carol@example.com>");

  // A name longer than a line is folded at its white space.
  InternetAddressList longName;
  std::string name;
  // Twenty words of 6 or 7 characters make a 130-character name, longer than any line.
  for (int i = 0; i < 20; ++i) name += "Word" + std::to_string(i) + " ";
  longName.Add(Mailbox(name, "w@x"));
  const std::string encoded = EncodeHeader(longName, "From");
  // Walks each CRLF-separated line. The first line also carries the 6 columns of "From: ", which
  // the encoded text does not contain.
  for (size_t start = 0, end; start < encoded.size(); start = end + 2) {
    end = encoded.find("\r\n", start);
    if (end == std::string::npos) end = encoded.size();
    EXPECT_LE(end - start + (start == 0 ? 6 : 0), 78u) << encoded;
  }
  // The name is the header's first token, so folding must not begin with a line break.
  EXPECT_FALSE(encoded.starts_with("\r\n"));
}

TEST(GroupAddress, EncodesMembers) {
  GroupAddress empty(Platform::Encoding::UTF8(), std::nullopt);
  // A nameless group with no members still writes its colon and closing semicolon.
  EXPECT_EQ(Encode(empty), ": ;");
  GroupAddress team(Platform::Encoding::UTF8(), "Team", {Mailbox("Ann", "a@x"), Mailbox(std::nullopt, "b@x")});
  // Members are separated by ", " and the group ends with ";". The encoded form leaves a plain
  // name unquoted, while ToString quotes it.
  EXPECT_EQ(Encode(team), "Team: Ann <a@x>, b@x;");
  EXPECT_EQ(team.ToString(), "Team: \"Ann\" <a@x>, b@x;");
}

TEST(InternetAddress, CompareToAndEquals) {
  const auto mailbox = Mailbox("Team", "t@x");
  const GroupAddress group(Platform::Encoding::UTF8(), "Team");
  // With the same display name, a mailbox sorts before a group.
  EXPECT_LT(mailbox->CompareTo(group), 0);
  EXPECT_GT(group.CompareTo(*mailbox), 0);
  EXPECT_LT(Mailbox(std::nullopt, "z@x")->CompareTo(*Mailbox("", "a@x")), 0);  // an absent name sorts first
  // Names compare without case here. By byte value "BOB" would sort first, because 'B' is below
  // 'a'.
  EXPECT_LT(Mailbox("ann", "a@x")->CompareTo(*Mailbox("BOB", "a@x")), 0);
  // Domains are compared over the shorter length only.
  EXPECT_EQ(Mailbox("", "a@example.com")->CompareTo(*Mailbox("", "A@EXAMPLE.co")), 0);
  // The local part "ab" is a prefix of "abc", so the shorter one sorts first.
  EXPECT_LT(Mailbox("", "ab@x")->CompareTo(*Mailbox("", "abc@x")), 0);

  EXPECT_TRUE(Mailbox("N", "a@x")->Equals(*Mailbox("N", "a@x")));
  // Unlike CompareTo, Equals is case-sensitive on names.
  EXPECT_FALSE(Mailbox("N", "a@x")->Equals(*Mailbox("n", "a@x")));
  // A mailbox and a group never compare equal, whatever their names.
  EXPECT_FALSE(Mailbox("Team", "t@x")->Equals(group));
  EXPECT_EQ(Mailbox("N", "a@x")->GetHashCode(), Mailbox("N", "a@x")->GetHashCode());

  InternetAddressList a;
  InternetAddressList b;
  a.Add(Mailbox("N", "a@x"));
  b.Add(Mailbox("N", "a@x"));
  EXPECT_TRUE(a.Equals(b));
  // IndexOf finds an equal but separate object, so it matches by Equals, not by identity.
  EXPECT_EQ(a.IndexOf(*Mailbox("N", "a@x")), 0);
  b.Add(Mailbox("M", "b@x"));
  EXPECT_FALSE(a.Equals(b));
  // Equal up to the shorter length, so the list with fewer addresses sorts first.
  EXPECT_LT(a.CompareTo(b), 0);
}

TEST(InternetAddressList, ChangedFiresForMembershipAndForMembers) {
  InternetAddressList list;
  ChangeCounter changes(list.Changed());
  // Clearing an empty list and adding an empty range raise nothing.
  list.Clear();
  list.AddRange({});
  EXPECT_EQ(changes.Count(), 0);

  const auto ann = Mailbox("Ann", "a@x");
  list.Add(ann);
  list.Add(ann);  // twice: two subscriptions
  EXPECT_EQ(changes.Count(), 2);
  ann->SetDisplayName("Anne");
  // One change reaches the list once through each of the two entries: 2 + 2 = 4.
  EXPECT_EQ(changes.Count(), 4);
  ann->SetDisplayName("Anne");  // equal: nothing
  // The same encoding object raises nothing.
  ann->SetEncoding(Platform::Encoding::UTF8());
  EXPECT_EQ(changes.Count(), 4);
  ann->SetEncoding(Platform::Encoding::Default());  // another object, same code page
  EXPECT_EQ(changes.Count(), 6);

  // Removing raises once (7) and leaves one entry, so the address change counts once (8).
  list.RemoveAt(1);
  EXPECT_EQ(changes.Count(), 7);
  ann->SetAddress("anne@x");
  EXPECT_EQ(changes.Count(), 8);
  // A route change reaches the list through the mailbox (9).
  ann->SourceRoute().Add("relay");
  EXPECT_EQ(changes.Count(), 9);

  list.Set(0, ann);  // the same object: nothing
  EXPECT_EQ(changes.Count(), 9);
  const auto bob = Mailbox("Bob", "b@x");
  // Replacing raises once (10) and unsubscribes ann, so renaming ann afterwards adds nothing.
  list.Set(0, bob);
  ann->SetDisplayName("Ann again");
  EXPECT_EQ(changes.Count(), 10);

  // Group members reach the group and the list that holds it.
  auto group = std::make_shared<GroupAddress>(Platform::Encoding::UTF8(), "G");
  // Inserting raises the list's event (11); groupChanges only counts from here on.
  list.Insert(0, group);
  ChangeCounter groupChanges(group->Changed());
  group->GroupMembers().Add(ann);
  ann->SetDisplayName("Ann in a group");
  EXPECT_EQ(groupChanges.Count(), 2);
  // Adding ann to the group raises the group once and the list once (12). The rename goes from ann
  // to the group to the list: 2 for the group, 13 for the list.
  EXPECT_EQ(changes.Count(), 13);

  list.Clear();
  // Clear raises once and unsubscribes every entry, so the changes to bob and group below reach
  // nothing.
  EXPECT_EQ(changes.Count(), 14);
  bob->SetDisplayName("Robert");
  group->SetDisplayName("H");
  EXPECT_EQ(changes.Count(), 14);
}

TEST(InternetAddressList, ADestroyedListLeavesNoCallbackBehind) {
  const auto ann = Mailbox("Ann", "a@x");
  {
    InternetAddressList list;
    list.Add(ann);
    list.Add(ann);
    // One handler for each time the mailbox was added.
    EXPECT_EQ(ann->Changed().HandlerCount(), 2u);
  }
  EXPECT_EQ(ann->Changed().HandlerCount(), 0u);
  ann->SetDisplayName("still fine");  // would touch the destroyed list under ASan otherwise

  // A list destroyed by a handler while the address is raising is not called afterwards.
  auto doomed = std::make_unique<InternetAddressList>();
  // killer is a scoped connection, so it is removed when the test ends while ann still lives.
  Platform::ScopedEventConnection killer = ann->Changed().Add([&] { doomed.reset(); });
  doomed->Add(ann);
  ann->SetDisplayName("raise");
  EXPECT_EQ(doomed, nullptr);
}

TEST(InternetAddressList, ArgumentChecks) {
  InternetAddressList list;
  const TestSupport::ExpectedError badIndex{
      "System.ArgumentOutOfRangeException",
      TestSupport::WithParameter("Specified argument was out of the range of valid values.", "index")};
  // Index 1 is past the end of an empty list.
  EXPECT_TRUE(TestSupport::Raises(badIndex, [&] { list.Insert(1, Mailbox("a", "a@x")); }));
  EXPECT_TRUE(TestSupport::Raises(badIndex, [&] { list.RemoveAt(0); }));
  EXPECT_TRUE(TestSupport::Raises(badIndex, [&] { (void)list[0]; }));
  // The index is checked before the value, so a null at a bad index reports the index.
  EXPECT_TRUE(TestSupport::Raises(badIndex, [&] { list.Set(0, nullptr); }));
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentNullException", TestSupport::WithParameter("Value cannot be null.", "address")},
      [&] { list.Add(nullptr); }));
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentNullException", TestSupport::WithParameter("Value cannot be null.", "addresses")},
      [&] { list.AddRange({Mailbox("a", "a@x"), nullptr}); }));
  // A null anywhere in the range adds nothing, even the valid mailbox before it.
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentNullException", TestSupport::WithParameter("Value cannot be null.", "value")},
      [] { Mailbox("a", "a@x")->SetEncoding(nullptr); }));
}

TEST(DomainList, ClearRaisesChangedEvenWhenEmpty) {
  Missive::DomainList route;
  ChangeCounter changes(route.Changed());
  route.Clear();
  route.Add("a");
  route.Set(0, "a");
  route.Set(0, "b");
  route.Insert(0, "c");
  route.RemoveAt(1);
  // Clear on an empty route (1), Add (2), Set to the same "a" (none), Set to "b" (3), Insert (4),
  // RemoveAt (5).
  EXPECT_EQ(changes.Count(), 5);
  EXPECT_EQ(route.ToString(), "@c");
  EXPECT_EQ(route.IndexOf("c"), 0);
}

}  // namespace
