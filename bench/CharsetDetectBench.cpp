// CharsetDetector::DetectFromBytes on high-byte text (windows-1252 words, about a quarter of the
// letters accented, from a fixed seed) of 256 B, 4 KiB and 64 KiB, against decoding the same
// bytes once with the platform's windows-1252 encoding.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "charset_detection/CharsetDetector.h"
#include "platform/CodePagesEncodingProvider.h"
#include "platform/Encoding.h"

namespace {

// Builds words of 2 to 9 letters. Each letter has a 1-in-4 chance of coming from kAccented and
// otherwise comes from kPlain. Words are separated by a blank or, 1 time in 12, by a comma. Seed 1
// makes equal sizes give equal bytes. Both loops check the size, so the text stops at exactly size
// bytes, possibly in the middle of a word.
Platform::Bytes HighByteText(size_t size) {
  static constexpr char kPlain[] = "etaoinshrdlucmfwypvbgk";
  static constexpr uint8_t kAccented[] = {0xE0, 0xE2, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEE, 0xEF,
                                          0xF4, 0xF6, 0xF9, 0xFB, 0xFC, 0xC9, 0xDF};
  std::mt19937 random(1);
  Platform::Bytes bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    const size_t letters = 2 + random() % 8;
    for (size_t i = 0; i < letters && bytes.size() < size; ++i) {
      bytes.push_back(random() % 4 == 0 ? kAccented[random() % sizeof(kAccented)]
                                        : static_cast<uint8_t>(kPlain[random() % (sizeof(kPlain) - 1)]));
    }
    if (bytes.size() < size) bytes.push_back(random() % 12 == 0 ? ',' : ' ');
  }
  return bytes;
}

void DetectFromBytes(benchmark::State& state) {
  // Registration runs in each benchmark, outside the timed loop, so each benchmark works whatever
  // the run order.
  Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
  const Platform::Bytes input = HighByteText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    CharsetDetection::DetectionResult result = CharsetDetection::CharsetDetector::DetectFromBytes(input);
    // Keeps the result in use so the detection call is not optimized away.
    benchmark::DoNotOptimize(result);
  }
  // Throughput is iterations × input size, so all three sizes and both benchmarks report
  // comparable bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void DecodeWindows1252(benchmark::State& state) {
  Platform::Encoding::RegisterProvider(Platform::CodePagesEncodingProvider::Instance());
  const auto encoding = Platform::Encoding::GetEncoding(1252);
  const Platform::Bytes input = HighByteText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::string text = encoding->GetString(input);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

// 4 << 10 is 4,096 and 64 << 10 is 65,536 bytes.
BENCHMARK(DetectFromBytes)->Arg(256)->Arg(4 << 10)->Arg(64 << 10);
BENCHMARK(DecodeWindows1252)->Arg(256)->Arg(4 << 10)->Arg(64 << 10);

}  // namespace
