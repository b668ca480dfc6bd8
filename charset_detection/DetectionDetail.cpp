/*
 * Builds one detection candidate, either from a name and confidence or by copying a prober's name,
 * confidence and status text at construction. Both constructors resolve the name to a platform
 * encoding through GetEncoding, which applies two renames and then tries the registry and the
 * code-page provider.
 */
#include "charset_detection/DetectionDetail.h"

#include <utility>

#include "charset_detection/StatusText.h"
#include "platform/CodePagesEncodingProvider.h"
#include "platform/Exception.h"

namespace CharsetDetection {

// charsetEncoding_ reads charsetName_ after the name was moved in, which works because
// charsetName_ is declared first.
DetectionDetail::DetectionDetail(std::string charsetName, float confidence, bool fromByteOrderMark)
    : charsetName_(std::move(charsetName)),
      charsetEncoding_(GetEncoding(charsetName_)),
      confidenceScore_(confidence),
      fromByteOrderMark_(fromByteOrderMark) {}

// The status text is captured now, so it stays fixed, while SourceProber keeps the live prober.
// The move comes last because every earlier line reads through `prober`.
DetectionDetail::DetectionDetail(std::shared_ptr<const Core::Probers::CharsetProber> prober) {
  if (prober == nullptr) throw Platform::ArgumentNullException("prober");
  charsetName_ = std::string(prober->GetCharsetName());
  confidenceScore_ = prober->GetConfidence();
  proberStatus_ = prober->DumpStatus();
  charsetEncoding_ = GetEncoding(charsetName_);
  sourceProber_ = std::move(prober);
}

std::shared_ptr<const Platform::Encoding> DetectionDetail::GetEncoding(std::string_view name) {
  // The renames match exact, case-sensitive names only.
  if (name == "cp949") {
    name = "ks_c_5601-1987";
  } else if (name == "iso-2022-cn") {
    name = "x-cp50227";
  }
  if (auto encoding = Platform::Encoding::TryGetEncoding(name)) return encoding;
  // The provider's pages also when the program has not registered it.
  return Platform::CodePagesEncodingProvider::Instance().GetEncoding(name);
}

// ShortestText keeps the confidence locale-independent and short, so 1.0f prints as "1".
std::string DetectionDetail::ToString() const {
  return "Detected " + charsetName_ + " with confidence of " + Core::ShortestText(confidenceScore_) +
         ". (BOM: " + (fromByteOrderMark_ ? "True" : "False") + ")";
}

}  // namespace CharsetDetection
