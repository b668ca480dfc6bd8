// The byte layer of the MIME model against plain reference kernels measured in the same binary:
// memcpy, a table base64 encoder writing 76-character lines with CR LF, a table base64 decoder and
// an LF-to-CR LF loop. Inputs are 1 MiB, generated with fixed seeds: random binary, ASCII text with
// lines of 1..200 bytes, Latin-1 text. A counting operator new reports the allocations per write of
// a warm filter chain ("allocs_per_write").
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "bench/BenchBytes.h"
#include "bench/CountingNew.h"
#include "mime/encodings/Base64Encoder.h"
#include "mime/encodings/QuotedPrintableEncoder.h"
#include "mime/io/BestEncodingFilter.h"
#include "mime/io/DecoderFilter.h"
#include "mime/io/EncoderFilter.h"
#include "mime/io/FilteredStream.h"
#include "mime/io/MemoryBlockStream.h"
#include "mime/io/Unix2DosFilter.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"

namespace {

using Platform::Bytes;
using namespace Missive;

constexpr size_t kSize = 1 << 20;
constexpr size_t kWrite = 4096;

// ---- Inputs -----------------------------------------------------------------------------------------

const Bytes& Binary() {
  static const Bytes bytes = Bench::RandomBytes(kSize, 1);
  return bytes;
}

const Bytes& AsciiText() {
  static const Bytes bytes = [] {
    std::mt19937 random(2);
    Bytes b;
    while (b.size() < kSize) {
      const size_t line = 1 + random() % 200;
      for (size_t i = 0; i < line; ++i) b.push_back(random() % 6 == 0 ? ' ' : static_cast<uint8_t>('a' + random() % 26));
      b.push_back('\n');
    }
    b.resize(kSize);
    return b;
  }();
  return bytes;
}

const Bytes& Latin1Text() {
  static const Bytes bytes = [] {
    std::mt19937 random(3);
    Bytes b;
    while (b.size() < kSize) {
      const size_t line = 1 + random() % 200;
      for (size_t i = 0; i < line; ++i) {
        const uint32_t r = random() % 20;
        b.push_back(r == 0 ? static_cast<uint8_t>(0xC0 + random() % 0x40) : r < 4 ? ' ' : static_cast<uint8_t>('a' + r));
      }
      b.push_back('\n');
    }
    b.resize(kSize);
    return b;
  }();
  return bytes;
}

// Base64 of Binary() in 76-character lines ended by LF, the decoder's input.
const Bytes& Base64Text() {
  static const Bytes bytes = [] {
    Encodings::Base64Encoder encoder(78);
    Bytes out(static_cast<size_t>(encoder.EstimateOutputLength(static_cast<int32_t>(kSize))));
    out.resize(static_cast<size_t>(encoder.Flush(Binary(), out)));
    return out;
  }();
  return bytes;
}

// A stream that takes every write and keeps nothing.
class NullSink final : public Platform::Stream {
 public:
  using Stream::Read;
  using Stream::Write;
  ~NullSink() override { DisposeFromDestructor(); }
  bool CanRead() const override { return false; }
  bool CanSeek() const override { return false; }
  bool CanWrite() const override { return true; }
  int64_t Length() const override { return written_; }
  int64_t Position() const override { return written_; }
  void SetPosition(int64_t) override {}
  int32_t Read(std::span<uint8_t>) override { return 0; }
  void Write(std::span<const uint8_t> buffer) override {
    benchmark::DoNotOptimize(buffer.data());
    written_ += static_cast<int64_t>(buffer.size());
  }
  int64_t Seek(int64_t, Platform::SeekOrigin) override { return 0; }
  void SetLength(int64_t) override {}
  void Flush() override {}

 private:
  int64_t written_ = 0;
};

// ---- Reference kernels ------------------------------------------------------------------------------

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

size_t ReferenceBase64Encode(const uint8_t* in, size_t size, uint8_t* out) {
  uint8_t* o = out;
  int quartets = 0;
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
    if (++quartets == 19) {
      *o++ = '\r';
      *o++ = '\n';
      quartets = 0;
    }
  }
  if (i < size) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (i + 1 < size ? uint32_t{in[i + 1]} << 8 : 0);
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
    ++quartets;
  }
  if (quartets > 0) {
    *o++ = '\r';
    *o++ = '\n';
  }
  return static_cast<size_t>(o - out);
}

const std::array<uint8_t, 256>& DecodeTable() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    t.fill(0xFF);
    for (uint8_t i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = i;
    return t;
  }();
  return table;
}

size_t ReferenceBase64Decode(const uint8_t* in, size_t size, uint8_t* out) {
  const auto& table = DecodeTable();
  uint8_t* o = out;
  uint32_t bits = 0;
  int count = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t v = table[in[i]];
    if (v == 0xFF) continue;
    bits = (bits << 6) | v;
    if (++count == 4) {
      *o++ = static_cast<uint8_t>(bits >> 16);
      *o++ = static_cast<uint8_t>(bits >> 8);
      *o++ = static_cast<uint8_t>(bits);
      count = 0;
    }
  }
  return static_cast<size_t>(o - out);
}

size_t ReferenceLfToCrLf(const uint8_t* in, size_t size, uint8_t* out) {
  uint8_t* o = out;
  uint8_t previous = 0;
  for (size_t i = 0; i < size; ++i) {
    if (in[i] == '\n' && previous != '\r') *o++ = '\r';
    *o++ = in[i];
    previous = in[i];
  }
  return static_cast<size_t>(o - out);
}

void RefMemcpy(benchmark::State& state) {
  const Bytes& input = Binary();
  Bytes out(kSize);
  for (auto _ : state) {
    std::memcpy(out.data(), input.data(), kSize);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void RefBase64Encode(benchmark::State& state) {
  const Bytes& input = Binary();
  Bytes out(kSize * 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReferenceBase64Encode(input.data(), input.size(), out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void RefBase64Decode(benchmark::State& state) {
  const Bytes& input = Base64Text();
  Bytes out(input.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReferenceBase64Decode(input.data(), input.size(), out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void RefLfToCrLf(benchmark::State& state) {
  const Bytes& input = AsciiText();
  Bytes out(kSize * 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReferenceLfToCrLf(input.data(), input.size(), out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// ---- The byte layer ---------------------------------------------------------------------------------

// Writes input in 4 KiB pieces through a new chain (as for one body) and flushes it; reports the
// allocations per write once the chain is warm (after its first write).
void WriteThroughChain(benchmark::State& state, ContentEncoding encoding, const Bytes& input) {
  int64_t warmAllocations = 0;
  int64_t warmWrites = 0;
  for (auto _ : state) {
    NullSink sink;
    IO::FilteredStream filtered(sink);
    filtered.Add(IO::Filters::EncoderFilter::Create(encoding, 78));
    filtered.Add(std::make_shared<IO::Filters::Unix2DosFilter>());
    std::span<const uint8_t> rest(input);
    filtered.Write(rest.first(kWrite));
    rest = rest.subspan(kWrite);
    const int64_t before = Bench::Allocations();
    for (; !rest.empty(); rest = rest.subspan(std::min(kWrite, rest.size()))) {
      filtered.Write(rest.first(std::min(kWrite, rest.size())));
      ++warmWrites;
    }
    warmAllocations += Bench::Allocations() - before;
    filtered.Flush();
    benchmark::DoNotOptimize(sink.Length());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.counters["allocs_per_write"] =
      benchmark::Counter(warmWrites ? static_cast<double>(warmAllocations) / static_cast<double>(warmWrites) : 0);
}

void Base64Chain(benchmark::State& state) { WriteThroughChain(state, ContentEncoding::Base64, Binary()); }
void QuotedPrintableText(benchmark::State& state) {
  WriteThroughChain(state, ContentEncoding::QuotedPrintable, Latin1Text());
}
void QuotedPrintableAscii(benchmark::State& state) {
  WriteThroughChain(state, ContentEncoding::QuotedPrintable, AsciiText());
}
void QuotedPrintableBinary(benchmark::State& state) {
  WriteThroughChain(state, ContentEncoding::QuotedPrintable, Binary());
}

// Runs one filter over input in 4 KiB blocks.
template <typename MakeFilter>
void FilterBlocks(benchmark::State& state, const Bytes& input, MakeFilter make) {
  auto filter = make();
  for (auto _ : state) {
    std::span<const uint8_t> rest(input);
    while (!rest.empty()) {
      const auto block = rest.first(std::min(kWrite, rest.size()));
      benchmark::DoNotOptimize(filter->Filter(block).data());
      rest = rest.subspan(block.size());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void Base64DecoderFilter(benchmark::State& state) {
  FilterBlocks(state, Base64Text(), [] { return IO::Filters::DecoderFilter::Create(ContentEncoding::Base64); });
}
void Unix2Dos(benchmark::State& state) {
  FilterBlocks(state, AsciiText(), [] { return std::make_shared<IO::Filters::Unix2DosFilter>(); });
}
void BestEncoding(benchmark::State& state) {
  FilterBlocks(state, Latin1Text(), [] { return std::make_shared<IO::Filters::BestEncodingFilter>(); });
}

// Writes the first `size` bytes of the binary input in 4 KiB chunks, then reads them back. A
// stream of 1 MiB needs 512 blocks, more than the pool's 200 idle ones, so each pass also
// allocates and frees 312 blocks; a stream of 256 KiB lives on pooled blocks alone.
//
// Run alone, the 1 MiB case is dominated by glibc returning the freed blocks to the system and
// faulting them in again on every pass (its trim threshold starts at 128 KiB); in a process that
// has freed a large buffer before, as the full run has (and as the converter has), it is not.
void MemoryBlockStreamWriteRead(benchmark::State& state) {
  const Bytes& input = Binary();
  const auto size = static_cast<size_t>(state.range(0));
  Bytes chunk(kWrite);
  for (auto _ : state) {
    IO::MemoryBlockStream stream;
    for (size_t at = 0; at < size; at += kWrite) {
      stream.Write(std::span<const uint8_t>(input).subspan(at, kWrite));
    }
    stream.SetPosition(0);
    while (stream.Read(chunk) > 0) {
      benchmark::DoNotOptimize(chunk.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

}  // namespace

BENCHMARK(RefMemcpy);
BENCHMARK(RefBase64Encode);
BENCHMARK(RefBase64Decode);
BENCHMARK(RefLfToCrLf);
BENCHMARK(Base64Chain);
BENCHMARK(Base64DecoderFilter);
BENCHMARK(QuotedPrintableAscii);
BENCHMARK(QuotedPrintableText);
BENCHMARK(QuotedPrintableBinary);
BENCHMARK(Unix2Dos);
BENCHMARK(BestEncoding);
BENCHMARK(MemoryBlockStreamWriteRead)->Arg(kSize)->Arg(kSize / 4);
