/*
 * Holds the candidates in the order given: absent for empty input, otherwise a possibly empty
 * list. Detected and ToString only read that list.
 */
#include "charset_detection/DetectionResult.h"

#include <utility>

namespace CharsetDetection {

DetectionResult::DetectionResult(DetectionDetail detail) : details_(std::vector<DetectionDetail>{std::move(detail)}) {}

DetectionResult::DetectionResult(std::vector<DetectionDetail> details) : details_(std::move(details)) {}

// The result is null both when the list is absent and when it is empty. The pointer stays valid
// only while this result is neither destroyed nor moved from.
const DetectionDetail* DetectionResult::Detected() const noexcept {
  if (!details_.has_value() || details_->empty()) return nullptr;
  return &details_->front();
}

std::string DetectionResult::ToString() const {
  std::string text = "Detected: ";
  if (const DetectionDetail* detected = Detected()) text += detected->ToString();
  // The " - " after the heading is printed even with no details. Later details are joined with
  // "\n- ", so only the first has a leading space.
  text += ", \nDetails:\n - ";
  if (details_.has_value()) {
    for (size_t i = 0; i < details_->size(); ++i) {
      if (i > 0) text += "\n- ";
      text += (*details_)[i].ToString();
    }
  }
  return text;
}

}  // namespace CharsetDetection
