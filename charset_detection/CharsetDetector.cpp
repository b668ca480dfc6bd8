/*
 * Runs one detection per call. A detector built over the given tables takes all the bytes in a
 * single Feed, and DataEnd then turns its state into a result. Feed first looks for a byte-order
 * mark, then classifies the bytes, creates the probers for that kind and stops at the first prober
 * that matches. DataEnd reports the sure answer, or plain ASCII, or the high-byte probers above
 * the threshold, best first.
 */
#include "charset_detection/CharsetDetector.h"

#include <algorithm>
#include <array>
#include <string>

#include "charset_detection/models/SingleByteLanguages.h"
#include "charset_detection/probers/EscCharsetProber.h"
#include "charset_detection/probers/Latin1Prober.h"
#include "charset_detection/probers/MBCSGroupProber.h"
#include "charset_detection/probers/SBCSGroupProber.h"

namespace CharsetDetection {

using Core::Probers::CharsetProber;
using Core::Probers::ProbingState;

namespace {

// A prober's confidence must be strictly greater than this to be kept; one at exactly 0.2 is
// dropped.
constexpr float kMinimumThreshold = 0.2f;

using ProberList = std::vector<std::shared_ptr<CharsetProber>>;

// False when the bytes are shorter than the prefix, so short input is never read past its end.
bool StartsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> prefix) noexcept {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

DetectionResult CharsetDetector::DetectFromBytes(std::span<const uint8_t> bytes) {
  // Resolved once: the generated tables never change (never destroyed, so detections running
  // while the process exits still find them).
  static const std::vector<Core::Models::SequenceModel>& defaultSequenceModels =
      *new std::vector<Core::Models::SequenceModel>(
          Core::Models::SingleByteSequenceModels(Core::Models::DefaultModels()));
  // The sequence models were derived from DefaultModels(), so both arguments describe the same
  // tables.
  return Detect(bytes, Core::Models::DefaultModels(), defaultSequenceModels);
}

DetectionResult CharsetDetector::DetectFromBytes(std::span<const uint8_t> bytes, const Core::Models::ModelSet& models) {
  // Built on each call because the given set may differ. The vector must outlive Detect, because
  // the detector keeps only a span over it.
  const std::vector<Core::Models::SequenceModel> sequenceModels = Core::Models::SingleByteSequenceModels(models);
  return Detect(bytes, models, sequenceModels);
}

DetectionResult CharsetDetector::Detect(std::span<const uint8_t> bytes, const Core::Models::ModelSet& models,
                                        std::span<const Core::Models::SequenceModel> sequenceModels) {
  // The detector holds a reference and a span into the caller's tables; these stay valid because
  // it lives only inside this call.
  CharsetDetector detector(models, sequenceModels);
  detector.Feed(bytes);
  return detector.DataEnd();
}

std::optional<std::string_view> CharsetDetector::FindCharSetByBom(std::span<const uint8_t> bytes) noexcept {
  const size_t n = bytes.size();
  if (n < 2) return std::nullopt;
  // The two-byte marks, unless two zero bytes follow (then the four-byte marks below).
  const bool noZeroPair = n < 4 || bytes[2] != 0 || bytes[3] != 0;
  if (StartsWith(bytes, {0xFE, 0xFF}) && noZeroPair) return "utf-16be";
  // Reached only when the two-byte check above failed because two zero bytes follow the mark.
  if (StartsWith(bytes, {0xFE, 0xFF, 0x00, 0x00})) return "X-ISO-10646-UCS-4-3412";
  if (StartsWith(bytes, {0xFF, 0xFE}) && noZeroPair) return "utf-16le";
  if (StartsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) return "utf-32le";
  if (StartsWith(bytes, {0xEF, 0xBB, 0xBF})) return "utf-8";
  if (StartsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) return "utf-32be";
  if (StartsWith(bytes, {0x00, 0x00, 0xFF, 0xFE})) return "X-ISO-10646-UCS-4-2143";
  // n >= 4 is checked because bytes[3] is read, while StartsWith covers only three bytes.
  if (n >= 4 && StartsWith(bytes, {0x2B, 0x2F, 0x76}) &&
      (bytes[3] == 0x38 || bytes[3] == 0x39 || bytes[3] == 0x2B || bytes[3] == 0x2F)) {
    return "utf-7";
  }
  if (StartsWith(bytes, {0x84, 0x31, 0x95, 0x33})) return "gb18030";
  return std::nullopt;
}

void CharsetDetector::Classify(std::span<const uint8_t> bytes, InputKind& kind, uint8_t& lastChar) noexcept {
  for (const uint8_t b : bytes) {
    // 0xA0 is handled like an ASCII byte: it does not move the kind to HighBytes, but it does
    // become lastChar.
    if (b < 0x80 || b == 0xA0) {
      // Only PlainAscii is upgraded here. lastChar is kept between calls, so a "~{" pair split
      // across two chunks is still found.
      if (kind == InputKind::PlainAscii && (b == 0x1B || (b == '{' && lastChar == '~'))) {
        kind = InputKind::EscapedAscii;
      }
      lastChar = b;
    } else {
      // Nothing changes the kind after the first high byte.
      kind = InputKind::HighBytes;
      return;
    }
  }
}

InputKind CharsetDetector::FindInputKind(std::span<const uint8_t> bytes) noexcept {
  InputKind kind = InputKind::PlainAscii;
  uint8_t lastChar = 0;
  Classify(bytes, kind, lastChar);
  return kind;
}

void CharsetDetector::FindInputState(std::span<const uint8_t> bytes) {
  Classify(bytes, inputKind_, lastChar_);
  // Each prober list is created once. Escape probers appear at the first escape; when high bytes
  // appear, they are dropped and the high-byte list is created.
  if (inputKind_ == InputKind::EscapedAscii && !escCharsetProbers_) {
    escCharsetProbers_ = GetNewProbers();
  } else if (inputKind_ == InputKind::HighBytes) {
    escCharsetProbers_.reset();
    if (!charsetProbers_) charsetProbers_ = GetNewProbers();
  }
}

// The result depends on inputKind_, so FindInputState calls this only after Classify has moved the
// kind.
ProberList CharsetDetector::GetNewProbers() const {
  switch (inputKind_) {
    case InputKind::EscapedAscii:
      return {std::make_shared<Core::Probers::EscCharsetProber>()};
    case InputKind::HighBytes:
      return {std::make_shared<Core::Probers::MBCSGroupProber>(models_),
              std::make_shared<Core::Probers::SBCSGroupProber>(sequenceModels_),
              std::make_shared<Core::Probers::Latin1Prober>()};
    case InputKind::PlainAscii:
      break;
  }
  return {};
}

const ProberList& CharsetDetector::CharsetProbers() const {
  // Heap-allocated and never freed, like the default sequence models, so the empty list stays
  // valid while the process exits.
  static const ProberList& kNone = *new ProberList();
  if (inputKind_ == InputKind::EscapedAscii && escCharsetProbers_) return *escCharsetProbers_;
  if (inputKind_ == InputKind::HighBytes && charsetProbers_) return *charsetProbers_;
  return kNone;
}

void CharsetDetector::Feed(std::span<const uint8_t> bytes) {
  // Once a mark or a prober has decided, later bytes change nothing.
  if (done_) return;
  if (!bytes.empty()) gotData_ = true;
  if (start_) {
    start_ = false;
    // Only the first chunk is checked for a mark.
    if (const std::optional<std::string_view> name = FindCharSetByBom(bytes)) {
      detected_.emplace(std::string(*name), 1.0f, /*fromByteOrderMark=*/true);
      done_ = true;
      return;
    }
  }
  FindInputState(bytes);
  for (const std::shared_ptr<CharsetProber>& prober : CharsetProbers()) {
    // The first sure prober in list order wins. For high bytes, the multi-byte group is asked
    // before the single-byte group and Latin-1.
    if (prober->HandleData(bytes) == ProbingState::Matched) {
      detected_.emplace(prober);
      done_ = true;
      return;
    }
  }
}

DetectionResult CharsetDetector::DataEnd() {
  // Empty input gives an empty result, not ascii.
  if (!gotData_) return DetectionResult();
  if (detected_) {
    done_ = true;
    detected_->SetConfidenceScore(1.0f);
    return DetectionResult(*detected_);
  }
  // ASCII, plain or with escapes, that no escape prober matched is reported as ascii with
  // confidence 1.
  if (inputKind_ != InputKind::HighBytes) return DetectionResult(DetectionDetail("ascii", 1.0f));
  std::vector<DetectionDetail> details;
  for (const std::shared_ptr<CharsetProber>& prober : CharsetProbers()) {
    // Reading a prober does not change it, so the detail (which asks again) is made only for
    // the candidates kept.
    if (prober->GetConfidence() > kMinimumThreshold) details.emplace_back(prober);
  }
  // A stable sort keeps prober order among equal confidences, so ties go to the multi-byte group,
  // then the single-byte group, then Latin-1.
  std::stable_sort(details.begin(), details.end(), [](const DetectionDetail& a, const DetectionDetail& b) {
    return a.ConfidenceScore() > b.ConfidenceScore();
  });
  return DetectionResult(std::move(details));
}

}  // namespace CharsetDetection
