/*
 * Lists the single-byte group's languages, each with its sample size, typical positive ratio and
 * code pages. It turns that list into one sequence model per (language, charset) by looking the
 * tables up in a ModelSet. Models come out in list order, language by language and charset by
 * charset within each, so each model's place in the vector is fixed by this table. A language
 * whose matrix is missing or the wrong size, or a charset without a map, still gets a
 * statistics-free model, so the count and order never depend on the set.
 */
#include "charset_detection/models/SingleByteLanguages.h"

#include <array>

namespace CharsetDetection::Core::Models {

namespace {

// These names are the keys passed to FindMap, so they must match the CharToOrderMap charset names
// exactly.
constexpr std::string_view kRussianCharsets[] = {"windows-1251",   "koi8-r", "iso-8859-5",
                                                 "x-mac-cyrillic", "ibm866", "ibm855"};
constexpr std::string_view kGreekCharsets[] = {"iso-8859-7", "windows-1253"};
constexpr std::string_view kBulgarianCharsets[] = {"iso-8859-5", "windows-1251"};
// Hebrew has one charset and so one model, though its slot comment in kLanguages spans two slots;
// the two Hebrew members share this map, as ModelSet::FindMap notes.
constexpr std::string_view kHebrewCharsets[] = {"windows-1255"};
constexpr std::string_view kThaiCharsets[] = {"tis-620", "iso-8859-11"};
constexpr std::string_view kFrenchCharsets[] = {"iso-8859-1", "iso-8859-15", "windows-1252"};
constexpr std::string_view kSpanishCharsets[] = {"iso-8859-1", "iso-8859-15", "windows-1252"};
constexpr std::string_view kHungarianCharsets[] = {"iso-8859-2", "windows-1250"};
constexpr std::string_view kGermanCharsets[] = {"ibm850", "iso-8859-1", "windows-1252"};
constexpr std::string_view kEsperantoCharsets[] = {"iso-8859-3"};
constexpr std::string_view kTurkishCharsets[] = {"iso-8859-3", "iso-8859-9"};
constexpr std::string_view kArabicCharsets[] = {"iso-8859-6", "windows-1256"};
constexpr std::string_view kVietnameseCharsets[] = {"viscii", "windows-1258"};
constexpr std::string_view kDanishCharsets[] = {"iso-8859-15", "iso-8859-1", "windows-1252"};
constexpr std::string_view kLithuanianCharsets[] = {"iso-8859-13", "iso-8859-10", "iso-8859-4"};
constexpr std::string_view kLatvianCharsets[] = {"iso-8859-13", "iso-8859-10", "iso-8859-4"};
constexpr std::string_view kPortugueseCharsets[] = {"iso-8859-1", "iso-8859-9", "iso-8859-15", "windows-1252"};
constexpr std::string_view kMalteseCharsets[] = {"iso-8859-3"};
constexpr std::string_view kCzechCharsets[] = {"windows-1250", "iso-8859-2", "x-mac-ce", "ibm852"};
constexpr std::string_view kSlovakCharsets[] = {"windows-1250", "iso-8859-2", "x-mac-ce", "ibm852"};
constexpr std::string_view kPolishCharsets[] = {"windows-1250", "iso-8859-2", "iso-8859-13",
                                                "iso-8859-16",  "x-mac-ce",   "ibm852"};
constexpr std::string_view kFinnishCharsets[] = {"iso-8859-1",  "iso-8859-4",  "iso-8859-9",
                                                 "iso-8859-13", "iso-8859-15", "windows-1252"};
constexpr std::string_view kItalianCharsets[] = {"iso-8859-1", "iso-8859-3", "iso-8859-9", "iso-8859-15",
                                                 "windows-1252"};
constexpr std::string_view kCroatianCharsets[] = {"windows-1250", "iso-8859-2", "iso-8859-13",
                                                  "iso-8859-16",  "x-mac-ce",   "ibm852"};
constexpr std::string_view kEstonianCharsets[] = {"windows-1252", "windows-1257", "iso-8859-4", "iso-8859-13",
                                                  "iso-8859-15"};
constexpr std::string_view kIrishCharsets[] = {"iso-8859-1", "iso-8859-9", "iso-8859-15", "windows-1252"};
constexpr std::string_view kRomanianCharsets[] = {"windows-1250", "iso-8859-2", "iso-8859-16", "ibm852"};
constexpr std::string_view kSloveneCharsets[] = {"windows-1250", "iso-8859-2", "iso-8859-16", "x-mac-ce", "ibm852"};
constexpr std::string_view kSwedishCharsets[] = {"iso-8859-1", "iso-8859-4", "iso-8859-9", "iso-8859-15",
                                                 "windows-1252"};

// The trailing comments give each language's member slots, 0 to 100. That makes 101 slots for the
// 99 models, because Hebrew's one charset fills two slots (11-12) and slot 10 is the Hebrew
// decision. Each sample size must match the N of the language's matrix, or that language falls
// back to statistics-free models.
constexpr std::array<SingleByteLanguage, 29> kLanguages = {{
    {"Russian", 64, 0.976601f, kRussianCharsets},          // 0-5
    {"Greek", 46, 0.9584191f, kGreekCharsets},             // 6-7
    {"Bulgarian", 64, 0.969392f, kBulgarianCharsets},      // 8-9
    {"Hebrew", 64, 0.984004f, kHebrewCharsets},            // 11-12 (10: the Hebrew decision)
    {"Thai", 64, 0.88157207f, kThaiCharsets},              // 13-14
    {"French", 38, 0.99705786f, kFrenchCharsets},          // 15-17
    {"Spanish", 33, 0.99703854f, kSpanishCharsets},        // 18-20
    {"Hungarian", 32, 0.97482723f, kHungarianCharsets},    // 21-22
    {"German", 31, 0.99340415f, kGermanCharsets},          // 23-25
    {"Esperanto", 35, 0.99429804f, kEsperantoCharsets},    // 26
    {"Turkish", 36, 0.9918652f, kTurkishCharsets},         // 27-28
    {"Arabic", 64, 0.9696025f, kArabicCharsets},           // 29-30
    {"Vietnamese", 55, 0.9321889f, kVietnameseCharsets},   // 31-32
    {"Danish", 30, 0.9968083f, kDanishCharsets},           // 33-35
    {"Lithuanian", 38, 0.99287105f, kLithuanianCharsets},  // 36-38
    {"Latvian", 39, 0.9904102f, kLatvianCharsets},         // 39-41
    {"Portuguese", 38, 0.99531794f, kPortugueseCharsets},  // 42-45
    {"Maltese", 31, 0.9959116f, kMalteseCharsets},         // 46
    {"Czech", 41, 0.97860354f, kCzechCharsets},            // 47-50
    {"Slovak", 45, 0.9733304f, kSlovakCharsets},           // 51-54
    {"Polish", 37, 0.9894532f, kPolishCharsets},           // 55-60
    {"Finnish", 30, 0.99853784f, kFinnishCharsets},        // 61-66
    {"Italian", 34, 0.99894845f, kItalianCharsets},        // 67-71
    {"Croatian", 31, 0.99897313f, kCroatianCharsets},      // 72-77
    {"Estonian", 33, 0.99727213f, kEstonianCharsets},      // 78-82
    {"Irish", 31, 0.9974077f, kIrishCharsets},             // 83-86
    {"Romanian", 33, 0.99776256f, kRomanianCharsets},      // 87-90
    {"Slovene", 29, 0.9983524f, kSloveneCharsets},         // 91-95
    {"Swedish", 31, 0.9973235f, kSwedishCharsets},         // 96-100
}};

}  // namespace

// Returns a span over the static table itself, which stays valid for the program's lifetime.
std::span<const SingleByteLanguage> SingleByteLanguages() noexcept { return kLanguages; }

std::vector<SequenceModel> SingleByteSequenceModels(const ModelSet& models) {
  std::vector<SequenceModel> sequenceModels;
  // 99 is the total charset count over all languages; the reserve is only a capacity hint, so the
  // code stays correct if the lists change.
  sequenceModels.reserve(99);
  for (const SingleByteLanguage& language : kLanguages) {
    const LanguageMatrix* matrix = models.FindMatrix(language.language);
    // This is checked once per language: a matrix whose size is not N × N (for Russian, 64 × 64 =
    // 4096) is treated as absent. That turns every charset of the language into a statistics-free
    // model.
    const bool matrixFits = matrix != nullptr && matrix->matrix.size() == language.sampleSize * language.sampleSize;
    for (std::string_view charset : language.charsets) {
      const CharToOrderMap* map = models.FindMap(language.language, charset);
      // Both tables are needed, so a map without a fitting matrix, or a fitting matrix without a
      // map, gives the fallback.
      if (matrixFits && map != nullptr) {
        // The model holds spans into the data behind the set, not copies, so that data must
        // outlive the returned vector.
        sequenceModels.push_back(SequenceModel{map->orders, matrix->matrix, language.sampleSize,
                                               language.typicalPositiveRatio, charset, language.language});
      } else {
        // The fallback keeps the charset's slot, so the vector keeps its length and order even
        // with an empty ModelSet.
        sequenceModels.push_back(SequenceModel::WithoutStatistics(language.sampleSize, language.typicalPositiveRatio,
                                                                  charset, language.language));
      }
    }
  }
  return sequenceModels;
}

}  // namespace CharsetDetection::Core::Models
