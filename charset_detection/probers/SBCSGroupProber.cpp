/*
 * Turns 99 sequence models into the 101 members of the single-byte group and runs them on each
 * chunk reduced to its words with high bytes. The one Hebrew model becomes three members: the
 * HebrewProber decision at index 10, then logical and reversed readings at 11 and 12 that point
 * back to it. members_ holds addresses into hebrewProber_ and modelProbers_, which is why copying
 * is deleted. Activity, matching and the best-member search work as in the multi-byte group.
 */
#include "charset_detection/probers/SBCSGroupProber.h"

#include <string>

#include "charset_detection/StatusText.h"
#include "charset_detection/models/SingleByteLanguages.h"
#include "platform/Exception.h"

namespace CharsetDetection::Core::Probers {

SBCSGroupProber::SBCSGroupProber(const Models::ModelSet& models)
    : SBCSGroupProber(Models::SingleByteSequenceModels(models)) {}

SBCSGroupProber::SBCSGroupProber(std::span<const Models::SequenceModel> sequenceModels) {
  // 99 models, Hebrew the 11th and only there: the decision takes member 10, Hebrew 11 and 12.
  size_t hebrewModels = 0;
  for (const Models::SequenceModel& model : sequenceModels) hebrewModels += model.language == Models::kHebrewLanguage;
  // The Hebrew model adds three members and every other model one, so only 99 models with a single
  // Hebrew model fill exactly 101 slots. Pinning it to index 10 puts the decision at 10 and its
  // readings at 11 and 12, since the ten models before it fill members 0-9.
  if (sequenceModels.size() != kMemberCount - 2 || hebrewModels != 1 ||
      sequenceModels[kHebrewDecisionIndex].language != Models::kHebrewLanguage) {
    throw Platform::ArgumentException("The single-byte models are not in member order.", "sequenceModels");
  }
  // This holds the 98 single models plus the two Hebrew readings. The array is never reallocated,
  // so the addresses taken from emplace stay valid.
  modelProbers_ = std::make_unique<std::optional<SingleByteCharSetProber>[]>(kMemberCount - 1);
  size_t member = 0;
  size_t made = 0;
  for (const Models::SequenceModel& model : sequenceModels) {
    if (model.language == Models::kHebrewLanguage) {
      // The decision, then the model read as logical and as visual (reversed) text; all three
      // report the decision's name.
      members_[member++] = &hebrewProber_;
      SingleByteCharSetProber& logical = modelProbers_[made++].emplace(model, false, &hebrewProber_);
      members_[member++] = &logical;
      SingleByteCharSetProber& visual = modelProbers_[made++].emplace(model, true, &hebrewProber_);
      members_[member++] = &visual;
      // The decision gets both readings only once they exist. The order pushed into members_
      // (decision, logical, visual) is what the index check above relies on.
      hebrewProber_.SetModelProbers(&logical, &visual);
    } else {
      members_[member++] = &modelProbers_[made++].emplace(model);
    }
  }
  // isActive_ starts all false, and only Reset turns every member on.
  Reset();
}

void SBCSGroupProber::Reset() {
  for (size_t i = 0; i < kMemberCount; ++i) {
    members_[i]->Reset();
    isActive_[i] = true;
  }
  activeNum_ = kMemberCount;
  bestGuess_ = -1;
  state_ = ProbingState::Searching;
}

ProbingState SBCSGroupProber::HandleData(std::span<const uint8_t> buf) {
  const Platform::Bytes filtered = FilterWithoutEnglishLetters(buf);
  // When nothing survives the filter, as with text of plain ASCII words, the method returns
  // without touching any member, so each keeps its start values.
  if (filtered.empty()) return state_;
  for (size_t i = 0; i < kMemberCount; ++i) {
    if (!isActive_[i]) continue;
    const ProbingState memberState = members_[i]->HandleData(filtered);
    // A match stops the loop, so members after it do not see this chunk.
    if (memberState == ProbingState::Matched) {
      bestGuess_ = static_cast<int>(i);
      state_ = ProbingState::Matched;
      return state_;
    }
    if (memberState == ProbingState::Rejected) {
      isActive_[i] = false;
      if (--activeNum_ == 0) {
        state_ = ProbingState::Rejected;
        return state_;
      }
    }
  }
  return state_;
}

int SBCSGroupProber::FindBest(float& bestConfidence, std::string* status) const {
  int best = bestGuess_;
  bestConfidence = 0.0f;
  if (status != nullptr) *status += "Get confidence:\r\n";
  for (size_t i = 0; i < kMemberCount; ++i) {
    if (!isActive_[i]) continue;
    const float confidence = members_[i]->GetConfidence();
    // Ties keep the lower index, and a member at 0 is never chosen. With none above 0 the result
    // stays bestGuess_.
    if (confidence > bestConfidence) {
      bestConfidence = confidence;
      best = static_cast<int>(i);
      if (status != nullptr) {
        *status += "-- new match found: confidence " + ShortestText(confidence) + ", index " + std::to_string(i) +
                   ", charset " + std::string(members_[i]->GetCharsetName()) + ".\r\n";
      }
    }
  }
  if (status != nullptr) *status += "Get confidence done.\r\n";
  return best;
}

float SBCSGroupProber::GetConfidence(std::string* status) const {
  if (state_ == ProbingState::Matched) return 0.99f;
  if (state_ == ProbingState::Rejected) return 0.01f;
  float bestConfidence = 0.0f;
  FindBest(bestConfidence, status);
  return bestConfidence;
}

std::string_view SBCSGroupProber::GetCharsetName() const {
  int best = bestGuess_;
  // Only a searching group without a match runs the search. A rejected group has bestGuess_ -1 and
  // names member 0.
  if (best == -1 && state_ == ProbingState::Searching) {
    float ignored = 0.0f;
    best = FindBest(ignored, nullptr);
  }
  return members_[best == -1 ? 0 : static_cast<size_t>(best)]->GetCharsetName();
}

std::string SBCSGroupProber::DumpStatus() const {
  std::string text;
  const float confidence = GetConfidence(&text);
  text += " SBCS Group Prober --------begin status\r\n";
  for (size_t i = 0; i < kMemberCount; ++i) {
    const CharsetProber& member = *members_[i];
    if (isActive_[i]) {
      text += " SBCS " + ShortestText(member.GetConfidence()) + ": [" + std::string(member.GetCharsetName()) + "]\r\n";
      text += member.DumpStatus();
    } else {
      // Unlike the active branch, this line has no break of its own; the one after the branch ends
      // it.
      text += " SBCS inactive: [" + std::string(member.GetCharsetName()) + "] (i.e. confidence is too low).";
    }
    text += "\r\n";
  }
  text += " SBCS Group found best match [" + std::string(GetCharsetName()) + "] confidence " +
          ShortestText(confidence) + ".\r\n";
  return text;
}

}  // namespace CharsetDetection::Core::Probers
