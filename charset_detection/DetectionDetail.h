// File: charset_detection/DetectionDetail.h
//
// One candidate of a detection: the charset name as the probers spell it, the platform encoding
// of that name (null when the platform has none), the confidence, and where it came from — the
// prober that produced it with its status text, or the byte-order mark table.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "charset_detection/probers/CharsetProber.h"
#include "platform/Encoding.h"

namespace CharsetDetection {

class DetectionDetail {
 public:
  // A detail without a prober (a byte-order mark or plain ASCII).
  DetectionDetail(std::string charsetName, float confidence, bool fromByteOrderMark = false);
  // A detail made from `prober`: its name, its confidence and its DumpStatus text.
  explicit DetectionDetail(std::shared_ptr<const Core::Probers::CharsetProber> prober);

  const std::string& CharsetName() const noexcept { return charsetName_; }
  // Null when the platform knows no encoding of that name.
  const std::shared_ptr<const Platform::Encoding>& CharsetEncoding() const noexcept { return charsetEncoding_; }
  float ConfidenceScore() const noexcept { return confidenceScore_; }
  void SetConfidenceScore(float value) noexcept { confidenceScore_ = value; }
  // The prober that produced the detail (kept alive by the detail); null for a byte-order mark or
  // plain ASCII.
  const std::shared_ptr<const Core::Probers::CharsetProber>& SourceProber() const noexcept { return sourceProber_; }
  // The prober's DumpStatus text when the detail was made; none without a prober.
  const std::optional<std::string>& ProberStatus() const noexcept { return proberStatus_; }
  bool FromByteOrderMark() const noexcept { return fromByteOrderMark_; }

  // GetEncoding gives the platform encoding of a charset name after the detector's renames
  // ("cp949" -> "ks_c_5601-1987", "iso-2022-cn" -> "x-cp50227"): the registry's, else the
  // code-page provider's, else null.
  static std::shared_ptr<const Platform::Encoding> GetEncoding(std::string_view name);

  // "Detected <name> with confidence of <confidence>. (BOM: True|False)".
  std::string ToString() const;

 private:
  std::string charsetName_;
  std::shared_ptr<const Platform::Encoding> charsetEncoding_;
  float confidenceScore_ = 0.0f;
  std::shared_ptr<const Core::Probers::CharsetProber> sourceProber_;
  std::optional<std::string> proberStatus_;
  bool fromByteOrderMark_ = false;
};

}  // namespace CharsetDetection
