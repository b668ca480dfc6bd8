/*
 * Tests SignedCms against blobs built by a CmsFactory that the whole suite shares, and against
 * certificates issued by the same factory. They cover attached content in both DER and streamed
 * BER, and detached signatures checked against the right and the wrong content. They also cover
 * input that is not signed data, and the exception's type name and message prefix. The last test
 * checks certificate simple names, chain checks and a DER round trip.
 */
#include "platform/SignedCms.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/CmsFactory.h"

namespace {

using Platform::CryptographicException;
using Platform::SignedCms;

// Copies the characters of `text` without a terminating zero, so blobs and content compare byte
// for byte.
Platform::Bytes Bytes(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

class SignedCmsTest : public ::testing::Test {
 protected:
  // Builds the factory once before the suite's first test; every test uses the same factory and
  // the same test store.
  static void SetUpTestSuite() { factory_ = new TestSupport::CmsFactory(); }
  static void TearDownTestSuite() {
    delete factory_;
    factory_ = nullptr;
  }
  static inline TestSupport::CmsFactory* factory_ = nullptr;
};

TEST_F(SignedCmsTest, AttachedDerAndStreamedBer) {
  const Platform::Bytes content = Bytes("Content-Type: text/plain\r\n\r\nhello\r\n");
  // Each encoding runs the same checks; SCOPED_TRACE tags any failure with the encoding being
  // checked.
  for (bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "BER" : "DER");
    TestSupport::CmsFactory::SignOptions options;
    options.streamed = streamed;
    options.signingTimes = {Platform::DateTime(2022, 1, 2, 3, 4, 5, Platform::DateTimeKind::Utc)};
    const Platform::Bytes blob = factory_->Sign(content, options);
    if (streamed) {
      // The byte after the outer tag is the length octet, and 0x80 there means indefinite length.
      EXPECT_EQ(blob[1], 0x80);  // indefinite length
    }
    const SignedCms cms = SignedCms::Decode(blob);
    EXPECT_FALSE(cms.IsDetached());
    EXPECT_EQ(cms.Content(), content);
    EXPECT_EQ(cms.Certificates().size(), 2u);
    const auto signers = cms.SignerInfos();
    ASSERT_EQ(signers.size(), 1u);
    ASSERT_TRUE(signers[0].Certificate);
    EXPECT_EQ(*signers[0].Certificate, factory_->SignerCertificate());
    EXPECT_EQ(signers[0].SigningTimes,
              std::vector<Platform::DateTime>{Platform::DateTime(2022, 1, 2, 3, 4, 5, Platform::DateTimeKind::Utc)});
    // The factory's store accepts the signer's chain, but the default store does not, so the chain
    // step fails there. With verifySignatureOnly set, that chain step is skipped.
    EXPECT_NO_THROW(cms.CheckSignature({}, factory_->TestStore()));
    EXPECT_THROW(cms.CheckSignature({}, Platform::X509TrustStore::Default()), CryptographicException);
    EXPECT_NO_THROW(cms.CheckSignature({}, Platform::X509TrustStore::Default(), true));
  }
}

TEST_F(SignedCmsTest, DetachedSignatureNeedsItsContent) {
  TestSupport::CmsFactory::SignOptions options;
  options.detached = true;
  const SignedCms cms = SignedCms::Decode(factory_->Sign(Bytes("signed"), options));
  EXPECT_TRUE(cms.IsDetached());
  EXPECT_TRUE(cms.Content().empty());
  EXPECT_NO_THROW(cms.CheckSignature(Bytes("signed"), factory_->TestStore()));
  // Content that differs by the case of one letter fails the signature check.
  EXPECT_THROW(cms.CheckSignature(Bytes("Signed"), factory_->TestStore()), CryptographicException);
}

TEST_F(SignedCmsTest, OtherContentFails) {
  EXPECT_THROW(SignedCms::Decode(Bytes("not a CMS message")), CryptographicException);
  EXPECT_THROW(SignedCms::Decode({}), CryptographicException);
  EXPECT_THROW(SignedCms::Decode(factory_->Enveloped(Bytes("secret"))), CryptographicException);
  // Signed data without signers still decodes, and only CheckSignature rejects it.
  const SignedCms unsigned_ = SignedCms::Decode(factory_->WithoutSigners(Bytes("x")));
  EXPECT_TRUE(unsigned_.SignerInfos().empty());
  EXPECT_THROW(unsigned_.CheckSignature({}, factory_->TestStore()), CryptographicException);
  try {
    SignedCms::Decode(Bytes("junk"));
  } catch (const CryptographicException& e) {
    EXPECT_EQ(e.TypeName(), "System.Security.Cryptography.CryptographicException");
    // rfind with position 0 returns 0 only when the message starts with the prefix.
    EXPECT_EQ(e.Message().rfind("The CMS message could not be decoded: ", 0), 0u) << e.Message();
  }
}

TEST_F(SignedCmsTest, CertificateNamesAndChains) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> subject;
    std::string simpleName;
  };
  // The expected names prefer CN, then OU, then O, then emailAddress; an empty subject gives "".
  const std::vector<Case> cases = {
      {{{"O", "Org"}, {"OU", "Unit"}, {"CN", "Common"}}, "Common"},
      {{{"O", "Org"}, {"OU", "Unit"}}, "Unit"},
      {{{"O", "Org"}}, "Org"},
      {{{"emailAddress", "only@example.test"}}, "only@example.test"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.simpleName);
    const Platform::X509Certificate certificate = factory_->IssueCertificate(c.subject, false);
    EXPECT_EQ(certificate.SimpleName(), c.simpleName);
    EXPECT_TRUE(certificate.Verify(factory_->TestStore(), {}));
    EXPECT_FALSE(certificate.Verify(Platform::X509TrustStore::Default(), {}));
  }
  EXPECT_EQ(factory_->SignerCertificate().Issuer(), "CN=Quillon Test CA,O=Quillon Tests");
  // The self-signed certificate fails even with the CA offered as an extra certificate.
  EXPECT_FALSE(factory_->SelfSignedCertificate().Verify(factory_->TestStore(), {factory_->CaCertificate()}));
  const Platform::X509Certificate again = Platform::X509Certificate::FromDer(factory_->CaCertificate().RawData());
  EXPECT_EQ(again, factory_->CaCertificate());
  EXPECT_THROW(Platform::X509Certificate::FromDer(Bytes("x")), CryptographicException);
}

}  // namespace
