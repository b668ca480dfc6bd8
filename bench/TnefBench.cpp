// The message reader's TNEF extraction and small MIME reader, on input built in memory by the
// fixture writers (and quick-winmail.dat of ../shared/corpus/tnef when it is present).
//
// TnefExtractLarge: one 8 MiB file in the data attribute; bytes per second of TNEF input.
// TnefExtractMany: 1,000 files of 1 KiB, each with title, data and a property list (long name,
// media type, content id, flags); items per second are files.
// TnefExtractCorpus: quick-winmail.dat (five files).
// TnefClaims: the streams that claim more than they hold (a 30-byte stream whose data attribute
// claims 0x7FFFFFFF bytes; a property list claiming 0x7FFFFFFF zero-size values); the counters
// show that nothing is sized or looped by the claim.
// MimeLoad: Message::Load of a multipart/mixed message with text and HTML bodies and a 4 MiB
// base64 attachment; bytes per second of message.
//
// A counting operator new reports "alloc_bytes_per_input_byte" (bytes requested from operator new
// per input byte, one iteration) and "largest_alloc" (the largest single request, in bytes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "bench/BenchBytes.h"
#include "msg_reader/mime/Base64.h"
#include "msg_reader/mime/Message.h"
#include "msg_reader/tnef/Part.h"
#include "platform/Bytes.h"
#include "testing/CorpusLocator.h"
#include "testing/TnefWriter.h"

// ---- Counting allocations -------------------------------------------------------------------------

namespace {
std::atomic<int64_t> gAllocatedBytes{0};
std::atomic<int64_t> gLargest{0};
}  // namespace

// Not inlined, so the compiler never pairs a caller's new with free() and warns.
[[gnu::noinline]] void* operator new(std::size_t size) {
  gAllocatedBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  int64_t largest = gLargest.load(std::memory_order_relaxed);
  while (static_cast<int64_t>(size) > largest &&
         !gLargest.compare_exchange_weak(largest, static_cast<int64_t>(size), std::memory_order_relaxed)) {
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using TestSupport::TnefPropertyList;
using TestSupport::TnefWriter;

// Runs `work` over `input` and reports throughput and the allocation counters of one iteration.
template <typename Work>
void Measure(benchmark::State& state, const Platform::Bytes& input, Work work) {
  gAllocatedBytes = 0;
  gLargest = 0;
  work();
  const double perByte = static_cast<double>(gAllocatedBytes.load()) / static_cast<double>(std::max<size_t>(input.size(), 1));
  const double largest = static_cast<double>(gLargest.load());
  for (auto _ : state) work();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
  state.counters["alloc_bytes_per_input_byte"] = perByte;
  state.counters["largest_alloc"] = largest;
}

void TnefExtractLarge(benchmark::State& state) {
  const Platform::Bytes input = TnefWriter().Header().Version().SimpleAttachment("large.bin", Bench::RandomBytes(8 << 20, 1)).Build();
  Measure(state, input, [&] { benchmark::DoNotOptimize(RivUroraz::Tnef::Part::ExtractAttachments(input)); });
}

void TnefExtractMany(benchmark::State& state) {
  TnefWriter writer;
  writer.Header().Version();
  const Platform::Bytes data = Bench::RandomBytes(1024, 2);
  for (int i = 0; i < 1000; ++i) {
    TnefPropertyList properties;
    properties.Unicode(0x3707, "file-" + std::to_string(i) + ".bin")
        .Unicode(0x370E, "application/octet-stream")
        .Unicode(0x3712, "part" + std::to_string(i) + "@example")
        .Int32(0x3714, 0);
    writer.SimpleAttachment("FILE~" + std::to_string(i) + ".BIN", data, properties);
  }
  const Platform::Bytes input = writer.Build();
  Measure(state, input, [&] { benchmark::DoNotOptimize(RivUroraz::Tnef::Part::ExtractAttachments(input)); });
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}

void TnefExtractCorpus(benchmark::State& state) {
  const std::optional<std::filesystem::path> corpus = TestSupport::CorpusDirectory();
  if (!corpus || !std::filesystem::exists(*corpus / "tnef" / "quick-winmail.dat")) {
    state.SkipWithError("../shared/corpus/tnef/quick-winmail.dat is absent");
    return;
  }
  std::ifstream in(*corpus / "tnef" / "quick-winmail.dat", std::ios::binary);
  const Platform::Bytes input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Measure(state, input, [&] { benchmark::DoNotOptimize(RivUroraz::Tnef::Part::ExtractAttachments(input)); });
}

void TnefClaims(benchmark::State& state) {
  Platform::Bytes input;
  if (state.range(0) == 0) {
    input = TnefWriter()
                .Header()
                .Attribute(2, TnefWriter::AttachRenderData, {})
                .AttributeClaiming(2, TnefWriter::AttachData, 0x7FFFFFFF, Platform::Bytes{'a', 'b', 'c', 'd'})
                .Build();
    state.SetLabel("data attribute claiming 0x7FFFFFFF bytes");
  } else {
    TnefPropertyList nulls;
    nulls.Raw(0x1001, 0x6000, Platform::Bytes{0xFF, 0xFF, 0xFF, 0x7F});
    input = TnefWriter().Header().Attribute(1, TnefWriter::MapiProperties, nulls.Build()).Build();
    state.SetLabel("0x7FFFFFFF null values");
  }
  Measure(state, input, [&] {
    RivUroraz::Tnef::Enums::ComplianceStatus status{};
    benchmark::DoNotOptimize(RivUroraz::Tnef::Part::ExtractAttachments(input, &status));
    benchmark::DoNotOptimize(status);
  });
}

void MimeLoad(benchmark::State& state) {
  std::string base64 = RivUroraz::Mime::Decode::Base64::Encode(Bench::RandomBytes(4 << 20, 3));
  std::string lines;
  for (size_t i = 0; i < base64.size(); i += 76) lines += base64.substr(i, 76) + "\r\n";
  const std::string text =
      "From: a@example.test\r\nSubject: bench\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
      "--outer\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
      "--alt\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain text\r\n"
      "--alt\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>html</p>\r\n--alt--\r\n"
      "--outer\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\nContent-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment; filename=\"data.bin\"\r\n\r\n" +
      lines + "--outer--\r\n";
  const Platform::Bytes input(text.begin(), text.end());
  Measure(state, input, [&] { benchmark::DoNotOptimize(RivUroraz::Mime::Message::Load(input, false, true)); });
}

}  // namespace

BENCHMARK(TnefExtractLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(TnefExtractMany)->Unit(benchmark::kMillisecond);
BENCHMARK(TnefExtractCorpus)->Unit(benchmark::kMicrosecond);
BENCHMARK(TnefClaims)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(MimeLoad)->Unit(benchmark::kMillisecond);
