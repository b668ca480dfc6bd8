// Outlook messages of kind 7 (signed or encrypted, an "smime.p7m" attachment) and kind 10
// (clear-signed, the whole multipart/signed MIME message as the attachment).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msg_reader/mime/Base64.h"
#include "msg_reader/outlook/Message.h"
#include "testing/CmsFactory.h"
#include "testing/MessageBuilder.h"
#include "testing/TnefWriter.h"

namespace {

using RivUroraz::Outlook::Storage;
using TestSupport::MessageBuilder;
using TestSupport::MsgStorageBuilder;
using Message = Storage::Message;
using Attachment = Storage::Attachment;

// Copies the characters byte for byte; no terminator is added.
Platform::Bytes BytesOf(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

// Names of file attachments only, in stored order; embedded messages are skipped.
std::vector<std::string> FileNames(const Message& message) {
  std::vector<std::string> names;
  for (const auto& entry : message.Attachments()) {
    if (const auto* attachment = std::get_if<std::unique_ptr<Attachment>>(&entry)) names.push_back((*attachment)->FileName());
  }
  return names;
}

// at() throws std::out_of_range for a missing index, and std::get throws std::bad_variant_access
// when the entry is an embedded message, so misuse fails the test rather than reading a wrong
// entry.
const Attachment& AttachmentAt(const Message& message, size_t index) {
  return *std::get<std::unique_ptr<Attachment>>(message.Attachments().at(index));
}

// One CmsFactory serves every test of the suite. It exists between SetUpTestSuite and
// TearDownTestSuite, so factory_ may only be used inside test bodies.
class SignedOutlookMessage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { factory_ = new TestSupport::CmsFactory(); }
  static void TearDownTestSuite() {
    delete factory_;
    factory_ = nullptr;
  }

  // A message of the class with its own text body, a recipient and one attachment holding `data`.
  static std::unique_ptr<Message> Build(const std::string& messageClass, const std::string& attachmentName,
                                        const Platform::Bytes& data) {
    MessageBuilder builder;
    MsgStorageBuilder& root = builder.Root();
    // The stored subject and text body let each test tell content taken from the signed blob apart
    // from what the stored message holds.
    root.SetString(0x001A, messageClass).SetString(0x0037, "Signed subject").SetString(0x1000, "outer text");
    root.AddRecipient().SetString(0x3003, "to@example.org").SetInt32(0x0C15, 1);
    root.AddAttachment().SetString(0x3707, attachmentName).SetString(0x370E, "application/pkcs7-mime").SetBinary(0x3701, data);
    // false hands the stream to the message, so disposing the message also closes it.
    return Message::Open(builder.Build().OpenStream(), false);
  }

  static inline TestSupport::CmsFactory* factory_ = nullptr;
};

// Builds a multipart/mixed entity with a text and an HTML alternative, a base64 PDF, and a base64
// winmail.dat whose TNEF stream carries inner.txt. Signing or enveloping this entity gives the
// content under test.
std::string Entity() {
  const Platform::Bytes tnef = TestSupport::TnefWriter().Header().Version().SimpleAttachment("inner.txt", BytesOf("inner")).Build();
  return "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n"
         "--mix\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
         "--alt\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nsigned text\r\n"
         "--alt\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>signed</p>\r\n--alt--\r\n"
         "--mix\r\nContent-Type: application/pdf; name=report.pdf\r\nContent-Disposition: attachment; filename=report.pdf\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         RivUroraz::Mime::Decode::Base64::Encode(BytesOf("%PDF-1.4 x")) +
         "\r\n--mix\r\nContent-Type: application/ms-tnef; name=winmail.dat\r\n"
         "Content-Disposition: attachment; filename=winmail.dat\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         RivUroraz::Mime::Decode::Base64::Encode(tnef) + "\r\n--mix--\r\n";
}

TEST_F(SignedOutlookMessage, AttachedSignedBlobGivesItsContent) {
  TestSupport::CmsFactory::SignOptions options;
  options.streamed = true;
  // One signing time is set so that SigningTime can be compared with an exact value.
  options.signingTimes = {Platform::DateTime(2023, 4, 5, 6, 7, 8, Platform::DateTimeKind::Utc)};
  // When the smime.p7m of an IPM.Note.SMIME message is a readable signed blob, its content
  // replaces the stored text body and attachments. The subject stays the stored one.
  auto message = Build("IPM.Note.SMIME", "smime.p7m", factory_->Sign(BytesOf(Entity()), options));
  EXPECT_EQ(message->BodyText(), "signed text");
  EXPECT_EQ(message->BodyHtml(), "<p>signed</p>");
  // winmail.dat is unpacked into its inner.txt and is not listed itself; the PDF keeps its place
  // before it.
  EXPECT_EQ(FileNames(*message), (std::vector<std::string>{"report.pdf", "inner.txt"}));
  // The attachment data is the base64 part decoded back to its original bytes.
  EXPECT_EQ(*AttachmentAt(*message, 0).Data(), BytesOf("%PDF-1.4 x"));
  EXPECT_EQ(message->SignerName(), "Quillon Test Signer");
  ASSERT_TRUE(message->SigningTime());
  EXPECT_EQ(message->SigningTime()->UtcDateTime(), Platform::DateTime(2023, 4, 5, 6, 7, 8, Platform::DateTimeKind::Utc));
  // The system store does not know the test CA: a failed check is kept, a passed one never set.
  EXPECT_EQ(message->SignatureIsValid(), false);
  EXPECT_EQ(message->Subject(), "Signed subject");
}

TEST_F(SignedOutlookMessage, UnreadableSignedContentStaysAnAttachment) {
  // Four blobs the reader cannot turn into content: an encrypted one, a signed one under another
  // name, a signed one without a signer, and bytes that are no blob at all under an upper-case
  // name.
  const struct {
    const char* case_;
    std::string name;
    Platform::Bytes data;
  } cases[] = {
      {"enveloped", "smime.p7m", factory_->Enveloped(BytesOf(Entity()))},
      {"wrongly named", "other.p7m", factory_->Sign(BytesOf(Entity()), {})},
      {"without signer", "smime.p7m", factory_->WithoutSigners(BytesOf(Entity()))},
      {"damaged", "SMIME.P7M", BytesOf("not a blob")},
  };
  // In every case the message must read exactly as stored, with the attachment and its bytes
  // untouched and no signer reported.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.case_);
    auto message = Build("IPM.Note.SMIME", c.name, c.data);
    EXPECT_EQ(message->Subject(), "Signed subject");
    ASSERT_EQ(message->Recipients().size(), 1u);
    // The stored body comes back with a final CRLF appended by the text body's line rules.
    EXPECT_EQ(message->BodyText(), "outer text\r\n");
    EXPECT_EQ(FileNames(*message), std::vector<std::string>{c.name});
    EXPECT_EQ(*AttachmentAt(*message, 0).Data(), c.data);
    EXPECT_FALSE(message->SignatureIsValid());
    EXPECT_FALSE(message->SignerName());
  }
}

// first is the signed part itself. The detached signature below is made over exactly these bytes,
// so any change to first must happen before signing.
TEST_F(SignedOutlookMessage, ClearSignedMessage) {
  const std::string first =
      "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n"
      "--mix\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
      "--alt\r\nContent-Type: text/plain\r\n\r\nclear text\r\n"
      "--alt\r\nContent-Type: text/html\r\n\r\n<p>clear</p>\r\n--alt--\r\n"
      "--mix\r\nContent-Type: text/plain; name=notes.txt\r\nContent-Disposition: attachment; filename=notes.txt\r\n\r\n"
      "notes\r\n--mix--";
  TestSupport::CmsFactory::SignOptions options;
  // A detached signature holds no content, only the signature over first, which is what
  // multipart/signed carries.
  options.detached = true;
  const std::string mime =
      "From: signer@example.test\r\nSubject: signed\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256; boundary=\"sig\"\r\n\r\n"
      "--sig\r\n" + first + "\r\n--sig\r\nContent-Type: application/pkcs7-signature; name=smime.p7s\r\n"
      "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=smime.p7s\r\n\r\n" +
      RivUroraz::Mime::Decode::Base64::Encode(factory_->Sign(BytesOf(first), options)) + "\r\n--sig--\r\n";

  // Under the MultipartSigned class the attachment holds the whole MIME message, not a CMS blob.
  auto message = Build("IPM.Note.SMIME.MultipartSigned", "smime.p7m", BytesOf(mime));
  EXPECT_EQ(message->BodyText(), "clear text");
  EXPECT_EQ(message->BodyHtml(), "<p>clear</p>");
  // The smime.p7s signature part is not listed; only the file attachment of the signed content is.
  EXPECT_EQ(FileNames(*message), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(message->SignerName(), "Quillon Test Signer");
  EXPECT_EQ(message->SignatureIsValid(), false);  // the test CA is unknown to the system store

  // Content the MIME reader refuses (a signature without signer) leaves the attachment as it is.
  const std::string unsigned_ = mime.substr(0, mime.find("Content-Type: application/pkcs7-signature")) +
                                "Content-Type: application/pkcs7-signature; name=smime.p7s\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\n" +
                                RivUroraz::Mime::Decode::Base64::Encode(factory_->WithoutSigners(BytesOf(first))) +
                                "\r\n--sig--\r\n";
  // A signature without a signer leaves the message as stored: the outer text body and the
  // smime.p7m attachment.
  auto fallback = Build("IPM.Note.SMIME.MultipartSigned", "smime.p7m", BytesOf(unsigned_));
  EXPECT_EQ(fallback->BodyText(), "outer text\r\n");
  EXPECT_EQ(FileNames(*fallback), std::vector<std::string>{"smime.p7m"});
}

}  // namespace
