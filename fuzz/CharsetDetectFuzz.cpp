// Charset detection on arbitrary bytes: no crash, every confidence within 0..1, candidates in
// descending order with `Detected` the first of them, a status text exactly when a prober made
// the candidate. Inputs whose first byte is odd also run without statistical tables.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "charset_detection/CharsetDetector.h"
#include "platform/CodePagesEncodingProvider.h"
#include "platform/Encoding.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "CharsetDetectFuzz check failed: %s\n", what);
    std::abort();
  }
}

#define CHECK(condition) Check((condition), #condition)

void CheckResult(const CharsetDetection::DetectionResult& result, size_t size) {
  CHECK(result.Details().has_value() == (size > 0));
  if (!result.Details().has_value()) {
    CHECK(result.Detected() == nullptr);
    return;
  }
  const auto& details = *result.Details();
  CHECK(result.Detected() == (details.empty() ? nullptr : &details.front()));
  for (size_t i = 0; i < details.size(); ++i) {
    const float confidence = details[i].ConfidenceScore();
    CHECK(confidence >= 0.0f && confidence <= 1.0f);
    CHECK(!details[i].CharsetName().empty());
    CHECK(details[i].ProberStatus().has_value() == (details[i].SourceProber() != nullptr));
    if (i > 0) CHECK(details[i - 1].ConfidenceScore() >= confidence);
  }
  CHECK(!result.ToString().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
    return true;
  }();
  (void)registered;
  const std::span<const uint8_t> bytes(data, size);
  CheckResult(CharsetDetection::CharsetDetector::DetectFromBytes(bytes), size);
  if (size > 0 && (data[0] & 1) != 0) {
    CheckResult(CharsetDetection::CharsetDetector::DetectFromBytes(bytes, CharsetDetection::Core::Models::ModelSet{}),
                size);
  }
  return 0;
}
