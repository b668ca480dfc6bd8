// File: platform/SignedCms.h
//
// SignedCms: PKCS#7 / CMS signed data (RFC 5652) decoded through OpenSSL 3's CMS API. DER and BER
// are both read, including the indefinite lengths of streamed S/MIME blobs. It gives the embedded
// content (empty for a detached signature), the certificates the blob carries, each signer's
// certificate and signing times, and checks the signatures.
//
// Failures of the library raise CryptographicException (X509Certificate.h) with its error text.
//
// Example:
//   Platform::SignedCms cms = Platform::SignedCms::Decode(p7mBytes);
//   Platform::Bytes mime = cms.Content();
//   cms.CheckSignature({}, Platform::X509TrustStore::Default());
#pragma once

#include <optional>
#include <vector>

#include "platform/Bytes.h"
#include "platform/DateTime.h"
#include "platform/X509Certificate.h"

namespace Platform {

class SignedCms {
 public:
  struct SignerInfo {
    // The signer's certificate when the blob carries it.
    std::optional<X509Certificate> Certificate;
    // The first value of every signing-time attribute, in attribute order (UTC).
    std::vector<DateTime> SigningTimes;
  };

  // Decode: CryptographicException when the bytes are not a CMS message or not signed data.
  static SignedCms Decode(ByteSpan encoded);

  // Content: the embedded content; empty for a detached signature.
  Bytes Content() const;
  bool IsDetached() const;
  // Certificates: every certificate the blob carries, in its order.
  std::vector<X509Certificate> Certificates() const;
  std::vector<SignerInfo> SignerInfos() const;

  // CheckSignature: every signer's signature over the content (the embedded content, or
  // detachedContent for a detached signature), its signed attributes included; then, unless
  // verifySignatureOnly, every signer's certificate chain against the store with the blob's other
  // certificates as intermediates (any purpose, no revocation check). CryptographicException when a
  // check fails or the blob has no signer.
  void CheckSignature(ByteSpan detachedContent, const X509TrustStore& store, bool verifySignatureOnly = false) const;

 private:
  explicit SignedCms(std::shared_ptr<void> handle) : handle_(std::move(handle)) {}
  std::shared_ptr<void> handle_;  // a CMS_ContentInfo*
};

}  // namespace Platform
