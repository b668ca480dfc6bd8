/*
 * Builds test certificates and CMS blobs with OpenSSL. The constructor makes three P-256 keys with
 * their certificates: a CA, a signer issued by that CA, and a self-signed one. The DER-export,
 * signing, enveloping and signer-removal methods all use those keys and certificates. Every
 * OpenSSL failure is turned into std::runtime_error carrying the text of OpenSSL's error queue.
 */
#include "testing/CmsFactory.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace TestSupport {

namespace {

// Drains the whole error queue into the message, so no stale entries remain to be reported with a
// later failure.
[[noreturn]] void Fail(const char* what) {
  std::string text = what;
  while (const unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text += "; ";
    text += buffer;
  }
  throw std::runtime_error("CmsFactory: " + text);
}

// Passes a non-null result through, so calls can be wrapped inline.
template <typename T>
T* Check(T* value, const char* what) {
  if (!value) Fail(what);
  return value;
}

// Only 1 counts as success. Callers whose OpenSSL call reports differently convert the result to 1
// or 0 first, as the validity dates do.
void Check(int result, const char* what) {
  if (result != 1) Fail(what);
}

// Deleters letting unique_ptr free each OpenSSL object with its own free function.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct CmsFree {
  void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, CmsFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

KeyPtr NewKey() { return KeyPtr(Check(EVP_EC_gen("P-256"), "EVP_EC_gen")); }

// The issuer supplies the authority side of the extension context. X509_add_ext adds a copy, so
// the extension built here is freed afterwards.
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = Check(X509V3_EXT_conf_nid(nullptr, &context, nid, value), "X509V3_EXT_conf_nid");
  Check(X509_add_ext(certificate, extension, -1), "X509_add_ext");
  X509_EXTENSION_free(extension);
}

// Version value 2 encodes an X.509 v3 certificate. Validity runs from one day before now to 3650
// days after.
CertPtr MakeCertificate(const std::vector<std::pair<std::string, std::string>>& subject, EVP_PKEY* key, X509* issuer,
                        EVP_PKEY* issuerKey, bool isCa, long serial) {
  CertPtr certificate(Check(X509_new(), "X509_new"));
  Check(X509_set_version(certificate.get(), 2), "X509_set_version");
  Check(ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial), "serial");
  Check(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -86400) != nullptr ? 1 : 0, "notBefore");
  Check(X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400L * 3650) != nullptr ? 1 : 0, "notAfter");
  Check(X509_set_pubkey(certificate.get(), key), "X509_set_pubkey");
  X509_NAME* name = X509_get_subject_name(certificate.get());
  for (const auto& [field, value] : subject) {
    Check(X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0),
          "X509_NAME_add_entry_by_txt");
  }
  // Without an issuer the certificate is self-issued: its issuer name is its own subject and it is
  // signed with its own key.
  X509* signer = issuer ? issuer : certificate.get();
  Check(X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer)), "X509_set_issuer_name");
  // CA certificates get critical CA:TRUE and certificate-signing key usage. The others get
  // CA:FALSE and signing and key-agreement usages.
  AddExtension(certificate.get(), signer, NID_basic_constraints, isCa ? "critical,CA:TRUE" : "CA:FALSE");
  AddExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
  if (isCa) {
    AddExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature");
  } else {
    AddExtension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature,nonRepudiation,keyAgreement");
  }
  // X509_sign returns the signature size on success, so the test is <= 0 rather than Check's == 1.
  if (X509_sign(certificate.get(), issuerKey ? issuerKey : key, EVP_sha256()) <= 0) Fail("X509_sign");
  return certificate;
}

// The first i2d_X509 call only measures the encoding. The second writes it into der and advances
// cursor.
Platform::X509Certificate ToPlatform(X509* certificate) {
  const int length = i2d_X509(certificate, nullptr);
  if (length <= 0) Fail("i2d_X509");
  Platform::Bytes der(static_cast<size_t>(length));
  unsigned char* cursor = der.data();
  i2d_X509(certificate, &cursor);
  return Platform::X509Certificate::FromDer(der);
}

// The BIO reads the caller's bytes in place, so they must outlive it.
BioPtr MemoryOf(Platform::ByteSpan bytes) {
  return BioPtr(Check(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())), "BIO_new_mem_buf"));
}

// Copies the memory BIO's buffer, which stays owned by the BIO.
Platform::Bytes DrainBio(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return Platform::Bytes(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + length);
}

Platform::Bytes ToDer(CMS_ContentInfo* cms) {
  BioPtr out(Check(BIO_new(BIO_s_mem()), "BIO_new"));
  Check(i2d_CMS_bio(out.get(), cms), "i2d_CMS_bio");
  return DrainBio(out.get());
}

// Ticks are 100 ns units, 10,000,000 per second. For example, UnixEpochTicks + 10,000,000 gives
// one second after the Unix epoch.
ASN1_TIME* ToAsn1Time(const Platform::DateTime& time) {
  const int64_t seconds = (time.Ticks() - Platform::DateTime::UnixEpochTicks) / 10'000'000;
  return Check(ASN1_TIME_set(nullptr, static_cast<time_t>(seconds)), "ASN1_TIME_set");
}

void AddSigningTime(CMS_SignerInfo* signer, const Platform::DateTime& time) {
  ASN1_TIME* value = ToAsn1Time(time);
  X509_ATTRIBUTE* attribute = X509_ATTRIBUTE_create(NID_pkcs9_signingTime, value->type, value);
  if (!attribute) {
    ASN1_TIME_free(value);
    Fail("X509_ATTRIBUTE_create");
  }
  const int added = CMS_signed_add1_attr(signer, attribute);
  X509_ATTRIBUTE_free(attribute);  // also frees the time value
  Check(added, "CMS_signed_add1_attr");
}

}  // namespace

// Holds the factory's keys and certificates; all are freed with the factory.
struct CmsFactory::Keys {
  KeyPtr caKey, signerKey, selfKey;
  CertPtr ca, signer, self;
};

CmsFactory::CmsFactory() : keys_(std::make_unique<Keys>()) {
  keys_->caKey = NewKey();
  keys_->signerKey = NewKey();
  keys_->selfKey = NewKey();
  keys_->ca = MakeCertificate({{"O", "Quillon Tests"}, {"CN", "Quillon Test CA"}}, keys_->caKey.get(), nullptr, nullptr, true, 1);
  keys_->signer = MakeCertificate({{"O", "Quillon Tests"}, {"CN", "Quillon Test Signer"}, {"emailAddress", "signer@example.test"}},
                                  keys_->signerKey.get(), keys_->ca.get(), keys_->caKey.get(), false, 2);
  keys_->self = MakeCertificate({{"CN", "Quillon Self Signed"}}, keys_->selfKey.get(), nullptr, nullptr, false, 3);
}

CmsFactory::~CmsFactory() = default;

Platform::X509Certificate CmsFactory::CaCertificate() const { return ToPlatform(keys_->ca.get()); }
Platform::X509Certificate CmsFactory::SignerCertificate() const { return ToPlatform(keys_->signer.get()); }
Platform::X509Certificate CmsFactory::SelfSignedCertificate() const { return ToPlatform(keys_->self.get()); }

Platform::X509TrustStore CmsFactory::TestStore() const { return Platform::X509TrustStore::FromCertificates({CaCertificate()}); }

// CMS_PARTIAL leaves the structure open, so a signer and attributes can be added before it is
// finalised. The option flags then add detached content, streaming, or no embedded certificates.
Platform::Bytes CmsFactory::Sign(Platform::ByteSpan content, const SignOptions& options) const {
  X509* certificate = options.selfSigned ? keys_->self.get() : keys_->signer.get();
  EVP_PKEY* key = options.selfSigned ? keys_->selfKey.get() : keys_->signerKey.get();
  unsigned int flags = CMS_BINARY | CMS_PARTIAL;
  if (options.detached) flags |= CMS_DETACHED;
  if (options.streamed) flags |= CMS_STREAM;
  if (!options.includeCertificates) flags |= CMS_NOCERTS;

  CmsPtr cms(Check(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags), "CMS_sign"));
  CMS_SignerInfo* signer = Check(CMS_add1_signer(cms.get(), certificate, key, EVP_sha256(), flags), "CMS_add1_signer");
  // When streamed, finalising happens while writing, so extra signing times could not be added
  // afterwards. More than one is refused before any output is made.
  if (options.streamed && options.signingTimes.size() > 1) throw std::invalid_argument("CmsFactory: one signing time when streamed");
  if (!options.signingTimes.empty()) AddSigningTime(signer, options.signingTimes.front());
  // Embedding the CA lets the blob carry the signer's chain up to TestStore's root; a self-signed
  // signer has no chain to add.
  if (!options.selfSigned && options.includeCertificates) Check(CMS_add1_cert(cms.get(), keys_->ca.get()), "CMS_add1_cert");

  BioPtr in = MemoryOf(content);
  // i2d_CMS_bio_stream finalises the signature while writing it out.
  if (options.streamed) {
    BioPtr out(Check(BIO_new(BIO_s_mem()), "BIO_new"));
    Check(i2d_CMS_bio_stream(out.get(), cms.get(), in.get(), static_cast<int>(flags)), "i2d_CMS_bio_stream");
    return DrainBio(out.get());
  }
  Check(CMS_final(cms.get(), in.get(), nullptr, flags), "CMS_final");
  // OpenSSL signs at most one signing time; further ones are added to the signed attributes
  // afterwards, so such a signature no longer verifies.
  for (size_t i = 1; i < options.signingTimes.size(); ++i) AddSigningTime(signer, options.signingTimes[i]);
  return ToDer(cms.get());
}

// The signer certificate is the only recipient, with AES-256-CBC content encryption. sk_X509_free
// releases only the stack, not the certificate it holds.
Platform::Bytes CmsFactory::Enveloped(Platform::ByteSpan content) const {
  STACK_OF(X509)* recipients = Check(sk_X509_new_null(), "sk_X509_new_null");
  sk_X509_push(recipients, keys_->signer.get());
  BioPtr in = MemoryOf(content);
  CMS_ContentInfo* raw = CMS_encrypt(recipients, in.get(), EVP_aes_256_cbc(), CMS_BINARY);
  sk_X509_free(recipients);
  // The result is checked after the stack is freed, so a failure does not leave the stack behind.
  CmsPtr cms(Check(raw, "CMS_encrypt"));
  return ToDer(cms.get());
}

Platform::Bytes CmsFactory::WithoutSigners(Platform::ByteSpan content) const {
  // OpenSSL cannot finish signed data without a signer (it digests the content for the signers'
  // algorithms), so a signed blob is made and its signer moved out: into a second, empty signed
  // data that frees it (CMS_SignerInfo has no free function of its own).
  const unsigned int flags = CMS_BINARY | CMS_PARTIAL;
  CmsPtr cms(Check(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags), "CMS_sign"));
  Check(CMS_add1_signer(cms.get(), keys_->signer.get(), keys_->signerKey.get(), EVP_sha256(), flags), "CMS_add1_signer");
  BioPtr in = MemoryOf(content);
  Check(CMS_final(cms.get(), in.get(), nullptr, flags), "CMS_final");
  CmsPtr bin(Check(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags), "CMS_sign"));
  STACK_OF(CMS_SignerInfo)* signers = Check(CMS_get0_SignerInfos(cms.get()), "CMS_get0_SignerInfos");
  STACK_OF(CMS_SignerInfo)* binSigners = Check(CMS_get0_SignerInfos(bin.get()), "CMS_get0_SignerInfos");
  while (sk_CMS_SignerInfo_num(signers) > 0) {
    if (sk_CMS_SignerInfo_push(binSigners, sk_CMS_SignerInfo_pop(signers)) <= 0) Fail("sk_CMS_SignerInfo_push");
  }
  // The returned blob keeps its digests but has no signer infos. bin, holding the moved signers,
  // is freed as it leaves scope.
  return ToDer(cms.get());
}

// Each call makes a fresh key, which is discarded. Serial 10 marks a self-signed certificate and
// serial 11 one issued by the CA.
Platform::X509Certificate CmsFactory::IssueCertificate(const std::vector<std::pair<std::string, std::string>>& subject,
                                                       bool selfSigned) const {
  KeyPtr key = NewKey();
  CertPtr certificate = selfSigned ? MakeCertificate(subject, key.get(), nullptr, nullptr, false, 10)
                                   : MakeCertificate(subject, key.get(), keys_->ca.get(), keys_->caKey.get(), false, 11);
  return ToPlatform(certificate.get());
}

}  // namespace TestSupport
