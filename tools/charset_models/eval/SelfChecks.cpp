// File: tools/charset_models/eval/SelfChecks.cpp
#include "tools/charset_models/eval/SelfChecks.h"

#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <unordered_map>

#include "charset_detection/analyzers/CharDistributionAnalyser.h"
#include "charset_detection/models/ModelData.h"
#include "charset_detection/probers/CharsetProber.h"

namespace CharsetEval {

namespace {

namespace Models = CharsetDetection::Core::Models;
namespace Analyzers = CharsetDetection::Core::Analyzers;

// Picks the analyser class by table name and gives it that table from the default model set. The
// Sjis table serves two charsets: with "shift-jis" it feeds the Shift_JIS analyser, and with any
// other charset (such as "euc-jp") it feeds the EUC-JP analyser. The shift-jis test must therefore
// come before the plain Sjis test. An unknown table throws logic_error.
std::unique_ptr<Analyzers::CharDistributionAnalyser> MakeAnalyser(const std::string& table,
                                                                 const std::string& charset) {
  const Models::ModelSet& models = Models::DefaultModels();
  if (table == "EucKr") return std::make_unique<Analyzers::EUCKRDistributionAnalyser>(models.eucKrRanks);
  if (table == "Sjis" && charset == "shift-jis") {
    return std::make_unique<Analyzers::SJISDistributionAnalyser>(models.sjisRanks);
  }
  if (table == "Sjis") return std::make_unique<Analyzers::EUCJPDistributionAnalyser>(models.sjisRanks);
  if (table == "Big5") return std::make_unique<Analyzers::Big5DistributionAnalyser>(models.big5Ranks);
  if (table == "EucTw") return std::make_unique<Analyzers::EUCTWDistributionAnalyser>(models.eucTwRanks);
  if (table == "Gb18030") return std::make_unique<Analyzers::GB18030DistributionAnalyser>(models.gb18030Ranks);
  throw std::logic_error("no analyser for " + table);
}

}  // namespace

// Counts are summed over every member charset except utf-8. A missing matrix or a missing map for
// a charset throws instead of skipping that language or charset.
PairShare Category3Share(const EvalLanguage& language, const std::u32string& text, IconvCache& iconv) {
  const Models::ModelSet& models = Models::DefaultModels();
  const Models::LanguageMatrix* matrix = models.FindMatrix(language.name);
  if (matrix == nullptr) throw std::runtime_error("the model set has no matrix for " + language.name);
  const size_t n = matrix->sampleSize;
  PairShare share;
  for (const std::string& charset : language.charsets) {
    if (charset == "utf-8") continue;
    const Models::CharToOrderMap* map = models.FindMap(language.name, charset);
    if (map == nullptr) throw std::runtime_error("the model set has no map for " + language.name + " " + charset);
    CharsetText view(text, charset, &language, iconv);
    // Only the lines the charset can spell are kept. The single-byte group's filter then drops
    // English letters before any pair is formed.
    const std::string lines = view.EncodableLines();
    const auto filtered = CharsetDetection::Core::Probers::CharsetProber::FilterWithoutEnglishLetters(
        std::span(reinterpret_cast<const uint8_t*>(lines.data()), lines.size()));
    // Resetting `last` for each charset keeps a pair from joining the end of one charset's text to
    // the start of the next.
    size_t last = Models::kIllegal;
    for (uint8_t b : filtered) {
      const size_t order = map->orders[b];
      // A pair counts only when both orders fall below the sample size n. Every byte still becomes
      // `last`, so an out-of-range byte breaks the chain. For example, with n=64 and orders 10,
      // 70, 5, no pair is counted.
      if (order < n && last < n) {
        ++share.pairs;
        // The matrix is n by n in row-major order. With n=64, last=2 and order=5, the cell read is
        // index 2*64+5=133.
        if (matrix->matrix[last * n + order] == 3) ++share.category3;
      }
      last = order;
    }
  }
  return share;
}

std::vector<RankShare> RankTablesToMeasure() {
  return {
      {.table = "EucKr", .charset = "euc-kr", .language = "Korean",
       .ratio = Analyzers::EUCKRDistributionAnalyser::kTypicalDistributionRatio},
      {.table = "Sjis", .charset = "shift-jis", .language = "Japanese",
       .ratio = Analyzers::SJISDistributionAnalyser::kTypicalDistributionRatio},
      {.table = "Sjis", .charset = "euc-jp", .language = "Japanese",
       .ratio = Analyzers::SJISDistributionAnalyser::kTypicalDistributionRatio},
      {.table = "Big5", .charset = "big5", .language = "Chinese-Traditional",
       .ratio = Analyzers::Big5DistributionAnalyser::kTypicalDistributionRatio},
      {.table = "EucTw", .charset = "euc-tw", .language = "Chinese-Traditional",
       .ratio = Analyzers::EUCTWDistributionAnalyser::kTypicalDistributionRatio},
      {.table = "Gb18030", .charset = "gb18030", .language = "Chinese-Simplified",
       .ratio = Analyzers::GB18030DistributionAnalyser::kTypicalDistributionRatio},
  };
}

// Each call builds a fresh analyser but adds its totals to `share`, so calling once per text sums
// over all the texts.
void CountRankShare(RankShare& share, const std::u32string& text, IconvCache& iconv) {
  const auto analyser = MakeAnalyser(share.table, share.charset);
  // The encoding of each non-ASCII code point is cached. An empty optional marks a character the
  // charset cannot encode.
  std::unordered_map<char32_t, std::optional<std::string>> encoded;
  for (char32_t c : text) {
    if (c < 0x80) continue;
    auto it = encoded.find(c);
    if (it == encoded.end()) {
      std::string utf8;
      AppendUtf8(utf8, c);
      it = encoded.emplace(c, iconv.Encode(share.charset, utf8)).first;
    }
    // Unencodable characters are skipped, and so are those whose encoding is not exactly two
    // bytes.
    if (!it->second || it->second->size() != 2) continue;
    analyser->HandleOneChar(std::span(reinterpret_cast<const uint8_t*>(it->second->data()), 2), 0, 2);
  }
  share.total += analyser->TotalChars();
  share.frequent += analyser->FrequentChars();
}

HiraganaShare CountHiragana(const std::u32string& text) {
  const auto context = Models::DefaultModels().hiraganaContext;
  // A context table of the wrong size throws rather than being indexed out of range.
  if (context.size() != Models::kHiraganaContextSize) throw std::runtime_error("the model set has no context table");
  HiraganaShare share;
  int last = -1;
  for (char32_t c : text) {
    // Hiragana U+3041..U+3093 map to orders 0..82, and anything else gives -1, which ends the run.
    // For example, U+3041 followed by U+3042 gives last=0, order=1 and table index 1.
    const int order = c >= 0x3041 && c <= 0x3093 ? static_cast<int>(c - 0x3041) : -1;
    if (order >= 0 && last >= 0) {
      ++share.pairs;
      if (context[static_cast<size_t>(last) * Models::kHiraganaOrderCount + static_cast<size_t>(order)] == 0) {
        ++share.category0;
      }
    }
    last = order;
  }
  return share;
}

}  // namespace CharsetEval
