/*
 * Runs the eight multi-byte probers on one shared filtered copy of each chunk and folds their
 * verdicts into one. The constructor fixes the member order, with UTF-8 at index 0, and Reset
 * re-arms all of them. HandleData updates isActive_, activeNum_ and, on a match, bestGuess_.
 * GetConfidence, GetCharsetName and DumpStatus read that state through FindBest without changing
 * it.
 */
#include "charset_detection/probers/MBCSGroupProber.h"

#include <string>

#include "charset_detection/StatusText.h"

namespace CharsetDetection::Core::Probers {

MBCSGroupProber::MBCSGroupProber(const Models::ModelSet& models)
    : sjis_(models),
      eucJp_(models),
      gb18030_(models),
      eucKr_(models),
      cp949_(models),
      big5_(models),
      eucTw_(models),
      members_{&utf8_, &sjis_, &eucJp_, &gb18030_, &eucKr_, &cp949_, &big5_, &eucTw_} {
  // Reset is what activates the members: isActive_ starts all false and activeNum_ at 0, so
  // without this call no member would ever be fed.
  Reset();
}

void MBCSGroupProber::Reset() {
  for (size_t i = 0; i < kMemberCount; ++i) {
    members_[i]->Reset();
    isActive_[i] = true;
  }
  activeNum_ = kMemberCount;
  bestGuess_ = -1;
  state_ = ProbingState::Searching;
}

Platform::Bytes MBCSGroupProber::FilterHighBytes(std::span<const uint8_t> buf) {
  Platform::Bytes filtered;
  filtered.reserve(buf.size());
  // Starts true so the first byte is kept even below 0x80. For example, 'a','b',C3,A9,'c' gives
  // 'a',C3,A9,'c': 'b' is dropped as the second ASCII byte in a row.
  bool afterHighByte = true;
  for (const uint8_t b : buf) {
    if (b >= 0x80) {
      filtered.push_back(b);
      afterHighByte = true;
    } else if (afterHighByte) {
      filtered.push_back(b);
      afterHighByte = false;
    }
  }
  return filtered;
}

ProbingState MBCSGroupProber::HandleData(std::span<const uint8_t> buf) {
  const Platform::Bytes filtered = FilterHighBytes(buf);
  // Every active member sees the same filtered bytes in index order, and a match returns at once,
  // so later members skip the rest of this chunk. Unlike the single-byte group, an empty filtered
  // copy is still passed on.
  for (size_t i = 0; i < kMemberCount; ++i) {
    if (!isActive_[i]) continue;
    const ProbingState memberState = members_[i]->HandleData(filtered);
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

int MBCSGroupProber::FindBest(float& bestConfidence, std::string* status) const {
  int best = bestGuess_;
  bestConfidence = 0.0f;
  if (status != nullptr) *status += "Get confidence:\r\n";
  for (size_t i = 0; i < kMemberCount; ++i) {
    if (!isActive_[i]) continue;
    const float confidence = members_[i]->GetConfidence();
    // Strictly greater, so on a tie the lower index keeps the lead and a member at 0 is never
    // picked. With none above 0 the result stays bestGuess_.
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

float MBCSGroupProber::GetConfidence(std::string* status) const {
  // A matched or rejected group returns fixed values without calling FindBest, so no status lines
  // are written in those states.
  if (state_ == ProbingState::Matched) return 0.99f;
  if (state_ == ProbingState::Rejected) return 0.01f;
  float bestConfidence = 0.0f;
  FindBest(bestConfidence, status);
  return bestConfidence;
}

std::string_view MBCSGroupProber::GetCharsetName() const {
  int best = bestGuess_;
  // After a rejection bestGuess_ is -1 and no search runs, so the name falls back to member 0,
  // UTF-8.
  if (best == -1 && state_ == ProbingState::Searching) {
    float ignored = 0.0f;
    best = FindBest(ignored, nullptr);
  }
  return members_[best == -1 ? 0 : static_cast<size_t>(best)]->GetCharsetName();
}

std::string MBCSGroupProber::DumpStatus() const {
  std::string text;
  // Called first so the FindBest lines open the text, but only while the group is still searching.
  const float confidence = GetConfidence(&text);
  text += " MBCS Group Prober --------begin status\r\n";
  for (size_t i = 0; i < kMemberCount; ++i) {
    const CharsetProber& member = *members_[i];
    if (isActive_[i]) {
      text += " MBCS " + ShortestText(member.GetConfidence()) + ": [" + std::string(member.GetCharsetName()) + "]\r\n";
      text += member.DumpStatus();
    } else {
      text += " MBCS inactive: " + std::string(member.GetCharsetName()) + " (i.e. confidence is too low).";
    }
    text += "\r\n";
  }
  text += " MBCS Group found best match [" + std::string(GetCharsetName()) + "] confidence " +
          ShortestText(confidence) + ".\r\n";
  return text;
}

}  // namespace CharsetDetection::Core::Probers
