// File: charset_detection/probers/SBCSGroupProber.h
//
// The single-byte group: 100 language models and the Hebrew decision (101 members, in the order
// of models/SingleByteLanguages.h), fed the same copy of the input reduced to its words with high
// bytes. The group matches when a member matches, rejects when every member has rejected, and
// otherwise reports the member with the highest confidence (the lower index on a tie).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include "charset_detection/models/ModelData.h"
#include "charset_detection/models/SequenceModel.h"
#include "charset_detection/probers/CharsetProber.h"
#include "charset_detection/probers/HebrewProber.h"
#include "charset_detection/probers/SingleByteCharSetProber.h"

namespace CharsetDetection::Core::Probers {

class SBCSGroupProber final : public CharsetProber {
 public:
  static constexpr size_t kMemberCount = 101;
  static constexpr size_t kHebrewDecisionIndex = 10;

  // `sequenceModels`: the 99 models of Models::SingleByteSequenceModels, in member order.
  explicit SBCSGroupProber(std::span<const Models::SequenceModel> sequenceModels);
  explicit SBCSGroupProber(const Models::ModelSet& models);
  SBCSGroupProber(const SBCSGroupProber&) = delete;
  SBCSGroupProber& operator=(const SBCSGroupProber&) = delete;

  ProbingState HandleData(std::span<const uint8_t> buf) override;
  void Reset() override;
  // The best member's name; member 0 when no member has a positive confidence.
  std::string_view GetCharsetName() const override;
  float GetConfidence(std::string* status = nullptr) const override;
  std::string DumpStatus() const override;

  const CharsetProber& Member(size_t index) const { return *members_[index]; }
  bool IsActive(size_t index) const { return isActive_[index]; }

 private:
  int FindBest(float& bestConfidence, std::string* status) const;

  // The 100 model members, made in place once (the members' pointers into them hold).
  std::unique_ptr<std::optional<SingleByteCharSetProber>[]> modelProbers_;
  HebrewProber hebrewProber_;
  std::array<CharsetProber*, kMemberCount> members_{};
  std::array<bool, kMemberCount> isActive_{};
  size_t activeNum_ = 0;
  int bestGuess_ = -1;  // set when a member matches
};

}  // namespace CharsetDetection::Core::Probers
