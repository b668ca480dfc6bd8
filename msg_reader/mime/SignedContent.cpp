/*
 * Verifies and unpacks CMS signed data. Process decodes the blob, checks the signature and every
 * carried certificate against the trust store, and records the verdict. It then takes the first
 * signer's signing time, certificate and name, plus the embedded content. ToCanonicalLineEnds
 * turns bare LF into CR LF, the form that detached content is signed in.
 */
#include "msg_reader/mime/SignedContent.h"

#include "msg_reader/support/Logger.h"
#include "platform/SignedCms.h"
#include "platform/Wordings.h"

namespace RivUroraz::Mime {

SignedContent SignedContent::Process(Platform::ByteSpan signedBytes, Platform::ByteSpan detachedContent,
                                     const std::shared_ptr<const Platform::X509TrustStore>& trustStore) {
  Helpers::Logger::WriteToLog("Processing signed content");
  const Platform::X509TrustStore& store = trustStore ? *trustStore : Platform::X509TrustStore::Default();
  SignedContent result;
  bool valid = true;
  std::optional<Platform::SignedCms> cms;
  std::exception_ptr decodeError;
  try {
    cms = Platform::SignedCms::Decode(signedBytes);
    cms->CheckSignature(detachedContent, store, true);
  } catch (const Platform::CryptographicException&) {
    valid = false;
    // A failure after decoding leaves cms set, so certificates and signers can still be read. Only
    // a decode failure is kept, and it becomes the inner cause of the no-signer exception below.
    if (!cms) decodeError = std::current_exception();
  }
  if (cms) {
    try {
      const std::vector<Platform::X509Certificate> certificates = cms->Certificates();
      if (certificates.empty()) valid = false;
      for (const Platform::X509Certificate& certificate : certificates) {
        if (!certificate.Verify(store, certificates)) valid = false;
      }
    } catch (const Platform::CryptographicException&) {
      valid = false;
    }
  }
  result.SignatureIsValid = valid;

  const std::vector<Platform::SignedCms::SignerInfo> signers = cms ? cms->SignerInfos() : std::vector<Platform::SignedCms::SignerInfo>{};
  // A blob that did not decode has no signers either, so both cases throw here.
  if (signers.empty()) throw Platform::CryptographicException(Platform::Wordings::CmsNoSigner, decodeError);
  const Platform::SignedCms::SignerInfo& signer = signers.front();
  for (const Platform::DateTime& time : signer.SigningTimes) result.SigningTime = Platform::DateTimeOffset(time).ToLocalTime();
  if (signer.Certificate) {
    result.SignerCertificate = signer.Certificate;
    result.SignerName = signer.Certificate->SimpleName();
  }
  result.Content = cms->Content();
  Helpers::Logger::WriteToLog("Signed content processed");
  return result;
}

Platform::Bytes SignedContent::ToCanonicalLineEnds(Platform::ByteSpan bytes) {
  Platform::Bytes out;
  // Reserves room for one added CR per 32 bytes; needing more only costs a reallocation.
  out.reserve(bytes.size() + bytes.size() / 32);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // For example, "a\nb\r\nc" becomes "a\r\nb\r\nc"; an LF that already follows a CR is left
    // alone.
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out.push_back('\r');
    out.push_back(bytes[i]);
  }
  return out;
}

}  // namespace RivUroraz::Mime
