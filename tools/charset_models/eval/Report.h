// File: tools/charset_models/eval/Report.h
//
// Writes the evaluation's figures: REPORT.md (summary tables, the acceptance bars, the thin
// corpora) and report.csv (one row per language, charset and size, and per negative kind and
// size). Neither quotes sample text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tools/charset_models/eval/Evaluation.h"
#include "tools/charset_models/eval/SelfChecks.h"

namespace CharsetEval {

struct CorpusSize {
  std::string language;
  bool thin = false;
  size_t trainBytes = 0, trainLines = 0, heldOutBytes = 0, heldOutLines = 0;
};

struct LanguageShare {
  std::string language;
  bool thin = false;
  float ratio = 0.0f;  // typical positive ratio of the member table
  PairShare train, heldOut;
};

struct ReportData {
  std::string provenance;  // the model set's provenance text
  std::string englishSize;  // bytes and lines of the ASCII English text
  size_t binaryFiles = 0;
  std::vector<CorpusSize> corpora;
  std::vector<PositiveRow> positives;
  std::vector<NegativeRow> negatives;
  Confusion cjkConfusion, cyrillicConfusion;
  std::vector<LanguageShare> category3;
  std::vector<RankShare> rankTrain, rankHeldOut;
  HiraganaShare hiraganaTrain, hiraganaHeldOut;
  std::optional<HiraganaShare> hiraganaValidation;
  unsigned long long randomSeed = 0;
  size_t negativeCount = 0;
};

void WriteCsv(const std::string& path, const ReportData& data);
// WriteMarkdown writes the report and returns whether every bar is met.
bool WriteMarkdown(const std::string& path, const ReportData& data);

}  // namespace CharsetEval
