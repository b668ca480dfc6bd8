// StreamReader over a 1 MiB UTF-16LE file (with its byte-order mark, read with the library's
// 1024-byte buffer), to its end and line by line, against Encoding::GetString of the same bytes held
// in memory, measured in the same run. Bytes processed are the file's size.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/Bytes.h"
#include "platform/Encoding.h"
#include "platform/StreamReader.h"
#include "testing/ScratchFolder.h"

namespace {

struct Fixture {
  TestSupport::ScratchFolder folder;
  std::string path;
  Platform::Bytes bytes;

  Fixture() {
    std::string text;
    for (int line = 0; text.size() < (size_t{1} << 19); ++line) {
      text += "2024-03-05 14:07:09.1234|INFO|Quillon.Program|Convertito messaggio n\u00B0 " + std::to_string(line) +
              " \u2014 \u00E9l\u00E8ve \u4E2D\u6587\r\n";
    }
    bytes = {0xFF, 0xFE};
    const Platform::Bytes body = Platform::Encoding::Unicode()->GetBytes(text);
    bytes.insert(bytes.end(), body.begin(), body.end());
    bytes.resize(size_t{1} << 20);  // exactly 1 MiB (an even count: whole UTF-16 units)
    path = folder.WriteFile("log-utf16.txt", bytes);
  }
};

Fixture& Data() {
  static Fixture fixture;
  return fixture;
}

void BM_StreamReaderReadToEnd(benchmark::State& state) {
  Fixture& data = Data();
  const size_t expected = Platform::Encoding::Unicode()->GetString(Platform::ByteSpan(data.bytes).subspan(2)).size();
  for (auto _ : state) {
    Platform::StreamReader reader(data.path);
    std::string text = reader.ReadToEnd();
    if (text.size() != expected) state.SkipWithError("the reader's text differs from GetString's");
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.bytes.size()));
}
BENCHMARK(BM_StreamReaderReadToEnd);

void BM_StreamReaderReadLine(benchmark::State& state) {
  Fixture& data = Data();
  for (auto _ : state) {
    Platform::StreamReader reader(data.path);
    size_t total = 0;
    while (auto line = reader.ReadLine()) total += line->size();
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.bytes.size()));
}
BENCHMARK(BM_StreamReaderReadLine);

void BM_EncodingGetString(benchmark::State& state) {
  Fixture& data = Data();
  const Platform::ByteSpan body = Platform::ByteSpan(data.bytes).subspan(2);
  for (auto _ : state) {
    std::string text = Platform::Encoding::Unicode()->GetString(body);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.bytes.size()));
}
BENCHMARK(BM_EncodingGetString);

}  // namespace
