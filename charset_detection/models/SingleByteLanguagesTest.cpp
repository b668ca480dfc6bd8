/*
 * Checks the single-byte language table against its totals and the default model set against the
 * sizes the detector reads. It also shows that a model whose table is missing or mis-sized keeps
 * its place in member order but carries no statistics.
 */
#include "charset_detection/models/SingleByteLanguages.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace CharsetDetection::Core::Models;

// Three totals pin the table down: 29 languages, 99 code pages, and 51963 matrix cells summed as N
// x N per language. Changing any sample size or charset list shows up here.
TEST(SingleByteLanguages, HoldTheMemberTable) {
  const auto languages = SingleByteLanguages();
  ASSERT_EQ(languages.size(), 29u);
  size_t charsets = 0;
  size_t cells = 0;
  for (const SingleByteLanguage& language : languages) {
    charsets += language.charsets.size();
    cells += language.sampleSize * language.sampleSize;
  }
  EXPECT_EQ(charsets, 99u);
  EXPECT_EQ(cells, 51963u);
  EXPECT_EQ(languages.front().language, "Russian");
  // Index 3 follows from the member order, where Russian, Greek and Bulgarian come first.
  EXPECT_EQ(languages[3].language, kHebrewLanguage);
  EXPECT_EQ(languages.back().language, "Swedish");
}

// The generated tables hold every table the detector looks up, each of the size it reads.
TEST(DefaultModelsContract, CompleteAndSizedForTheDetector) {
  const ModelSet& models = DefaultModels();
  EXPECT_EQ(models.eucKrRanks.size(), 2352u);
  EXPECT_EQ(models.sjisRanks.size(), 4368u);
  EXPECT_EQ(models.big5Ranks.size(), 5376u);
  EXPECT_EQ(models.eucTwRanks.size(), 5376u);
  EXPECT_EQ(models.gb18030Ranks.size(), 3760u);
  ASSERT_EQ(models.hiraganaContext.size(), 6889u);
  EXPECT_TRUE(std::all_of(models.hiraganaContext.begin(), models.hiraganaContext.end(),
                          [](uint8_t category) { return category <= 5; }));
  // There is one matrix per language but one map per language and code page, hence 29 against 99.
  EXPECT_EQ(models.matrices.size(), 29u);
  EXPECT_EQ(models.maps.size(), 99u);
  size_t cells = 0;
  for (const SingleByteLanguage& language : SingleByteLanguages()) {
    SCOPED_TRACE(std::string(language.language));
    // Matrices are found by language alone and maps by language and charset, so all charsets of a
    // language share one matrix.
    const LanguageMatrix* matrix = models.FindMatrix(language.language);
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->sampleSize, language.sampleSize);
    ASSERT_EQ(matrix->matrix.size(), language.sampleSize * language.sampleSize);
    EXPECT_TRUE(std::all_of(matrix->matrix.begin(), matrix->matrix.end(), [](uint8_t c) { return c <= 3; }));
    cells += matrix->matrix.size();
    for (std::string_view charset : language.charsets) {
      EXPECT_NE(models.FindMap(language.language, charset), nullptr) << charset;
    }
  }
  EXPECT_EQ(cells, 51963u);
  // So every member gets its statistics.
  for (const SequenceModel& model : SingleByteSequenceModels(models)) {
    EXPECT_FALSE(model.precedenceMatrix.empty()) << model.language << " " << model.charsetName;
  }
}

// The Greek matrix holds 10 cells instead of 46 x 46 = 2116. So although its iso-8859-7 map
// exists, member 6 gets no statistics. It still keeps its charset name and sample size, and its
// order map reads 'A' as kOtherNonLetter.
TEST(SingleByteSequenceModels, AMissingTableLeavesTheModelWithoutStatistics) {
  const std::array<uint8_t, 256> orders{};
  const std::vector<uint8_t> wrongSize(10, 3);
  const std::array<LanguageMatrix, 1> matrices = {LanguageMatrix{"Greek", 46, wrongSize}};
  const std::array<CharToOrderMap, 1> maps = {CharToOrderMap{"Greek", "iso-8859-7", orders}};
  const auto models = SingleByteSequenceModels(ModelSet{.matrices = matrices, .maps = maps});
  ASSERT_EQ(models.size(), 99u);
  EXPECT_EQ(models[6].charsetName, "iso-8859-7");
  EXPECT_TRUE(models[6].precedenceMatrix.empty());
  EXPECT_EQ(models[6].charToOrderMap[0x41], kOtherNonLetter);
  EXPECT_EQ(models[6].sampleSize, 46u);
}

}  // namespace
