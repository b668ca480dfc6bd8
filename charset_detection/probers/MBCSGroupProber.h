// File: charset_detection/probers/MBCSGroupProber.h
//
// The multi-byte group: UTF-8 and the seven CJK probers, fed the same filtered copy of the input
// (the high bytes, plus the first ASCII byte after each run of them, as a separator). The group
// matches when a member matches, rejects when every member has rejected, and otherwise reports
// the member with the highest confidence (the lower index on a tie).
#pragma once

#include <array>
#include <cstddef>

#include "charset_detection/models/ModelData.h"
#include "charset_detection/probers/CharsetProber.h"
#include "charset_detection/probers/CjkProber.h"
#include "charset_detection/probers/UTF8Prober.h"

namespace CharsetDetection::Core::Probers {

class MBCSGroupProber final : public CharsetProber {
 public:
  static constexpr size_t kMemberCount = 8;

  explicit MBCSGroupProber(const Models::ModelSet& models);

  ProbingState HandleData(std::span<const uint8_t> buf) override;
  void Reset() override;
  // The best member's name; member 0 ("utf-8") when no member has a positive confidence.
  std::string_view GetCharsetName() const override;
  float GetConfidence(std::string* status = nullptr) const override;
  std::string DumpStatus() const override;

  const CharsetProber& Member(size_t index) const { return *members_[index]; }
  bool IsActive(size_t index) const { return isActive_[index]; }

  // FilterHighBytes keeps each byte of 0x80 or more and the first byte below 0x80 after each run
  // of them (the first byte of `buf` counts as following one).
  static Platform::Bytes FilterHighBytes(std::span<const uint8_t> buf);

 private:
  // The best active member (strictly greater confidence wins), or bestGuess_ when none is above
  // 0. Writes the status lines when `status` is given.
  int FindBest(float& bestConfidence, std::string* status) const;

  MultiByte::UTF8Prober utf8_;
  MultiByte::Japanese::SJISProber sjis_;
  MultiByte::Japanese::EUCJPProber eucJp_;
  MultiByte::Chinese::GB18030Prober gb18030_;
  MultiByte::Korean::EUCKRProber eucKr_;
  MultiByte::Korean::CP949Prober cp949_;
  MultiByte::Chinese::Big5Prober big5_;
  MultiByte::Chinese::EUCTWProber eucTw_;
  std::array<CharsetProber*, kMemberCount> members_;
  std::array<bool, kMemberCount> isActive_{};
  size_t activeNum_ = 0;
  int bestGuess_ = -1;  // set when a member matches
};

}  // namespace CharsetDetection::Core::Probers
