// File: msg_reader/mime/SignedContent.h
//
// SignedContent: what the message reader takes from S/MIME signed data: the embedded content, the
// signature verdict, the first signer's signing time, certificate and simple name. Shared by the
// small MIME reader (smime.p7s parts) and the Outlook message (smime.p7m attachments).
//
// Verification policy: SignatureIsValid is true only when every signer's signature verifies over
// the content (its signed attributes included) and every certificate the blob carries chains to a
// root of the trust store (the system's by default) with the blob's other certificates as
// intermediates, for any purpose, without revocation checks or network access. A blob that does
// not decode, a signature that does not verify and a chain that does not build all give false.
//
// Example:
//   SignedContent signed = SignedContent::Process(p7mBytes);
//   Message::Load(signed.Content, false, true);
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Bytes.h"
#include "platform/DateTimeOffset.h"
#include "platform/X509Certificate.h"

namespace RivUroraz::Mime {

struct SignedContent {
  // The embedded content; empty for a detached signature.
  Platform::Bytes Content;
  std::optional<bool> SignatureIsValid;
  // The first signer's signing time in local time; with several signing-time attributes the last.
  std::optional<Platform::DateTimeOffset> SigningTime;
  std::optional<Platform::X509Certificate> SignerCertificate;
  std::optional<std::string> SignerName;

  // Process: signedBytes is DER or BER signed data; detachedContent the content of a detached
  // signature, as signed (CR LF line ends). trustStore null means X509TrustStore::Default().
  // CryptographicException when the blob holds no signer (also when it does not decode at all).
  static SignedContent Process(Platform::ByteSpan signedBytes, Platform::ByteSpan detachedContent = {},
                               const std::shared_ptr<const Platform::X509TrustStore>& trustStore = nullptr);

  // ToCanonicalLineEnds: every LF not preceded by CR becomes CR LF.
  static Platform::Bytes ToCanonicalLineEnds(Platform::ByteSpan bytes);
};

}  // namespace RivUroraz::Mime
