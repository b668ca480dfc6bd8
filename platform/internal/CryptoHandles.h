// File: platform/internal/CryptoHandles.h
//
// DO NOT INCLUDE THIS FILE OUTSIDE platform/. The OpenSSL objects behind X509Certificate and
// X509TrustStore, and the error text of the library's error queue.
#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>

#include "platform/X509Certificate.h"

namespace Platform::CryptoInternal {

struct Handles {
  static X509* Native(const X509Certificate& certificate) { return static_cast<X509*>(certificate.handle_.get()); }
  static X509_STORE* Native(const X509TrustStore& store) { return static_cast<X509_STORE*>(store.handle_.get()); }
  // Takes one reference of the caller's certificate (the caller keeps its own).
  static X509Certificate Wrap(X509* certificate);
  // Takes over the store.
  static X509TrustStore WrapStore(X509_STORE* store);
};

// The texts of the thread's OpenSSL error queue, joined with "; ", and the queue cleared; "unknown
// error" when it is empty.
std::string TakeErrorText();

// Raises CryptographicException with `wording` filled with TakeErrorText().
[[noreturn]] void ThrowCryptographic(const char* wording);

}  // namespace Platform::CryptoInternal
