// File: charset_detection/models/ModelData.h
//
// The statistical tables behind the detector's probers, gathered in one `ModelSet`:
//  - five frequency-rank tables of the CJK distribution analysers (value = rank of the character at
//    that index, 0 = most frequent; the analysers only ask whether a rank is below 512);
//  - the hiragana context table of the Japanese context analysers;
//  - per language, the precedence matrix of letter pairs;
//  - per (language, charset), the 256-byte char-to-order map.
//
// The detector never names a table directly: it asks `DefaultModels()` (or a set a test builds
// from its own arrays) and looks its data up by key, so generated tables and micro-models plug in
// alike. The default set is defined by the generated sources in
// charset_detection/models/generated/ (see tools/charset_models/README.md for how they are made).
//
// Every span points at static data: a ModelSet is a cheap value and safe to share between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace CharsetDetection::Core::Models {

// Entries of each frequency-rank table (index spaces of the analysers' GetOrder).
inline constexpr size_t kEucKrRankCount = 2352;    // "euc-kr" and "cp949"
inline constexpr size_t kSjisRankCount = 4368;     // "shift-jis", shared by "euc-jp"
inline constexpr size_t kBig5RankCount = 5376;     // "big5"
inline constexpr size_t kEucTwRankCount = 5376;    // "euc-tw"
inline constexpr size_t kGb18030RankCount = 3760;  // "gb18030"

// The hiragana context table has one row per previous and one column per current hiragana
// (order = code point - U+3041, U+3041..U+3093); cells are categories 0-5.
inline constexpr size_t kHiraganaOrderCount = 83;
inline constexpr size_t kHiraganaContextSize = kHiraganaOrderCount * kHiraganaOrderCount;

// Class codes in a char-to-order map; values below kOtherNonLetter are letter orders
// (0 = the language's most frequent letter).
inline constexpr uint8_t kOtherNonLetter = 250;
inline constexpr uint8_t kDigit = 251;
inline constexpr uint8_t kLineBreak = 252;    // CR and LF
inline constexpr uint8_t kPunctuation = 253;  // punctuation and symbols
inline constexpr uint8_t kControl = 254;
inline constexpr uint8_t kIllegal = 255;      // a byte the charset does not define

// A language's precedence matrix: sampleSize x sampleSize pair categories 0-3, row = order of the
// previous letter, column = order of the current one (3 = most typical pair).
struct LanguageMatrix {
  std::string_view language;  // the member table's English name, e.g. "Russian"
  size_t sampleSize;          // N: only letters with order < N form pairs
  std::span<const uint8_t> matrix;
};

// A char-to-order map: byte value -> letter order or class code.
struct CharToOrderMap {
  std::string_view language;  // e.g. "Russian"
  std::string_view charset;   // the charset name the prober reports, e.g. "windows-1251"
  std::span<const uint8_t, 256> orders;
};

// Every table the probers read. Fields are public and default to empty, so tests can build a set
// from their own arrays (`ModelSet{.maps = myMaps}`).
struct ModelSet {
  std::span<const uint16_t> eucKrRanks = {};
  std::span<const uint16_t> sjisRanks = {};
  std::span<const uint16_t> big5Ranks = {};
  std::span<const uint16_t> eucTwRanks = {};
  std::span<const uint16_t> gb18030Ranks = {};
  std::span<const uint8_t> hiraganaContext = {};
  std::span<const LanguageMatrix> matrices = {};
  std::span<const CharToOrderMap> maps = {};
  std::string_view provenance = {};  // how the tables were made (generator, inputs, versions)

  // FindMatrix returns the matrix of `language`, or null when the set has none.
  const LanguageMatrix* FindMatrix(std::string_view language) const noexcept;

  // FindMap returns the map of (`language`, `charset`), or null when the set has none. The logical
  // and visual Hebrew members both use ("Hebrew", "windows-1255").
  const CharToOrderMap* FindMap(std::string_view language, std::string_view charset) const noexcept;
};

// DefaultModels returns the tables generated from Debian text (built once, never destroyed).
const ModelSet& DefaultModels();

}  // namespace CharsetDetection::Core::Models
