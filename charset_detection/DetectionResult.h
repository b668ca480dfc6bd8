// File: charset_detection/DetectionResult.h
//
// The outcome of a detection: the candidates, best first, or none at all (empty input).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "charset_detection/DetectionDetail.h"

namespace CharsetDetection {

class DetectionResult {
 public:
  // No candidates: Details() is empty (none), Detected() null.
  DetectionResult() = default;
  // A result holding `detail` alone.
  explicit DetectionResult(DetectionDetail detail);
  // A result holding `details` (best first; may be an empty list).
  explicit DetectionResult(std::vector<DetectionDetail> details);

  // The candidates, best first; none for empty input.
  const std::optional<std::vector<DetectionDetail>>& Details() const noexcept { return details_; }
  // The first candidate, or null when there is none. Points into this result.
  const DetectionDetail* Detected() const noexcept;

  // "Detected: <detected>, \nDetails:\n - <detail>\n- <detail>...".
  std::string ToString() const;

 private:
  std::optional<std::vector<DetectionDetail>> details_;
};

}  // namespace CharsetDetection
