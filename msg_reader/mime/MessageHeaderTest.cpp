/*
 * Checks MessageHeader against header text run through HeaderExtractor::ExtractHeaders: one test
 * covers every known header in a single block, one covers how repeated Received lines combine, and
 * one covers defaults and an undated message under a fixed clock.
 */
#include "msg_reader/mime/MessageHeader.h"

#include <gtest/gtest.h>

#include "msg_reader/mime/HeaderExtractor.h"
#include "testing/FixedClock.h"

namespace {

using RivUroraz::Mime::Header::HeaderExtractor;
using RivUroraz::Mime::Header::MessageHeader;

// Parses the text exactly as Message does: headers are first extracted into a collection, then
// wrapped.
MessageHeader Parse(std::string_view text) { return MessageHeader(HeaderExtractor::ExtractHeaders(text)); }

TEST(MessageHeader, ParsesTheKnownHeaders) {
  // The Subject and Date values are folded over two lines; the expectations below show that both
  // are unfolded with a single space.
  const MessageHeader header = Parse(
      "From: \"Ada\" <ada@example.org>\r\n"
      "To: b@example.org, \"C, D\" <c@example.org>\r\n"
      "Cc: e@example.org\r\n"
      "Subject: =?utf-8?Q?Gr=C3=BC=C3=9Fe?= and\r\n more\r\n"
      "Date: Fri, 1 Mar 2019\r\n 10:00:00 +0100\r\n"
      "Keywords: one, \"two\"\r\n"
      "Received: from a.example (a [1.2.3.4]) by b.example with ESMTP; Fri, 1 Mar 2019 09:59:00 +0100\r\n"
      "Message-ID: <id@example.org>\r\n"
      "References: <r1@x> <r2@x>\r\n"
      "Importance: High\r\n"
      "Content-Type: text/html; charset=\"utf-8\"\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "MIME-Version: 1.0\r\n"
      "X-Mailer: test\r\n"
      "\r\n");
  ASSERT_TRUE(header.FromAddress());
  EXPECT_EQ(header.FromAddress()->Email(), "ada@example.org");
  ASSERT_EQ(header.ToAddresses().size(), 2u);
  // The quoted display name keeps its comma, so "C, D" stays one address and To holds two.
  EXPECT_EQ(header.ToAddresses()[1].ShownName(), "C, D");
  EXPECT_EQ(header.CcAddresses().size(), 1u);
  // The Q-encoded word decodes as UTF-8 and is joined with the unfolded plain text.
  EXPECT_EQ(header.SubjectText(), "Grüße and more");
  EXPECT_EQ(header.DateText(), "Fri, 1 Mar 2019 10:00:00 +0100");
  // 10:00 at +0100 is 09:00 UTC.
  EXPECT_EQ(header.SentTime().UtcDateTime(), Platform::DateTime(2019, 3, 1, 9, 0, 0));
  EXPECT_EQ(header.KeywordList(), (std::vector<std::string>{"one", "two"}));
  ASSERT_EQ(header.ReceivedList().size(), 1u);
  const auto& received = header.ReceivedList()[0];
  // The time after the ";" is read as the Received time: 09:59 at +0100 is 08:59 UTC.
  EXPECT_EQ(received.ReceivedTime().UtcDateTime(), Platform::DateTime(2019, 3, 1, 8, 59, 0));
  EXPECT_EQ(*received.Entries().Find("from"), "a.example (a [1.2.3.4])");
  EXPECT_EQ(*received.Entries().Find("with"), "ESMTP");
  EXPECT_EQ(header.MessageIdText(), "id@example.org");
  EXPECT_EQ(header.ReferenceIds(), (std::vector<std::string>{"r1@x", "r2@x"}));
  EXPECT_EQ(header.ImportanceLevel(), RivUroraz::Mime::MailPriority::High);
  EXPECT_EQ(header.MediaType().MediaType(), "text/html");
  EXPECT_EQ(header.MediaType().CharSet(), "utf-8");
  EXPECT_EQ(header.TransferEncoding(), RivUroraz::Mime::ContentTransferEncoding::Base64);
  EXPECT_EQ(header.MimeVersionText(), "1.0");
  // X-Mailer is not a known header, so it lands in OtherHeaders.
  EXPECT_EQ(header.OtherHeaders().Get("x-mailer"), "test");
  EXPECT_FALSE(header.Disposition());
}

TEST(MessageHeader, ReceivedSpellings) {
  // Two lines spelled the same arrive as one value joined by ",", so they give a single Received
  // entry.
  const MessageHeader alike = Parse("Received: from a by b; 1 Mar 2019 10:00:00 Z\r\nReceived: from c by d\r\n\r\n");
  ASSERT_EQ(alike.ReceivedList().size(), 1u);
  EXPECT_EQ(alike.ReceivedList()[0].RawText(), "from a by b; 1 Mar 2019 10:00:00 Z,from c by d");
  // The same name in a different letter case stays a separate entry, so it gives two Received
  // entries.
  const MessageHeader differing = Parse("Received: from a by b\r\nRECEIVED: from c by d\r\n\r\n");
  EXPECT_EQ(differing.ReceivedList().size(), 2u);
}

TEST(MessageHeader, DefaultsAndUndatedMessages) {
  // The fixed clock pins "now", so the fallback for an unreadable Date can be compared exactly.
  TestSupport::FixedClock clock(Platform::DateTime(2024, 5, 6, 7, 8, 9, Platform::DateTimeKind::Utc));
  const MessageHeader header = Parse("Date: sometime\r\nFrom: nobody\r\n\r\n");
  EXPECT_EQ(header.SentTime().UtcDateTime(), Platform::DateTime(2024, 5, 6, 7, 8, 9));
  // "nobody" has no angle brackets or "@", so it gives an empty address with "nobody" as the shown
  // name.
  EXPECT_EQ(header.FromAddress()->Email(), "");
  EXPECT_EQ(header.FromAddress()->ShownName(), "nobody");
  // Without a Content-Type the constructor's default media type remains.
  EXPECT_EQ(header.MediaType().ToString(), "text/plain; charset=us-ascii");
  EXPECT_EQ(header.TransferEncoding(), RivUroraz::Mime::ContentTransferEncoding::SevenBit);
}

}  // namespace
