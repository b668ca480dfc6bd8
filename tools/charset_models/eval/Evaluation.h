// File: tools/charset_models/eval/Evaluation.h
//
// Runs the detector over samples (on several threads) and sums up what it said: per language,
// charset and size for text, per kind and size for the negative set, and the confusion of the
// CJK and Cyrillic charsets.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/charset_models/eval/EvalCorpus.h"

namespace CharsetEval {

// The acceptance threshold of the RTF decoder: it acts only on a detection above it.
inline constexpr float kAcceptance = 0.8f;

// What the detector said about one sample.
struct Outcome {
  std::string name;  // the top detail's charset; empty when there is no detail
  float confidence = 0.0f;
  bool decodeEquivalent = false;  // decoding with `name` gives the sample's text back
  bool byteOrderMark = false;
  bool stateMachine = false;  // above kAcceptance also without any statistical table
};

// Detect runs the detector over each sample on `jobs` threads. With `texts`, it also decodes each
// sample with the detected charset and compares the result with its text; with `checkStateMachine`
// it repeats each detection above kAcceptance with an empty model set.
std::vector<Outcome> Detect(const std::vector<std::string_view>& samples, const std::vector<std::string_view>* texts,
                            bool checkStateMachine, unsigned jobs);

// Figures of one (language, charset, size).
struct PositiveRow {
  std::string language;
  std::string charset;
  size_t size = 0;
  bool thin = false;
  size_t samples = 0;
  size_t dropped = 0;
  size_t exact = 0;
  size_t decode = 0;
  size_t noDetail = 0;
  size_t falseAccept = 0;
  size_t trueAccept = 0;
  float q1 = 0, median = 0, q3 = 0;  // top confidence (0 without a detail), nearest rank
  std::map<std::string, size_t> falseAcceptByCharset;
};

PositiveRow SummarisePositive(const EvalLanguage& language, const std::string& charset, size_t size,
                              const SampleSet& set, const std::vector<Outcome>& outcomes);

// Figures of one negative kind at one size.
struct NegativeRow {
  std::string kind;
  size_t size = 0;
  size_t samples = 0;
  size_t dropped = 0;
  size_t above = 0;          // top detail above kAcceptance
  size_t stateMachine = 0;   // ... that a state machine alone gives
  size_t byteOrderMark = 0;  // ... that a byte-order mark gives
  size_t ascii = 0;          // top detail "ascii" with confidence 1
  std::map<std::string, size_t> aboveByCharset;
};

NegativeRow SummariseNegative(const std::string& kind, size_t size, size_t samples, size_t dropped,
                              const std::vector<Outcome>& outcomes);

// Confusion: per (row label, size), the number of samples per detected charset ("none": no detail).
using Confusion = std::map<std::pair<std::string, size_t>, std::map<std::string, size_t>>;

void AddToConfusion(Confusion& confusion, const std::string& row, size_t size, const std::vector<Outcome>& outcomes);

}  // namespace CharsetEval
