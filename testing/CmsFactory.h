// File: testing/CmsFactory.h
//
// CmsFactory: signed and encrypted CMS content made with OpenSSL at test time (nothing is
// committed). It makes a test CA with a signer certificate it issued, and a self-signed
// certificate, all with P-256 keys, and signs content with either: attached (DER, or streamed BER
// with indefinite lengths), detached, with chosen signing times, with or without the certificates.
// It also makes enveloped (encrypted) data and signed data without any signer.
//
// Example:
//   TestSupport::CmsFactory cms;
//   Platform::Bytes p7m = cms.Sign(mimeEntity, {});
//   auto store = cms.TestStore();   // trusts the test CA only
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Bytes.h"
#include "platform/DateTime.h"
#include "platform/X509Certificate.h"

namespace TestSupport {

class CmsFactory {
 public:
  struct SignOptions {
    bool selfSigned = false;      // sign with the self-signed certificate instead of the CA's signer
    bool detached = false;        // leave the content out
    bool streamed = false;        // BER with indefinite lengths (the form mail programs write)
    bool includeCertificates = true;
    // Signing-time attributes in this order (UTC); none: OpenSSL adds the current time. OpenSSL
    // signs one: the second and later ones are added after signing (not streamed), so the
    // signature of such a blob does not verify.
    std::vector<Platform::DateTime> signingTimes;
  };

  // Makes the keys and certificates: CA "Quillon Test CA", signer "Quillon Test Signer"
  // (e-mail signer@example.test), self-signed "Quillon Self Signed".
  CmsFactory();
  ~CmsFactory();
  CmsFactory(const CmsFactory&) = delete;
  CmsFactory& operator=(const CmsFactory&) = delete;

  Platform::X509Certificate CaCertificate() const;
  Platform::X509Certificate SignerCertificate() const;
  Platform::X509Certificate SelfSignedCertificate() const;
  // TestStore: a trust store holding only the test CA.
  Platform::X509TrustStore TestStore() const;

  Platform::Bytes Sign(Platform::ByteSpan content, const SignOptions& options) const;
  // Enveloped: content encrypted (AES-256-CBC) for the signer certificate's key.
  Platform::Bytes Enveloped(Platform::ByteSpan content) const;
  // WithoutSigners: signed data carrying the content and the certificates but no signer.
  Platform::Bytes WithoutSigners(Platform::ByteSpan content) const;

  // IssueCertificate: a certificate for a subject given as (field, value) pairs ("CN", "O", "OU",
  // "emailAddress"), issued by the CA, or self-signed.
  Platform::X509Certificate IssueCertificate(const std::vector<std::pair<std::string, std::string>>& subject,
                                             bool selfSigned) const;

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
};

}  // namespace TestSupport
