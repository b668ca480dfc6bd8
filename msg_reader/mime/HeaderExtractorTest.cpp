/*
 * Checks HeaderExtractor against small literal messages: unfolding, merging repeats, line ends,
 * splitting at the colon, and the header end and body split with and without skipping attachments.
 */
#include "msg_reader/mime/HeaderExtractor.h"

#include <gtest/gtest.h>

namespace {

using RivUroraz::Mime::Header::HeaderExtractor;
using RivUroraz::Mime::Header::NameValueCollection;

TEST(HeaderExtractor, UnfoldsAndMerges) {
  // Expected results: Subject folds with a space and a tab. The From continuation starts "=?" and
  // is joined without a space. "Received" repeats merge, while "RECEIVED" stays separate. "no
  // colon here" lands under the empty name. The empty line stops reading, so "Body" is never seen.
  const NameValueCollection headers = HeaderExtractor::ExtractHeaders(
      "Subject: a\r\n b\r\n\tc\r\n"
      "From: =?utf-8?Q?A?=\r\n=?utf-8?Q?B?= <a@b.org>\r\n"
      "Received: one\r\n"
      "Received: two\r\n"
      "RECEIVED: three\r\n"
      "X-Empty:\r\n  folded\r\n"
      "no colon here\r\n"
      "\r\n"
      "Body: not a header\r\n");
  EXPECT_EQ(headers.Get("subject"), "a b c");
  EXPECT_EQ(headers.Get("From"), "=?utf-8?Q?A?==?utf-8?Q?B?= <a@b.org>");
  // Each differently spelled repeat gives its own entry, while same-spelled repeats share one
  // comma-joined value.
  EXPECT_EQ(headers.GetValues("Received"), (std::vector<std::string>{"one,two", "three"}));
  EXPECT_EQ(headers.Get("X-Empty"), "folded");
  EXPECT_EQ(headers.Get(""), "");
  EXPECT_FALSE(headers.Contains("Body"));
  // Keys come in insertion order with the first spelling, so "RECEIVED" adds no key of its own.
  EXPECT_EQ(headers.AllKeys(), (std::vector<std::string>{"Subject", "From", "Received", "X-Empty", ""}));
}

TEST(HeaderExtractor, LineEndsAndSeparation) {
  // LF, CR and a missing final terminator each still end a header, giving three.
  EXPECT_EQ(HeaderExtractor::ExtractHeaders("A: 1\nB: 2\rC: 3").Count(), 3u);
  // Only the first colon splits, so the rest of the value keeps its colon.
  EXPECT_EQ(HeaderExtractor::SeparateHeaderNameAndValue(" Name : a: b "), (std::pair<std::string, std::string>{"Name", "a: b"}));
  EXPECT_EQ(HeaderExtractor::SeparateHeaderNameAndValue("none"), (std::pair<std::string, std::string>{}));
}

TEST(HeaderExtractor, HeaderEndAndBody) {
  const std::string message = "Subject: s\r\nContent-Disposition: attachment\r\n\r\nbody\r\n";
  const Platform::Bytes bytes(message.begin(), message.end());
  // The header end is the offset just after the empty line, where "body" starts.
  EXPECT_EQ(HeaderExtractor::FindHeaderEndPosition(bytes), message.find("body"));
  const std::string noBlank = "A: 1\r\r\n";
  EXPECT_EQ(HeaderExtractor::FindHeaderEndPosition(Platform::Bytes(noBlank.begin(), noBlank.end())), noBlank.size());
  const std::string crLine = "A: 1\n\r\r\nbody";
  // The CR-only line counts as empty, so the end is 8, just before "body".
  EXPECT_EQ(HeaderExtractor::FindHeaderEndPosition(Platform::Bytes(crLine.begin(), crLine.end())), 8u);

  std::shared_ptr<RivUroraz::Mime::Header::MessageHeader> headers;
  Platform::Bytes body;
  EXPECT_FALSE(HeaderExtractor::ExtractHeadersAndBody(bytes, true, headers, body));
  EXPECT_EQ(std::string(body.begin(), body.end()), "body\r\n");
  EXPECT_EQ(headers->SubjectText(), "s");
  // The same bytes with loadAttachmentBodies false and an "attachment" disposition skip the body.
  EXPECT_TRUE(HeaderExtractor::ExtractHeadersAndBody(bytes, false, headers, body));
  EXPECT_TRUE(body.empty());
}

}  // namespace
