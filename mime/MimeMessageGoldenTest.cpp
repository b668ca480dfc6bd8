// The body builder's layouts written as whole messages and compared with the files in
// mime/testdata/golden/ after normalising boundaries, Message-Id values, Date lines and generated
// content ids. QUILLON_UPDATE_GOLDEN=1 in the environment rewrites the files instead (then look
// at the differences before committing them). The same messages go through
// ../shared/tools/eml-check, whose summary must match what was put in.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mime/BodyBuilder.h"
#include "mime/MailboxAddress.h"
#include "mime/MimeMessage.h"
#include "testing/MimeMessageChecks.h"
#include "mime/MimePart.h"
#include "mime/utils/MimeUtils.h"
#include "platform/DateTimeOffset.h"
#include "platform/MemoryStream.h"
#include "testing/CorpusLocator.h"
#include "testing/ScratchFolder.h"

namespace Missive {
namespace {

using namespace TestSupport::MessageTesting;

// Recomputed from the repository root on each call; update mode creates this folder, and compare
// mode reads each golden file from it as the layout name plus ".eml".
std::filesystem::path GoldenFolder() { return TestSupport::RepositoryRoot() / "mime" / "testdata" / "golden"; }

bool UpdatingGoldenFiles() {
  // Only the exact value "1" turns on update mode; an unset variable, "0", "true" or "1 " all
  // leave the test comparing against the stored files.
  const char* value = std::getenv("QUILLON_UPDATE_GOLDEN");
  return value != nullptr && std::string_view(value) == "1";
}

// One layout: the message and the summary lines eml-check must give for it.
struct Golden {
  // Serves as the SCOPED_TRACE label and as the golden file's base name, so "text-only" is stored
  // as text-only.eml.
  std::string name;
  // Each test calls Goldens() itself, so each test writes a freshly built message rather than one
  // shared between the two tests.
  std::shared_ptr<MimeMessage> message;
  // Compared in order, line for line, with what eml-check reports for the written message, so any
  // reordering fails the check.
  std::vector<std::string> summary;
};

struct Person {
  std::string name;
  std::string address;
  std::string Shown() const { return name + " <" + address + ">"; }
};

// The fixed sender and recipient for every layout built through Addressed; Heads defaults its from
// and to fields to their Shown forms.
const Person kAnn{"Ann Sender", "ann@example.com"};
const Person kBob{"Bob Reader", "bob@example.com"};

std::shared_ptr<MailboxAddress> Mailbox(const Person& person) {
  // Turns a Person into the mailbox entry that the From, To and Cc lists take.
  return std::make_shared<MailboxAddress>(person.name, person.address);
}

// From Ann to Bob, with the subject, a fixed date and a fixed Message-Id.
std::shared_ptr<MimeMessage> Addressed(const std::string& subject, const std::string& id) {
  auto message = std::make_shared<MimeMessage>();
  message->From().Add(Mailbox(kAnn));
  message->To().Add(Mailbox(kBob));
  message->SetSubject(subject);
  // A fixed date and offset keep the Date header the same from run to run.
  message->SetDate(Platform::DateTimeOffset(2024, 3, 1, 12, 30, 0, Platform::TimeSpan::FromHours(1)));
  message->SetMessageId(id + "@example.com");
  return message;
}

std::vector<std::string> Heads(const std::string& subject, const std::string& from = kAnn.Shown(),
                               const std::string& to = kBob.Shown(), const std::string& cc = "") {
  // The five header fields eml-check reports, in its order; bcc is always empty because no layout
  // here adds a Bcc mailbox, and several To mailboxes must arrive already joined by ", ".
  return {"subject: " + subject, "from: " + from, "to: " + to, "cc: " + cc, "bcc: "};
}

std::string AttachmentLine(const std::string& name, const std::string& type, const std::string& disposition,
                           const std::string& contentId, std::span<const uint8_t> decoded) {
  // The fields are joined with " | ": name, type, disposition, content id (callers pass "None"
  // when a part has none), decoded size in bytes, and SHA-256 hex of the decoded bytes. For
  // example, a 600-byte image gives "... | 600 | <hash>".
  return "attachment: " + name + " | " + type + " | " + disposition + " | " + contentId + " | " +
         std::to_string(decoded.size()) + " | " + Sha256Hex(decoded);
}

// The bytes a reader decodes from a text attachment: base64 carries the input as it is; the
// other encodings carry its lines, which the writer ends with CR LF.
Platform::Bytes DecodedText(const std::shared_ptr<MimeEntity>& entity, const Platform::Bytes& input) {
  // The reference cast throws std::bad_cast unless the entity is a MimePart, so pass only parts
  // that FileAttachments().Add made from text content.
  if (dynamic_cast<MimePart&>(*entity).ContentTransferEncoding() == ContentEncoding::Base64) return input;
  return WithCrLf(input);
}

void Append(std::vector<std::string>& lines, const std::vector<std::string>& more) {
  // The new lines go after the existing ones in the given order, which the summary comparison
  // depends on.
  lines.insert(lines.end(), more.begin(), more.end());
}

// An inline image built the way the converter builds one: the type, the content id, base64
// content wrapped without a copy, disposition inline and the file name.
std::shared_ptr<MimePart> InlineImage(const std::string& type, const std::string& contentId,
                                      const std::string& fileName, const Platform::SharedBytes& bytes) {
  auto part = std::make_shared<MimePart>(ContentType::Parse(*ParserOptions::Default(), type));
  // The id is set without angle brackets; the summary expects it back wrapped as "<id>".
  part->SetContentId(contentId);
  // The stream reads the same shared buffer that AttachmentLine later hashes, so the expected size
  // and SHA-256 describe exactly what the part writes.
  part->SetPayload(std::make_shared<MimeContent>(std::make_shared<Platform::MemoryStream>(bytes)));
  part->SetContentTransferEncoding(ContentEncoding::Base64);
  part->SetContentDisposition(std::make_shared<ContentDisposition>("inline"));
  part->SetFileName(fileName);
  return part;
}

Platform::SharedBytes PdfBytes() {
  // RandomBytes is deterministic for a given size and seed, so every call gives the same 2009
  // bytes: the 9-byte "%PDF-1.4\n" head followed by 2000 random bytes.
  auto random = RandomBytes(2000, 23);
  auto bytes = std::make_shared<Platform::Bytes>();
  std::string head = "%PDF-1.4\n";
  bytes->assign(head.begin(), head.end());
  bytes->insert(bytes->end(), random->begin(), random->end());
  return bytes;
}

std::string Base64Lines(const Platform::Bytes& bytes) {
  // EVP_EncodeBlock writes 4 characters for every 3 input bytes, rounded up, plus a terminating
  // NUL. For example, 300 bytes need 400 characters and a 401-byte buffer.
  std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), bytes.data(),
                               static_cast<int>(bytes.size()));
  // The returned length excludes the NUL, so resizing to it drops the terminator.
  encoded.resize(static_cast<size_t>(length));
  std::string lines;
  // Cuts the encoding into 76-character lines that each end in CR LF; 400 characters give five
  // full lines and a sixth line of 20.
  for (size_t at = 0; at < encoded.size(); at += 76) lines += encoded.substr(at, 76) + "\r\n";
  return lines;
}

Golden TextOnly() {
  auto message = Addressed("Text only", "text-only");
  BodyBuilder builder;
  // Plain text alone gives a single text/plain body, so the summary has one body line and no
  // attachments.
  builder.SetPlainText("Hello Bob,\n\nthe figures for March are in.\n\nAnn\n");
  message->SetMessageBody(builder.ToMessageBody());
  auto summary = Heads("Text only");
  summary.push_back("body: text/plain");
  return {"text-only", message, summary};
}

Golden HtmlOnly() {
  auto message = Addressed("HTML only", "html-only");
  BodyBuilder builder;
  // HTML alone with no inline resources gives a single text/html body, not a multipart/related.
  builder.SetHtmlText("<html><body>\n<p>Hello Bob,</p>\n<p>the figures for March are in.</p>\n</body></html>\n");
  message->SetMessageBody(builder.ToMessageBody());
  auto summary = Heads("HTML only");
  summary.push_back("body: text/html");
  return {"html-only", message, summary};
}

Golden HtmlWithInlineImages() {
  auto message = Addressed("HTML with two pictures", "html-inline-images");
  // One content id is fixed and one is generated; both must come back exactly as set, with
  // brackets added.
  const std::string logoId = "image001.png@01DA6B2C.5F3E1A90";
  const std::string photoId = Utils::MimeUtils::GenerateMessageId("example.com");
  auto logo = RandomBytes(600, 21);
  auto photo = RandomBytes(900, 22);
  BodyBuilder builder;
  builder.SetHtmlText("<html><body>\n<p>Our logo: <img src=\"cid:" + logoId + "\"></p>\n<p>The team:\n<img src=\"cid:" +
                      photoId + "\"></p>\n</body></html>\n");
  builder.InlineResources().Add(InlineImage("image/png", logoId, "image001.png", logo));
  builder.InlineResources().Add(InlineImage("image/jpeg", photoId, "team photo.jpg", photo));
  message->SetMessageBody(builder.ToMessageBody());
  auto summary = Heads("HTML with two pictures");
  // The images are expected in the order they were added, each reported with the disposition
  // inline and its content id in brackets.
  Append(summary, {"body: text/html", AttachmentLine("image001.png", "image/png", "inline", "<" + logoId + ">", *logo),
                   AttachmentLine("team photo.jpg", "image/jpeg", "inline", "<" + photoId + ">", *photo)});
  return {"html-inline-images", message, summary};
}

Golden PlainAndHtml() {
  auto message = Addressed("Plain and HTML", "plain-and-html");
  BodyBuilder builder;
  builder.SetPlainText("Hello Bob,\n\nthe figures for March are in.\n");
  builder.SetHtmlText("<html><body><p>Hello Bob,</p><p>the figures for March are in.</p></body></html>");
  message->SetMessageBody(builder.ToMessageBody());
  auto summary = Heads("Plain and HTML");
  // Both alternatives are reported as bodies, plain first; the builder puts plain before HTML
  // inside multipart/alternative.
  Append(summary, {"body: text/plain", "body: text/html"});
  return {"plain-and-html", message, summary};
}

Golden MixedTextAndPdf() {
  auto message = Addressed("Notes and report", "mixed-text-and-pdf");
  const std::string notesText = "First line of the notes.\nSecond line.\n";
  auto notes = Shared(notesText);
  auto pdf = PdfBytes();
  BodyBuilder builder;
  builder.SetPlainText("Both files are attached.\n");
  auto notesPart = builder.FileAttachments().Add("notes.txt", notes);
  // The path with a drive letter and backslashes is cut to its last segment, so the summary
  // expects "report.pdf".
  builder.FileAttachments().Add("C:\\mail\\report.pdf", pdf);
  message->SetMessageBody(builder.ToMessageBody());
  auto summary = Heads("Notes and report");
  Append(summary, {"body: text/plain",
                   AttachmentLine("notes.txt", "text/plain", "attachment", "None", DecodedText(notesPart, *notes)),
                   AttachmentLine("report.pdf", "application/pdf", "attachment", "None", *pdf)});
  return {"mixed-text-and-pdf", message, summary};
}

Golden OneAttachment() {
  auto message = Addressed("Only a report", "one-attachment");
  auto pdf = PdfBytes();
  BodyBuilder builder;
  // A lone attachment with no text becomes the whole body, so this summary has no body line.
  builder.FileAttachments().Add("report.pdf", pdf);
  message->SetMessageBody(builder.ToMessageBody());
  auto summary = Heads("Only a report");
  summary.push_back(AttachmentLine("report.pdf", "application/pdf", "attachment", "None", *pdf));
  return {"one-attachment", message, summary};
}

// The builder with nothing set; the message keeps its own current date and a generated id.
Golden NothingSet() {
  auto message = std::make_shared<MimeMessage>();
  message->From().Add(Mailbox(kAnn));
  message->To().Add(Mailbox(kBob));
  message->SetSubject("Nothing set");
  message->SetMessageId(Utils::MimeUtils::GenerateMessageId("example.com"));
  BodyBuilder builder;
  // Even with nothing set, the builder still yields a text/plain body, so the summary has one body
  // line.
  message->SetMessageBody(builder.ToMessageBody());
  auto summary = Heads("Nothing set");
  summary.push_back("body: text/plain");
  return {"nothing-set", message, summary};
}

Golden AttachedMessage() {
  auto message = Addressed("Forwarded report", "attached-eml");
  auto data = RandomBytes(300, 24);
  // A whole inner message, written by hand as multipart/mixed with a text part and a base64
  // attachment. Because it parses, the collection attaches forwarded.eml as an embedded message
  // and not as opaque bytes.
  std::string inner =
      "From: Carol <carol@example.com>\r\n"
      "To: Ann Sender <ann@example.com>\r\n"
      "Subject: Inner report\r\n"
      "Date: Thu, 29 Feb 2024 09:00:00 +0000\r\n"
      "Message-Id: <inner.1@example.com>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"inner-boundary\"\r\n"
      "\r\n"
      "--inner-boundary\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "\r\n"
      "The inner body.\r\n"
      "--inner-boundary\r\n"
      "Content-Type: application/octet-stream; name=data.bin\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment; filename=data.bin\r\n"
      "\r\n" +
      Base64Lines(*data) + "--inner-boundary--\r\n";
  BodyBuilder builder;
  builder.SetPlainText("The report is in the attached message.\n");
  builder.FileAttachments().Add("forwarded.eml", Shared(inner));
  message->SetMessageBody(builder.ToMessageBody());
  auto summary = Heads("Forwarded report");
  // The outer text body and the inner text part are both reported as bodies. After them come the
  // inner attachment and then a message line giving the inner subject and the file name it was
  // attached under.
  Append(summary, {"body: text/plain", "body: text/plain",
                   AttachmentLine("data.bin", "application/octet-stream", "attachment", "None", *data),
                   "message: Inner report | forwarded.eml"});
  return {"attached-eml", message, summary};
}

Golden NonAscii() {
  // The subject, display names and file names all carry escaped non-ASCII bytes. The summary
  // expects each one back byte for byte, so their encoding must survive writing and being read by
  // eml-check.
  const std::string subject =
      "\xC3\x9C" "berpr\xC3\xBC" "fung der Quartalsergebnisse f\xC3\xBCr M\xC3\xA4rz \xE2\x80\x93 Zusammenfassung "
      "f\xC3\xBCr das F\xC3\xBChrungsteam, die Abteilungsleiter und die Kollegen in \xE6\x9D\xB1\xE4\xBA\xAC";
  const Person from{"J\xC3\xBCrgen M\xC3\xBCller", "jm@example.com"};
  const Person zoe{"Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m", "zoe@example.com"};
  const Person lukasz{"\xC5\x81ukasz Nowak", "lukasz@example.com"};
  const Person soren{"S\xC3\xB8ren Kierkeg\xC3\xA5rd", "soren@example.com"};
  auto message = std::make_shared<MimeMessage>();
  message->From().Add(Mailbox(from));
  message->To().Add(Mailbox(zoe));
  message->To().Add(Mailbox(lukasz));
  message->Cc().Add(Mailbox(soren));
  message->SetSubject(subject);
  message->SetDate(Platform::DateTimeOffset(2024, 3, 1, 12, 30, 0, Platform::TimeSpan::FromHours(1)));
  message->SetMessageId("non-ascii@example.com");

  const std::string pdfName =
      "Pr\xC3\xA4sentation M\xC3\xA4rz 2024 \xE2\x80\x93 endg\xC3\xBCltige Fassung f\xC3\xBCr die "
      "Gesch\xC3\xA4" "ftsf\xC3\xBChrung und den Aufsichtsrat.pdf";
  const std::string textName = "\xC3\x9C" "bersicht.txt";
  auto pdf = PdfBytes();
  auto text = Shared("Zeile eins: Gr\xC3\xB6\xC3\x9F" "e\nZeile zwei: Ma\xC3\x9F" "e\n");
  BodyBuilder builder;
  builder.SetPlainText("Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBCnchen!\n");
  builder.FileAttachments().Add(pdfName, pdf);
  auto textPart = builder.FileAttachments().Add(textName, text);
  message->SetMessageBody(builder.ToMessageBody());
  // The two To mailboxes are expected joined by ", " in the order they were added, with the single
  // Cc mailbox in the cc field.
  auto summary = Heads(subject, from.Shown(), zoe.Shown() + ", " + lukasz.Shown(), soren.Shown());
  Append(summary, {"body: text/plain", AttachmentLine(pdfName, "application/pdf", "attachment", "None", *pdf),
                   AttachmentLine(textName, "text/plain", "attachment", "None", DecodedText(textPart, *text))});
  return {"non-ascii", message, summary};
}

std::vector<Golden> Goldens() {
  // The eml-check test matches this order by index against the checker's results, so a new layout
  // can go anywhere but must not be built twice.
  return {TextOnly(),      HtmlOnly(),   PlainAndHtml(),    HtmlWithInlineImages(), MixedTextAndPdf(),
          OneAttachment(), NothingSet(), AttachedMessage(), NonAscii()};
}

TEST(MimeMessageGolden, LayoutsMatchTheGoldenFiles) {
  const bool update = UpdatingGoldenFiles();
  // Only update mode creates the folder; in compare mode a missing folder shows up as an empty
  // read below.
  if (update) std::filesystem::create_directories(GoldenFolder());
  for (auto& golden : Goldens()) {
    SCOPED_TRACE(golden.name);
    const std::string written = Written(*golden.message);
    const std::string path = (GoldenFolder() / (golden.name + ".eml")).string();
    if (update) {
      // Binary mode writes the CR LF line ends exactly as produced.
      FILE* file = std::fopen(path.c_str(), "wb");
      ASSERT_NE(file, nullptr) << path;
      std::fwrite(written.data(), 1, written.size(), file);
      std::fclose(file);
      // Update mode compares nothing; it only rewrites each file.
      continue;
    }
    auto bytes = TestSupport::ScratchFolder::ReadFile(path);
    // An empty read is treated as a missing file, so an empty golden file fails here as well.
    ASSERT_FALSE(bytes.empty()) << path << " is missing; QUILLON_UPDATE_GOLDEN=1 writes it";
    const std::string expected(bytes.begin(), bytes.end());
    // Normalising both sides lets a file written on an earlier run match, even though boundaries,
    // ids and dates now differ.
    EXPECT_EQ(Normalise(written), Normalise(expected));
    // The file reads back as the same message, written byte for byte as it is.
    EXPECT_EQ(Written(*Parse(expected)), expected);
  }
  // The skip keeps an update run from reporting a pass when nothing was compared.
  if (update) GTEST_SKIP() << "golden files rewritten in " << GoldenFolder().string();
}

TEST(MimeMessageGolden, EmlCheckSummaryMatchesTheInput) {
  auto checker = EmlCheck();
  // Without the checker script the test is skipped, not failed.
  if (!checker) QUILLON_SKIP_WITHOUT_SHARED() << kEmlCheckMissing;
  auto goldens = Goldens();
  TestSupport::ScratchFolder folder;
  std::vector<std::string> files;
  for (auto& golden : goldens) {
    files.push_back(folder.File(golden.name + ".eml"));
    // The file-writing overload is used here, not the in-memory Written that the golden test uses,
    // so both write paths are covered.
    golden.message->WriteTo(FormatOptions::Default(), files.back());
  }
  std::string raw;
  auto summaries = EmlCheckSummaries(*checker, files, &raw);
  // Exactly one summary per file is required before matching by index; raw holds the checker's
  // full output to explain a mismatch.
  ASSERT_EQ(summaries.size(), goldens.size()) << raw;
  for (size_t i = 0; i < goldens.size(); ++i) {
    SCOPED_TRACE(goldens[i].name);
    // Any problem that eml-check reports fails the layout, even when its summary lines match.
    EXPECT_EQ(summaries[i].problems, std::vector<std::string>{});
    EXPECT_EQ(summaries[i].lines, goldens[i].summary);
  }
}

}  // namespace
}  // namespace Missive
