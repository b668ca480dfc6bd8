// File: charset_detection/CharsetDetector.h
//
// Names the most likely character sets of a byte run, with their confidence. A byte-order mark
// decides at once; otherwise the bytes are classified — plain ASCII, ASCII with escape sequences,
// or bytes with the high bit set — and the probers for that class run over them: the escape-
// sequence prober, or the multi-byte group (UTF-8 and seven CJK charsets), the single-byte group
// (100 language models and the Hebrew decision) and the Latin-1 prober. A prober that is sure
// decides alone with confidence 1; otherwise the candidates above 0.2 come back best first.
//
// Detection keeps no state between calls: each call builds its own probers over read-only
// tables, so calls may run on several threads at once.
//
// Example:
//   DetectionResult result = CharsetDetector::DetectFromBytes(bytes);
//   if (const DetectionDetail* best = result.Detected(); best && best->ConfidenceScore() > 0.8f) {
//     if (best->CharsetEncoding()) text = best->CharsetEncoding()->GetString(bytes);
//   }
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "charset_detection/DetectionResult.h"
#include "charset_detection/models/ModelData.h"
#include "charset_detection/models/SequenceModel.h"
#include "charset_detection/probers/CharsetProber.h"

namespace CharsetDetection {

// What the bytes look like; the kind only moves forward.
enum class InputKind { PlainAscii = 0, EscapedAscii = 1, HighBytes = 2 };

class CharsetDetector {
 public:
  // DetectFromBytes detects with the generated statistical tables (Models::DefaultModels()).
  static DetectionResult DetectFromBytes(std::span<const uint8_t> bytes);
  // DetectFromBytes with other tables: a set that lacks a table leaves the probers that need it
  // at 0.01, so only marks, escape sequences, the state machines and Latin-1 can answer.
  static DetectionResult DetectFromBytes(std::span<const uint8_t> bytes, const Core::Models::ModelSet& models);

  // FindCharSetByBom gives the charset a byte-order mark at the start of `bytes` announces.
  static std::optional<std::string_view> FindCharSetByBom(std::span<const uint8_t> bytes) noexcept;
  // FindInputKind classifies `bytes` the way the detector does before choosing its probers.
  static InputKind FindInputKind(std::span<const uint8_t> bytes) noexcept;

 private:
  explicit CharsetDetector(const Core::Models::ModelSet& models,
                           std::span<const Core::Models::SequenceModel> sequenceModels) noexcept
      : models_(models), sequenceModels_(sequenceModels) {}

  static DetectionResult Detect(std::span<const uint8_t> bytes, const Core::Models::ModelSet& models,
                                std::span<const Core::Models::SequenceModel> sequenceModels);

  // Classify moves `kind` forward over `bytes`, tracking the last ASCII byte.
  static void Classify(std::span<const uint8_t> bytes, InputKind& kind, uint8_t& lastChar) noexcept;

  void Feed(std::span<const uint8_t> bytes);
  void FindInputState(std::span<const uint8_t> bytes);
  const std::vector<std::shared_ptr<Core::Probers::CharsetProber>>& CharsetProbers() const;
  std::vector<std::shared_ptr<Core::Probers::CharsetProber>> GetNewProbers() const;
  DetectionResult DataEnd();

  const Core::Models::ModelSet& models_;
  std::span<const Core::Models::SequenceModel> sequenceModels_;
  bool start_ = true;
  bool gotData_ = false;
  bool done_ = false;
  InputKind inputKind_ = InputKind::PlainAscii;
  uint8_t lastChar_ = 0;
  std::optional<std::vector<std::shared_ptr<Core::Probers::CharsetProber>>> escCharsetProbers_;
  std::optional<std::vector<std::shared_ptr<Core::Probers::CharsetProber>>> charsetProbers_;
  std::optional<DetectionDetail> detected_;
};

}  // namespace CharsetDetection
