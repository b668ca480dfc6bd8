/*
 * Tests the MSG-to-EML conversion end to end. Each test builds an Outlook message in a scratch
 * folder with MessageBuilder, runs ConvertMsgToEml under a ConsoleCapture, and checks three
 * things: the returned path, the console lines (after dropping the one-time register line) and the
 * header text of the written file. When the shared checker and python3 are present, EmlCheck runs
 * it with --json, and the Report helpers search that output for attachment digests and message
 * subjects. Two tests put a MessageOpener::Scope in place whose ArmedStream fails reads on demand.
 * The corpus test walks a shared sample folder and adds up what it found in CorpusCounts.
 */
#include "app/MSGConverter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <variant>

#include "app/MessageOpener.h"
#include "msg_reader/outlook/Message.h"
#include "msg_reader/support/StaticRegex.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "platform/Regex.h"
#include "platform/Text.h"
#include "mime/MimeMessage.h"
#include "testing/MimeMessageChecks.h"
#include "mime/MimePart.h"
#include "mime/Multipart.h"
#include "mime/ParserOptions.h"
#include "testing/ConsoleCapture.h"
#include "testing/CorpusLocator.h"
#include "testing/ForwardingStream.h"
#include "testing/MessageBuilder.h"
#include "testing/ScratchFolder.h"

namespace {

using TestSupport::MessageTesting::Sha256Hex;
using TestSupport::MessageTesting::WithCrLf;
using Quillon::MSGConverter::ConvertMsgToEml;
using Quillon::MSGConverter::ExtractEmailFromString;
using TestSupport::MessageBuilder;
using TestSupport::MsgStorageBuilder;

// Returns the file's bytes unchanged as a string, so header searches can match the CR LF line ends
// the converter writes.
std::string TextOf(const std::string& path) {
  Platform::Bytes bytes = TestSupport::ScratchFolder::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Writes the built message bytes under name in folder. The returned path is what the tests hand to
// ConvertMsgToEml.
std::string WriteMsg(const TestSupport::ScratchFolder& folder, const std::string& name, const MessageBuilder& builder) {
  return folder.WriteFile(name, builder.Build().bytes);
}

// Runs the shared checker with --json; nullopt when it or python3 is missing (the test then skips
// with kEmlCheckMissing once its own checks are done). `passed` tells its verdict.
std::optional<std::string> EmlCheck(const std::string& emlPath, bool& passed) {
  const std::optional<std::filesystem::path> tool = TestSupport::MessageTesting::EmlCheck();
  if (!tool) return std::nullopt;
  // The 2>&1 folds the checker's error output into the captured text, so a failing run still shows
  // its messages in the test log.
  std::string command =
      TestSupport::MessageTesting::PythonCommand() + " '" + tool->string() + "' --json '" + emlPath + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[4096];
  size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  // pclose gives the child's wait status, and only a zero status counts as passed. The output is
  // returned either way. On the nullopt paths `passed` is left untouched, which is why every
  // caller sets it to false first.
  passed = ::pclose(pipe) == 0;
  return output;
}

// The digests under which the checker may list some bytes: as they are, and for text with its line
// ends made CR LF or LF.
std::vector<std::string> DigestsOf(const Platform::Bytes& bytes) {
  Platform::Bytes lf;
  // Builds the LF-only copy by dropping each CR that is directly followed by LF, while lone CRs
  // stay. For example, bytes "a\r\nb\r" become "a\nb\r".
  for (size_t i = 0; i < bytes.size(); ++i) {
    uint8_t b = bytes[i];
    if (!(b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) lf.push_back(b);
  }
  return {Sha256Hex(bytes), Sha256Hex(WithCrLf(bytes)), Sha256Hex(lf)};
}

bool ReportHoldsBytes(const std::string& report, const Platform::Bytes& bytes) {
  // Returns true as soon as any of the three digests appears as an exact `"sha256": "<hex>"` pair,
  // so the match depends on the checker writing one space after the colon.
  for (const std::string& digest : DigestsOf(bytes)) {
    if (report.find("\"sha256\": \"" + digest + "\"") != std::string::npos) return true;
  }
  return false;
}

// The text as the checker's JSON writes it (non-ASCII kept).
std::string JsonText(const std::string& text) {
  std::string json = "\"";
  for (char c : text) {
    switch (c) {
      case '"': json += "\\\""; break;
      case '\\': json += "\\\\"; break;
      case '\n': json += "\\n"; break;
      case '\r': json += "\\r"; break;
      case '\t': json += "\\t"; break;
      default:
        // The cast to unsigned char keeps bytes 0x80 to 0xFF, which are negative as plain char,
        // out of the control-character branch.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          json += escaped;
        } else {
          json += c;
        }
    }
  }
  return json + "\"";
}

bool ReportHoldsMessage(const std::string& report, const std::string& subject) {
  // The needle includes the closing quote, so the subject must equal the whole JSON value, not
  // just a prefix of it.
  return report.find("\"subject\": " + JsonText(subject)) != std::string::npos;
}

// Running totals filled by ExpectAttachmentsKept and ExpectEmlAttachmentKept across every corpus
// sample. The corpus test compares them with fixed numbers at the end.
struct CorpusCounts {
  int attachments = 0;  // attachments whose bytes were found in the written .eml
  int messages = 0;     // attached Outlook messages found there
  int emlFiles = 0;     // attached .eml files found there as messages
};

// The attachments of an .eml file that the conversion attached: the model parses such a file and
// writes it again as message/rfc822, so its own attachments are compared, not its bytes.
void ExpectEmlAttachmentKept(const Missive::MimeEntity& entity, const std::string& report, CorpusCounts& counts) {
  // Multiparts recurse into each child. Message parts recurse into the embedded message's body
  // when there is one. Anything else is checked as a leaf.
  if (const auto* multipart = dynamic_cast<const Missive::Multipart*>(&entity)) {
    for (const auto& child : *multipart) ExpectEmlAttachmentKept(*child, report, counts);
    return;
  }
  if (const auto* message = dynamic_cast<const Missive::MessagePart*>(&entity)) {
    if (message->EmbeddedMessage() && message->EmbeddedMessage()->MessageBody()) {
      ExpectEmlAttachmentKept(*message->EmbeddedMessage()->MessageBody(), report, counts);
    }
    return;
  }
  auto* part = dynamic_cast<Missive::MimePart*>(const_cast<Missive::MimeEntity*>(&entity));
  // Leaves without a payload or without a Content-Disposition header are neither checked nor
  // counted.
  if (part == nullptr || !part->Payload() || !part->ContentDisposition()) return;
  std::string disposition = Platform::ToLowerInvariant(part->ContentDisposition()->Disposition());
  bool listed = disposition == "attachment" ||
                (disposition == "inline" && (!part->ContentTypeValue()->IsMimeType("text", "*") || part->FileName()));
  if (!listed) return;
  Platform::MemoryStream decoded;
  // Decodes the transfer encoding into memory, so the digest compared is that of the content bytes
  // and not of the base64 or quoted text.
  part->Payload()->DecodeTo(decoded);
  EXPECT_TRUE(ReportHoldsBytes(report, decoded.ToArray())) << part->FileName().value_or("(no name)");
  ++counts.attachments;
}

// Every attachment the reader lists with bytes appears in the checker's report with the same
// digest (text ones also with other line ends), and every attached message is there by subject.
void ExpectAttachmentsKept(const RivUroraz::Outlook::Storage::Message& message, const std::string& report,
                           CorpusCounts& counts) {
  using OutlookMessage = RivUroraz::Outlook::Storage::Message;
  for (const auto& entry : message.Attachments()) {
    // Each reader entry is a variant holding either an embedded Outlook message or a plain
    // attachment.
    if (const auto* embedded = std::get_if<std::unique_ptr<OutlookMessage>>(&entry)) {
      const std::string& subject = (*embedded)->Subject();
      // A blank or whitespace-only subject is looked up as "No Subject", the fallback the
      // mixed-message test expects in the written header.
      EXPECT_TRUE(ReportHoldsMessage(report, Platform::Trim(subject).empty() ? "No Subject" : subject)) << subject;
      ++counts.messages;
      // Recursing checks the attachments of nested messages against the same report and counts
      // them into the same totals.
      ExpectAttachmentsKept(**embedded, report, counts);
      continue;
    }
    const auto& attachment = *std::get<std::unique_ptr<RivUroraz::Outlook::Storage::Attachment>>(entry);
    Platform::SharedBytes data = attachment.Data();
    // Attachments with no data or zero bytes are skipped and not counted.
    if (!data || data->empty()) continue;
    if (ReportHoldsBytes(report, *data)) {
      ++counts.attachments;
      continue;
    }
    std::string name = Platform::ToLowerInvariant(attachment.FileName());
    // A fatal assertion inside a void helper returns from it, so the remaining attachments of this
    // message go unchecked after an unexplained miss. Only .eml attachments may miss by digest.
    ASSERT_TRUE(name.ends_with(".eml")) << attachment.FileName() << " (" << data->size() << " bytes) not found";
    Platform::MemoryStream stream(data);
    // An .eml attachment is parsed rather than compared by bytes. Its subject must appear in the
    // report, and its own attachments are checked one by one.
    auto parsed = Missive::MimeMessage::Load(Missive::ParserOptions::Default(), stream);
    EXPECT_TRUE(ReportHoldsMessage(report, parsed->Subject().value_or(""))) << attachment.FileName();
    ++counts.emlFiles;
    if (parsed->MessageBody()) ExpectEmlAttachmentKept(*parsed->MessageBody(), report, counts);
  }
}

bool Exists(const std::string& path) {
  struct stat info {};
  // stat succeeds for any existing path, a directory included.
  return ::stat(path.c_str(), &info) == 0;
}

// The register line appears once per process: drop it wherever it shows up.
std::string WithoutRegisterLine(std::string text) {
  const std::string line = "Encoding providers registered successfully\n";
  // Only the first occurrence is erased; text without the line comes back unchanged.
  if (auto at = text.find(line); at != std::string::npos) text.erase(at, line.size());
  return text;
}

// With no target given, the converter writes next to the source with the extension changed to
// .eml, and the console lines must match exactly and in this order.
TEST(MSGConverter, ConvertsAnHtmlMessageWithTheListedConsoleLines) {
  TestSupport::ScratchFolder folder;
  MessageBuilder builder;
  MsgStorageBuilder& root = builder.Root();
  root.SetString(0x0037, "Quarterly report").SetString(0x1013, "<p>Hello</p>").SetString(0x1000, "Hello");
  root.SetString(0x0C1F, "ann@example.org").SetString(0x0C1A, "Ann Example");
  root.AddRecipient().SetString(0x3003, "bob@example.org").SetString(0x3001, "Bob").SetInt32(0x0C15, 1);
  root.AddAttachment().SetString(0x3707, "report.pdf").SetBinary(0x3701, {'%', 'P', 'D', 'F', '-'});
  std::string msg = WriteMsg(folder, "report.msg", builder);

  TestSupport::ConsoleCapture console;
  std::optional<std::string> eml = ConvertMsgToEml(msg);

  // Comparing the optional with the expected path also stops the test here when the conversion
  // failed and returned nullopt.
  ASSERT_EQ(eml, folder.File("report.eml"));
  EXPECT_EQ(WithoutRegisterLine(console.Out()),
            "Converting MSG to EML: report.msg\n"
            " - Body: Using HTML (or RTF converted to HTML)\n"
            " - Using HTML body in EML\n"
            " - Attachment: report.pdf\n"
            " - EML saved: report.eml\n");
  std::string text = TextOf(*eml);
  EXPECT_NE(text.find("From: Ann Example <ann@example.org>\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("To: Bob <bob@example.org>\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Subject: Quarterly report\r\n"), std::string::npos) << text;
  // The message has both an HTML and a plain text body, yet the file must hold no text/plain part
  // at all.
  EXPECT_EQ(text.find("text/plain"), std::string::npos) << "only the HTML body is written";
  bool passed = false;
  const std::optional<std::string> report = EmlCheck(*eml, passed);
  // The skip comes after the test's own checks, so those still run without the checker.
  if (!report) QUILLON_SKIP_WITHOUT_SHARED() << TestSupport::MessageTesting::kEmlCheckMissing;
  EXPECT_TRUE(passed) << *report;
  EXPECT_NE(report->find("\"name\": \"report.pdf\""), std::string::npos) << *report;
  // 5 is the byte count of the five-byte attachment set above.
  EXPECT_NE(report->find("\"size\": 5"), std::string::npos) << *report;
}

TEST(MSGConverter, MapsSendersRecipientsSubjectsBodiesAndAttachments) {
  TestSupport::ScratchFolder folder;
  MessageBuilder builder;
  MsgStorageBuilder& root = builder.Root();
  // Text body only, blank subject, no sending time, sender acting for someone.
  root.SetString(0x0037, "   ").SetString(0x1000, "plain body");
  // The expected From header takes the display name after the " PER CONTO DI: " marker, while
  // keeping the address from the other string.
  root.SetString(0x0C1F, "Ann Example <ann@example.org>").SetString(0x0C1A, "Assistant PER CONTO DI: Carla Boss");
  root.AddRecipient().SetString(0x3003, "to@example.org").SetString(0x3001, "To One").SetInt32(0x0C15, 1);
  root.AddRecipient().SetString(0x3003, "cc@example.org").SetString(0x3001, "Cc Two").SetInt32(0x0C15, 2);
  root.AddRecipient().SetString(0x3003, "bcc@example.org").SetString(0x3001, "Bcc Three").SetInt32(0x0C15, 3);
  // A recipient of type 5 is expected in the To header, after the type-1 recipient.
  root.AddRecipient().SetString(0x3003, "room@example.org").SetString(0x3001, "Room").SetInt32(0x0C15, 5);
  // A recipient with no type is also expected in To. Its address doubles as a quoted display name,
  // and the header folds onto a tab-indented continuation line.
  root.AddRecipient().SetString(0x3003, "none@example.org");
  // The expected To header ends after the address-only recipient, so this recipient, which has a
  // name but no address, is not listed there.
  root.AddRecipient().SetString(0x3001, "Nobody").SetInt32(0x0C15, 1);
  // Inline picture of a text-only message, an unnamed attachment (the reader names it), one without
  // bytes, an attached Outlook message.
  root.AddAttachment().SetString(0x3707, "pic.png").SetString(0x3712, "pic@x").SetBinary(0x3701, {1, 2, 3});
  // The unnamed attachment is logged as "Nameless".
  root.AddAttachment().SetBinary(0x3701, {4, 5});
  // An attachment with no bytes produces no console line and no warning.
  root.AddAttachment().SetString(0x3707, "empty.bin");
  MsgStorageBuilder& attached = root.AddAttachment();
  attached.SetInt32(0x3705, 5).SetString(0x3707, "inner.msg");
  // This subject is logged as the file name "Inner news.eml", with the colon and question mark
  // dropped, while the embedded message keeps its full subject header.
  attached.AddEmbeddedMessage().SetString(0x0037, "Inner: news?").SetString(0x1000, "inner body");
  std::string msg = WriteMsg(folder, "mixed.msg", builder);

  TestSupport::ConsoleCapture console;
  std::optional<std::string> eml = ConvertMsgToEml(msg, folder.File("out.eml"));

  ASSERT_EQ(eml, folder.File("out.eml"));
  std::string out = WithoutRegisterLine(console.Out());
  EXPECT_NE(out.find(" - Body: Using plain text\n - Using plain text body in EML\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" - Attachment: pic.png\n - Attachment: Nameless\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" - Attachment: Inner news.eml\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
  EXPECT_EQ(out.find("empty.bin"), std::string::npos) << out;

  std::string text = TextOf(*eml);
  EXPECT_NE(text.find("From: Carla Boss <ann@example.org>\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("To: To One <to@example.org>, Room <room@example.org>, \"none@example.org\"\r\n"
                      "\t<none@example.org>\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Cc: Cc Two <cc@example.org>\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Bcc: Bcc Three <bcc@example.org>\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Subject: No Subject\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("message/rfc822"), std::string::npos) << text;
  EXPECT_NE(text.find("Subject: Inner: news?\r\n"), std::string::npos) << text;
  bool passed = false;
  const std::optional<std::string> report = EmlCheck(*eml, passed);
  if (!report) QUILLON_SKIP_WITHOUT_SHARED() << TestSupport::MessageTesting::kEmlCheckMissing;
  EXPECT_TRUE(passed) << *report;
  EXPECT_NE(report->find("\"name\": \"pic.png\""), std::string::npos) << *report;
  EXPECT_NE(report->find("\"subject\": \"Inner: news?\""), std::string::npos) << *report;
}

// Uses a sender string with no address in it, a recipient with only a name, and no body. Each one
// must fall back to a default with its own console line.
TEST(MSGConverter, FallsBackToTheDefaultSenderAndRecipientAndThePlaceholderBody) {
  TestSupport::ScratchFolder folder;
  MessageBuilder builder;
  builder.Root().SetString(0x0C1F, "/O=ORG/OU=GROUP/CN=RECIPIENTS/CN=USER1").SetString(0x0C1A, "User One");
  builder.Root().AddRecipient().SetString(0x3001, "No Address").SetInt32(0x0C15, 2);
  std::string msg = WriteMsg(folder, "bare.msg", builder);

  TestSupport::ConsoleCapture console;
  std::optional<std::string> eml = ConvertMsgToEml(msg);

  ASSERT_TRUE(eml);
  std::string out = console.Out();
  EXPECT_NE(out.find(" - Warning: Could not extract any body content from the message\n"), std::string::npos);
  EXPECT_NE(out.find(" - Using default sender\n"), std::string::npos);
  EXPECT_NE(out.find(" - No body content available\n"), std::string::npos);
  std::string text = TextOf(*eml);
  EXPECT_NE(text.find("From: Unknown Sender <unknown@quillon.invalid>\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("To: Unknown <unknown@quillon.invalid>\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("(No content - original message might be in unsupported format)"), std::string::npos);
}

TEST(MSGConverter, ReportsFailuresLeavesNoFileAndGoesOn) {
  TestSupport::ScratchFolder folder;
  MessageBuilder good;
  good.Root().SetString(0x1000, "body");
  Platform::Bytes damaged = good.Build().bytes;
  damaged.resize(600);  // the signature stays, the sectors are gone
  // A directory named like the target makes the write fail only after the message has been read,
  // which is why that case expects the body line first.
  std::filesystem::create_directory(folder.File("blocked.eml"));
  struct Case {
    std::string name;
    std::string path;
    std::string firstLine;
  } cases[] = {
      {"missing", folder.File("absent.msg"), "MSG file not found: " + folder.File("absent.msg")},
      {"seven bytes", folder.WriteFile("short.msg", Platform::Bytes{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A}),
       "ERROR: The file is not a valid MSG file: " + folder.File("short.msg")},
      {"other bytes", folder.WriteFile("text.msg", Platform::Bytes(64, 'x')),
       "ERROR: The file is not a valid MSG file: " + folder.File("text.msg")},
      {"damaged", folder.WriteFile("damaged.msg", damaged), "Converting MSG to EML: damaged.msg\nError loading MSG file: "},
      {"target is a folder", WriteMsg(folder, "blocked.msg", good),
       "Converting MSG to EML: blocked.msg\n - Body: Using plain text\n"},
  };
  // Each case must return nullopt and print its firstLine at the very start of the output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::ConsoleCapture console;
    EXPECT_FALSE(ConvertMsgToEml(c.path));
    std::string out = WithoutRegisterLine(console.Out());
    // rfind with position 0 can only match at 0, so this is a starts-with check.
    EXPECT_EQ(out.rfind(c.firstLine, 0), 0u) << out;
    if (c.name == "target is a folder") {
      EXPECT_NE(out.find("Error converting MSG to EML: "), std::string::npos) << out;
      EXPECT_NE(out.find("Stack trace: "), std::string::npos) << out;
      EXPECT_TRUE(std::filesystem::is_directory(folder.File("blocked.eml")));
    } else {
      // The target checked is the source path with its four-character ".msg" replaced by ".eml".
      EXPECT_FALSE(Exists(c.path.substr(0, c.path.size() - 4) + ".eml"));
    }
  }
  std::vector<std::string> leftovers;
  // After all the failures, no temporary names containing ".tmp" or "~" may remain in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    std::string name = entry.path().filename().string();
    if (name.find(".tmp") != std::string::npos || name.find("~") != std::string::npos) leftovers.push_back(name);
  }
  EXPECT_TRUE(leftovers.empty());
  TestSupport::ConsoleCapture console;
  // A good message still converts afterwards, so the earlier failures left nothing behind that
  // blocks later runs.
  EXPECT_TRUE(ConvertMsgToEml(WriteMsg(folder, "next.msg", good)));
}

TEST(MSGConverter, KeepsInlineAttachmentsWithBadTypesOrIdsAndStopsDeepNesting) {
  TestSupport::ScratchFolder folder;
  MessageBuilder builder;
  MsgStorageBuilder& root = builder.Root();
  // The HTML body refers to all three content ids by cid:, making each attachment a candidate for
  // inline use.
  root.SetString(0x1013, "<img src=\"cid:odd@x\"><img src=\"cid:()\"><img src=\"cid:ok@x\">");
  // An unparsable content type: the part is written as application/octet-stream, and no console
  // line names it.
  root.AddAttachment().SetString(0x3707, "odd.bin").SetString(0x3712, "odd@x").SetString(0x370E, "not a type")
      .SetBinary(0x3701, {1});
  // A refused content id: the part is logged and written with an attachment disposition, followed
  // by a warning.
  root.AddAttachment().SetString(0x3707, "bad.png").SetString(0x3712, "()").SetBinary(0x3701, {2});
  // A valid type and id: the part stays inline with its Content-Id and is not logged.
  root.AddAttachment().SetString(0x3707, "ok.png").SetString(0x3712, "ok@x").SetString(0x370E, "image/png")
      .SetBinary(0x3701, {3});
  MsgStorageBuilder* level = &root;
  // Builds a chain of MaxEmbeddedDepth + 1 nested messages. The subject checks below expect level
  // 8 and not level 9, which ties them to that limit's value.
  for (int depth = 1; depth <= Quillon::MSGConverter::MaxEmbeddedDepth + 1; ++depth) {
    MsgStorageBuilder& attachment = level->AddAttachment();
    attachment.SetInt32(0x3705, 5).SetInt32(0x370B, depth).SetString(0x3707, "inner.msg");
    level = &attachment.AddEmbeddedMessage();
    level->SetString(0x0037, "level " + std::to_string(depth)).SetString(0x1000, "body");
  }
  std::string msg = WriteMsg(folder, "inline.msg", builder);

  TestSupport::ConsoleCapture console;
  std::optional<std::string> eml = ConvertMsgToEml(msg);

  ASSERT_TRUE(eml);
  std::string out = WithoutRegisterLine(console.Out());
  // The refused id travels as an ordinary attachment; the unparsable type needs no warning.
  EXPECT_NE(out.find(" - Attachment: bad.png\n - Warning: Could not process attachment: "), std::string::npos) << out;
  EXPECT_NE(out.find(" - Attachment: level 1.eml\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("odd.bin"), std::string::npos) << out;
  EXPECT_EQ(out.find("ok.png"), std::string::npos) << out;
  std::string text = TextOf(*eml);
  EXPECT_NE(text.find("Content-Type: application/octet-stream; name=odd.bin"), std::string::npos) << text;
  EXPECT_NE(text.find("Content-Id: <ok@x>"), std::string::npos) << text;
  EXPECT_NE(text.find("Content-Disposition: attachment; filename=bad.png"), std::string::npos) << text;
  EXPECT_NE(text.find("Subject: level 8\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Subject: level 9\r\n"), std::string::npos) << text;
  bool passed = false;
  const std::optional<std::string> report = EmlCheck(*eml, passed);
  if (!report) QUILLON_SKIP_WITHOUT_SHARED() << TestSupport::MessageTesting::kEmlCheckMissing;
  EXPECT_TRUE(passed) << *report;
}

// A stream that reads through until armed; then every read of the armed bytes fails as a one-time
// initialisation would.
class ArmedStream final : public TestSupport::ForwardingStream {
 public:
  using ForwardingStream::ForwardingStream;
  using ForwardingStream::Read;
  // Arm: reads that touch bytes from `begin` up to `end` fail from now on.
  void Arm(int64_t begin = 0, int64_t end = INT64_MAX) noexcept {
    // The defaults cover every position, so Arm() with no arguments fails any later read.
    begin_ = begin;
    end_ = end;
  }
  int32_t Read(std::span<uint8_t> buffer) override {
    const int64_t position = Position();
    // This is a half-open overlap test of the read [position, position + size) against [begin_,
    // end_). With begin 1000 and end 7000, a 512-byte read at 512 reaches 1024 and fails, while a
    // read at 7000 passes. Before Arm, end_ is 0, so every read passes.
    if (position < end_ && position + static_cast<int64_t>(buffer.size()) > begin_) {
      // The wrapped exception's texts are the type name and "table failed" that the tests then
      // expect in the console lines.
      throw Platform::TypeInitializationException(
          "Quillon.Tests.Table", std::make_exception_ptr(Platform::InvalidOperationException("table failed")));
    }
    return ForwardingStream::Read(buffer);
  }

 private:
  int64_t begin_ = 0;
  int64_t end_ = 0;
};

TEST(MSGConverter, TypeInitializationFailuresTakeTheirBranchOnlyWhileTheReaderIsMade) {
  TestSupport::ScratchFolder folder;
  MessageBuilder builder;
  // A subject too long for the mini stream: it is read from its own sectors when first asked.
  builder.Root().SetString(0x0037, std::string(6000, 's')).SetString(0x1000, "body");
  builder.Root().SetString(0x0C1F, "ann@example.org");
  std::string msg = WriteMsg(folder, "init.msg", builder);
  std::string eml = folder.File("init.eml");
  ExtractEmailFromString("warm@example.org");  // the converter's own pattern is made before any stream is armed

  {
    // A table of the reader that fails on first use while the message is being opened.
    Quillon::MessageOpener::Scope opener([](const std::string&) -> std::unique_ptr<Quillon::MessageOpener::Message> {
      // Building the static pattern from "(" throws inside the opener. The expected lines show it
      // reaching the converter as a type initialisation failure naming Quillon.Tests.Table, so the
      // return below is not reached.
      static const Platform::Regex table = RivUroraz::Helpers::MakeStaticRegex("Quillon.Tests.Table", "(");
      return nullptr;
    });
    std::string inner;
    // Takes the inner message from making the same invalid pattern directly, so the expectation
    // follows the regex library's own wording.
    try {
      Platform::Regex("(");
    } catch (...) {
      inner = Platform::ExceptionMessage(std::current_exception());
    }
    TestSupport::ConsoleCapture console;
    EXPECT_FALSE(ConvertMsgToEml(msg));
    EXPECT_EQ(WithoutRegisterLine(console.Out()),
              "Converting MSG to EML: init.msg\n"
              "Type initialization error: The type initializer for 'Quillon.Tests.Table' threw an exception.\n"
              "Inner exception: " + inner + "\n");
    EXPECT_FALSE(Exists(eml));
  }
  {
    // The same kind of failure once the message is open: the conversion's own error lines.
    Quillon::MessageOpener::Scope opener([](const std::string& path) {
      Platform::Bytes bytes = TestSupport::ScratchFolder::ReadFile(path);
      auto stream = std::make_shared<ArmedStream>(
          std::make_shared<Platform::MemoryStream>(std::make_shared<const Platform::Bytes>(std::move(bytes))));
      auto message = Quillon::MessageOpener::Message::Open(stream, false);
      (void)message->BodyText();
      stream->Arm();
      return message;
    });
    TestSupport::ConsoleCapture console;
    EXPECT_FALSE(ConvertMsgToEml(msg));
    std::string out = WithoutRegisterLine(console.Out());
    // Once the message is open, the failure takes the generic error path, with a stack trace and
    // the inner message printed last, rather than the type-initialisation lines.
    EXPECT_EQ(out.find("Type initialization error: "), std::string::npos) << out;
    EXPECT_NE(out.find("Error converting MSG to EML: The type initializer for 'Quillon.Tests.Table' threw an "
                       "exception.\nStack trace: "),
              std::string::npos)
        << out;
    EXPECT_TRUE(out.ends_with("\nInner exception: table failed\n")) << out;
    EXPECT_FALSE(Exists(eml));
  }
  TestSupport::ConsoleCapture console;
  // Both scopes have ended and restored the default opener, so the same file now converts to
  // init.eml.
  EXPECT_EQ(ConvertMsgToEml(msg), eml);
}

TEST(MSGConverter, AnAttachedMessageThatLosesAnAttachmentSaysSoAndIsKept) {
  TestSupport::ScratchFolder folder;
  MessageBuilder builder;
  builder.Root().SetString(0x0037, "outer").SetString(0x1000, "outer body");
  MsgStorageBuilder& attached = builder.Root().AddAttachment();
  attached.SetInt32(0x3705, 5).SetString(0x3707, "inner.msg");
  MsgStorageBuilder& inner = attached.AddEmbeddedMessage();
  inner.SetString(0x0037, "inner").SetString(0x1000, "inner body");
  // Bytes beyond the mini stream: read from their own sectors, after the stream fails.
  inner.AddAttachment().SetString(0x3707, "lost.bin").SetBinary(0x3701, Platform::Bytes(6000, 'x'));
  std::string msg = WriteMsg(folder, "nested.msg", builder);

  // Only the sectors of the attached message's attachment fail.
  Quillon::MessageOpener::Scope opener([](const std::string& path) {
    Platform::Bytes bytes = TestSupport::ScratchFolder::ReadFile(path);
    // The first 512-byte run of 'x' marks where the 6000-byte attachment starts in the file.
    // Arming only that span leaves all other reads working.
    const Platform::Bytes run(512, 'x');
    const int64_t lost = std::search(bytes.begin(), bytes.end(), run.begin(), run.end()) - bytes.begin();
    auto stream = std::make_shared<ArmedStream>(
        std::make_shared<Platform::MemoryStream>(std::make_shared<const Platform::Bytes>(std::move(bytes))));
    auto message = Quillon::MessageOpener::Message::Open(stream, false);
    stream->Arm(lost, lost + 6000);
    return message;
  });
  TestSupport::ConsoleCapture console;
  std::optional<std::string> eml = ConvertMsgToEml(msg);

  ASSERT_TRUE(eml) << console.Out();
  // The lost attachment yields one warning, and the attached message is still written; the outer
  // conversion still succeeds and saves its file.
  EXPECT_EQ(WithoutRegisterLine(console.Out()),
            "Converting MSG to EML: nested.msg\n"
            " - Body: Using plain text\n"
            " - Using default sender\n"
            " - Using plain text body in EML\n"
            " - Warning: Could not process attachment: The type initializer for 'Quillon.Tests.Table' threw an "
            "exception.\n"
            " - Attachment: inner.eml\n"
            " - EML saved: nested.eml\n");
  std::string text = TextOf(*eml);
  EXPECT_NE(text.find("Subject: inner\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("lost.bin"), std::string::npos) << text;
}

TEST(MSGConverter, ExtractsAddressesFromTexts) {
  struct Case {
    std::optional<std::string> text;
    std::optional<std::string> expected;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"  ", std::nullopt},
      {"Ann <ann.b@ex-ample.com>", "ann.b@ex-ample.com"},
      {"user@localhost", "user@localhost"},
      {" user@localhost", std::nullopt},
      {"user @localhost", std::nullopt},
      {"mailto:user@localhost", std::nullopt},
      {"/O=ORG/CN=USER1", std::nullopt},
  };
  for (const Case& c : cases) {
    // Nothing is extracted from a leading space, a space before the @ sign or a mailto: prefix.
    // From angle brackets, only the address inside is taken.
    EXPECT_EQ(ExtractEmailFromString(c.text), c.expected) << c.text.value_or("(none)");
  }
}

// The samples of ../shared/corpus/msg that do not convert, each with its error line; every other
// sample converts, passes eml-check and keeps every attachment the reader lists with bytes.
const std::map<std::string, std::string>& DamagedCorpusSamples() {
  // The third name's stream holds a NUL, so its expected line is built by concatenation with '\0',
  // since a string literal would end at that byte.
  static const std::map<std::string, std::string> samples = {
      {"poi-clusterfuzz-testcase-minimized-POIHSMFFuzzer-4735011465854976.msg",
       "Error loading MSG file: Storage not found: Root Entry."},
      {"poi-clusterfuzz-testcase-minimized-POIHSMFFuzzer-4848576776503296.msg",
       "Error loading MSG file: Not a valid Win32 FileTime. (Parameter 'fileTime')"},
      // The stream's name holds a NUL.
      {"poi-clusterfuzz-testcase-minimized-POIHSMFFuzzer-5336473854148608.msg",
       std::string("Error loading MSG file: Stream not found: __substg1.0\xE3\x81\x9F") + '\0' + "070001E."},
  };
  return samples;
}

TEST(MSGConverter, ConvertsTheSharedCorpus) {
  QUILLON_REQUIRE_CORPUS(corpus);
  // Unlike the other tests, this one skips up front, since every sample's check needs the checker.
  if (!TestSupport::MessageTesting::EmlCheck()) QUILLON_SKIP_WITHOUT_SHARED() << TestSupport::MessageTesting::kEmlCheckMissing;
  TestSupport::ScratchFolder folder;
  std::vector<std::filesystem::path> samples;
  for (const auto& entry : std::filesystem::directory_iterator(corpus / "msg")) {
    if (entry.is_regular_file() && entry.path().extension() == ".msg") samples.push_back(entry.path());
  }
  // Sorting fixes the order of the conversions and of the printed failures.
  std::sort(samples.begin(), samples.end());
  std::map<std::string, std::string> failed;
  CorpusCounts counts;
  for (const std::filesystem::path& sample : samples) {
    SCOPED_TRACE(sample.string());
    const std::string target = folder.File(sample.stem().string() + ".eml");
    TestSupport::ConsoleCapture console;
    const std::optional<std::string> eml = ConvertMsgToEml(sample.string(), target);
    if (!eml) {
      EXPECT_FALSE(Exists(target)) << "a failed conversion left a file";
      const std::string out = console.Out();
      // Keeps only the line starting at the first "Error ", or the whole output when there is
      // none, for comparison with DamagedCorpusSamples.
      const size_t error = out.find("Error ");
      failed[sample.filename().string()] =
          error == std::string::npos ? out : out.substr(error, out.find('\n', error) - error);
      continue;
    }
    bool passed = false;
    const std::optional<std::string> report = EmlCheck(*eml, passed);
    // The checker was found above, so a missing report here is a hard failure, not a skip.
    ASSERT_TRUE(report);
    EXPECT_TRUE(passed) << *report;
    // Reopens the sample with the reader directly to list what it sees, then disposes of it after
    // the comparison.
    auto message = RivUroraz::Outlook::Storage::Message::Open(sample.string(), 1);
    ExpectAttachmentsKept(*message, *report, counts);
    message->Dispose();
  }
  // These totals are fixed for the shared corpus, so adding or changing a sample means updating
  // them and DamagedCorpusSamples.
  EXPECT_EQ(samples.size(), 47u);
  EXPECT_EQ(failed, DamagedCorpusSamples());
  EXPECT_EQ(counts.attachments, 24);
  EXPECT_EQ(counts.messages, 2);
  EXPECT_EQ(counts.emlFiles, 1);
  std::printf("corpus: %zu samples, %zu converted and checked with eml-check; found: %d attachments, %d attached "
              "Outlook messages, %d attached .eml files\n",
              samples.size(), samples.size() - failed.size(), counts.attachments, counts.messages, counts.emlFiles);
  for (const auto& [name, line] : failed) std::printf("  %s: %s\n", name.c_str(), line.c_str());
}

}  // namespace
