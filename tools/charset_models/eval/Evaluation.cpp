// File: tools/charset_models/eval/Evaluation.cpp
#include "tools/charset_models/eval/Evaluation.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <thread>

#include "charset_detection/CharsetDetector.h"
#include "charset_detection/models/ModelData.h"

namespace CharsetEval {

namespace {

using CharsetDetection::CharsetDetector;
using CharsetDetection::DetectionResult;

// Reinterprets the same bytes without copying, so the span is valid only while `s` is.
std::span<const uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// With no detail it returns the default outcome: an empty name and confidence 0. Comparing the
// optional result of Decode with the text is false when Decode gives none, so a charset that glibc
// lacks or that rejects the bytes is never decode-equivalent.
Outcome DetectOne(std::string_view sample, const std::string_view* text, bool checkStateMachine, IconvCache& iconv) {
  // An empty model set, built once and shared by every call, for the rerun that sees only what
  // needs no statistical table.
  static const CharsetDetection::Core::Models::ModelSet kNoStatistics{};
  Outcome outcome;
  const DetectionResult result = CharsetDetector::DetectFromBytes(AsBytes(sample));
  const auto* detail = result.Detected();
  if (detail == nullptr) return outcome;
  outcome.name = detail->CharsetName();
  outcome.confidence = detail->ConfidenceScore();
  outcome.byteOrderMark = detail->FromByteOrderMark();
  if (text != nullptr) outcome.decodeEquivalent = iconv.Decode(outcome.name, sample) == *text;
  // The rerun happens only for answers above the acceptance threshold that did not come from a
  // byte-order mark, because only those are split by their cause in the report.
  if (checkStateMachine && outcome.confidence > kAcceptance && !outcome.byteOrderMark) {
    const DetectionResult bare = CharsetDetector::DetectFromBytes(AsBytes(sample), kNoStatistics);
    const auto* bareDetail = bare.Detected();
    // Plain ASCII has no prober: it is the input's class, not a state machine's answer.
    outcome.stateMachine = bareDetail != nullptr && bareDetail->SourceProber() != nullptr &&
                           bareDetail->CharsetName() == outcome.name && bareDetail->ConfidenceScore() > kAcceptance;
  }
  return outcome;
}

// Nearest rank: the rank is q·n rounded up, clamped to 1..n. For n = 10, q = 0.25 gives 3.499999,
// so rank 3 and sorted[2]; q = 0.5 gives 5.999999, so rank 5 and sorted[4]. An empty list gives 0.
float NearestRank(const std::vector<float>& sorted, double quantile) {
  if (sorted.empty()) return 0.0f;
  size_t rank = static_cast<size_t>(quantile * static_cast<double>(sorted.size()) + 0.999999);
  rank = std::clamp<size_t>(rank, 1, sorted.size());
  return sorted[rank - 1];
}

}  // namespace

// The worker threads share one atomic counter. Each takes the next free index and writes only that
// slot, so the outcomes keep the samples' order whatever thread ran them. The calling thread also
// works: `jobs` threads run in all, and 0 counts as 1.
std::vector<Outcome> Detect(const std::vector<std::string_view>& samples, const std::vector<std::string_view>* texts,
                            bool checkStateMachine, unsigned jobs) {
  std::vector<Outcome> outcomes(samples.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    // A cache per worker, as Iconv converters cannot be shared between threads.
    IconvCache iconv;
    for (size_t i = next++; i < samples.size(); i = next++) {
      outcomes[i] = DetectOne(samples[i], texts ? &(*texts)[i] : nullptr, checkStateMachine, iconv);
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < std::max(1u, jobs); ++t) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  return outcomes;
}

// `samples` is the number of outcomes, so the dropped samples count only in `dropped`. A sample
// with no detail still adds confidence 0 to the quartiles but counts in none of the answer
// figures.
PositiveRow SummarisePositive(const EvalLanguage& language, const std::string& charset, size_t size,
                              const SampleSet& set, const std::vector<Outcome>& outcomes) {
  PositiveRow row;
  row.language = language.name;
  row.charset = charset;
  row.size = size;
  row.thin = language.thin;
  row.samples = outcomes.size();
  row.dropped = set.dropped;
  std::vector<float> confidences;
  for (const Outcome& o : outcomes) {
    confidences.push_back(o.confidence);
    if (o.name.empty()) {
      ++row.noDetail;
      continue;
    }
    if (o.name == charset) ++row.exact;
    if (o.decodeEquivalent) ++row.decode;
    // Acceptance means confidence strictly above 0.8. It is true or false only by decode
    // equivalence, not by the exact name.
    if (o.confidence > kAcceptance && o.decodeEquivalent) ++row.trueAccept;
    if (o.confidence > kAcceptance && !o.decodeEquivalent) {
      ++row.falseAccept;
      ++row.falseAcceptByCharset[o.name];
    }
  }
  // NearestRank expects its list sorted in ascending order.
  std::sort(confidences.begin(), confidences.end());
  row.q1 = NearestRank(confidences, 0.25);
  row.median = NearestRank(confidences, 0.5);
  row.q3 = NearestRank(confidences, 0.75);
  return row;
}

// The "ascii" count is taken before the threshold check, and its confidence of 1.0 is also above
// 0.8, so those samples count in `above` as well.
NegativeRow SummariseNegative(const std::string& kind, size_t size, size_t samples, size_t dropped,
                              const std::vector<Outcome>& outcomes) {
  NegativeRow row;
  row.kind = kind;
  row.size = size;
  row.samples = samples;
  row.dropped = dropped;
  for (const Outcome& o : outcomes) {
    if (o.name == "ascii" && o.confidence == 1.0f) ++row.ascii;
    if (o.confidence <= kAcceptance) continue;
    ++row.above;
    ++row.aboveByCharset[o.name];
    if (o.stateMachine) ++row.stateMachine;
    if (o.byteOrderMark) ++row.byteOrderMark;
  }
  return row;
}

// operator[] creates the cell on first use, so repeated calls with the same label and size add to
// the same counts.
void AddToConfusion(Confusion& confusion, const std::string& row, size_t size, const std::vector<Outcome>& outcomes) {
  auto& counts = confusion[{row, size}];
  for (const Outcome& o : outcomes) ++counts[o.name.empty() ? "none" : o.name];
}

}  // namespace CharsetEval
