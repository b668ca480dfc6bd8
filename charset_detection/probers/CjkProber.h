// File: charset_detection/probers/CjkProber.h
//
// The seven CJK probers of the multi-byte group. Each checks the byte syntax with a coding state
// machine and scores every character the machine completes with a distribution analyser; the two
// Japanese probers also score hiragana pairs with a context analyser. They differ only in their
// model, analysers and tables, so one template does the work:
//
//   prober        charset      machine            analysers (rank table, ratio)
//   SJISProber    "shift-jis"  SJIS_SMModel       SJIS (sjisRanks, 3.0) + SJIS context
//   EUCJPProber   "euc-jp"     EUCJPSMModel       EUC-JP (sjisRanks, 3.0) + EUC-JP context
//   GB18030Prober "gb18030"    GB18030_SMModel    GB18030 (gb18030Ranks, 0.9)
//   EUCKRProber   "euc-kr"     EUCKRSMModel       EUC-KR (eucKrRanks, 6.0)
//   CP949Prober   "cp949"      CP949SMModel       EUC-KR (eucKrRanks, 6.0)
//   Big5Prober    "big5"       BIG5SMModel        Big5 (big5Ranks, 0.75)
//   EUCTWProber   "euc-tw"     EUCTWSMModel       EUC-TW (eucTwRanks, 0.75)
//
// A character may straddle two feeds: the prober keeps the last byte of the previous feed and
// the first byte of the current one in a two-byte buffer and hands that to the analysers for the
// character that ends at the first byte.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "charset_detection/analyzers/CharDistributionAnalyser.h"
#include "charset_detection/analyzers/JapaneseContextAnalyser.h"
#include "charset_detection/models/ModelData.h"
#include "charset_detection/probers/CharsetProber.h"
#include "charset_detection/probers/CodingStateMachine.h"

namespace CharsetDetection::Core::Probers::MultiByte {

// Stands in for the context analyser of the probers that have none.
struct NoContextAnalyser {};

// Where a context analyser reads the character that just ended: at the byte before the current
// one (EUC-JP, like the distribution analysers) or at the character's first byte (Shift_JIS).
enum class ContextPosition { PreviousByte, CharacterStart };

template <class Distribution, class Context = NoContextAnalyser,
          ContextPosition contextPosition = ContextPosition::PreviousByte>
class CjkProber : public CharsetProber {
 public:
  static constexpr bool kHasContext = !std::is_same_v<Context, NoContextAnalyser>;
  static constexpr uint64_t kEnoughPairs = Analyzers::Japanese::JapaneseContextAnalyser::kEnoughRelThreshold;
  static constexpr float kShortcutThreshold = 0.95f;

  CjkProber(const Models::StateMachineModel& model, Distribution distribution, Context context = {})
      : machine_(model), distribution_(std::move(distribution)), context_(std::move(context)) {
    CjkProber::Reset();
  }

  ProbingState HandleData(std::span<const uint8_t> buf) final {
    for (size_t i = 0; i < buf.size(); ++i) {
      const int codingState = machine_.NextState(buf[i]);
      if (codingState == Models::SmState::Invalid) {
        state_ = ProbingState::Rejected;
        break;
      }
      if (codingState == Models::SmState::Confirmed) {
        state_ = ProbingState::Matched;
        break;
      }
      if (codingState == Models::SmState::CharStart) {
        const int charLen = machine_.GetCurrentCharLen();
        if (i == 0) {
          lastChar_[1] = buf[0];
          HandleChar(lastChar_, 0, 2, charLen);
        } else {
          HandleChar(buf, i - 1, i + 1, charLen);
        }
      }
    }
    if (!buf.empty()) lastChar_[0] = buf.back();
    if (state_ == ProbingState::Searching) {
      bool enoughData = false;
      if constexpr (kHasContext) {
        enoughData = context_.GotEnoughData();
      } else {
        enoughData = distribution_.GotEnoughData();
      }
      if (enoughData && GetConfidence() > kShortcutThreshold) state_ = ProbingState::Matched;
    }
    return state_;
  }

  void Reset() final {
    machine_.Reset();
    state_ = ProbingState::Searching;
    distribution_.Reset();
    if constexpr (kHasContext) context_.Reset();
    lastChar_ = {0, 0};
  }

  std::string_view GetCharsetName() const final { return machine_.ModelName(); }

  float GetConfidence(std::string* /*status*/ = nullptr) const final {
    const float distributionConfidence = distribution_.GetConfidence();
    if constexpr (kHasContext) {
      return std::max(context_.GetConfidence(), distributionConfidence);
    } else {
      return distributionConfidence;
    }
  }

  const Distribution& DistributionAnalyser() const noexcept { return distribution_; }
  const Context& ContextAnalyser() const noexcept { return context_; }

 private:
  // Hands the character that ended at `end - 1` (exclusive `end`) to the analysers: the
  // distribution analyser and an EUC-JP style context analyser read at the byte before it, a
  // Shift_JIS style one at the character's first byte.
  void HandleChar(std::span<const uint8_t> bytes, size_t previousByte, size_t end, int charLen) noexcept {
    distribution_.HandleOneChar(bytes, previousByte, charLen);
    if constexpr (kHasContext) {
      size_t position = previousByte;
      if constexpr (contextPosition == ContextPosition::CharacterStart) {
        // Outside the bytes (read as no character) if the length reaches before them.
        position = charLen >= 0 && static_cast<size_t>(charLen) <= end ? end - static_cast<size_t>(charLen)
                                                                         : bytes.size();
      }
      context_.HandleOneChar(bytes, position, charLen);
    }
  }

  CodingStateMachine machine_;
  Distribution distribution_;
  [[no_unique_address]] Context context_;
  // [0] = last byte of the previous feed, [1] = first byte of the current feed.
  std::array<uint8_t, 2> lastChar_{};
};

namespace Japanese {

class SJISProber final
    : public CjkProber<Analyzers::SJISDistributionAnalyser, Analyzers::Japanese::SJISContextAnalyser,
                       ContextPosition::CharacterStart> {
 public:
  explicit SJISProber(const Models::ModelSet& models)
      : CjkProber(Models::SJIS_SMModel, Analyzers::SJISDistributionAnalyser(models.sjisRanks),
                  Analyzers::Japanese::SJISContextAnalyser(models.hiraganaContext)) {}
};

class EUCJPProber final
    : public CjkProber<Analyzers::EUCJPDistributionAnalyser, Analyzers::Japanese::EUCJPContextAnalyser> {
 public:
  explicit EUCJPProber(const Models::ModelSet& models)
      : CjkProber(Models::EUCJPSMModel, Analyzers::EUCJPDistributionAnalyser(models.sjisRanks),
                  Analyzers::Japanese::EUCJPContextAnalyser(models.hiraganaContext)) {}
};

}  // namespace Japanese

namespace Chinese {

class GB18030Prober final : public CjkProber<Analyzers::GB18030DistributionAnalyser> {
 public:
  explicit GB18030Prober(const Models::ModelSet& models)
      : CjkProber(Models::GB18030_SMModel, Analyzers::GB18030DistributionAnalyser(models.gb18030Ranks)) {}
};

class Big5Prober final : public CjkProber<Analyzers::Big5DistributionAnalyser> {
 public:
  explicit Big5Prober(const Models::ModelSet& models)
      : CjkProber(Models::BIG5SMModel, Analyzers::Big5DistributionAnalyser(models.big5Ranks)) {}
};

class EUCTWProber final : public CjkProber<Analyzers::EUCTWDistributionAnalyser> {
 public:
  explicit EUCTWProber(const Models::ModelSet& models)
      : CjkProber(Models::EUCTWSMModel, Analyzers::EUCTWDistributionAnalyser(models.eucTwRanks)) {}
};

}  // namespace Chinese

namespace Korean {

class EUCKRProber final : public CjkProber<Analyzers::EUCKRDistributionAnalyser> {
 public:
  explicit EUCKRProber(const Models::ModelSet& models)
      : CjkProber(Models::EUCKRSMModel, Analyzers::EUCKRDistributionAnalyser(models.eucKrRanks)) {}
};

class CP949Prober final : public CjkProber<Analyzers::EUCKRDistributionAnalyser> {
 public:
  explicit CP949Prober(const Models::ModelSet& models)
      : CjkProber(Models::CP949SMModel, Analyzers::EUCKRDistributionAnalyser(models.eucKrRanks)) {}
};

}  // namespace Korean

}  // namespace CharsetDetection::Core::Probers::MultiByte
