// File: tools/charset_models/eval/SelfChecks.h
//
// Checks of the generated tables on text, through the tables the detector compiles in: the share
// of category-3 letter pairs per single-byte language (against the language's typical positive
// ratio), frequent / (total - frequent) per CJK rank table (against the analyser's typical
// distribution ratio) and the share of category-0 hiragana pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/charset_models/eval/EvalCorpus.h"

namespace CharsetEval {

struct PairShare {
  uint64_t pairs = 0;
  uint64_t category3 = 0;
  double Share() const { return pairs ? static_cast<double>(category3) / static_cast<double>(pairs) : 0.0; }
};

// Category3Share counts the letter pairs of `text` (lines, as every member charset of the language
// spells them and the single-byte group's filter keeps them) and those of category 3.
PairShare Category3Share(const EvalLanguage& language, const std::u32string& text, IconvCache& iconv);

struct RankShare {
  std::string table;    // e.g. "EucKr"
  std::string charset;  // the charset the text is encoded in, e.g. "euc-kr"
  std::string language;
  float ratio = 0.0f;  // the analyser's typical distribution ratio
  uint64_t total = 0;
  uint64_t frequent = 0;
  double Ratio() const {
    return total > frequent ? static_cast<double>(frequent) / static_cast<double>(total - frequent) : 0.0;
  }
};

// The rank tables with the language and charset each is measured in (the Shift_JIS/EUC-JP table
// in both charsets).
std::vector<RankShare> RankTablesToMeasure();

// CountRankShare counts the two-byte characters of `text` as the table's analyser sees them.
void CountRankShare(RankShare& share, const std::u32string& text, IconvCache& iconv);

struct HiraganaShare {
  uint64_t pairs = 0;
  uint64_t category0 = 0;
  double Share() const { return pairs ? static_cast<double>(category0) / static_cast<double>(pairs) : 0.0; }
};

// CountHiragana counts consecutive hiragana pairs (U+3041..U+3093; any other character ends a run)
// and those of category 0 in the context table.
HiraganaShare CountHiragana(const std::u32string& text);

}  // namespace CharsetEval
