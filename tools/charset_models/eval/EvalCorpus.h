// File: tools/charset_models/eval/EvalCorpus.h
//
// What the evaluation measures: the languages with their charsets (the detector's member table
// for single-byte text, the CJK probers' charsets for CJK text, UTF-8 for all), the held-out text
// the model generator leaves in its scratch folder, and the samples cut from it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/charset_models/eval/Iconv.h"

namespace CharsetEval {

inline constexpr size_t kSampleSizes[] = {64, 256, 1024, 4096};

struct EvalLanguage {
  std::string name;                   // the generator's and the model set's name, e.g. "Russian"
  std::vector<std::string> charsets;  // detector names, member order; "utf-8" last
  bool cjk = false;
  bool thin = false;  // too little Debian text for the accuracy bars
  // Letters written in two interchangeable forms: a charset that holds only one form writes the
  // other as it (the generator's rule).
  std::vector<std::pair<char32_t, char32_t>> interchangeable;
};

// EvalLanguages lists the single-byte languages in member order, then the four CJK ones.
std::vector<EvalLanguage> EvalLanguages();

// ReadFile gives a file's bytes; throws std::runtime_error when it cannot be read.
std::string ReadFile(const std::string& path);
// DecodeUtf8 gives the code points of valid UTF-8 (an invalid byte gives U+FFFD).
std::u32string DecodeUtf8(std::string_view text);
void AppendUtf8(std::string& out, char32_t c);

// A sample: the bytes the detector sees and the text they encode (UTF-8).
struct Sample {
  std::string bytes;
  std::string text;
};

struct SampleSet {
  std::vector<Sample> samples;
  size_t dropped = 0;  // samples the charset cannot encode (or that do not read back the same)
};

// One text in one charset, ready to be cut into samples at any size.
class CharsetText {
 public:
  // `charset` is a detector name ("utf-8" keeps the text as it is). Interchangeable letters are
  // written in the form the charset holds.
  CharsetText(std::u32string text, std::string charset, const EvalLanguage* language, IconvCache& iconv);

  // Cut gives the consecutive samples of at most `size` bytes, each ending at a character
  // boundary just before the character that would not fit; the remainder at the end is no sample.
  // Samples holding a character the charset cannot encode are dropped and counted.
  SampleSet Cut(size_t size);

  // EncodableLines gives the lines of the text that the charset can encode, encoded, one "\n"
  // between them (the view of the text the generator counts letters and pairs over).
  std::string EncodableLines();

  const std::string& Charset() const noexcept { return charset_; }

 private:
  const std::optional<std::string>& Encoded(char32_t c);

  std::u32string text_;
  std::string charset_;
  IconvCache& iconv_;
  std::unordered_map<char32_t, std::optional<std::string>> encoded_;
};

}  // namespace CharsetEval
