/*
 * Wraps a parsed OpenSSL CMS structure holding signed data. Decode parses DER bytes into a shared
 * handle, and the accessors read the embedded content, the certificates and per-signer details
 * from it. CheckSignature first verifies every signature through OpenSSL. Unless asked for
 * signatures only, it then checks each signer's certificate against the given trust store, passing
 * along the blob's certificates. Most OpenSSL calls are followed by ERR_clear_error, so errors
 * left on the thread's queue do not surface in later, unrelated failures.
 */
#include "platform/SignedCms.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <climits>
#include <ctime>

#include "platform/Format.h"
#include "platform/Wordings.h"
#include "platform/internal/CryptoHandles.h"

namespace Platform {

namespace {

using CryptoInternal::Handles;
using CryptoInternal::ThrowCryptographic;

CMS_ContentInfo* Native(const std::shared_ptr<void>& handle) { return static_cast<CMS_ContentInfo*>(handle.get()); }

std::optional<DateTime> TimeValue(const ASN1_TYPE* value) {
  // Only UTCTime and GeneralizedTime values are read; any other attribute type gives nullopt.
  if (!value || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME)) return std::nullopt;
  std::tm parts{};
  if (ASN1_TIME_to_tm(value->value.utctime, &parts) != 1) {
    ERR_clear_error();
    return std::nullopt;
  }
  try {
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted. A date the DateTime
    // constructor refuses gives nullopt instead of an exception.
    return DateTime(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                    parts.tm_sec, DateTimeKind::Utc);
  } catch (const ArgumentException&) {
    return std::nullopt;
  }
}

// The certificates of the blob; the caller frees the stack with X509_free on each.
STACK_OF(X509)* BlobCertificates(CMS_ContentInfo* cms) {
  // CMS_get1_certs returns a new stack holding its own references, so the caller must free it; it
  // may be null when the blob has no certificates.
  STACK_OF(X509)* certificates = CMS_get1_certs(cms);
  ERR_clear_error();
  return certificates;
}

void FreeCertificates(STACK_OF(X509)* certificates) { sk_X509_pop_free(certificates, X509_free); }

}  // namespace

SignedCms SignedCms::Decode(ByteSpan encoded) {
  // BIO_new_mem_buf takes an int length, so larger input is refused before the cast.
  if (encoded.size() > static_cast<size_t>(INT_MAX)) throw CryptographicException();
  BIO* bio = BIO_new_mem_buf(encoded.data(), static_cast<int>(encoded.size()));
  if (!bio) ThrowCryptographic(Wordings::CmsDecodeFailed);
  CMS_ContentInfo* cms = d2i_CMS_bio(bio, nullptr);
  BIO_free(bio);
  if (!cms) ThrowCryptographic(Wordings::CmsDecodeFailed);
  // The handle takes ownership before the type check, so a blob of another content type is freed
  // when the exception leaves.
  std::shared_ptr<void> handle(cms, [](void* c) { CMS_ContentInfo_free(static_cast<CMS_ContentInfo*>(c)); });
  if (OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed) {
    ERR_clear_error();
    throw CryptographicException(Wordings::CmsNotSignedData);
  }
  return SignedCms(std::move(handle));
}

Bytes SignedCms::Content() const {
  ASN1_OCTET_STRING** content = CMS_get0_content(Native(handle_));
  ERR_clear_error();
  // Detached or empty content gives an empty result rather than an error.
  if (!content || !*content) return {};
  const unsigned char* data = ASN1_STRING_get0_data(*content);
  const int length = ASN1_STRING_length(*content);
  if (!data || length <= 0) return {};
  return Bytes(data, data + length);
}

bool SignedCms::IsDetached() const {
  const int detached = CMS_is_detached(Native(handle_));
  ERR_clear_error();
  return detached == 1;
}

std::vector<X509Certificate> SignedCms::Certificates() const {
  std::vector<X509Certificate> result;
  STACK_OF(X509)* certificates = BlobCertificates(Native(handle_));
  for (int i = 0; certificates && i < sk_X509_num(certificates); ++i) result.push_back(Handles::Wrap(sk_X509_value(certificates, i)));
  FreeCertificates(certificates);
  return result;
}

std::vector<SignedCms::SignerInfo> SignedCms::SignerInfos() const {
  CMS_ContentInfo* cms = Native(handle_);
  std::vector<SignerInfo> result;
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
  STACK_OF(X509)* certificates = BlobCertificates(cms);
  for (int i = 0; signers && i < sk_CMS_SignerInfo_num(signers); ++i) {
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, i);
    SignerInfo info;
    for (int c = 0; certificates && c < sk_X509_num(certificates); ++c) {
      X509* certificate = sk_X509_value(certificates, c);
      // cert_cmp returns 0 when the certificate matches the signer's identifier. The first match
      // wins, and a signer with no match keeps an empty Certificate.
      if (CMS_SignerInfo_cert_cmp(signer, certificate) == 0) {
        info.Certificate = Handles::Wrap(certificate);
        break;
      }
    }
    // Each search resumes after the previous index and returns a negative value when no further
    // signing-time attribute exists, so every such attribute is visited.
    for (int index = CMS_signed_get_attr_by_NID(signer, NID_pkcs9_signingTime, -1); index >= 0;
         index = CMS_signed_get_attr_by_NID(signer, NID_pkcs9_signingTime, index)) {
      X509_ATTRIBUTE* attribute = CMS_signed_get_attr(signer, index);
      if (!attribute || X509_ATTRIBUTE_count(attribute) < 1) continue;
      // Only the first value of each attribute is read, and times that cannot be parsed are
      // skipped.
      if (std::optional<DateTime> time = TimeValue(X509_ATTRIBUTE_get0_type(attribute, 0))) info.SigningTimes.push_back(*time);
    }
    result.push_back(std::move(info));
  }
  FreeCertificates(certificates);
  ERR_clear_error();
  return result;
}

void SignedCms::CheckSignature(ByteSpan detachedContent, const X509TrustStore& store, bool verifySignatureOnly) const {
  CMS_ContentInfo* cms = Native(handle_);
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms);
  // A blob with no signers is refused outright.
  if (!signers || sk_CMS_SignerInfo_num(signers) == 0) {
    ERR_clear_error();
    throw CryptographicException(Wordings::CmsNoSigner);
  }
  // content stays null for attached content, so CMS_verify reads the content inside the blob;
  // BIO_free accepts null.
  BIO* content = nullptr;
  if (IsDetached()) {
    if (detachedContent.size() > static_cast<size_t>(INT_MAX)) throw CryptographicException();
    content = BIO_new_mem_buf(detachedContent.data(), static_cast<int>(detachedContent.size()));
    if (!content) ThrowCryptographic(Wordings::CmsSignatureInvalid);
  }
  // The chain is checked below with any purpose; here only the signatures and signed attributes.
  const int verified = CMS_verify(cms, nullptr, nullptr, content, nullptr, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY);
  BIO_free(content);
  if (verified != 1) ThrowCryptographic(Wordings::CmsSignatureInvalid);
  ERR_clear_error();
  if (verifySignatureOnly) return;

  // The blob's certificates are passed to Verify along with the store. A signer with no matching
  // certificate, or whose certificate fails Verify, fails the whole check.
  const std::vector<X509Certificate> certificates = Certificates();
  for (const SignerInfo& signer : SignerInfos()) {
    if (!signer.Certificate || !signer.Certificate->Verify(store, certificates)) {
      throw CryptographicException(Format(CultureInfo::InvariantCulture(), Wordings::CmsSignatureInvalid,
                                          "the signer's certificate chain does not verify"));
    }
  }
}

}  // namespace Platform
