// File: platform/X509Certificate.h
//
// X.509 certificates and trust stores over OpenSSL 3, for the signed-content reader (SignedCms.h).
// X509Certificate is an opaque, shared, immutable handle: copies refer to the same certificate.
// X509TrustStore is the set of trusted roots a verification starts from: the system's default store
// (ca-certificates), or certificates a caller (a test) chooses.
//
// Verification builds a chain from the certificate through the given untrusted intermediates to a
// trusted root, for any purpose, at the current time, without revocation checks and without any
// network access.
//
// Failures of the library raise CryptographicException with the library's error text.
//
// Example:
//   Platform::X509Certificate certificate = Platform::X509Certificate::FromPem(pemText);
//   bool trusted = certificate.Verify(Platform::X509TrustStore::Default(), {});
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Exception.h"

namespace Platform {

PLATFORM_DECLARE_EXCEPTION(CryptographicException, SystemException,
                           "System.Security.Cryptography.CryptographicException",
                           "Error occurred during a cryptographic operation.");

namespace CryptoInternal {
struct Handles;
}  // namespace CryptoInternal

class X509TrustStore;

class X509Certificate {
 public:
  // FromDer, FromPem: CryptographicException when the bytes or text hold no certificate.
  static X509Certificate FromDer(ByteSpan der);
  static X509Certificate FromPem(std::string_view pem);

  // The DER encoding.
  Bytes RawData() const;
  // The subject and issuer names in the RFC 2253 form ("CN=Alice,O=Example").
  std::string Subject() const;
  std::string Issuer() const;
  // SimpleName: the subject's first common name, else its first organisational unit, organisation
  // or e-mail address attribute, else the first e-mail address among its alternative names; "" when
  // there is none.
  std::string SimpleName() const;

  // Verify: whether a chain leads from this certificate, through the untrusted certificates, to a
  // root of the store, every certificate within its validity period (any purpose, no revocation
  // check). Never raises for a chain that does not verify.
  bool Verify(const X509TrustStore& store, const std::vector<X509Certificate>& untrusted) const;

  // The same certificate (equal encodings).
  friend bool operator==(const X509Certificate& a, const X509Certificate& b);

 private:
  friend struct CryptoInternal::Handles;
  explicit X509Certificate(std::shared_ptr<void> handle) : handle_(std::move(handle)) {}
  std::shared_ptr<void> handle_;  // an X509*
};

class X509TrustStore {
 public:
  // Default: the system's trust store (OpenSSL's default locations), made once.
  static const X509TrustStore& Default();
  // FromCertificates: a store that trusts exactly these certificates.
  static X509TrustStore FromCertificates(const std::vector<X509Certificate>& trusted);

 private:
  friend struct CryptoInternal::Handles;
  explicit X509TrustStore(std::shared_ptr<void> handle) : handle_(std::move(handle)) {}
  std::shared_ptr<void> handle_;  // an X509_STORE*
};

}  // namespace Platform
