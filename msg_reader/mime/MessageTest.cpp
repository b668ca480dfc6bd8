/*
 * Exercises message loading end to end: each test turns text into bytes, passes it to
 * Message::Load, and checks the chosen text and HTML body parts, the attachment list and its
 * names, and the altered flag. Other tests cover multipart splitting, TNEF expansion, the nesting
 * limit and signature checking. The helpers build inputs: Crlf rewrites LF text with CR LF, Bytes
 * copies text into bytes, Load wraps Message::Load with test defaults, and AttachmentNames
 * flattens the attachment list. The signed tests share one CmsFactory per suite, which signs
 * content and supplies a trust store holding its test CA.
 */
#include "msg_reader/mime/Message.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msg_reader/mime/Base64.h"
#include "msg_reader/mime/SignedContent.h"
#include "platform/MemoryStream.h"
#include "platform/X509Certificate.h"
#include "testing/CmsFactory.h"
#include "testing/ExpectedError.h"
#include "testing/FakeEnvironment.h"
#include "testing/TnefWriter.h"

namespace {

using RivUroraz::Mime::Message;
using RivUroraz::Mime::MessagePart;

// Text with LF line ends written as CR LF.
std::string Crlf(std::string_view text) {
  // An LF gets a CR in front of it, and every other character, including an existing CR, is copied
  // unchanged; for example "a\nb" becomes "a\r\nb".
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

Platform::Bytes Bytes(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

// The argument order differs from Message::Load: bodies come second and replaceInline last, so
// most tests pass only the text. A null store leaves the check to the system store, which the
// signed tests rely on.
std::unique_ptr<Message> Load(std::string_view text, bool loadBodies = true,
                              std::shared_ptr<const Platform::X509TrustStore> store = nullptr, bool replaceInline = false) {
  return Message::Load(Bytes(text), replaceInline, loadBodies, std::move(store));
}

std::vector<std::string> AttachmentNames(const Message& message) {
  std::vector<std::string> names;
  if (message.AttachmentParts()) {
    for (const auto& part : *message.AttachmentParts()) names.push_back(part->Name().value_or("<none>"));
  }
  return names;
}

// The third part comes after the closing "--b1--" line, so it must not become a child; the test
// expects exactly two. The preamble before the first boundary is dropped as well.
const char* const kAlternative =
    "From: a@example.com\n"
    "Subject: alternative\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/alternative; boundary=\"b1\"\n"
    "\n"
    "preamble\n"
    "--b1\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "Gr=C3=BC=C3=9Fe\n"
    "--b1\n"
    "Content-Type: text/html; charset=utf-8\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "PHA+aGk8L3A+\n"
    "--b1--\n"
    "--b1\n"
    "Content-Type: text/plain\n"
    "\n"
    "after the closing boundary\n";

// Each text is loaded in LF and in CR LF form, and SCOPED_TRACE labels a failure by whether a CR
// is present. The quoted-printable part decodes to UTF-8 bytes and the base64 part to "<p>hi</p>".
// Neither body keeps the line end before the next boundary.
TEST(MimeMessage, AlternativeBodiesWithCrLfOrLfLines) {
  for (const std::string& text : {std::string(kAlternative), Crlf(kAlternative)}) {
    SCOPED_TRACE(text.find('\r') != std::string::npos ? "CR LF" : "LF");
    auto message = Load(text);
    ASSERT_TRUE(message->TextBodyPart());
    ASSERT_TRUE(message->HtmlBodyPart());
    EXPECT_EQ(message->TextBodyPart()->GetBodyAsText(), "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(message->HtmlBodyPart()->GetBodyAsText(), "<p>hi</p>");
    EXPECT_EQ(message->RootPart()->Children().size(), 2u);
    EXPECT_FALSE(message->AttachmentParts());
    EXPECT_FALSE(message->IsAltered());
    EXPECT_EQ(message->Headers()->SubjectText(), "alternative");
  }
}

// A message that is not multipart keeps its trailing CR LF in the body, unlike a child part, whose
// last line end belongs to the next boundary line. Loading from a null stream throws
// ArgumentNullException.
TEST(MimeMessage, SinglePartWithoutAttachments) {
  auto message = Load("Subject: x\r\nContent-Type: text/plain\r\n\r\nhello\r\n");
  ASSERT_TRUE(message->TextBodyPart());
  EXPECT_EQ(message->TextBodyPart()->GetBodyAsText(), "hello\r\n");
  EXPECT_FALSE(message->HtmlBodyPart());
  EXPECT_FALSE(message->AttachmentParts().has_value());
  EXPECT_THROW(Message::Load(static_cast<Platform::Stream*>(nullptr), false, true), Platform::ArgumentNullException);
}

// Each case passes the boundary "b". Text before the first boundary line is dropped, and empty
// pieces are skipped. A piece loses its final line end, and the closing line stops the split.
// Without a closing line the last piece is still kept. Trailing spaces after a boundary line still
// match, and a closing line before any opening line gives nothing.
TEST(MimeMessage, SplitPieces) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> pieces;
  };
  const std::vector<Case> cases = {
      {"LF", "x\n--b\nA\n--b\nB\n--b--\nC\n", {"A", "B"}},
      {"CR LF", "--b\r\nA\r\n--b\r\n\r\n--b\r\nB\r\nB\r\n--b--", {"A", "B\r\nB"}},
      {"no closing line", "--b\nA\n--b\nB\n", {"A", "B"}},
      {"closing first", "--b--\n--b\nA\n", {}},
      {"no boundary", "A\nB\n", {}},
      {"padded boundary line", "--b  \nA\n--b--  \n", {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> pieces;
    for (const Platform::Bytes& piece : MessagePart::GetMultiPartParts(Bytes(c.body), "b")) pieces.emplace_back(piece.begin(), piece.end());
    EXPECT_EQ(pieces, c.pieces);
  }
}

// An HTML part with disposition attachment is not chosen as the HTML body; it is listed under its
// disposition file name.
TEST(MimeMessage, HtmlAttachmentIsNotTakenAsBody) {
  auto message = Load(
      "Content-Type: multipart/mixed; boundary=b\n\n"
      "--b\nContent-Type: text/plain\n\nbody\n"
      "--b\nContent-Type: text/html\nContent-Disposition: attachment; filename=page.html\n\n<p>file</p>\n"
      "--b--\n");
  EXPECT_FALSE(message->HtmlBodyPart());
  EXPECT_EQ(message->TextBodyPart()->GetBodyAsText(), "body");
  EXPECT_EQ(AttachmentNames(*message), std::vector<std::string>{"page.html"});
}

// With LANG fixed to "C", the expected default name is "Nameless". The cases follow FindFileName's
// order. The type's name beats the disposition file name, and a disposition name loses the ':'
// that is invalid in file names. A description gets the type's extension (".png"), and an embedded
// message takes its subject plus ".eml". A part with none of these gets the default name plus
// ".zip". The plain part is the body, so five names remain.
TEST(MimeMessage, AttachmentNames) {
  auto fake = std::make_shared<TestSupport::FakeEnvironment>();
  fake->SetVariable("LANG", "C");
  TestSupport::ScopedEnvironmentSource installed(fake);
  auto message = Load(
      "Content-Type: multipart/mixed; boundary=b\n\n"
      "--b\nContent-Type: text/plain\n\nbody\n"
      "--b\nContent-Type: application/pdf; name=\"by type.pdf\"\nContent-Disposition: attachment; filename=ignored.pdf\n\nx\n"
      "--b\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=\"by:disposition.pdf\"\n\nx\n"
      "--b\nContent-Type: image/png\nContent-Description: logo\n\nx\n"
      "--b\nContent-Type: message/rfc822\n\nSubject: inner subject\n\ninner\n"
      "--b\nContent-Type: application/zip\n\nx\n"
      "--b--\n");
  EXPECT_EQ(AttachmentNames(*message), (std::vector<std::string>{"by type.pdf", "bydisposition.pdf", "logo.png",
                                                                 "inner subject.eml", "Nameless.zip"}));
}

// With loadBodies false, the attachment keeps its name but gets an empty body, and the message
// reports itself as altered.
TEST(MimeMessage, SkippedAttachmentBodiesMarkTheMessageAltered) {
  auto message = Load(
      "Content-Type: multipart/mixed; boundary=b\n\n"
      "--b\nContent-Type: text/plain\n\nbody\n"
      "--b\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=a.pdf\n\n%PDF\n"
      "--b--\n",
      false);
  EXPECT_TRUE(message->IsAltered());
  ASSERT_EQ(AttachmentNames(*message), std::vector<std::string>{"a.pdf"});
  EXPECT_TRUE((*message->AttachmentParts())[0]->Bytes()->empty());
}

// Removing an entry through the list returned by AttachmentParts flips IsAltered, so changes made
// through that list after loading are noticed.
TEST(MimeMessage, ChangingTheAttachmentListMarksTheMessageAltered) {
  auto message = Load(
      "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody\n"
      "--b\nContent-Type: application/pdf; name=a.pdf\n\nx\n--b--\n");
  ASSERT_TRUE(message->AttachmentParts());
  EXPECT_FALSE(message->IsAltered());
  message->AttachmentParts()->RemoveAt(0);
  EXPECT_TRUE(message->IsAltered());
}

// Both images carry content ids, but only the png is referenced, twice, as "cid:img1@x". The test
// expects the png to report IsInline and the gif not to. With replaceInline on, both references
// become the same data URL and only the gif stays listed.
TEST(MimeMessage, InlineImagesAreFoundAndReplaced) {
  const std::string text =
      "Content-Type: multipart/related; boundary=b\n\n"
      "--b\nContent-Type: text/html\n\n<img src=\"cid:img1@x\"><img src=\"cid:img1@x\">\n"
      "--b\nContent-Type: image/png\nContent-ID: <img1@x>\nContent-Transfer-Encoding: base64\n\niVBORw==\n"
      "--b\nContent-Type: image/gif\nContent-ID: <unused@x>\n\nGIF\n"
      "--b--\n";
  auto kept = Load(text);
  ASSERT_EQ(AttachmentNames(*kept).size(), 2u);
  EXPECT_TRUE((*kept->AttachmentParts())[0]->IsInline());
  EXPECT_FALSE((*kept->AttachmentParts())[1]->IsInline());

  auto replaced = Load(text, true, nullptr, true);
  EXPECT_EQ(replaced->HtmlBodyPart()->GetBodyAsText(),
            "<img src=\"data:image/png;base64,iVBORw==\"><img src=\"data:image/png;base64,iVBORw==\">");
  ASSERT_EQ(AttachmentNames(*replaced).size(), 1u);
  EXPECT_EQ((*replaced->AttachmentParts())[0]->MediaType().MediaType(), "image/gif");
}

// Builds a TNEF stream with a message-level property list of two properties: a subject and the
// HTML body text. It then adds an attachment named "one.txt" and a second attachment record,
// numbered 2, that has render data and the data "2" but no name.
Platform::Bytes TwoFileWinmail() {
  TestSupport::TnefPropertyList html;
  html.Unicode(0x0037, "Body subject").Binary(0x1013, Bytes("<b>from tnef</b>"));
  return TestSupport::TnefWriter()
      .Header()
      .Version()
      .Attribute(1, TestSupport::TnefWriter::MapiProperties, html.Build())
      .SimpleAttachment("one.txt", Bytes("1"))
      .Attribute(2, TestSupport::TnefWriter::AttachRenderData, TestSupport::TnefWriter::RenderData())
      .Attribute(2, TestSupport::TnefWriter::AttachData, Bytes("2"))
      .Build();
}

// The base64 winmail part is replaced by the two files it holds. The nameless file gets the
// default name "Nameless" with no extension, and its disposition records its one-byte size. A part
// whose body is not TNEF data leaves no attachments at all, so the winmail part itself is not kept
// either.
TEST(MimeMessage, WinmailIsReplacedByItsFiles) {
  auto fake = std::make_shared<TestSupport::FakeEnvironment>();
  fake->SetVariable("LANG", "C");
  TestSupport::ScopedEnvironmentSource installed(fake);
  const std::string text = "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody\n"
                           "--b\nContent-Type: application/ms-tnef; name=\"WINMAIL.DAT\"\nContent-Transfer-Encoding: base64\n\n" +
                           RivUroraz::Mime::Decode::Base64::Encode(TwoFileWinmail()) + "\n--b--\n";
  auto message = Load(text);
  EXPECT_EQ(AttachmentNames(*message), (std::vector<std::string>{"one.txt", "Nameless"}));
  ASSERT_TRUE(message->HtmlBodyPart());  // the TNEF body record is flagged as the HTML body
  EXPECT_EQ(message->HtmlBodyPart()->GetBodyAsText(), "<b>from tnef</b>");
  EXPECT_EQ(*(*message->AttachmentParts())[1]->Bytes(), Bytes("2"));
  EXPECT_EQ((*message->AttachmentParts())[1]->Disposition()->Size(), 1);

  auto broken = Load("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbody\n"
                     "--b\nContent-Type: application/ms-tnef; name=winmail.dat\n\nnot tnef at all\n--b--\n");
  EXPECT_TRUE(AttachmentNames(*broken).empty());  // readable but empty: dropped
}

// Forty nested multiparts: the part met at the depth limit is kept whole and collected.
TEST(MimeMessage, NestingStopsAtTheDepthLimit) {
  // Boundaries end in "x" so that none starts with another ("--b1" would match "--b10").
  std::string text = "Content-Type: multipart/mixed; boundary=b0x\n\n";
  // Closing lines are prepended, so the innermost closes first; after two levels, closing is
  // "--b1x--\n--b0x--\n".
  std::string closing;
  for (int i = 0; i < 40; ++i) {
    text += "--b" + std::to_string(i) + "x\nContent-Type: multipart/mixed; boundary=b" + std::to_string(i + 1) + "x\n\n";
    closing = "--b" + std::to_string(i) + "x--\n" + closing;
  }
  // The text part sits inside 41 multiparts (b0x to b40x), beyond kMaxDepth 32. The multipart
  // reached at the limit becomes a single application/octet-stream leaf whose raw body still holds
  // "--b40x". That leaf is an attachment, so no text body is found.
  text += "--b40x\nContent-Type: text/plain\n\ndeep\n--b40x--\n" + closing;
  auto message = Load(text);
  const auto names = AttachmentNames(*message);
  ASSERT_EQ(names.size(), 1u);
  const auto& cut = (*message->AttachmentParts())[0];
  EXPECT_EQ(cut->MediaType().MediaType(), "application/octet-stream");
  EXPECT_FALSE(cut->IsMultiPart());
  const std::string raw(cut->Bytes()->begin(), cut->Bytes()->end());
  EXPECT_NE(raw.find("--b40x"), std::string::npos);
  EXPECT_FALSE(message->TextBodyPart());
}

// ---- Signed content -----------------------------------------------------------------------------

class SignedMimeMessage : public ::testing::Test {
 protected:
  // One factory serves the whole suite; TearDownTestSuite deletes it and resets the pointer.
  static void SetUpTestSuite() { factory_ = new TestSupport::CmsFactory(); }
  static void TearDownTestSuite() {
    delete factory_;
    factory_ = nullptr;
  }

  // A multipart/signed message over `first` (the signed part, CR LF line ends) with the signature.
  static std::string MultipartSigned(const std::string& first, const Platform::Bytes& signature) {
    // The CR LF before the next "--sig" belongs to the boundary line, so the piece the split cuts
    // is exactly `first`, the bytes that were signed. The signature travels as a base64 attachment
    // named smime.p7s.
    return "From: signer@example.test\r\nSubject: signed\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=sha-256; boundary=\"sig\"\r\n\r\n"
           "This is an S/MIME signed message\r\n\r\n--sig\r\n" +
           first + "\r\n--sig\r\nContent-Type: application/pkcs7-signature; name=smime.p7s\r\n"
                   "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=smime.p7s\r\n\r\n" +
           RivUroraz::Mime::Decode::Base64::Encode(signature) + "\r\n--sig--\r\n";
  }

  static inline TestSupport::CmsFactory* factory_ = nullptr;
};

// The signed entity is itself multipart/alternative, so a verified message still takes its text
// and HTML bodies from inside it.
const char* const kSignedEntity =
    "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
    "--alt\r\nContent-Type: text/plain\r\n\r\nsigned text\r\n"
    "--alt\r\nContent-Type: text/html\r\n\r\n<p>signed</p>\r\n--alt--\r\n";

TEST_F(SignedMimeMessage, DetachedSignatureVerifiesWithTheTestStore) {
  TestSupport::CmsFactory::SignOptions options;
  options.detached = true;
  options.signingTimes = {Platform::DateTime(2023, 4, 5, 6, 7, 8, Platform::DateTimeKind::Utc)};
  const std::string first = kSignedEntity;
  const std::string text = MultipartSigned(first, factory_->Sign(Bytes(first), options));
  auto store = std::make_shared<const Platform::X509TrustStore>(factory_->TestStore());

  auto message = Load(text, true, store);
  EXPECT_EQ(message->SignatureIsValid(), true);
  EXPECT_EQ(message->SignerName(), "Quillon Test Signer");
  ASSERT_TRUE(message->SigningTime());
  EXPECT_EQ(message->SigningTime()->UtcDateTime(), Platform::DateTime(2023, 4, 5, 6, 7, 8, Platform::DateTimeKind::Utc));
  ASSERT_TRUE(message->TextBodyPart());
  EXPECT_EQ(message->TextBodyPart()->GetBodyAsText(), "signed text");
  EXPECT_EQ(message->HtmlBodyPart()->GetBodyAsText(), "<p>signed</p>");
  EXPECT_FALSE(message->AttachmentParts());  // "smime.p7s" is not listed

  // Stored with bare LF line ends: the signed part is put back into CR LF form before checking.
  std::string bareLf;
  for (char c : text) {
    if (c != '\r') bareLf += c;
  }
  EXPECT_EQ(Load(bareLf, true, store)->SignatureIsValid(), true);

  // The system store does not know the test CA.
  EXPECT_EQ(Load(text)->SignatureIsValid(), false);

  // One byte of the signed text changed.
  std::string altered = text;
  // Replaces the 11 characters of "signed text", so the content no longer matches what was signed;
  // the result is an invalid signature rather than an exception.
  altered.replace(altered.find("signed text"), 11, "signed TEXT");
  EXPECT_EQ(Load(altered, true, store)->SignatureIsValid(), false);
}

// A self-signed signer does not chain to the test CA, so the signature is invalid while the signer
// name and bodies are still read.
TEST_F(SignedMimeMessage, SelfSignedIsNotValid) {
  TestSupport::CmsFactory::SignOptions options;
  options.detached = true;
  options.selfSigned = true;
  const std::string first = kSignedEntity;
  auto message = Load(MultipartSigned(first, factory_->Sign(Bytes(first), options)), true,
                      std::make_shared<const Platform::X509TrustStore>(factory_->TestStore()));
  EXPECT_EQ(message->SignatureIsValid(), false);
  EXPECT_EQ(message->SignerName(), "Quillon Self Signed");
  EXPECT_EQ(message->TextBodyPart()->GetBodyAsText(), "signed text");
}

// With an attached signature, the content inside the signature wins. The text body comes from the
// signed inner part, not the outer first part, and keeps its trailing CR LF because the inner part
// is not a multipart child.
TEST_F(SignedMimeMessage, AttachedSignatureGivesTheInnerBodies) {
  TestSupport::CmsFactory::SignOptions options;
  options.streamed = true;
  const std::string inner = "Content-Type: text/plain\r\n\r\ninner text\r\n";
  const std::string outerFirst = "Content-Type: text/plain\r\n\r\nouter text\r\n";
  auto message = Load(MultipartSigned(outerFirst, factory_->Sign(Bytes(inner), options)), true,
                      std::make_shared<const Platform::X509TrustStore>(factory_->TestStore()));
  EXPECT_EQ(message->SignatureIsValid(), true);
  ASSERT_TRUE(message->TextBodyPart());
  EXPECT_EQ(message->TextBodyPart()->GetBodyAsText(), "inner text\r\n");
}

// Signature data without signers, an enveloped blob and bytes that are not CMS all make loading
// throw CryptographicException.
TEST_F(SignedMimeMessage, SignaturesWithoutSignersFail) {
  const std::string first = kSignedEntity;
  EXPECT_THROW(Load(MultipartSigned(first, factory_->WithoutSigners(Bytes(first)))), Platform::CryptographicException);
  EXPECT_THROW(Load(MultipartSigned(first, factory_->Enveloped(Bytes(first)))), Platform::CryptographicException);
  EXPECT_THROW(Load(MultipartSigned(first, Bytes("garbage"))), Platform::CryptographicException);
}

// Process on an attached blob, given no separate content, returns the embedded bytes and reports
// the signer certificate and name.
TEST_F(SignedMimeMessage, ProcessSignedContentOfAnAttachedBlob) {
  TestSupport::CmsFactory::SignOptions options;
  options.signingTimes = {Platform::DateTime(2020, 1, 1, 0, 0, 0, Platform::DateTimeKind::Utc),
                          Platform::DateTime(2021, 2, 2, 0, 0, 0, Platform::DateTimeKind::Utc)};
  const Platform::Bytes blob = factory_->Sign(Bytes(kSignedEntity), options);
  auto store = std::make_shared<const Platform::X509TrustStore>(factory_->TestStore());
  const auto result = RivUroraz::Mime::SignedContent::Process(blob, {}, store);
  EXPECT_EQ(result.Content, Bytes(kSignedEntity));
  EXPECT_EQ(result.SigningTime->UtcDateTime().Year(), 2021);  // the last attribute wins
  EXPECT_EQ(result.SignatureIsValid, false);                  // the second was added after signing
  ASSERT_TRUE(result.SignerCertificate);
  EXPECT_EQ(*result.SignerCertificate, factory_->SignerCertificate());
  EXPECT_EQ(result.SignerName, "Quillon Test Signer");

  options.signingTimes.pop_back();
  const auto once = RivUroraz::Mime::SignedContent::Process(factory_->Sign(Bytes(kSignedEntity), options), {}, store);
  EXPECT_EQ(once.SignatureIsValid, true);
  EXPECT_EQ(once.SigningTime->UtcDateTime().Year(), 2020);

  // The options are reset, so only includeCertificates differs from the defaults. Without embedded
  // certificates there is no signer certificate or name and the check fails, while the signing
  // time is still read.
  options = {};
  options.includeCertificates = false;
  const auto bare = RivUroraz::Mime::SignedContent::Process(factory_->Sign(Bytes("x"), options), {}, store);
  EXPECT_EQ(bare.SignatureIsValid, false);
  EXPECT_FALSE(bare.SignerCertificate);
  EXPECT_FALSE(bare.SignerName);
  EXPECT_TRUE(bare.SigningTime);
}

}  // namespace
