// The real-world samples of ../shared/corpus/msg and ../shared/corpus/cfb/unknown_properties.msg,
// opened as messages and read as the conversion reads them. Opening and every read either succeed
// or raise an exception of the project's hierarchy; the outcome of each file is printed. The
// named samples are then checked for what they are known to hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "msg_reader/outlook/Message.h"
#include "platform/Exception.h"
#include "testing/CorpusLocator.h"

namespace {

using RivUroraz::Outlook::Storage;
using Message = Storage::Message;
using Attachment = Storage::Attachment;

// Files made by a fuzzer (damaged on purpose) and the file whose recipient storage lists the root:
// these may end in an exception; every other sample must open and read completely.
bool MayFail(const std::string& name) {
  // Matches by substring, so any file whose name contains "clusterfuzz" anywhere is exempt, while
  // unknown_properties.msg must match the whole file name exactly.
  return name.find("clusterfuzz") != std::string::npos || name == "unknown_properties.msg";
}

// Result of one sample: the opening failure, if any, and each guarded read that threw. An empty
// opening with no reads means the file opened and read completely.
struct Outcome {
  std::string opening;             // "" when it opened, else the exception's type
  std::vector<std::string> reads;  // "what: type: message" per failed read
};

// Runs one read and records a project exception from it instead of letting it end the walk, so the
// later reads of the same message still run. Any other exception is not caught here and propagates
// to the caller.
template <typename Read>
void Guarded(Outcome& outcome, const char* what, Read read) {
  try {
    read();
  } catch (const Platform::Exception& e) {
    outcome.reads.push_back(std::string(what) + ": " + e.TypeName() + ": " + e.Message());
  }
}

// Everything the conversion reads, embedded messages included.
void Walk(const Message& message, Outcome& outcome) {
  // Only these four reads and attachment data are guarded. The sender, recipient and attachment
  // metadata reads below are not, so an exception from them leaves Walk and ends the walk of the
  // whole file.
  Guarded(outcome, "BodyHtml", [&] { (void)message.BodyHtml(); });
  Guarded(outcome, "BodyText", [&] { (void)message.BodyText(); });
  Guarded(outcome, "Subject", [&] { (void)message.Subject(); });
  Guarded(outcome, "SentOn", [&] { (void)message.SentOn(); });
  (void)message.Sender().Email;
  for (const auto& recipient : message.Recipients()) {
    (void)recipient->Email();
    (void)recipient->DisplayName();
    (void)recipient->Type();
  }
  for (const auto& entry : message.Attachments()) {
    if (const auto* attachment = std::get_if<std::unique_ptr<Attachment>>(&entry)) {
      (void)(*attachment)->FileName();
      (void)(*attachment)->ContentId();
      (void)(*attachment)->MimeType();
      (void)(*attachment)->IsInline();
      Guarded(outcome, "Data", [&] { (void)(*attachment)->Data(); });
    } else {
      // An entry that is not a file attachment holds an embedded message. It is walked into the
      // same outcome, so its failed reads are listed with the outer message's.
      Walk(*std::get<std::unique_ptr<Message>>(entry), outcome);
    }
  }
}

std::vector<std::filesystem::path> Samples(const std::filesystem::path& corpus) {
  std::vector<std::filesystem::path> files;
  // A missing msg folder is not an error; the list may then hold only the cfb sample or be empty.
  if (std::filesystem::is_directory(corpus / "msg")) {
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "msg")) {
      // The extension test is exact, so names ending in .MSG or lacking an extension are not
      // picked up.
      if (entry.is_regular_file() && entry.path().extension() == ".msg") files.push_back(entry.path());
    }
  }
  // Directory iteration order is unspecified; sorting keeps the printed order the same on every
  // run.
  std::sort(files.begin(), files.end());
  // Appended after the sort, so this sample, when present, is always listed last.
  if (std::filesystem::exists(corpus / "cfb" / "unknown_properties.msg")) files.push_back(corpus / "cfb" / "unknown_properties.msg");
  return files;
}

TEST(MessageCorpus, EveryFileOpensOrFailsWithinTheHierarchy) {
  // Provides corpus, the root under which Samples looks for the msg and cfb folders.
  QUILLON_REQUIRE_CORPUS(corpus);
  const std::vector<std::filesystem::path> files = Samples(corpus);
  if (files.empty()) QUILLON_SKIP_WITHOUT_SHARED() << "no .msg samples in " << corpus;

  std::map<std::string, size_t> tally;
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    Outcome outcome;
    try {
      // Exceptions from the reads Walk does not guard also land in the catch below and are
      // recorded as the opening outcome. So "open failed" can also mean a failure after the file
      // opened.
      std::unique_ptr<Message> message = Message::Open(path.string());
      Walk(*message, outcome);
      message->Dispose();
    } catch (const Platform::Exception& e) {
      outcome.opening = e.TypeName() + ": " + e.Message();
    } catch (const std::exception& e) {
      // Only exceptions outside the project's hierarchy get here, since the Platform::Exception
      // handler comes first. The file then counts as a test failure and is left out of the tally
      // and the printout.
      ADD_FAILURE() << name << " raised a foreign exception: " << e.what();
      continue;
    }
    // The opening text is "type: message", so the part before the first colon is the type;
    // "FormatException: bad header" gives "open failed (FormatException)". Opening failures are
    // tested first, so no file is counted under two results.
    const std::string result = !outcome.opening.empty() ? "open failed (" + outcome.opening.substr(0, outcome.opening.find(':')) + ")"
                               : outcome.reads.empty()  ? "opened, all reads succeeded"
                                                        : "opened, a read failed";
    // std::map keeps the tally sorted by result text, which is the order printed at the end.
    ++tally[result];
    std::cout << "  " << name << ": " << result;
    if (!outcome.opening.empty()) std::cout << " " << outcome.opening;
    for (const auto& read : outcome.reads) std::cout << "\n      " << read;
    std::cout << "\n";
    // Samples picked out by MayFail are only printed; every other sample must open and have no
    // failed read.
    if (!MayFail(name)) {
      EXPECT_TRUE(outcome.opening.empty()) << name << ": " << outcome.opening;
      // Only the first failed read goes into the failure message; all of them are printed above.
      EXPECT_TRUE(outcome.reads.empty()) << name << ": " << (outcome.reads.empty() ? "" : outcome.reads.front());
    }
  }
  std::cout << "msg corpus: " << files.size() << " files\n";
  for (const auto& [result, count] : tally) std::cout << "  " << count << " " << result << "\n";
}

class MessageCorpusSample : public ::testing::Test {
 protected:
  // Returns null when no corpus directory is located or the sample is missing, which the macro
  // below turns into a skip. An exception from Message::Open still propagates and fails the test.
  std::unique_ptr<Message> OpenSample(const std::string& name) {
    const auto located = TestSupport::CorpusDirectory();
    if (!located) return nullptr;
    const std::filesystem::path path = *located / "msg" / name;
    if (!std::filesystem::exists(path)) return nullptr;
    return Message::Open(path.string());
  }
};

// Declares variable and skips when it is null. The trailing << lets the use site add its
// semicolon, so the macro must stand as a statement of its own.
#define OPEN_SAMPLE_OR_SKIP(variable, name)                        \
  std::unique_ptr<Message> variable = OpenSample(name);            \
  if (!variable) QUILLON_SKIP_WITHOUT_SHARED() << "sample " << name << " is absent"

// Embedded messages are left out and stored order is kept, so indexes here can differ from those
// of Attachments().
std::vector<const Attachment*> FileAttachments(const Message& message) {
  std::vector<const Attachment*> attachments;
  for (const auto& entry : message.Attachments()) {
    if (const auto* attachment = std::get_if<std::unique_ptr<Attachment>>(&entry)) attachments.push_back(attachment->get());
  }
  return attachments;
}

TEST_F(MessageCorpusSample, QuickSubject) {
  OPEN_SAMPLE_OR_SKIP(message, "poi-quick.msg");
  EXPECT_EQ(message->Subject(), "Test the content transformer");
}

TEST_F(MessageCorpusSample, ChineseTraditionalHtml) {
  OPEN_SAMPLE_OR_SKIP(message, "poi-chinese-traditional.msg");
  const std::optional<std::string> html = message->BodyHtml();
  ASSERT_TRUE(html);
  // The search text is a UTF-8 literal, so this holds only if BodyHtml returns the body in UTF-8.
  EXPECT_NE(html->find("中文測試"), std::string::npos);
}

TEST_F(MessageCorpusSample, InlineImages) {
  OPEN_SAMPLE_OR_SKIP(message, "poi-attachment_msg_inlineImg.msg");
  std::vector<std::string> names;
  for (const Attachment* attachment : FileAttachments(*message)) {
    names.push_back(attachment->FileName());
    SCOPED_TRACE(attachment->FileName());
    EXPECT_TRUE(attachment->IsInline());
    EXPECT_TRUE(attachment->ContentId() && !attachment->ContentId()->empty());
    // Both values are optional, and each check fails when the value is absent, not only when it
    // differs.
    EXPECT_TRUE(attachment->MimeType() && attachment->MimeType()->starts_with("image/"));
  }
  // Sorted so the comparison does not depend on the order in which the message stores its
  // attachments.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"image001.png", "image002.png", "image003.png", "image006.jpg"}));
}

TEST_F(MessageCorpusSample, NoRecipientAddressJpegs) {
  OPEN_SAMPLE_OR_SKIP(message, "poi-no_recipient_address.msg");
  const auto attachments = FileAttachments(*message);
  // Only file attachments are counted, so an embedded message would not count toward the eleven.
  ASSERT_EQ(attachments.size(), 11u);
  for (const Attachment* attachment : attachments) {
    SCOPED_TRACE(attachment->FileName());
    EXPECT_TRUE(attachment->FileName().ends_with(".jpg"));
    EXPECT_FALSE(attachment->IsInline());
  }
}

TEST_F(MessageCorpusSample, EmbeddedMessageThenPdf) {
  OPEN_SAMPLE_OR_SKIP(message, "poi-attachment_msg_pdf.msg");
  // The size check is an ASSERT because index 1 is read below. Order matters: the embedded message
  // comes first, the PDF second.
  ASSERT_EQ(message->Attachments().size(), 2u);
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<Message>>(message->Attachments()[0]));
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Attachment>>(message->Attachments()[1]));
  EXPECT_EQ(std::get<std::unique_ptr<Attachment>>(message->Attachments()[1])->FileName(), "smbprn.00009008.KdcPjl.pdf");
}

TEST_F(MessageCorpusSample, ClearSignedValid) {
  OPEN_SAMPLE_OR_SKIP(message, "poi-logsat.com_signatures_valid.msg");
  // Kind 10 is the clear-signed kind; this sample yields a plain text body and no attachment is
  // left over.
  EXPECT_EQ(message->Type(), 10);
  EXPECT_TRUE(message->BodyText().starts_with("This is a valid digitally signed email.")) << message->BodyText();
  EXPECT_TRUE(message->Attachments().empty());
}

TEST_F(MessageCorpusSample, GpgSigned) {
  OPEN_SAMPLE_OR_SKIP(message, "pl-gpg_signed.msg");
  // This sample also reads as kind 10 but, unlike the one above, keeps its signature file as an
  // ordinary attachment.
  EXPECT_EQ(message->Type(), 10);
  EXPECT_TRUE(message->BodyText().starts_with("This is yet another test.")) << message->BodyText();
  const auto attachments = FileAttachments(*message);
  ASSERT_EQ(attachments.size(), 1u);
  EXPECT_EQ(attachments[0]->FileName(), "signature.asc");
}

}  // namespace
