// Encoding::GetString against ICU's own two steps (ucnv_toUChars, then u_strToUTF8) on the same
// input: UTF-8 that is mostly ASCII, UTF-8 with a mix of scripts, and windows-1252.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <random>
#include <string>
#include <vector>

#include "platform/CodePagesEncodingProvider.h"
#include "platform/Encoding.h"

namespace {

using Platform::Bytes;

// 65,536 bytes. Generators stop at the first append that reaches it, so an input can run over by
// up to one piece.
constexpr size_t kSize = 64 * 1024;

Bytes AsciiHeavyUtf8() {
  std::string text;
  std::mt19937 random(1);
  while (text.size() < kSize) text += random() % 50 == 0 ? "é" : (random() % 6 == 0 ? " " : "e");
  return Bytes(text.begin(), text.end());
}

Bytes MixedUtf8() {
  // The pieces run from one byte ("a") to six ("日本").
  const char* pieces[] = {"a", "b", " ", "é", "Ж", "日本", "한", "€", "😀", "z"};
  std::string text;
  std::mt19937 random(2);
  while (text.size() < kSize) text += pieces[random() % std::size(pieces)];
  return Bytes(text.begin(), text.end());
}

Bytes Windows1252() {
  Bytes bytes;
  std::mt19937 random(3);
  while (bytes.size() < kSize) bytes.push_back(random() % 5 == 0 ? static_cast<uint8_t>(0xA0 + random() % 0x60) : 'a' + random() % 26);
  return bytes;
}

void GetString(benchmark::State& state, int codePage, Bytes (*make)()) {
  // Registers the code-pages provider before each lookup by number. Only the conversion is inside
  // the loop.
  Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
  auto encoding = Platform::Encoding::GetEncoding(codePage);
  const Bytes input = make();
  for (auto _ : state) {
    std::string text = encoding->GetString(input);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void IcuToUtf8(benchmark::State& state, const char* converterName, Bytes (*make)()) {
  const Bytes input = make();
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(converterName, &status);
  // An input byte yields at most one UTF-16 unit in either source encoding, so input.size() + 1
  // always fits.
  std::vector<UChar> units(input.size() + 1);
  // Each UTF-16 unit becomes at most three UTF-8 bytes, and a surrogate pair becomes four.
  std::string text(input.size() * 3 + 1, '\0');
  for (auto _ : state) {
    // Reset on every pass, because ICU calls do nothing once the status holds a failure.
    status = U_ZERO_ERROR;
    int32_t length = ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()),
                                   reinterpret_cast<const char*>(input.data()), static_cast<int32_t>(input.size()), &status);
    int32_t written = 0;
    u_strToUTF8(text.data(), static_cast<int32_t>(text.size()), &written, units.data(), length, &status);
    benchmark::DoNotOptimize(text.data());
  }
  ucnv_close(converter);
  // Only the last iteration's status is checked here.
  if (U_FAILURE(status)) state.SkipWithError(u_errorName(status));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

BENCHMARK_CAPTURE(GetString, Utf8AsciiHeavy, 65001, AsciiHeavyUtf8);
BENCHMARK_CAPTURE(IcuToUtf8, Utf8AsciiHeavy, "UTF-8", AsciiHeavyUtf8);
BENCHMARK_CAPTURE(GetString, Utf8Mixed, 65001, MixedUtf8);
BENCHMARK_CAPTURE(IcuToUtf8, Utf8Mixed, "UTF-8", MixedUtf8);
BENCHMARK_CAPTURE(GetString, Windows1252, 1252, Windows1252);
BENCHMARK_CAPTURE(IcuToUtf8, Windows1252, "ibm-5348_P100-1997", Windows1252);

}  // namespace
