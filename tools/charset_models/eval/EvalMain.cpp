// File: tools/charset_models/eval/EvalMain.cpp
//
// charset_models_eval: measures the detector with its compiled tables over the held-out text of
// the model generator's scratch folder and writes REPORT.md and report.csv.
//
//   charset_models_eval [--scratch DIR] [--out DIR] [--jobs N]
//
// DIR defaults: build/charset_models (the generator's default scratch folder) and
// tools/charset_models, both relative to the current folder (the repository root). Exit status:
// 0 when every bar of the report is met, 1 when one is not, 2 on an error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "charset_detection/models/ModelData.h"
#include "charset_detection/models/SingleByteLanguages.h"
#include "tools/charset_models/eval/EvalCorpus.h"
#include "tools/charset_models/eval/Evaluation.h"
#include "tools/charset_models/eval/NegativeSamples.h"
#include "tools/charset_models/eval/Report.h"
#include "tools/charset_models/eval/SelfChecks.h"

namespace {

using namespace CharsetEval;

// Each size of the random negative set is seeded with this value plus the size, so every size gets
// its own stream and every run draws the same bytes.
constexpr uint64_t kRandomSeed = 0x5EED'C0DE'2024'0007ULL;
// The number of pseudo-random samples per size, and also the most compressed or image chunks taken
// per size.
constexpr size_t kNegativeCount = 2000;

struct Options {
  std::string scratch = "build/charset_models";
  std::string out = "tools/charset_models";
  unsigned jobs = 4;
};

// Every option takes a value, and the usage check runs before the name is compared, so any last
// argument with nothing after it fails, known or not. A repeated option keeps its last value.
// std::atoi gives 0 for text that is not a number, and the clamp then makes it 1: "--jobs x" gives
// 1 thread and "--jobs 100" gives 64.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) throw std::runtime_error("usage: charset_models_eval [--scratch DIR] [--out DIR] [--jobs N]");
    if (arg == "--scratch") {
      options.scratch = argv[++i];
    } else if (arg == "--out") {
      options.out = argv[++i];
    } else if (arg == "--jobs") {
      options.jobs = static_cast<unsigned>(std::clamp(std::atoi(argv[++i]), 1, 64));
    } else {
      throw std::runtime_error("unknown option " + std::string(arg));
    }
  }
  return options;
}

// Counts '\n' bytes, so a last line without a newline is not counted: "a\nb" gives 1.
size_t CountLines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// The views point into `strings`, which must outlive them.
std::vector<std::string_view> Views(const std::vector<std::string>& strings) {
  return {strings.begin(), strings.end()};
}

// Searches the detector's member table by language name. A name that is not there throws, so it
// may only be asked for single-byte languages.
float TypicalRatio(std::string_view language) {
  for (const auto& member : CharsetDetection::Core::Models::SingleByteLanguages()) {
    if (member.language == language) return member.typicalPositiveRatio;
  }
  throw std::runtime_error("no member language " + std::string(language));
}

// std::endl flushes each line, so progress shows while a long run is still going.
void Log(const std::string& message) { std::cerr << message << std::endl; }

// The main thread's converters serve CharsetText and the self-checks; Detect opens its own per
// worker thread. A missing training or held-out file throws and ends the run with status 2.
void EvaluateText(const Options& options, ReportData& data) {
  IconvCache iconv;
  const std::string folder = options.scratch + "/text/";
  for (const EvalLanguage& language : EvalLanguages()) {
    Log("text: " + language.name);
    const std::string heldOut = ReadFile(folder + language.name + ".held-out.txt");
    const std::string train = ReadFile(folder + language.name + ".train.txt");
    data.corpora.push_back({language.name, language.thin, train.size(), CountLines(train), heldOut.size(),
                            CountLines(heldOut)});
    // Decoded once and shared by every charset of the language.
    const std::u32string heldOutText = DecodeUtf8(heldOut);
    for (const std::string& charset : language.charsets) {
      CharsetText text(heldOutText, charset, &language, iconv);
      for (size_t size : kSampleSizes) {
        const SampleSet set = text.Cut(size);
        // The views point into `set`, which lives until the end of this size's iteration and so
        // outlasts Detect.
        std::vector<std::string_view> bytes, texts;
        for (const Sample& s : set.samples) {
          bytes.push_back(s.bytes);
          texts.push_back(s.text);
        }
        // Positive samples are compared with their text but are never rerun without tables, so
        // their stateMachine flag stays false.
        const std::vector<Outcome> outcomes = Detect(bytes, &texts, false, options.jobs);
        data.positives.push_back(SummarisePositive(language, charset, size, set, outcomes));
        const std::string row = language.name + " " + charset;
        // The summary is pushed before this check, so UTF-8 rows still reach the report but stay
        // out of both confusion tables.
        if (charset == "utf-8") continue;
        if (language.cjk) AddToConfusion(data.cjkConfusion, row, size, outcomes);
        // Only these two languages feed the Cyrillic table; other Cyrillic languages appear only
        // in the per-charset rows.
        if (language.name == "Russian" || language.name == "Bulgarian") {
          AddToConfusion(data.cyrillicConfusion, row, size, outcomes);
        }
      }
    }
    // CJK languages are skipped because TypicalRatio throws for a language outside the single-byte
    // member table.
    if (!language.cjk) {
      data.category3.push_back({language.name, language.thin, TypicalRatio(language.name), Category3Share(language, DecodeUtf8(train), iconv),
                                Category3Share(language, heldOutText, iconv)});
    }
    if (language.name == "Japanese") {
      data.hiraganaTrain = CountHiragana(DecodeUtf8(train));
      data.hiraganaHeldOut = CountHiragana(heldOutText);
      const std::string validation = folder + "Japanese.validation.txt";
      // The validation slice is optional. Without it hiraganaValidation stays empty, and
      // WriteMarkdown then marks the Hiragana bar not met.
      if (std::filesystem::exists(validation)) data.hiraganaValidation = CountHiragana(DecodeUtf8(ReadFile(validation)));
    }
  }
  // `share` is a copy of the table's entry, and `train` is a second copy made before counting, so
  // the two hold separate counts from the same starting fields. Both are pushed in the same
  // iteration, which keeps rankTrain and rankHeldOut index-aligned.
  for (RankShare share : RankTablesToMeasure()) {
    RankShare train = share;
    CountRankShare(train, DecodeUtf8(ReadFile(folder + share.language + ".train.txt")), iconv);
    CountRankShare(share, DecodeUtf8(ReadFile(folder + share.language + ".held-out.txt")), iconv);
    data.rankTrain.push_back(train);
    data.rankHeldOut.push_back(share);
  }
}

// No texts are passed, so decodeEquivalent stays false; the state-machine rerun is on because
// negative answers above 0.8 are split by their cause.
void AddNegative(ReportData& data, const std::string& kind, size_t size, const NegativeSet& set, unsigned jobs) {
  const std::vector<Outcome> outcomes = Detect(Views(set.samples), nullptr, true, jobs);
  data.negatives.push_back(SummariseNegative(kind, size, set.samples.size(), set.dropped, outcomes));
}

void EvaluateNegative(const Options& options, ReportData& data) {
  Log("negative set");
  // The ASCII English text is required: a missing file throws.
  const std::string english = ReadFile(options.scratch + "/text/English.negative.txt");
  data.englishSize = std::to_string(english.size()) + " bytes in " + std::to_string(CountLines(english)) + " lines";
  // Every binary sample comes from this one sorted list, so the chunks picked depend only on the
  // files present.
  const std::vector<BinaryFile> files = FindBinaryFiles(options.scratch + "/root");
  data.binaryFiles = files.size();
  data.randomSeed = kRandomSeed;
  data.negativeCount = kNegativeCount;
  for (size_t size : kSampleSizes) AddNegative(data, "english-ascii", size, EnglishAsciiSamples(english, size), options.jobs);
  for (size_t size : kSampleSizes) {
    AddNegative(data, "random", size, RandomSamples(size, kNegativeCount, kRandomSeed + size), options.jobs);
  }
  for (size_t size : kSampleSizes) {
    AddNegative(data, "compressed", size, BinarySamples(files, BinaryKind::Compressed, size, kNegativeCount),
                options.jobs);
  }
  for (size_t size : kSampleSizes) {
    AddNegative(data, "image", size, BinarySamples(files, BinaryKind::Image, size, kNegativeCount), options.jobs);
  }
}

}  // namespace

// The steps run in a fixed order: text, the negative set, the CSV, then the Markdown. A failure
// while writing REPORT.md can leave a report.csv that is already written. Any std::exception,
// including one from the option parser, exits with 2.
int main(int argc, char** argv) {
  try {
    const Options options = ParseOptions(argc, argv);
    ReportData data;
    data.provenance = std::string(CharsetDetection::Core::Models::DefaultModels().provenance);
    EvaluateText(options, data);
    EvaluateNegative(options, data);
    WriteCsv(options.out + "/report.csv", data);
    // WriteMarkdown both writes the file and judges the bars; its result alone decides between 0
    // and 1.
    const bool met = WriteMarkdown(options.out + "/REPORT.md", data);
    Log(std::string("wrote ") + options.out + "/REPORT.md and report.csv; " +
        (met ? "every bar is met" : "a bar is not met"));
    return met ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << std::endl;
    return 2;
  }
}
