/*
 * Parses X.509 certificates from DER or PEM, reads their subject and issuer names, and verifies
 * chains against trust stores, all through OpenSSL. Each certificate or store sits behind a
 * shared_ptr<void> whose deleter releases the native object, so copies share one native object and
 * it is freed with the last copy. Handles builds these handles. Library failures drain the whole
 * OpenSSL error queue into the CryptographicException message. Calls that answer with a value
 * instead of throwing clear the queue, so their leftover errors never reach a later message.
 */
#include "platform/X509Certificate.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <climits>

#include "platform/Format.h"
#include "platform/Wordings.h"
#include "platform/internal/CryptoHandles.h"

namespace Platform {

namespace CryptoInternal {

// Drains every queued OpenSSL error, oldest first, joined by "; ", so two queued errors give "A;
// B". An empty queue yields "unknown error", so the message is never blank.
std::string TakeErrorText() {
  std::string text;
  while (const unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text.empty() ? "unknown error" : text;
}

// The wording is the format text and the drained error text is its argument, so the queue is empty
// once the exception is thrown.
void ThrowCryptographic(const char* wording) {
  throw CryptographicException(Format(CultureInfo::InvariantCulture(), wording, TakeErrorText()));
}

X509Certificate Handles::Wrap(X509* certificate) {
  // The handle takes its own reference. The caller keeps the reference it already held and must
  // still release it, as FromDer and FromPem do.
  X509_up_ref(certificate);
  return X509Certificate(std::shared_ptr<void>(certificate, [](void* x) { X509_free(static_cast<X509*>(x)); }));
}

X509TrustStore Handles::WrapStore(X509_STORE* store) {
  // Unlike Wrap, no reference is added: the handle takes over the caller's reference to the store.
  return X509TrustStore(std::shared_ptr<void>(store, [](void* s) { X509_STORE_free(static_cast<X509_STORE*>(s)); }));
}

}  // namespace CryptoInternal

namespace {

using CryptoInternal::Handles;
using CryptoInternal::ThrowCryptographic;

std::string NameText(const X509_NAME* name) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio) ThrowCryptographic(Wordings::CertificateDecodeFailed);
  // Uses RFC 2253 order and escaping, minus the escaping of bytes with the top bit set, so
  // non-ASCII characters stay as UTF-8 text instead of hex escapes.
  X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  // Memory BIO data is not NUL-terminated, so the length bounds the copy. The copy must be made
  // before BIO_free releases the buffer.
  std::string text(data ? data : "", length > 0 ? static_cast<size_t>(length) : 0);
  BIO_free(bio);
  return text;
}

std::string StringText(const ASN1_STRING* value) {
  unsigned char* utf8 = nullptr;
  // Converts any ASN.1 string type into a newly allocated UTF-8 buffer, which is released with
  // OPENSSL_free below.
  const int length = ASN1_STRING_to_UTF8(&utf8, value);
  if (length < 0) {
    // A failed conversion gives an empty string and leaves no error queued, so SimpleName moves on
    // to its next candidate.
    ERR_clear_error();
    return {};
  }
  std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  return text;
}

std::string FirstEntry(const X509_NAME* name, int nid) {
  // Searching after position -1 finds the first matching entry of the name.
  const int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0) return {};
  return StringText(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
}

}  // namespace

X509Certificate X509Certificate::FromDer(ByteSpan der) {
  // d2i_X509 takes a long length, so a larger input is refused before the narrowing cast.
  if (der.size() > static_cast<size_t>(LONG_MAX)) throw CryptographicException();
  const unsigned char* cursor = der.data();
  // d2i_X509 advances the cursor past what it reads, which is why it gets a copy of the data
  // pointer.
  X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
  if (!certificate) ThrowCryptographic(Wordings::CertificateDecodeFailed);
  X509Certificate result = Handles::Wrap(certificate);
  // Drops the parser's reference; the returned handle keeps the one Wrap added.
  X509_free(certificate);
  return result;
}

X509Certificate X509Certificate::FromPem(std::string_view pem) {
  // BIO_new_mem_buf takes an int length, so larger text is refused before the cast.
  if (pem.size() > static_cast<size_t>(INT_MAX)) throw CryptographicException();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) ThrowCryptographic(Wordings::CertificateDecodeFailed);
  // Reads the first PEM certificate block in the text. The read-only BIO over the caller's memory
  // is freed before any throw.
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!certificate) ThrowCryptographic(Wordings::CertificateDecodeFailed);
  X509Certificate result = Handles::Wrap(certificate);
  X509_free(certificate);
  return result;
}

Bytes X509Certificate::RawData() const {
  X509* certificate = Handles::Native(*this);
  // Called first with a null output, i2d_X509 only measures the encoding; the second call writes
  // it into the buffer sized here.
  const int length = i2d_X509(certificate, nullptr);
  if (length < 0) ThrowCryptographic(Wordings::CertificateDecodeFailed);
  Bytes der(static_cast<size_t>(length));
  unsigned char* cursor = der.data();
  i2d_X509(certificate, &cursor);
  return der;
}

std::string X509Certificate::Subject() const { return NameText(X509_get_subject_name(Handles::Native(*this))); }

std::string X509Certificate::Issuer() const { return NameText(X509_get_issuer_name(Handles::Native(*this))); }

std::string X509Certificate::SimpleName() const {
  X509* certificate = Handles::Native(*this);
  const X509_NAME* subject = X509_get_subject_name(certificate);
  // The subject attributes are tried in this order and the first non-empty value wins, so a
  // certificate with both CN and O returns the CN.
  for (const int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
    std::string text = FirstEntry(subject, nid);
    if (!text.empty()) return text;
  }
  // Reached only when none of the subject attributes has text. The loop ends at the first e-mail
  // entry of the alternative names.
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
  std::string email;
  if (names) {
    for (int i = 0; i < sk_GENERAL_NAME_num(names) && email.empty(); ++i) {
      const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
      if (name->type == GEN_EMAIL) email = StringText(name->d.rfc822Name);
    }
    GENERAL_NAMES_free(names);
  }
  // X509_get_ext_d2i can queue errors for an absent or malformed extension. They are dropped
  // because this method reports them as an empty result rather than by throwing.
  ERR_clear_error();
  return email;
}

bool X509Certificate::Verify(const X509TrustStore& store, const std::vector<X509Certificate>& untrusted) const {
  // The stack only borrows the intermediates' native pointers.
  STACK_OF(X509)* chain = sk_X509_new_null();
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  bool verified = false;
  if (chain && context) {
    bool filled = true;
    // Once a push fails, filled stays false, the remaining pushes are skipped and verification is
    // not attempted.
    for (const X509Certificate& certificate : untrusted) filled = filled && sk_X509_push(chain, Handles::Native(certificate)) > 0;
    if (filled && X509_STORE_CTX_init(context, Handles::Native(store), Handles::Native(*this), chain) == 1 &&
        X509_STORE_CTX_set_purpose(context, X509_PURPOSE_ANY) == 1) {
      // Any failure on the way, including an allocation failure, leaves verified false. The
      // library's reasons are discarded with the error queue below.
      verified = X509_verify_cert(context) == 1;
    }
  }
  X509_STORE_CTX_free(context);
  sk_X509_free(chain);  // the certificates stay with their handles
  ERR_clear_error();
  return verified;
}

bool operator==(const X509Certificate& a, const X509Certificate& b) {
  // Two copies of the same handle are equal without any comparison; otherwise X509_cmp decides.
  return a.handle_ == b.handle_ || X509_cmp(Handles::Native(a), Handles::Native(b)) == 0;
}

const X509TrustStore& X509TrustStore::Default() {
  // Built once through thread-safe static initialisation and never deleted, so the returned
  // reference stays valid until exit. If the lambda throws, the static stays uninitialised and the
  // next call tries again.
  static const X509TrustStore* store = [] {
    try {
      X509_STORE* native = X509_STORE_new();
      if (!native) ThrowCryptographic(Wordings::CertificateStoreFailed);
      // Missing default locations are not treated as a failure: the store is kept, possibly empty,
      // and a verification that needs it simply returns false.
      if (X509_STORE_set_default_paths(native) != 1) ERR_clear_error();  // an empty store then
      return new X509TrustStore(Handles::WrapStore(native));
    } catch (...) {
      // Any failure, including a CryptographicException, is reported as a type-initialisation
      // failure that carries the original exception.
      throw TypeInitializationException("Platform.X509TrustStore", std::current_exception());
    }
  }();
  return *store;
}

X509TrustStore X509TrustStore::FromCertificates(const std::vector<X509Certificate>& trusted) {
  X509_STORE* native = X509_STORE_new();
  if (!native) ThrowCryptographic(Wordings::CertificateStoreFailed);
  // The store is wrapped before the loop so that a throw while adding certificates still frees it.
  X509TrustStore store = Handles::WrapStore(native);
  for (const X509Certificate& certificate : trusted) {
    if (X509_STORE_add_cert(native, Handles::Native(certificate)) != 1) ThrowCryptographic(Wordings::CertificateStoreFailed);
  }
  return store;
}

}  // namespace Platform
