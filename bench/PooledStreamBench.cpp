// Pooled memory streams against the platform's MemoryStream, in the same run: one cycle creates a
// stream, fills it and disposes it. The pooled streams come from a manager configured as the
// message reader configures its own (1 KiB blocks, 1 MiB linear classes, eager return, 100 KiB of
// free blocks and 64 MiB per large pool kept), warmed before timing. Every benchmark reports
// alloc_bytes_per_cycle, the bytes requested from operator new per cycle (a counting operator new
// replaces the global one in this executable).
//
// WriteRead/<n>   write n bytes in 4 KiB pieces, read them back in 4 KiB pieces
// WriteByte/<n>   n single-byte writes
// GetBuffer/<n>   write n bytes in 4 KiB pieces, then take the content as one array
//
// Run (release build, see bench/README.md):
//   build/release/bench/PooledStreamBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "platform/Guid.h"
#include "platform/MemoryStream.h"
#include "pooled_streams/PooledMemoryStream.h"
#include "pooled_streams/PooledMemoryStreamManager.h"
#include "testing/PooledStreamFixtures.h"

// ---- Counting operator new ---------------------------------------------------------------------

namespace {

std::atomic<int64_t> allocatedBytes{0};

void* Allocate(std::size_t size) {
  allocatedBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  allocatedBytes.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  const auto align = static_cast<std::size_t>(alignment);
  if (void* p = std::aligned_alloc(align, (size + align - 1) / align * align)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using Platform::Bytes;
using PooledStreams::PooledMemoryStream;

constexpr size_t kPiece = 4096;

const std::shared_ptr<PooledStreams::PooledMemoryStreamManager>& Manager() {
  static const auto pool = TestSupport::MessageReaderPool();
  return pool.manager;
}

// The stream kinds: each runs one cycle's body on a new stream, then disposes it. The pooled
// stream's id is fixed, so the cycle does not include drawing a random one.
struct Pooled {
  template <typename Body>
  static void Cycle(Body&& body) {
    static const Platform::Guid id = Platform::Guid::NewGuid();
    PooledMemoryStream stream(Manager(), id);
    body(stream);
    stream.Dispose();
  }
  static std::span<uint8_t> Buffer(PooledMemoryStream& stream) { return stream.GetBuffer(); }
};

struct Memory {
  template <typename Body>
  static void Cycle(Body&& body) {
    Platform::MemoryStream stream;
    body(stream);
    stream.Dispose();
  }
  static std::span<uint8_t> Buffer(Platform::MemoryStream& stream) { return stream.GetBuffer(); }
};

void WriteInPieces(Platform::Stream& stream, const Bytes& piece, int64_t size) {
  for (int64_t written = 0; written < size; written += static_cast<int64_t>(kPiece)) {
    stream.Write(piece);
  }
}

// Runs the cycle twice untimed (warm pools), then times it and reports the allocation per cycle.
template <typename Kind, typename Body>
void Measure(benchmark::State& state, Body&& body) {
  Kind::Cycle(body);
  Kind::Cycle(body);
  const int64_t before = allocatedBytes.load(std::memory_order_relaxed);
  for (auto _ : state) {
    Kind::Cycle(body);
  }
  const int64_t after = allocatedBytes.load(std::memory_order_relaxed);
  state.counters["alloc_bytes_per_cycle"] =
      benchmark::Counter(static_cast<double>(after - before) / static_cast<double>(state.iterations()));
}

template <typename Kind>
void WriteRead(benchmark::State& state) {
  const int64_t size = state.range(0);
  const Bytes piece(kPiece, 0x5A);
  Bytes back(kPiece);
  Measure<Kind>(state, [&](auto& stream) {
    WriteInPieces(stream, piece, size);
    stream.SetPosition(0);
    while (stream.Read(back) > 0) {
      benchmark::DoNotOptimize(back.data());
    }
  });
  state.SetBytesProcessed(state.iterations() * size * 2);
}

template <typename Kind>
void WriteByte(benchmark::State& state) {
  const int64_t size = state.range(0);
  Measure<Kind>(state, [&](auto& stream) {
    for (int64_t i = 0; i < size; ++i) {
      stream.WriteByte(static_cast<uint8_t>(i));
    }
    benchmark::DoNotOptimize(stream.Length());
  });
  state.SetBytesProcessed(state.iterations() * size);
}

template <typename Kind>
void GetBuffer(benchmark::State& state) {
  const int64_t size = state.range(0);
  const Bytes piece(kPiece, 0x5A);
  Measure<Kind>(state, [&](auto& stream) {
    WriteInPieces(stream, piece, size);
    std::span<uint8_t> buffer = Kind::Buffer(stream);
    benchmark::DoNotOptimize(buffer.data());
  });
  state.SetBytesProcessed(state.iterations() * size);
}

BENCHMARK_TEMPLATE(WriteRead, Pooled)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK_TEMPLATE(WriteRead, Memory)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK_TEMPLATE(WriteByte, Pooled)->Arg(1 << 20);
BENCHMARK_TEMPLATE(WriteByte, Memory)->Arg(1 << 20);
BENCHMARK_TEMPLATE(GetBuffer, Pooled)->Arg(16 << 20);
BENCHMARK_TEMPLATE(GetBuffer, Memory)->Arg(16 << 20);

}  // namespace
