/*
 * Checks the default model set against the single-byte group's expected members. The rank tables
 * must be permutations of their declared sizes, the hiragana table must be full size and use all
 * six categories, and each listed language must have an N × N matrix of categories 0-3 and a map
 * for each of its charsets. A few maps are checked for how they classify bytes and for sharing
 * letter orders across code pages. A last test builds a set from its own arrays to exercise the
 * key lookups.
 */
#include "charset_detection/models/ModelData.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace CharsetDetection::Core::Models;

struct Member {
  std::string_view language;
  size_t sampleSize;
  std::vector<std::string_view> charsets;  // one map each (Hebrew: one map for both members)
};

// The single-byte group's languages, sample sizes and charsets, in member order.
const std::vector<Member>& Members() {
  // Mirrors the kLanguages table in SingleByteLanguages.cpp in order and sample sizes; the two
  // must change together for the count checks below to hold.
  static const std::vector<Member> members = {
      {"Russian", 64, {"windows-1251", "koi8-r", "iso-8859-5", "x-mac-cyrillic", "ibm866", "ibm855"}},
      {"Greek", 46, {"iso-8859-7", "windows-1253"}},
      {"Bulgarian", 64, {"iso-8859-5", "windows-1251"}},
      {"Hebrew", 64, {"windows-1255"}},
      {"Thai", 64, {"tis-620", "iso-8859-11"}},
      {"French", 38, {"iso-8859-1", "iso-8859-15", "windows-1252"}},
      {"Spanish", 33, {"iso-8859-1", "iso-8859-15", "windows-1252"}},
      {"Hungarian", 32, {"iso-8859-2", "windows-1250"}},
      {"German", 31, {"ibm850", "iso-8859-1", "windows-1252"}},
      {"Esperanto", 35, {"iso-8859-3"}},
      {"Turkish", 36, {"iso-8859-3", "iso-8859-9"}},
      {"Arabic", 64, {"iso-8859-6", "windows-1256"}},
      {"Vietnamese", 55, {"viscii", "windows-1258"}},
      {"Danish", 30, {"iso-8859-15", "iso-8859-1", "windows-1252"}},
      {"Lithuanian", 38, {"iso-8859-13", "iso-8859-10", "iso-8859-4"}},
      {"Latvian", 39, {"iso-8859-13", "iso-8859-10", "iso-8859-4"}},
      {"Portuguese", 38, {"iso-8859-1", "iso-8859-9", "iso-8859-15", "windows-1252"}},
      {"Maltese", 31, {"iso-8859-3"}},
      {"Czech", 41, {"windows-1250", "iso-8859-2", "x-mac-ce", "ibm852"}},
      {"Slovak", 45, {"windows-1250", "iso-8859-2", "x-mac-ce", "ibm852"}},
      {"Polish", 37, {"windows-1250", "iso-8859-2", "iso-8859-13", "iso-8859-16", "x-mac-ce", "ibm852"}},
      {"Finnish", 30, {"iso-8859-1", "iso-8859-4", "iso-8859-9", "iso-8859-13", "iso-8859-15", "windows-1252"}},
      {"Italian", 34, {"iso-8859-1", "iso-8859-3", "iso-8859-9", "iso-8859-15", "windows-1252"}},
      {"Croatian", 31, {"windows-1250", "iso-8859-2", "iso-8859-13", "iso-8859-16", "x-mac-ce", "ibm852"}},
      {"Estonian", 33, {"windows-1252", "windows-1257", "iso-8859-4", "iso-8859-13", "iso-8859-15"}},
      {"Irish", 31, {"iso-8859-1", "iso-8859-9", "iso-8859-15", "windows-1252"}},
      {"Romanian", 33, {"windows-1250", "iso-8859-2", "iso-8859-16", "ibm852"}},
      {"Slovene", 29, {"windows-1250", "iso-8859-2", "iso-8859-16", "x-mac-ce", "ibm852"}},
      {"Swedish", 31, {"iso-8859-1", "iso-8859-4", "iso-8859-9", "iso-8859-15", "windows-1252"}},
  };
  return members;
}

TEST(DefaultModels, RankTablesArePermutationsOfTheirSize) {
  const ModelSet& models = DefaultModels();
  const struct {
    const char* name;
    std::span<const uint16_t> table;
    size_t size;
  } tables[] = {
      {"euc-kr", models.eucKrRanks, kEucKrRankCount}, {"sjis", models.sjisRanks, kSjisRankCount},
      {"big5", models.big5Ranks, kBig5RankCount},     {"euc-tw", models.eucTwRanks, kEucTwRankCount},
      {"gb18030", models.gb18030Ranks, kGb18030RankCount},
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(t.name);
    // ASSERT ends the test on a size mismatch, so the loop below never compares against a table of
    // the wrong length.
    ASSERT_EQ(t.table.size(), t.size);
    std::vector<uint16_t> sorted(t.table.begin(), t.table.end());
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) {
      // The sorted ranks must read 0, 1, 2, ... exactly, so any duplicate or gap fails at the
      // first wrong index.
      ASSERT_EQ(sorted[i], i) << "ranks are not a permutation";
    }
  }
}

TEST(DefaultModels, HiraganaContextIsSizedAndUsesAllCategories) {
  const ModelSet& models = DefaultModels();
  ASSERT_EQ(models.hiraganaContext.size(), kHiraganaContextSize);
  std::array<size_t, 6> perCategory{};
  for (uint8_t cell : models.hiraganaContext) {
    // This is checked before the increment, so a cell above 5 ends the test instead of writing
    // past perCategory.
    ASSERT_LE(cell, 5);
    ++perCategory[cell];
  }
  for (size_t category = 0; category < perCategory.size(); ++category) {
    EXPECT_GT(perCategory[category], 0u) << "category " << category;
  }
}

TEST(DefaultModels, EveryMemberHasItsMatrixAndMaps) {
  const ModelSet& models = DefaultModels();
  size_t mapCount = 0;
  for (const Member& member : Members()) {
    SCOPED_TRACE(member.language);
    const LanguageMatrix* matrix = models.FindMatrix(member.language);
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->sampleSize, member.sampleSize);
    // For Russian N = 64, so the matrix must hold 4096 cells.
    ASSERT_EQ(matrix->matrix.size(), member.sampleSize * member.sampleSize);
    EXPECT_TRUE(std::all_of(matrix->matrix.begin(), matrix->matrix.end(), [](uint8_t c) { return c <= 3; }));
    // At least one category-3 pair must exist, or the matrix would mark no pair as most typical.
    EXPECT_NE(std::find(matrix->matrix.begin(), matrix->matrix.end(), 3), matrix->matrix.end());
    for (std::string_view charset : member.charsets) {
      SCOPED_TRACE(charset);
      const CharToOrderMap* map = models.FindMap(member.language, charset);
      ASSERT_NE(map, nullptr);
      // The language's most frequent letter has a byte in every one of its code pages.
      EXPECT_NE(std::find(map->orders.begin(), map->orders.end(), 0), map->orders.end());
      ++mapCount;
    }
  }
  EXPECT_EQ(models.matrices.size(), Members().size());
  // 99 is the sum of the charset counts listed in Members(), with Hebrew's single map counted
  // once.
  EXPECT_EQ(mapCount, 99u);
  // The 99 lookups use distinct keys and all succeed, so equal counts mean no map in the set goes
  // unused.
  EXPECT_EQ(models.maps.size(), mapCount) << "the set holds maps no member uses";
  // A real charset under the wrong language finds nothing, because a lookup needs both keys to
  // match.
  EXPECT_EQ(models.FindMap("Russian", "iso-8859-1"), nullptr);
  EXPECT_EQ(models.FindMatrix("Klingon"), nullptr);
  EXPECT_FALSE(models.provenance.empty());
}

TEST(DefaultModels, Windows1251RussianMapClassifiesBytes) {
  const CharToOrderMap* map = DefaultModels().FindMap("Russian", "windows-1251");
  ASSERT_NE(map, nullptr);
  const auto& orders = map->orders;
  EXPECT_EQ(orders[0x98], kIllegal);  // undefined in windows-1251
  EXPECT_EQ(orders[0x00], kControl);
  EXPECT_EQ(orders['\r'], kLineBreak);
  EXPECT_EQ(orders['\n'], kLineBreak);
  EXPECT_EQ(orders['7'], kDigit);
  EXPECT_EQ(orders[','], kPunctuation);
  EXPECT_EQ(orders[0xAB], kPunctuation);  // «
  // Space is neither punctuation nor a letter, so it gets the generic non-letter class.
  EXPECT_EQ(orders[' '], kOtherNonLetter);
  // Upper and lower case share an order; "о" is among the most frequent Russian letters.
  EXPECT_EQ(orders[0xC0], orders[0xE0]);  // А а
  EXPECT_LT(orders[0xEE], 5);             // о
  // The letter я forms pairs, because its order is below Russian's sample size of 64.
  EXPECT_LT(orders[0xFF], 64);            // я
}

TEST(DefaultModels, MapsOfOneLanguageShareLetterOrders) {
  const ModelSet& models = DefaultModels();
  // The same letter in two code pages: Russian "а" (E0 in windows-1251, C1 in koi8-r, D0 in
  // iso-8859-5), Polish "ł" (B3 in windows-1250 and iso-8859-2, 88 in ibm852), German "ü" (81 in
  // ibm850, FC in windows-1252), Romanian "ș" (BA in iso-8859-16) and "ş", its stand-in in
  // windows-1250 (BA).
  const struct {
    std::string_view language, charsetA;
    uint8_t byteA;
    std::string_view charsetB;
    uint8_t byteB;
  } cases[] = {
      {"Russian", "windows-1251", 0xE0, "koi8-r", 0xC1},
      {"Russian", "windows-1251", 0xE0, "iso-8859-5", 0xD0},
      {"Polish", "windows-1250", 0xB3, "ibm852", 0x88},
      {"Polish", "windows-1250", 0xB3, "iso-8859-2", 0xB3},
      {"German", "ibm850", 0x81, "windows-1252", 0xFC},
      {"Romanian", "iso-8859-16", 0xBA, "windows-1250", 0xBA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::string(c.charsetA) + " / " + std::string(c.charsetB));
    const CharToOrderMap* a = models.FindMap(c.language, c.charsetA);
    const CharToOrderMap* b = models.FindMap(c.language, c.charsetB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The letter must map to a real order rather than a class code, or the equality below could
    // match two class codes.
    EXPECT_LT(a->orders[c.byteA], kOtherNonLetter);
    EXPECT_EQ(a->orders[c.byteA], b->orders[c.byteB]);
  }
}

TEST(ModelSet, LooksUpByKeyInAnInjectedSet) {
  // Both maps share one orders array, so the lookups below are checked by the address they return,
  // not by content.
  static constexpr std::array<uint8_t, 4> matrix = {3, 0, 0, 3};
  static constexpr std::array<uint8_t, 256> orders{};
  const std::array<LanguageMatrix, 1> matrices = {LanguageMatrix{"Test", 2, matrix}};
  const std::array<CharToOrderMap, 2> maps = {CharToOrderMap{"Test", "a", orders},
                                              CharToOrderMap{"Test", "b", orders}};
  ModelSet set{.matrices = matrices, .maps = maps};
  EXPECT_EQ(set.FindMatrix("Test"), &matrices[0]);
  // FindMap returns the address of the entry inside the injected array, so the second map is found
  // by its charset key.
  EXPECT_EQ(set.FindMap("Test", "b"), &maps[1]);
  EXPECT_EQ(set.FindMap("Test", "c"), nullptr);
  // A default set has only empty spans, so every lookup fails.
  EXPECT_EQ(ModelSet{}.FindMatrix("Test"), nullptr);
}

}  // namespace
