/*
 * Tests the message model, the parser, the extension-to-type table and the body builder. They
 * cover header order and rewriting through address lists, Date and Message-Id rules, writing to
 * files and what a failed write leaves, round trips, parser edge cases, deep nesting,
 * transfer-encoding choice and body layouts. Messages are built with ConverterMessage or parsed
 * from literal text with Parse, then written with Written. Results are compared either as exact
 * bytes or as Normalise'd text, where DATE and <ID> replace values that vary between runs. Tests
 * that need the eml-check script are skipped when it is absent.
 */
#include "mime/MimeMessage.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mime/BodyBuilder.h"
#include "mime/MailboxAddress.h"
#include "testing/MimeMessageChecks.h"
#include "mime/MimeParser.h"
#include "mime/MimePart.h"
#include "mime/MimeTypes.h"
#include "mime/Multipart.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "testing/CorpusLocator.h"
#include "testing/FailingStream.h"
#include "testing/ScratchFolder.h"

namespace Missive {
namespace {

using namespace TestSupport::MessageTesting;

// A message built as the converter builds one: sender, recipients, subject, date, an HTML body
// with an inline image, and two attachments.
std::shared_ptr<MimeMessage> ConverterMessage(const Platform::SharedBytes& pdf, const Platform::SharedBytes& image) {
  auto message = std::make_shared<MimeMessage>();
  message->From().Add(std::make_shared<MailboxAddress>("Ann Sender", "ann@example.com"));
  // Only one To mailbox is added; the round-trip test expects To().Count() to be 1 after parsing.
  message->To().Add(std::make_shared<MailboxAddress>("Bob", "bob@example.com"));
  message->Cc().Add(std::make_shared<MailboxAddress>("J\xC3\xBCrgen M\xC3\xBCller", "jm@example.com"));
  message->Bcc().Add(std::make_shared<MailboxAddress>("", "hidden@example.com"));
  // The escaped non-ASCII bytes and the length make writing this subject involve header encoding
  // and folding.
  message->SetSubject("Quarterly r\xC3\xA9sum\xC3\xA9 with a subject long enough to be folded over lines");
  message->SetDate(Platform::DateTimeOffset(2024, 3, 1, 12, 30, 0, Platform::TimeSpan::FromHours(1)));
  BodyBuilder builder;
  // The cid here matches the content id given to the inline part below, which is set without angle
  // brackets.
  builder.SetHtmlText("<html><body><p>Hello <img src=\"cid:logo@x\"></p></body></html>");
  auto inline_ = std::make_shared<MimePart>(ContentType::Parse(*ParserOptions::Default(), "image/png"));
  inline_->SetContentDisposition(std::make_shared<ContentDisposition>("inline"));
  inline_->SetFileName("logo.png");
  inline_->SetContentId("logo@x");
  inline_->SetContentTransferEncoding(ContentEncoding::Base64);
  inline_->SetPayload(std::make_shared<MimeContent>(std::make_shared<Platform::MemoryStream>(image)));
  builder.InlineResources().Add(inline_);
  // The path is cut to "report.pdf", which the round-trip test checks as the parsed part's file
  // name.
  builder.FileAttachments().Add("C:\\mail\\report.pdf", pdf);
  // This content has LF line ends; the eml-check test looks for the hash of the same two lines
  // ended with CR LF.
  builder.FileAttachments().Add("notes.txt", Shared("line one\nline two\n"));
  // HTML, one inline resource and two attachments give multipart/mixed holding the related body,
  // the PDF and the text, in that order.
  message->SetMessageBody(builder.ToMessageBody());
  return message;
}

TEST(MimeMessage, NewMessageCarriesTheFourPresetHeadersInOrder) {
  MimeMessage message;
  std::string text = Normalise(Written(message));
  // Even an empty message writes From, Date, Subject and Message-Id, in that order, with From and
  // Subject left empty.
  EXPECT_EQ(text, "From:\r\nDate: DATE\r\nSubject:\r\nMessage-Id: <ID>\r\n\r\n");
}

TEST(MimeMessage, AddressListsRewriteTheirHeaderInPlace) {
  MimeMessage message;
  message.To().Add(std::make_shared<MailboxAddress>("A", "a@example.com"));
  message.SetSubject("s");
  // The second Add rewrites the existing To header, so the output has one To line listing both
  // mailboxes.
  message.To().Add(std::make_shared<MailboxAddress>("B", "b@example.com"));
  std::string text = Normalise(Written(message));
  EXPECT_EQ(text,
            "From:\r\nDate: DATE\r\nSubject: s\r\nMessage-Id: <ID>\r\nTo: A <a@example.com>, B <b@example.com>\r\n\r\n");
  message.To().Clear();
  // Clearing the list removes its header rather than leaving an empty To line.
  EXPECT_FALSE(message.HeaderFields().Contains(HeaderId::To));
  message.To().Add(std::make_shared<MailboxAddress>("C", "c@example.com"));
  // An Add after Clear appends a new To header at the end of the block.
  EXPECT_EQ(message.HeaderFields()[message.HeaderFields().Count() - 1]->FieldName(), "To");
  // Only address header ids have lists; asking for Subject's list throws KeyNotFoundException.
  EXPECT_THROW(message.GetLazyLoadedAddresses(HeaderId::Subject, 0), Platform::KeyNotFoundException);
}

TEST(MimeMessage, DateMessageIdAndMimeVersion) {
  MimeMessage message;
  Platform::DateTimeOffset date(2024, 1, 2, 10, 0, 0, Platform::TimeSpan::FromHours(2));
  message.SetDate(date);
  auto before = *message.HeaderFields()[HeaderId::Date];
  message.SetDate(date.ToUniversalTime());  // same instant, other offset
  // Setting an equal instant leaves the header text untouched, including its original +0200
  // offset.
  EXPECT_EQ(*message.HeaderFields()[HeaderId::Date], before);
  message.SetMessageId("<a@b.example>");
  // Angle brackets are accepted on input and stripped from MessageId().
  EXPECT_EQ(*message.MessageId(), "a@b.example");
  message.SetMessageId("c@d.example");
  // An id given without brackets is still stored in the header inside angle brackets.
  EXPECT_NE(message.HeaderFields()[HeaderId::MessageId]->find("<c@d.example>"), std::string::npos);
  EXPECT_THROW(message.SetMessageId("<a@"), Platform::ArgumentException);
  // A refused id throws and leaves the previous id in place.
  EXPECT_EQ(*message.MessageId(), "c@d.example");

  BodyBuilder builder;
  builder.SetPlainText("hi");
  message.SetMessageBody(builder.ToMessageBody());
  std::string first = Written(message);
  std::string second = Written(message);
  // Writing has no lasting effect on the message: a second write gives the same bytes.
  EXPECT_EQ(first, second);
  size_t at = first.find("MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nhi\r\n");
  EXPECT_NE(at, std::string::npos) << first;
  // MIME-Version appears exactly once, directly before the body's Content-Type.
  EXPECT_EQ(first.find("MIME-Version", at + 1), std::string::npos);
}

// The field names of the written header block, in order.
std::vector<std::string> WrittenHeaderNames(MimeMessage& message) {
  std::string text = Written(message);
  // Keeps the header block up to and including the CR LF of its last line, so the loop below ends
  // exactly at the block's end.
  text.resize(text.find("\r\n\r\n") + 2);
  std::vector<std::string> names;
  // Each step jumps past the next CR LF; a line that starts with a space or tab continues a folded
  // header and names no field.
  for (size_t at = 0; at < text.size(); at = text.find("\r\n", at) + 2) {
    if (text[at] != ' ' && text[at] != '\t') names.push_back(text.substr(at, text.find(':', at) - at));
  }
  return names;
}

std::shared_ptr<Header> NewHeader(std::string_view name, std::string_view value) {
  // A header made this way has no stream offset, which the ordering cases below depend on.
  return std::make_shared<Header>(Platform::Encoding::UTF8(), name, value);
}

TEST(MimeMessage, ParsedHeadersMergeWithTheBodysByStreamOffset) {
  const std::string input =
      "From: a@example.com\r\n"
      "To: x@example.com\r\n"
      "Content-Type: text/plain\r\n"
      "Subject: s\r\n"
      "Content-Transfer-Encoding: 7bit\r\n"
      "\r\n"
      "body\r\n";
  // Each case alters a freshly parsed copy of input and gives the expected written field names, in
  // order.
  struct Case {
    const char* what;
    std::function<void(MimeMessage&)> change;
    std::vector<std::string> order;
  };
  // Content-Type and Content-Transfer-Encoding belong to the body's list and the others to the
  // message's list. Writing interleaves the two lists by parse offset.
  const std::vector<Case> cases = {
      {"as parsed", [](MimeMessage&) {},
       {"From", "To", "Content-Type", "Subject", "Content-Transfer-Encoding"}},
      {"a value set in place keeps the header's offset", [](MimeMessage& m) { m.SetSubject("changed"); },
       {"From", "To", "Content-Type", "Subject", "Content-Transfer-Encoding"}},
      {"headers added later follow the parsed headers of both lists",
       [](MimeMessage& m) {
         m.HeaderFields().Add(NewHeader("X-Added", "1"));
         m.MessageBody()->HeaderFields().Add(NewHeader("Content-Description", "d"));
       },
       {"From", "To", "Content-Type", "Subject", "Content-Transfer-Encoding", "X-Added", "Content-Description"}},
      {"a header without offset in front comes first",
       [](MimeMessage& m) { m.HeaderFields().Insert(0, NewHeader("X-First", "1")); },
       {"X-First", "From", "To", "Content-Type", "Subject", "Content-Transfer-Encoding"}},
      {"a header without offset among parsed ones waits for the body's parsed headers",
       [](MimeMessage& m) { m.HeaderFields().Insert(2, NewHeader("X-Between", "1")); },
       {"From", "To", "Content-Type", "Content-Transfer-Encoding", "X-Between", "Subject"}},
      {"a rewritten address header is a new header without offset",
       [](MimeMessage& m) { m.To().Add(std::make_shared<MailboxAddress>("Y", "y@example.com")); },
       {"From", "Content-Type", "Content-Transfer-Encoding", "To", "Subject"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto message = Parse(input);
    c.change(*message);
    EXPECT_EQ(WrittenHeaderNames(*message), c.order);
  }
  // Parsed messages are written back as they came, without a MIME-Version of their own.
  EXPECT_EQ(Written(*Parse(input)), input);
}

TEST(MimeMessage, AddressHeadersFollowTheirLists) {
  auto message = Parse("From: a@example.com\r\nTo: x@example.com\r\nSubject: s\r\nTo: y@example.com\r\n\r\nb\r\n");
  ASSERT_EQ(message->To().Count(), 2);  // both To headers are read
  message->To().Add(std::make_shared<MailboxAddress>("Zed", "z@example.com"));
  // The rewrite leaves one To header in the first one's position, holding all three mailboxes; the
  // second To line is gone.
  EXPECT_EQ(Written(*message),
            "From: a@example.com\r\nTo: x@example.com, y@example.com, Zed <z@example.com>\r\nSubject: s\r\n\r\nb\r\n");
  // A header changed behind the list's back is read again on the next use.
  message->HeaderFields().Set(HeaderId::To, "w@example.com");
  ASSERT_EQ(message->To().Count(), 1);
  EXPECT_EQ(dynamic_cast<MailboxAddress&>(*message->To()[0]).Address(), "w@example.com");
  // A second To header added directly is also read on the next use, giving two mailboxes.
  message->HeaderFields().Add(NewHeader("To", "v@example.com"));
  EXPECT_EQ(message->To().Count(), 2);
  // An emptied list removes its header; the other lists keep theirs.
  message->To().Clear();
  EXPECT_FALSE(message->HeaderFields().Contains(HeaderId::To));
  EXPECT_EQ(Written(*message), "From: a@example.com\r\nSubject: s\r\n\r\nb\r\n");
  // Entries that do not parse are skipped when a list is read.
  auto skipped = Parse("Cc: good@example.com, not an address, other@example.com\r\n\r\nb\r\n");
  // "not an address" is dropped and the two valid mailboxes are kept.
  EXPECT_EQ(skipped->Cc().Count(), 2);
}

TEST(MimeMessage, DateAndMessageIdForms) {
  MimeMessage message;
  Platform::DateTimeOffset date(2024, 1, 2, 10, 0, 0, Platform::TimeSpan::FromHours(2));
  message.SetDate(date);
  // The header is written in the offset of the value it was given.
  EXPECT_EQ(message.HeaderFields()[HeaderId::Date], "Tue, 02 Jan 2024 10:00:00 +0200");
  // The same instant in another zone changes nothing; another instant is rewritten in place.
  message.SetDate(Platform::DateTimeOffset(2024, 1, 2, 2, 30, 0, Platform::TimeSpan::FromMinutes(-330)));
  EXPECT_EQ(message.HeaderFields()[HeaderId::Date], "Tue, 02 Jan 2024 10:00:00 +0200");
  EXPECT_EQ(message.Date().Offset(), Platform::TimeSpan::FromHours(2));
  // One minute later is a different instant, so the header is rewritten, now in the -0530 offset.
  message.SetDate(Platform::DateTimeOffset(2024, 1, 2, 2, 31, 0, Platform::TimeSpan::FromMinutes(-330)));
  EXPECT_EQ(message.HeaderFields()[HeaderId::Date], "Tue, 02 Jan 2024 02:31:00 -0530");
  // The rewrite keeps Date at index 1, its preset position.
  EXPECT_EQ(message.HeaderFields()[1]->FieldName(), "Date");

  struct IdCase {
    std::string value;
    std::optional<std::string> id;  // nothing: refused
  };
  // Spaces and brackets around the id are stripped. An empty or all-space value, a missing domain
  // and a missing closing bracket are refused.
  const std::vector<IdCase> cases = {
      {"<a.b@example.com>", "a.b@example.com"}, {"a.b@example.com", "a.b@example.com"},
      {"  <a.b@example.com>  ", "a.b@example.com"}, {"<\"q s\"@[127.0.0.1]>", "\"q s\"@[127.0.0.1]"},
      {"", std::nullopt}, {"<a@", std::nullopt}, {"<a@example.com", std::nullopt}, {"   ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Each case starts from a known id, so a refusal can be shown to leave that id unchanged.
    message.SetMessageId("before@example.com");
    if (c.id) {
      message.SetMessageId(c.value);
      EXPECT_EQ(message.MessageId(), c.id);
      EXPECT_EQ(message.HeaderFields()[HeaderId::MessageId], "<" + *c.id + ">");
    } else {
      EXPECT_THROW(message.SetMessageId(c.value), Platform::ArgumentException);
      EXPECT_EQ(message.MessageId(), "before@example.com");
      EXPECT_EQ(message.HeaderFields()[HeaderId::MessageId], "<before@example.com>");
    }
  }
  // After every rewrite and refusal, Message-Id still sits at index 3, its preset position.
  EXPECT_EQ(message.HeaderFields()[3]->FieldName(), "Message-Id");
}

TEST(MimeEntity, ContentLocationAndBaseFromParsedHeaders) {
  auto message = Parse(
      "Content-Type: multipart/related; boundary=b\r\n"
      "Content-Base: http://example.com/base/\r\n"
      "\r\n"
      "--b\r\nContent-Location: http://example.com/a.png\r\n\r\nA\r\n"
      "--b\r\nContent-Location:   images/b.png  \r\n\r\nB\r\n"
      "--b\r\nContent-Location: http://[broken\r\nContent-Base: relative/\r\n\r\nC\r\n"
      "--b--\r\n");
  auto& related = dynamic_cast<MultipartRelated&>(*message->MessageBody());
  // The multipart's own base is absolute and kept as given.
  EXPECT_EQ(related.ContentBase()->ToString(), "http://example.com/base/");
  auto absolute = related[0]->ContentLocation();
  ASSERT_TRUE(absolute);
  EXPECT_TRUE(absolute->IsAbsoluteUri());
  EXPECT_EQ(absolute->ToString(), "http://example.com/a.png");
  auto relative = related[1]->ContentLocation();
  ASSERT_TRUE(relative);
  EXPECT_FALSE(relative->IsAbsoluteUri());
  // The spaces around the header value are trimmed.
  EXPECT_EQ(relative->ToString(), "images/b.png");
  EXPECT_FALSE(related[2]->ContentLocation());  // neither absolute nor relative
  EXPECT_FALSE(related[2]->ContentBase());      // a base must be absolute
  EXPECT_FALSE(related[0]->ContentBase());
  // The relative location resolves against the multipart's base.
  EXPECT_EQ(related.IndexOf(Platform::Uri("http://example.com/base/images/b.png", Platform::UriKind::Absolute)), 1);
  // The relative form finds the same part, so IndexOf accepts either form of the location.
  EXPECT_EQ(related.IndexOf(Platform::Uri("images/b.png", Platform::UriKind::Relative)), 1);
  // A header changed directly is read again.
  related[1]->HeaderFields().Set(HeaderId::ContentLocation, "other.png");
  EXPECT_EQ(related[1]->ContentLocation()->ToString(), "other.png");
  related[1]->HeaderFields().RemoveAll(HeaderId::ContentLocation);
  // With the header gone, the location is empty rather than the value read earlier.
  EXPECT_FALSE(related[1]->ContentLocation());
}

TEST(MimeMessage, SkippedHeadersAreLeftOut) {
  MimeMessage message;
  BodyBuilder builder;
  builder.SetPlainText("x");
  message.SetMessageBody(builder.ToMessageBody());
  // The clone keeps the added skipped header out of the default options that other writes use.
  FormatOptions options = FormatOptions::Default().Clone();
  options.AddSkippedHeader(HeaderId::Subject);
  Platform::MemoryStream memory;
  message.WriteTo(options, memory, false);
  auto bytes = memory.ToArray();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("Subject"), std::string::npos);
}

TEST(MimeMessage, WriteToFileReplacesWholeAndKeepsTheOldFileOnFailure) {
  TestSupport::ScratchFolder folder;
  std::string path = folder.File("out.eml");
  // An old file of 100000 bytes, far longer than the new message, shows that the target is
  // replaced whole and not just overwritten up to the new length.
  std::string longOld(100000, 'x');
  folder.WriteFile("out.eml", std::span(reinterpret_cast<const uint8_t*>(longOld.data()), longOld.size()));

  auto message = ConverterMessage(RandomBytes(5000, 1), RandomBytes(300, 2));
  message->WriteTo(FormatOptions::Default(), path);
  auto written = TestSupport::ScratchFolder::ReadFile(path);
  EXPECT_EQ(std::string(written.begin(), written.end()), Written(*message));

  // A content stream that fails halfway through the write.
  auto failing = std::make_shared<TestSupport::FailingStream>(
      std::make_shared<Platform::MemoryStream>(RandomBytes(50000, 3)), 20000);
  auto part = std::make_shared<MimePart>(ContentType::Parse(*ParserOptions::Default(), "application/pdf"));
  part->SetContentTransferEncoding(ContentEncoding::Base64);
  part->SetPayload(std::make_shared<MimeContent>(failing));
  auto broken = std::make_shared<Multipart>("mixed");
  broken->Add(part);
  MimeMessage other;
  other.SetMessageBody(broken);
  // The stream's failure comes out of WriteTo as an IOException.
  EXPECT_THROW(other.WriteTo(FormatOptions::Default(), path), Platform::IOException);
  // The file from the earlier successful write is still intact, byte for byte.
  EXPECT_EQ(TestSupport::ScratchFolder::ReadFile(path), written);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    (void)entry;
    ++files;
  }
  // Exactly one entry remains in the folder, so no partly written sibling is left behind.
  EXPECT_EQ(files, 1u);
}

// The temporary sibling's name is short whatever the target's length (Linux allows 255 bytes), and
// a failed write leaves nothing under the target's name, whatever made it fail.
TEST(MimeMessage, WriteToFileFitsLongNamesAndLeavesNoFileWhenItFails) {
  TestSupport::ScratchFolder folder;
  auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) found.push_back(entry.path().filename());
    return found;
  };
  // The name is 251 + 4 = 255 bytes, so any sibling name made by adding to it would exceed the
  // limit the comment above cites.
  const std::string longName = std::string(251, 'n') + ".eml";  // 255 bytes
  auto message = ConverterMessage(RandomBytes(500, 1), RandomBytes(30, 2));
  message->WriteTo(FormatOptions::Default(), folder.File(longName));
  // After a successful write only the target exists.
  EXPECT_EQ(names(), std::vector<std::string>{longName});
  const auto written = TestSupport::ScratchFolder::ReadFile(folder.File(longName));
  EXPECT_EQ(std::string(written.begin(), written.end()), Written(*message));

  auto failing = std::make_shared<TestSupport::FailingStream>(
      std::make_shared<Platform::MemoryStream>(RandomBytes(5000, 3)), 2000);
  auto part = std::make_shared<MimePart>(ContentType::Parse(*ParserOptions::Default(), "application/pdf"));
  part->SetPayload(std::make_shared<MimeContent>(failing));
  MimeMessage broken;
  broken.SetMessageBody(part);
  const std::string otherName = std::string(251, 'o') + ".eml";
  // The failed target must not appear at all, not even empty or partly written.
  EXPECT_THROW(broken.WriteTo(FormatOptions::Default(), folder.File(otherName)), Platform::IOException);
  EXPECT_EQ(names(), std::vector<std::string>{longName}) << "the failed write left a file";

  // A folder that does not exist: the platform's error, and nothing made anywhere.
  EXPECT_THROW(message->WriteTo(FormatOptions::Default(), folder.File("missing/out.eml")), Platform::IOException);
  EXPECT_EQ(names(), std::vector<std::string>{longName});
}

TEST(MimeMessage, ConverterMessagePassesEmlCheck) {
  auto checker = EmlCheck();
  if (!checker) QUILLON_SKIP_WITHOUT_SHARED() << kEmlCheckMissing;
  auto pdf = RandomBytes(10000, 7);
  auto image = RandomBytes(700, 8);
  auto message = ConverterMessage(pdf, image);
  auto eml = Shared(
      "From: x@example.com\r\nDate: Fri, 1 Mar 2024 10:00:00 +0000\r\nSubject: inner\r\n\r\ninner body\r\n");
  BodyBuilder builder;
  builder.SetPlainText("plain");
  // 2000 characters of HTML on one line, enough for the builder to choose quoted-printable.
  builder.SetHtmlText(std::string(2000, 'h'));
  builder.FileAttachments().Add("attached.eml", eml);
  // With no colon in its header line this content does not parse, so it is attached as an
  // application/octet-stream part that eml-check must still list by name.
  builder.FileAttachments().Add("bad.eml", Shared("no colon here\r\n\r\nbody"));
  MimeMessage second;
  second.SetMessageBody(builder.ToMessageBody());

  TestSupport::ScratchFolder folder;
  std::string a = folder.File("a.eml");
  std::string b = folder.File("b.eml");
  message->WriteTo(FormatOptions::Default(), a);
  second.WriteTo(FormatOptions::Default(), b);
  // One run of the script checks both files; stderr is merged in so errors appear in the failure
  // message.
  std::string json = RunCommand("python3 '" + checker->string() + "' --json '" + a + "' '" + b + "' 2>&1");
  // This text only appears when a problems list has an entry, so finding it means some file had a
  // problem.
  EXPECT_EQ(json.find("\"problems\": [\n   \"") , std::string::npos) << json;
  auto sha = [](const Platform::Bytes& bytes) { return Sha256Hex(bytes); };
  EXPECT_NE(json.find("\"name\": \"report.pdf\""), std::string::npos) << json;
  EXPECT_NE(json.find(sha(*pdf)), std::string::npos) << json;
  EXPECT_NE(json.find(sha(*image)), std::string::npos) << json;
  // The notes attachment is matched by the hash of its lines ended with CR LF, the bytes a reader
  // decodes.
  EXPECT_NE(json.find(sha(Platform::Bytes{'l', 'i', 'n', 'e', ' ', 'o', 'n', 'e', '\r', '\n', 'l', 'i', 'n', 'e', ' ',
                                          't', 'w', 'o', '\r', '\n'})),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"subject\": \"inner\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"name\": \"bad.eml\""), std::string::npos) << json;
}

TEST(MimeMessage, RoundTripGivesTheSameTreeAndBytes) {
  auto message = ConverterMessage(RandomBytes(3000, 4), RandomBytes(200, 5));
  std::string first = Written(*message);
  auto parsed = Parse(first);
  EXPECT_EQ(Written(*parsed), first);
  auto* mixed = dynamic_cast<Multipart*>(parsed->MessageBody().get());
  ASSERT_NE(mixed, nullptr);
  // The three children are the related body, the PDF and the notes text, in the order they were
  // added.
  EXPECT_EQ(mixed->Count(), 3);
  EXPECT_NE(dynamic_cast<MultipartRelated*>((*mixed)[0].get()), nullptr);
  auto* pdf = dynamic_cast<MimePart*>((*mixed)[1].get());
  ASSERT_NE(pdf, nullptr);
  EXPECT_EQ(pdf->FileName(), "report.pdf");
  Platform::MemoryStream decoded;
  pdf->Payload()->DecodeTo(decoded);
  // A fresh RandomBytes call with the same size and seed gives the same bytes, so the decoded PDF
  // can be checked against it.
  EXPECT_EQ(decoded.ToArray(), *RandomBytes(3000, 4));
  // The Cc and Bcc mailboxes stay in their own lists; To holds only its one mailbox.
  EXPECT_EQ(parsed->To().Count(), 1);
}

TEST(MimeParser, HandWrittenCases) {
  // Empty input is a format error rather than an empty message.
  EXPECT_THROW(Parse(""), Platform::FormatException);
  try {
    // A two-byte input that ends before any header line reports end of stream.
    Parse("\xEF\xBB");
    FAIL();
  } catch (const Platform::FormatException& e) {
    EXPECT_STREQ(e.what(), "End of stream.");
  }
  try {
    Parse("no colon\r\n\r\nbody");
    FAIL();
  } catch (const Platform::FormatException& e) {
    EXPECT_STREQ(e.what(), "Failed to parse message headers.");
  }
  // A leading From line without a colon is skipped, and the headers after it still parse.
  auto mbox = Parse("From someone Tue Jan 1\r\nSubject: s\r\n\r\nbody\r\n");
  EXPECT_EQ(mbox->Subject(), "s");
  auto noBlank = Parse("Subject: s\r\n");
  // Headers with no blank line and nothing after them leave the part without a payload.
  EXPECT_FALSE(dynamic_cast<MimePart&>(*noBlank->MessageBody()).Payload());

  const std::string missingEnd =
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\none\r\n--b  \r\n\r\ntwo\r\n--b--x\r\nstill two\r\n";
  auto parsed = Parse(missingEnd);
  auto& multipart = dynamic_cast<Multipart&>(*parsed->MessageBody());
  EXPECT_TRUE(multipart.MissingEndBoundary());
  ASSERT_EQ(multipart.Count(), 2);
  // Content that runs to the end of the input keeps its last line break; the part's own new line
  // follows it, and no closing boundary is invented.
  EXPECT_EQ(Written(*parsed),
            missingEnd.substr(0, missingEnd.find("--b  ")) + "--b\r\n\r\ntwo\r\n--b--x\r\nstill two\r\n\r\n");

  auto mixedEnds = Parse("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\na\nb\r\n--b--\r\n");
  auto& leaf = dynamic_cast<MimePart&>(*dynamic_cast<Multipart&>(*mixedEnds->MessageBody())[0]);
  // The bare LF inside content that is otherwise delimited by CR LF is recorded as mixed line
  // endings.
  EXPECT_EQ(leaf.Payload()->NewLineFormat(), LineEndingStyle::LfAndCrLf);
  EXPECT_EQ(leaf.Payload()->Stream()->Length(), 3);  // "a\nb": the CR LF before the boundary is gone

  // The digest's part has no Content-Type of its own, yet it parses as an embedded message of type
  // message/rfc822.
  auto digest = Parse("Content-Type: multipart/digest; boundary=d\r\n\r\n--d\r\n\r\nSubject: in\r\n\r\nx\r\n--d--\r\n");
  auto& part = *dynamic_cast<Multipart&>(*digest->MessageBody())[0];
  EXPECT_NE(dynamic_cast<MessagePart*>(&part), nullptr);
  EXPECT_EQ(part.ContentTypeValue()->MimeType(), "message/rfc822");
}

TEST(MimeParser, ChunkedReadsGiveTheSameBytes) {
  auto message = ConverterMessage(RandomBytes(9000, 9), RandomBytes(100, 10));
  std::string text = Written(*message);
  // Each read returns at most 1 to 7 bytes, cycling through those sizes, so the parser sees its
  // input split at many different points.
  struct Trickle : Platform::MemoryStream {
    using Platform::MemoryStream::MemoryStream;
    int32_t Read(std::span<uint8_t> buffer) override {
      return Platform::MemoryStream::Read(buffer.subspan(0, std::min<size_t>(buffer.size(), 1 + (calls++ % 7))));
    }
    int calls = 0;
  };
  Trickle stream(Shared(text));
  auto parsed = MimeMessage::Load(ParserOptions::Default(), stream);
  EXPECT_EQ(Written(*parsed), text);
}

std::string Nested(int depth) {
  // Builds depth levels of multipart/mixed, each one's first child being the next level, around
  // one text leaf. The closing boundaries are added innermost first, so depth 2 closes b1 before
  // b0.
  std::string text;
  for (int i = 0; i < depth; ++i) text += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" + std::to_string(i) + "\r\n";
  text += "Content-Type: text/plain\r\n\r\nleaf\r\n";
  for (int i = depth - 1; i >= 0; --i) text += "--b" + std::to_string(i) + "--\r\n";
  return text;
}

TEST(MimeParser, NestingAtTheLimitParsesWritesAndIsReleased) {
  for (int depth : {1023, 1024, 1100}) {
    std::string text = Nested(depth);
    auto parsed = Parse(text);
    MimeEntity* entity = parsed->MessageBody().get();
    int multiparts = 0;
    while (auto* multipart = dynamic_cast<Multipart*>(entity)) {
      ++multiparts;
      entity = (*multipart)[0].get();
    }
    // Levels beyond 1024 are not built as multiparts, so 1100 levels give 1024, while 1023 and
    // 1024 are kept whole.
    EXPECT_EQ(multiparts, std::min(depth, 1024)) << depth;
    std::string written = Written(*parsed);
    auto again = Parse(written);
    // Writing the capped tree and parsing it again gives the same bytes, so the cap holds across a
    // round trip.
    EXPECT_EQ(Written(*again), written) << depth;
    parsed->Dispose();
  }
}

// Header blocks nested inside one another: message/rfc822 levels alone, or alternating with
// multipart/mixed levels, around one text leaf.
std::string NestedMessages(int depth, bool withMultiparts) {
  std::string text;
  std::string closing;
  for (int i = 0; i < depth; ++i) {
    // Odd levels become multiparts when asked for and all other levels are embedded messages. For
    // example, depth 3 gives a message, multipart b1, a message, then the leaf.
    if (withMultiparts && i % 2 == 1) {
      std::string boundary = "b" + std::to_string(i);
      text += "Content-Type: multipart/mixed; boundary=" + boundary + "\r\n\r\n--" + boundary + "\r\n";
      // Each closing line is put in front of the earlier ones, so the innermost boundary closes
      // first.
      closing = "--" + boundary + "--\r\n" + closing;
    } else {
      text += "Subject: level " + std::to_string(i) + "\r\nContent-Type: message/rfc822\r\n\r\n";
    }
  }
  return text + "Content-Type: text/plain\r\n\r\nleaf\r\n" + closing;
}

// The containers above the first leaf: embedded messages and first children of multiparts.
int ContainerDepth(const MimeMessage& message) {
  int depth = 0;
  MimeEntity* entity = message.MessageBody().get();
  while (entity != nullptr) {
    if (auto* part = dynamic_cast<MessagePart*>(entity)) {
      // An embedded message with no body, or a multipart with no children, is still counted before
      // the walk ends.
      entity = part->EmbeddedMessage() ? part->EmbeddedMessage()->MessageBody().get() : nullptr;
    } else if (auto* multipart = dynamic_cast<Multipart*>(entity)) {
      entity = multipart->Count() > 0 ? (*multipart)[0].get() : nullptr;
    } else {
      break;
    }
    ++depth;
  }
  return depth;
}

// Runs work on a thread with the given stack size and rethrows what it raised.
void RunWithStack(size_t stackBytes, const std::function<void()>& work) {
  struct Job {
    // Points at the caller's function; this is valid because the thread is joined before
    // RunWithStack returns.
    const std::function<void()>* work;
    std::exception_ptr error;
  } job{&work, nullptr};
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  // The test fails here if the system refuses the requested stack size.
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    auto* job = static_cast<Job*>(argument);
    try {
      (*job->work)();
    } catch (...) {
      // An exception cannot leave the thread's entry function, so it is stored here and rethrown
      // on the calling thread after the join.
      job->error = std::current_exception();
    }
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &job), 0);
  // The join must come before job leaves scope, because the thread writes job.error.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  if (job.error) std::rethrow_exception(job.error);
}

TEST(MimeParser, NestedMessagesAtTheLimitParseWriteAndAreReleased) {
  for (bool withMultiparts : {false, true}) {
    for (int depth : {1023, 1024, 1100}) {
      std::string text = NestedMessages(depth, withMultiparts);
      auto parsed = Parse(text);
      // Embedded messages and multiparts count together toward the same 1024 cap.
      EXPECT_EQ(ContainerDepth(*parsed), std::min(depth, 1024)) << depth << " " << withMultiparts;
      std::string written = Written(*parsed);
      auto again = Parse(written);
      EXPECT_EQ(Written(*again), written) << depth;
      // Disposing and releasing the tree take the same small stack whatever its depth.
      RunWithStack(128 * 1024, [&] {
        parsed->Dispose();
        parsed.reset();
        again.reset();
      });
      // The lambda reset the captured pointer itself, so it is null here.
      EXPECT_EQ(parsed, nullptr);
    }
  }
  // Disposal reaches every level of the chain.
  auto chain = Parse(NestedMessages(50, true));
  MimeEntity* leaf = chain->MessageBody().get();
  for (int i = 0; i < 50; ++i) {
    if (auto* part = dynamic_cast<MessagePart*>(leaf)) leaf = part->EmbeddedMessage()->MessageBody().get();
    else leaf = (*dynamic_cast<Multipart*>(leaf))[0].get();
  }
  chain->Dispose();
  // Disposing the top message also marks as disposed the leaf 50 containers down.
  EXPECT_TRUE(leaf->IsDisposed());
  // A disposed part refuses further use by throwing ObjectDisposedException.
  EXPECT_THROW(dynamic_cast<MimePart&>(*leaf).ContentTransferEncoding(), Platform::ObjectDisposedException);
}

TEST(MimeTypes, TableRowsAndExtensions) {
  EXPECT_EQ(MimeTypes::GetMimeType("report.PDF"), "application/pdf");
  // Only the name after the last backslash is used, so the directory does not change the result.
  EXPECT_EQ(MimeTypes::GetMimeType("C:\\docs\\report.pdf"), "application/pdf");
  EXPECT_EQ(MimeTypes::GetMimeType("noextension"), "application/octet-stream");
  // A trailing dot leaves an empty extension, which gives the default type.
  EXPECT_EQ(MimeTypes::GetMimeType("trailing."), "application/octet-stream");
  // The dot is in the directory part, so the file name has no extension.
  EXPECT_EQ(MimeTypes::GetMimeType("dir.d\\file"), "application/octet-stream");
  EXPECT_EQ(MimeTypes::GetMimeType("a.eml"), "message/rfc822");
  EXPECT_EQ(MimeTypes::GetMimeType("a.nws"), "message/rfc822");
  EXPECT_EQ(MimeTypes::GetMimeType("a.msg"), "application/vnd.ms-outlook");
  EXPECT_EQ(MimeTypes::GetMimeType("a.ustar"), "multipart/x-ustar");
  EXPECT_EQ(MimeTypes::GetMimeType("a.exe"), "application/octet-stream");
  std::map<std::string, int> counts;
  std::set<std::string> keys;
  for (const auto& [key, value] : MimeTypes::Rows()) {
    // The insert fails on a repeated key, so every key must appear once in the table.
    EXPECT_TRUE(keys.insert(std::string(key)).second) << key;
    auto type = ContentType::Parse(*ParserOptions::Default(), value);
    counts[type->TopType()]++;
  }
  EXPECT_EQ(keys.size(), 551u);
  // The counts per top-level type must add up to the row total: 291+94+54+49+45+10+5+2+1 = 551.
  std::map<std::string, int> expected = {{"application", 291}, {"text", 94}, {"image", 54},
                                         {"audio", 49},        {"video", 45}, {"model", 10},
                                         {"font", 5},          {"message", 2}, {"multipart", 1}};
  EXPECT_EQ(counts, expected);
}

TEST(BodyBuilder, LayoutsFollowTheTable) {
  auto image = std::make_shared<MimePart>(ContentType::Parse(*ParserOptions::Default(), "image/png"));
  auto attachment = std::make_shared<MimePart>(ContentType::Parse(*ParserOptions::Default(), "application/pdf"));
  struct Case {
    // Whether plain text, HTML and one inline resource are set, and how many attachments are
    // added.
    bool t, h, l;
    int n;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {false, false, false, 0, "text/plain"},
      {false, false, true, 0, "text/plain"},
      {true, false, true, 0, "text/plain"},
      {false, true, false, 0, "text/html"},
      {false, true, true, 0, "multipart/related(text/html,image/png)"},
      {true, true, false, 0, "multipart/alternative(text/plain,text/html)"},
      {true, true, true, 0, "multipart/alternative(text/plain,multipart/related(text/html,image/png))"},
      {false, false, false, 1, "application/pdf"},
      {false, false, false, 2, "multipart/mixed(application/pdf,application/pdf)"},
      {true, false, false, 1, "multipart/mixed(text/plain,application/pdf)"},
      {false, true, true, 2, "multipart/mixed(multipart/related(text/html,image/png),application/pdf,application/pdf)"},
  };
  // Renders each entity as its type followed, for a multipart, by its children in parentheses, for
  // example "multipart/mixed(text/plain,application/pdf)".
  std::function<std::string(MimeEntity&)> shape = [&](MimeEntity& e) {
    std::string s = e.ContentTypeValue()->MimeType();
    if (auto* m = dynamic_cast<Multipart*>(&e)) {
      s += "(";
      for (int i = 0; i < m->Count(); ++i) s += (i ? "," : "") + shape(*(*m)[i]);
      s += ")";
    }
    return s;
  };
  for (const auto& c : cases) {
    BodyBuilder builder;
    if (c.t) builder.SetPlainText("t");
    if (c.h) builder.SetHtmlText("<p>h</p>");
    if (c.l) builder.InlineResources().Add(image);
    // The same part is added n times.
    for (int i = 0; i < c.n; ++i) builder.FileAttachments().Add(attachment);
    EXPECT_EQ(shape(*builder.ToMessageBody()), c.expected);
  }
}

TEST(BodyBuilder, TransferEncodingChoice) {
  auto encodingOf = [](std::string name, std::string text) {
    AttachmentCollection collection;
    auto entity = collection.Add(name, Shared(text));
    return dynamic_cast<MimePart&>(*entity).ContentTransferEncoding();
  };
  std::string nonAscii;
  // 16 of the 100 bytes have the high bit set here and 17 in the next string: 16 still gives
  // quoted-printable, and 17 switches to base64.
  for (int i = 0; i < 100; ++i) nonAscii += i < 16 ? "\xE9" : "a";
  std::string manyEight;
  for (int i = 0; i < 100; ++i) manyEight += i < 17 ? "\xE9" : "a";
  // A lone CR as the 4096th byte, at the very end of the first 4096 bytes, still forces
  // quoted-printable.
  std::string crAtEdge(4095, 'a');
  crAtEdge += "\rb";
  // 78 characters before the LF stays 7bit, while 79 forces quoted-printable.
  EXPECT_EQ(encodingOf("a.txt", std::string(78, 'a') + "\n"), ContentEncoding::SevenBit);
  EXPECT_EQ(encodingOf("a.txt", std::string(79, 'a') + "\n"), ContentEncoding::QuotedPrintable);
  // A line that begins with "From " forces quoted-printable.
  EXPECT_EQ(encodingOf("a.txt", "x\nFrom me\n"), ContentEncoding::QuotedPrintable);
  // A NUL byte forces base64 even in a .txt file.
  EXPECT_EQ(encodingOf("a.txt", std::string("a\0b", 3)), ContentEncoding::Base64);
  EXPECT_EQ(encodingOf("a.txt", nonAscii), ContentEncoding::QuotedPrintable);
  EXPECT_EQ(encodingOf("a.txt", manyEight), ContentEncoding::Base64);
  // A bare CR forces quoted-printable.
  EXPECT_EQ(encodingOf("a.txt", "a\rb\n"), ContentEncoding::QuotedPrintable);
  EXPECT_EQ(encodingOf("a.txt", crAtEdge), ContentEncoding::QuotedPrintable);
  // A non-text name gets base64 however short the content is.
  EXPECT_EQ(encodingOf("a.pdf", "short"), ContentEncoding::Base64);

  AttachmentCollection collection;
  EXPECT_EQ(dynamic_cast<MimePart&>(*collection.Add("C:\\mail\\report.pdf", Shared("x"))).FileName(), "report.pdf");
  // Only a path with a drive letter is cut; a leading backslash or forward slashes stay in the
  // name.
  EXPECT_EQ(dynamic_cast<MimePart&>(*collection.Add("\\report.pdf", Shared("x"))).FileName(), "\\report.pdf");
  EXPECT_EQ(dynamic_cast<MimePart&>(*collection.Add("a/b.txt", Shared("x"))).FileName(), "a/b.txt");
  // An empty name is refused with ArgumentException.
  EXPECT_THROW(collection.Add("", Shared("x")), Platform::ArgumentException);
  EXPECT_THROW(collection.Insert(collection.Count(), collection[0]), Platform::ArgumentOutOfRangeException);
  // .eml content that parses becomes an embedded message part.
  EXPECT_NE(dynamic_cast<MessagePart*>(collection.Add("m.eml", Shared("Subject: x\r\n\r\nb")).get()), nullptr);
  auto bad = collection.Add("m.eml", Shared("no colon\r\n\r\nb"));
  // .eml content that does not parse falls back to application/octet-stream, sent as base64.
  EXPECT_EQ(bad->ContentTypeValue()->MimeType(), "application/octet-stream");
  EXPECT_EQ(dynamic_cast<MimePart&>(*bad).ContentTransferEncoding(), ContentEncoding::Base64);

  BodyBuilder builder;
  builder.SetHtmlText(std::string(2000, 'h'));
  // 2000 characters on one line exceed the line limit, so the HTML body is sent as
  // quoted-printable.
  EXPECT_EQ(dynamic_cast<MimePart&>(*builder.ToMessageBody()).ContentTransferEncoding(),
            ContentEncoding::QuotedPrintable);
  // Even a short line needs quoted-printable when it holds non-ASCII bytes.
  builder.SetHtmlText("<p>caf\xC3\xA9 " + std::string(60, 'a') + "</p>");
  EXPECT_EQ(dynamic_cast<MimePart&>(*builder.ToMessageBody()).ContentTransferEncoding(),
            ContentEncoding::QuotedPrintable);
  // Clearing the HTML leaves plain text as the whole body.
  builder.SetHtmlText(std::nullopt);
  // A bare CR in plain text also forces quoted-printable.
  builder.SetPlainText("short\rtext");
  EXPECT_EQ(dynamic_cast<MimePart&>(*builder.ToMessageBody()).ContentTransferEncoding(),
            ContentEncoding::QuotedPrintable);
  builder.SetPlainText("ascii");
  auto plain = builder.ToMessageBody();
  // Short ASCII plain text is written with no Content-Transfer-Encoding header at all.
  EXPECT_FALSE(plain->HeaderFields().Contains(HeaderId::ContentTransferEncoding));
}

}  // namespace
}  // namespace Missive
