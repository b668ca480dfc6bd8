/*
 * Exercises HeaderList through its public calls: lookups of the first header of a name, edits by
 * index, id and name, written bytes, the enumeration guard, handler detaching and change notices.
 * Headers come from Make, and a Recorder attached to a list turns each Changed notice into one
 * string, so a test can compare the exact sequence of notices an edit raised. The last test runs a
 * seeded random series of edits. After each one it recomputes the first header of every name by a
 * linear scan and checks the result against FirstByName.
 */
#include "mime/HeaderList.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mime/ParseException.h"
#include "platform/MemoryStream.h"
#include "platform/Text.h"
#include "testing/ExpectedError.h"

namespace {

using Missive::Header;
using Missive::HeaderId;
using Missive::HeaderIdExtensions;
using Missive::HeaderList;
using Missive::HeaderListChangedAction;
using Missive::HeaderListChangedEventArgs;
using Missive::ParserOptions;
using TestSupport::Raises;

// Builds a standalone UTF-8 header that belongs to no list yet.
std::shared_ptr<Header> Make(std::string_view field, std::string_view value) {
  return std::make_shared<Header>(Platform::Encoding::UTF8(), field, value);
}

// A byte view over the string's own storage, made without a copy; the text must outlive the span,
// which holds for the literals passed here.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Records every notice of a list as "<action> <field>: <value>".
struct Recorder {
  // The handler captures this, so a Recorder must stay where it was built; notices is declared
  // before connection, so it is constructed before any notice can arrive.
  explicit Recorder(HeaderList& list)
      : connection(list.Changed().Add([this](const HeaderListChangedEventArgs& e) {
          // Indexed by the action's integer value, which follows the enum order Added, Changed,
          // Removed, Cleared.
          static const char* const names[] = {"added", "changed", "removed", "cleared"};
          std::string line = names[static_cast<int>(e.Action)];
          // Cleared carries a null header, so its line is just the action word.
          if (e.Header) line += " " + e.Header->ToString();
          notices.push_back(line);
        })) {}
  std::vector<std::string> notices;
  Platform::ScopedEventConnection connection;
};

// Writes with default format options and no cancellation and returns the bytes as text, so
// expectations can spell out each CRLF.
std::string Written(const HeaderList& list) {
  Platform::MemoryStream stream;
  list.WriteTo(Missive::FormatOptions::Default(), stream, Platform::CancellationToken::None());
  const Platform::Bytes bytes = stream.ToArray();
  return std::string(bytes.begin(), bytes.end());
}

TEST(HeaderId, NamesAndIdsMapBothWays) {
  for (int id = 0; id < HeaderIdExtensions::Count; ++id) {
    const std::string_view name = HeaderIdExtensions::ToHeaderName(static_cast<HeaderId>(id));
    // The name is lower-cased before the lookup, which shows that the id lookup ignores case; the
    // upper-case query below shows the same.
    EXPECT_EQ(static_cast<int>(HeaderIdExtensions::ToHeaderId(Platform::ToLowerInvariant(name))), id) << name;
  }
  EXPECT_EQ(HeaderIdExtensions::ToHeaderId("CONTENT-TYPE"), HeaderId::ContentType);
  EXPECT_EQ(static_cast<int>(HeaderId::ContentType), 40);
  // Numeric id 131 also comes back as the name Unknown.
  EXPECT_EQ(HeaderIdExtensions::ToHeaderName(static_cast<HeaderId>(131)), "Unknown");
  EXPECT_EQ(HeaderIdExtensions::ToHeaderName(HeaderId::Unknown), "Unknown");
  EXPECT_EQ(HeaderIdExtensions::ToHeaderId("X-Not-Known"), HeaderId::Unknown);
  // These names do not follow one capitalization rule, so each must come back exactly as spelled
  // here.
  const std::map<HeaderId, std::string_view> spelled = {
      {HeaderId::ContentId, "Content-Id"},          {HeaderId::MimeVersion, "MIME-Version"},
      {HeaderId::MessageId, "Message-Id"},          {HeaderId::DkimSignature, "DKIM-Signature"},
      {HeaderId::XMSMailPriority, "X-MSMail-Priority"}, {HeaderId::ContentMd5, "Content-Md5"},
      {HeaderId::TLSRequired, "TLS-Required"},      {HeaderId::X400MTSIdentifier, "X400-MTS-Identifier"},
      {HeaderId::PreventNonDeliveryReport, "Prevent-NonDelivery-Report"}, {HeaderId::XStatus, "X-Status"},
  };
  for (const auto& [id, name] : spelled) EXPECT_EQ(HeaderIdExtensions::ToHeaderName(id), name);
}

TEST(HeaderList, RemovingTheFirstOfANameMakesTheNextOneFirst) {
  HeaderList list(ParserOptions::Default()->Clone());
  list.Add(Make("Received", "from a"));
  list.Add(Make("Subject", "s"));
  list.Add(Make("Received", "from b"));
  // Removing "from a" leaves Subject at 0 and "from b" at 1, so the map entry for Received must
  // move to the later header rather than vanish.
  list.RemoveAt(0);
  EXPECT_TRUE(list.Contains(HeaderId::Received));
  EXPECT_EQ(list[HeaderId::Received], "from b");
  EXPECT_EQ(list.FirstByName("received"), list[1]);
}

TEST(HeaderList, SetThroughTheIndexerChangesOnlyTheFirstHeader) {
  HeaderList list(ParserOptions::Default()->Clone());
  list.Add(Make("Subject", "one"));
  list.Add(Make("Subject", "two"));
  Recorder recorder(list);
  // Only the first Subject takes the value, and it is changed in place, which gives one changed
  // notice rather than a remove and an add.
  list.Set(HeaderId::Subject, "new");
  EXPECT_EQ(list[0]->Value(), "new");
  EXPECT_EQ(list[1]->Value(), "two");
  EXPECT_EQ(recorder.notices, (std::vector<std::string>{"changed Subject: new"}));
  // No X-Custom header exists, so this appends one and the count goes from 2 to 3.
  list.Set("X-Custom", "added");
  EXPECT_EQ(list.Count(), 3);
  // "text" has no '/', so formatting the new Content-Type fails before anything is added.
  EXPECT_TRUE(Raises({"Missive.ParseException", "Expected '/' at position 4"}, [&] { list.Set(HeaderId::ContentType, "text"); }));
  EXPECT_EQ(list.Count(), 3);  // a value that fails to format adds nothing
}

TEST(HeaderList, ReplaceLeavesOneHeaderInThePlaceOfTheFirst) {
  HeaderList list(ParserOptions::Default()->Clone());
  list.Add(Make("From", "a@example.com"));
  list.Add(Make("Subject", "one"));
  list.Add(Make("To", "b@example.com"));
  list.Add(Make("Subject", "two"));
  Recorder recorder(list);
  auto replacement = Make("subject", "three");
  // The two Subjects sit at 1 and 3; the replacement takes index 1, the one at 3 goes without a
  // notice of its own, and the count drops from 4 to 3. The added notice shows the field as the
  // replacement spells it.
  list.Replace(replacement);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[1], replacement);
  EXPECT_EQ(list.FirstByName("SUBJECT"), replacement);
  EXPECT_EQ(recorder.notices, (std::vector<std::string>{"removed Subject: one", "added subject: three"}));
}

TEST(HeaderList, InsertBeforeTheFirstOfANameBecomesTheFirst) {
  HeaderList list(ParserOptions::Default()->Clone());
  list.Add(Make("From", "a@example.com"));
  list.Add(Make("Subject", "later"));
  auto inserted = Make("Subject", "earlier");
  // Inserting before the existing Subject must move the map entry to the new header.
  list.Insert(0, inserted);
  EXPECT_EQ(list.FirstByName("Subject"), inserted);
  EXPECT_EQ(list[HeaderId::Subject], "earlier");
}

TEST(HeaderList, WritesHeadersWithTheOutputNewLineAndMalformedLinesUnchanged) {
  HeaderList list(ParserOptions::Default()->Clone());
  // An empty list writes only the blank line that ends the header block.
  EXPECT_EQ(Written(list), "\r\n");

  std::shared_ptr<Header> parsed;
  // The line uses a bare LF and a folded continuation; the raw value is kept, and the new-line
  // filter turns each LF into CRLF on output.
  ASSERT_TRUE(Header::TryParse(list.DecodeOptions(), Bytes("X-Raw:  kept\n  as read\n"), false, parsed));
  list.Add(parsed);
  // A line without a colon parses as malformed and is written back byte for byte, with no ':'
  // added.
  ASSERT_TRUE(Header::TryParse(list.DecodeOptions(), Bytes("junk line without colon\r\n"), false, parsed));
  list.Add(parsed);
  list.Add(Make("Subject", "Hello"));
  EXPECT_EQ(Written(list), "X-Raw:  kept\r\n  as read\r\njunk line without colon\r\nSubject: Hello\r\n\r\n");
}

TEST(HeaderList, ChangingTheListWhileEnumeratingRaises) {
  HeaderList list(ParserOptions::Default()->Clone());
  list.Add(Make("A", "1"));
  list.Add(Make("B", "2"));
  EXPECT_TRUE(Raises({"System.InvalidOperationException", "Collection was modified; enumeration operation may not execute."},
                     [&] {
                       for (const auto& header : list) {
                         // Removing index 1 bumps the list version, so the enumerator raises at
                         // its next step, before it reaches B.
                         if (header->FieldName() == "A") list.RemoveAt(1);
                       }
                     }));
}

TEST(HeaderList, DetachedHandlerComesBackAlsoWhenTheEditFails) {
  HeaderList list(ParserOptions::Default()->Clone());
  int notices = 0;
  HeaderList::ChangedHandler handler = [&](const HeaderListChangedEventArgs&) { ++notices; };
  Platform::ScopedEventConnection connection = list.Changed().Add(handler);
  try {
    // The guard drops the counting handler, so the Add raises no notice heard here; the failing
    // Set throws while the guard is live, and its destructor reattaches the handler during
    // unwinding.
    HeaderList::DetachedHandler detached(list, connection, handler);
    list.Add(Make("Subject", "quiet"));
    list.Set(HeaderId::ContentType, "no slash");
  } catch (const Missive::ParseException&) {
  }
  EXPECT_EQ(notices, 0);
  list.Add(Make("Subject", "heard"));
  EXPECT_EQ(notices, 1);
}

TEST(HeaderList, DropsItsSubscriptionsOnRemoval) {
  HeaderList list(ParserOptions::Default()->Clone());
  Recorder recorder(list);
  auto kept = Make("Subject", "a");
  auto removed = Make("Comments", "b");
  list.Add(kept);
  list.Add(removed);
  // RemoveAll drops the subscription to the removed header, so its later SetValue raises nothing;
  // Clear likewise drops kept's subscription, giving one cleared notice and nothing for the last
  // SetValue.
  list.RemoveAll(HeaderId::Comments);
  removed->SetValue(Missive::FormatOptions::Default(), Platform::Encoding::UTF8(), "c");
  list.Clear();
  kept->SetValue(Missive::FormatOptions::Default(), Platform::Encoding::UTF8(), "d");
  EXPECT_EQ(recorder.notices,
            (std::vector<std::string>{"added Subject: a", "added Comments: b", "removed Comments: b", "cleared"}));
}

// A seeded random sequence of edits; after each one the first-by-name map must match a fresh
// computation and the notices must be those of the edit.
TEST(HeaderList, FirstByNameStaysRightAfterRandomEdits) {
  // Names that differ only in case must share one map entry.
  const char* const names[] = {"Subject", "subject", "Received", "RECEIVED", "To", "X-A", "x-a"};
  // A fixed seed makes every run replay the same edits, so a failing step number can be
  // reproduced.
  std::mt19937 random(20261214);
  // Modulo of the generator output; callers never pass zero, because an empty list always takes
  // the Add branch.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  HeaderList list(ParserOptions::Default()->Clone());
  Recorder recorder(list);
  int serial = 0;
  // serial makes every value distinct, so each notice names exactly which header it concerns.
  auto fresh = [&] { return Make(names[pick(7)], "v" + std::to_string(serial++)); };

  for (int step = 0; step < 2000; ++step) {
    recorder.notices.clear();
    std::vector<std::string> expected;
    const int operation = pick(7);
    const int count = list.Count();
    // With no headers only Add is possible, which also keeps pick(count) below from taking a
    // modulo by zero.
    if (operation == 0 || count == 0) {
      auto header = fresh();
      expected = {"added " + header->ToString()};
      list.Add(header);
    } else if (operation == 1) {
      auto header = fresh();
      expected = {"added " + header->ToString()};
      list.Insert(pick(count + 1), header);
    } else if (operation == 2) {
      auto header = fresh();
      // Looked up before Replace, because afterwards the replacement would be the first.
      auto first = list.FirstByName(header->FieldName());
      if (first) expected = {"removed " + first->ToString()};
      expected.push_back("added " + header->ToString());
      list.Replace(header);
    } else if (operation == 3) {
      const int index = pick(count);
      expected = {"removed " + list[index]->ToString()};
      list.RemoveAt(index);
    } else if (operation == 4 && pick(4) == 0) {
      const std::string field = names[pick(7)];
      // Collected from the last index back to the first, the order in which RemoveAll notifies.
      for (int i = count - 1; i >= 0; --i) {
        if (Platform::EqualsOrdinalIgnoreCase(list[i]->FieldName(), field)) expected.push_back("removed " + list[i]->ToString());
      }
      list.RemoveAll(field);
    } else if (operation == 5) {
      const int index = pick(count);
      auto header = fresh();
      // Captured before Set, so the expected notice can name the header that goes out.
      const auto old = list[index];
      // A header of the same name counts as changed and reports the new header; a different name
      // counts as a removal followed by an addition.
      if (Platform::EqualsOrdinalIgnoreCase(old->FieldName(), header->FieldName())) {
        expected = {"changed " + header->ToString()};
      } else {
        expected = {"removed " + old->ToString(), "added " + header->ToString()};
      }
      list.Set(index, header);
    } else {
      auto header = list[pick(count)];
      // A header changed directly must still reach the recorder through the list's subscription to
      // it.
      header->SetValue(Missive::FormatOptions::Default(), Platform::Encoding::UTF8(), "w" + std::to_string(serial++));
      expected = {"changed " + header->ToString()};
    }
    ASSERT_EQ(recorder.notices, expected) << "step " << step;

    for (const char* name : names) {
      std::shared_ptr<Header> first;
      for (int i = 0; i < list.Count() && !first; ++i) {
        if (Platform::EqualsOrdinalIgnoreCase(list[i]->FieldName(), name)) first = list[i];
      }
      ASSERT_EQ(list.FirstByName(name), first) << "step " << step << " name " << name;
    }
  }
}

}  // namespace
