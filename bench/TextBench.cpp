// UTF-8 <-> UTF-16 conversion of platform/Text.h against ICU's u_strFromUTF8 and u_strToUTF8.
//
// Two inputs of about 64 KiB: ASCII-heavy (message text with an accented letter now and then) and
// mixed (Latin accents, Greek, Cyrillic, CJK and emoji between ASCII words). Our functions return a
// new string each time; ICU writes into a buffer allocated once, outside the timed loop, so the
// reference pays no allocation.
#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <random>
#include <string>

#include "platform/Text.h"

namespace {

// MakeText stops at the first word that brings the text to at least this size, so each input is a
// little over 64 KiB.
constexpr std::size_t kTextBytes = 64 * 1024;

std::string MakeText(bool mixed) {
  const char* asciiWords[] = {"Subject", "meeting", "tomorrow", "at", "the", "office,", "please", "bring",
                              "report", "2024.", "Regards\n", "and", "for", "attachment"};
  // The string literals are split where a plain letter or digit follows an escape. A hex escape
  // would otherwise take in every following hex digit, including that letter or digit.
  const char* otherWords[] = {"caf\xC3\xA9", "Gr\xC3\xBC\xC3\x9F" "e", "\xCE\xA3\xCE\xB1\xCF\x82",
                              "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
                              "\xE6\x9D\xB1\xE4\xBA\xAC", "\xF0\x9F\x98\x80", "\xE2\x82\xAC" "5"};
  // A fixed seed gives the same two texts on every run; std::mt19937's sequence is fixed by the
  // standard.
  std::mt19937 random(7);
  std::string text;
  while (text.size() < kTextBytes) {
    // In the mixed text about half the words come from otherWords; in the ASCII-heavy text about
    // one word in 60 does.
    const bool other = mixed ? random() % 2 == 0 : random() % 60 == 0;
    text += other ? otherWords[random() % std::size(otherWords)] : asciiWords[random() % std::size(asciiWords)];
    text += ' ';
  }
  return text;
}

// Kind 0 selects the ASCII-heavy text and any other value the mixed one; both are built on the
// first call.
const std::string& Input(int64_t kind) {
  static const std::string ascii = MakeText(false);
  static const std::string mixed = MakeText(true);
  return kind == 0 ? ascii : mixed;
}

void SetLabel(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "ascii-heavy" : "mixed"); }

void BM_ToUtf16(benchmark::State& state) {
  const std::string& text = Input(state.range(0));
  for (auto _ : state) {
    std::u16string out = Platform::ToUtf16(text);
    benchmark::DoNotOptimize(out.data());
  }
  // Throughput is counted in UTF-8 input bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  SetLabel(state);
}

void BM_IcuFromUtf8(benchmark::State& state) {
  const std::string& text = Input(state.range(0));
  // The buffer holds one UTF-16 unit per input byte, which is always enough: a 1-byte sequence
  // gives one unit, and a 4-byte sequence gives only two.
  std::u16string out(text.size(), u'\0');
  for (auto _ : state) {
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    // Input that does not fit the destination, or cannot be converted, sets a failing status and
    // skips the benchmark.
    if (U_FAILURE(status)) state.SkipWithError("u_strFromUTF8 failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  SetLabel(state);
}

void BM_ToUtf8(benchmark::State& state) {
  // The UTF-16 input is produced once, before timing, by the conversion measured in BM_ToUtf16.
  const std::u16string text = Platform::ToUtf16(Input(state.range(0)));
  for (auto _ : state) {
    std::string out = Platform::ToUtf8(text);
    benchmark::DoNotOptimize(out.data());
  }
  // Throughput counts 2 bytes per UTF-16 unit of input.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
  SetLabel(state);
}

void BM_IcuToUtf8(benchmark::State& state) {
  const std::u16string text = Platform::ToUtf16(Input(state.range(0)));
  // Three bytes per unit is enough: a single unit encodes to at most 3 UTF-8 bytes, and a
  // surrogate pair of two units to 4.
  std::string out(text.size() * 3, '\0');
  for (auto _ : state) {
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, reinterpret_cast<const UChar*>(text.data()),
                static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) state.SkipWithError("u_strToUTF8 failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
  SetLabel(state);
}

// Argument 0 selects the ASCII-heavy input and 1 the mixed input; SetLabel names them in the
// output.
BENCHMARK(BM_ToUtf16)->Arg(0)->Arg(1);
BENCHMARK(BM_IcuFromUtf8)->Arg(0)->Arg(1);
BENCHMARK(BM_ToUtf8)->Arg(0)->Arg(1);
BENCHMARK(BM_IcuToUtf8)->Arg(0)->Arg(1);

}  // namespace
