// Sequential transfers of 256 MiB through the platform streams, each beside its reference measured in
// the same run: FileStream against raw write(2)/read(2) on a file in the same scratch folder (the
// system's temporary folder, so the same file system), MemoryStream against memcpy. The argument is
// the size of each call (4 KiB, 64 KiB). File reads run from the page cache, so they measure the call
// path rather than the disk; writes are not synced.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/Bytes.h"
#include "platform/FileStream.h"
#include "platform/MemoryStream.h"
#include "testing/ScratchFolder.h"

namespace {

using Platform::Bytes;
using Platform::FileAccess;
using Platform::FileMode;
using Platform::FileShare;
using Platform::FileStream;

// 256 MiB, or 268,435,456 bytes, moved by every iteration of every benchmark here. Both call sizes
// divide it exactly: 65,536 calls of 4 KiB or 4,096 calls of 64 KiB. So the chunk loops never end
// on a partial call, and MemcpyWrite's last copy ends exactly at the end of target.
constexpr size_t kTotal = size_t{256} << 20;

// A function-local static, created on first use and kept until exit, so the write files and the
// read fixture all live in one folder.
TestSupport::ScratchFolder& Folder() {
  static TestSupport::ScratchFolder folder;
  return folder;
}

// Byte i is (i * 31) truncated to 8 bits, so the contents vary; for example, i = 9 gives 279,
// stored as 23.
Bytes Chunk(size_t size) {
  Bytes chunk(size);
  for (size_t i = 0; i < size; ++i) {
    chunk[i] = static_cast<uint8_t>(i * 31);
  }
  return chunk;
}

// A 256 MiB file that the read benchmarks share, written once.
const std::string& ReadFixture() {
  // The lambda runs only once, on the first call, however many read benchmarks ask for the path.
  // It makes 256 writes of 1 MiB, and the stream is disposed before the path is returned, so the
  // file is complete before any reader opens it.
  static const std::string path = [] {
    std::string file = Folder().File("read-fixture");
    FileStream stream(file, FileMode::Create, FileAccess::Write, FileShare::None);
    Bytes chunk = Chunk(size_t{1} << 20);
    for (size_t done = 0; done < kTotal; done += chunk.size()) {
      stream.Write(chunk);
    }
    stream.Dispose();
    return file;
  }();
  return path;
}

// Throughput counts kTotal per iteration whatever the call size, so the 4 KiB and 64 KiB rows
// compare directly.
void Finish(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTotal));
}

void FileStreamWrite(benchmark::State& state) {
  const Bytes chunk = Chunk(static_cast<size_t>(state.range(0)));
  const std::string path = Folder().File("write-stream");
  for (auto _ : state) {
    // FileMode::Create on every iteration replaces the previous iteration's file, so the file
    // stays at 256 MiB. Opening and Dispose are inside the timed loop, as open and close are in
    // RawWrite.
    FileStream stream(path, FileMode::Create, FileAccess::Write, FileShare::None);
    for (size_t done = 0; done < kTotal; done += chunk.size()) {
      stream.Write(chunk);
    }
    stream.Dispose();
  }
  Finish(state);
}

void RawWrite(benchmark::State& state) {
  const Bytes chunk = Chunk(static_cast<size_t>(state.range(0)));
  const std::string path = Folder().File("write-raw");
  for (auto _ : state) {
    // O_TRUNC gives the same start as FileMode::Create; the 0666 mode is further narrowed by the
    // process umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    for (size_t done = 0; done < kTotal; done += chunk.size()) {
      // A short write counts as a failure; the break leaves the chunk loop, and the close below
      // still runs.
      if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
        state.SkipWithError("write failed");
        break;
      }
    }
    ::close(fd);
  }
  Finish(state);
}

void FileStreamRead(benchmark::State& state) {
  Bytes chunk(static_cast<size_t>(state.range(0)));
  const std::string& path = ReadFixture();
  for (auto _ : state) {
    FileStream stream(path, FileMode::Open, FileAccess::Read);
    size_t total = 0;
    // The loop stops when Read returns 0 at the end of the file. The summed total goes to
    // DoNotOptimize so the reads cannot be discarded.
    while (int32_t read = stream.Read(chunk)) {
      total += static_cast<size_t>(read);
    }
    benchmark::DoNotOptimize(total);
    stream.Dispose();
  }
  Finish(state);
}

void RawRead(benchmark::State& state) {
  Bytes chunk(static_cast<size_t>(state.range(0)));
  const std::string& path = ReadFixture();
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    size_t total = 0;
    // read returns 0 at end of file and a negative value on error, which skips the benchmark.
    while (ssize_t read = ::read(fd, chunk.data(), chunk.size())) {
      if (read < 0) {
        state.SkipWithError("read failed");
        break;
      }
      total += static_cast<size_t>(read);
    }
    benchmark::DoNotOptimize(total);
    ::close(fd);
  }
  Finish(state);
}

void MemoryStreamWrite(benchmark::State& state) {
  const Bytes chunk = Chunk(static_cast<size_t>(state.range(0)));
  // kTotal, 268,435,456, is within int32_t range, so the cast keeps its value. The stream is built
  // once, outside the timed loop.
  Platform::MemoryStream stream(static_cast<int32_t>(kTotal));
  for (auto _ : state) {
    // Rewinding makes each iteration write over the same 256 MiB instead of continuing past it.
    stream.SetPosition(0);
    for (size_t done = 0; done < kTotal; done += chunk.size()) {
      stream.Write(chunk);
    }
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void MemcpyWrite(benchmark::State& state) {
  const Bytes chunk = Chunk(static_cast<size_t>(state.range(0)));
  // The target is allocated once, outside the timed loop, like the reused MemoryStream, so neither
  // side times an allocation.
  Bytes target(kTotal);
  for (auto _ : state) {
    for (size_t done = 0; done < kTotal; done += chunk.size()) {
      std::memcpy(target.data() + done, chunk.data(), chunk.size());
    }
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void MemoryStreamRead(benchmark::State& state) {
  Bytes chunk(static_cast<size_t>(state.range(0)));
  // 256 MiB of the byte 7, shared with the stream. Each iteration rewinds, then reads until Read
  // returns 0.
  Platform::MemoryStream stream(std::make_shared<const Bytes>(kTotal, uint8_t{7}));
  for (auto _ : state) {
    stream.SetPosition(0);
    while (stream.Read(chunk) != 0) {
      // chunk is overwritten on every call, so a clobber after each one keeps every copy
      // observable, as in MemcpyRead.
      benchmark::ClobberMemory();
    }
  }
  Finish(state);
}

void MemcpyRead(benchmark::State& state) {
  Bytes chunk(static_cast<size_t>(state.range(0)));
  const Bytes source(kTotal, uint8_t{7});
  for (auto _ : state) {
    for (size_t done = 0; done < kTotal; done += chunk.size()) {
      std::memcpy(chunk.data(), source.data() + done, chunk.size());
      benchmark::ClobberMemory();
    }
  }
  Finish(state);
}

void CallSizes(benchmark::internal::Benchmark* benchmark) {
  // The arguments are 4,096 and 65,536 bytes. Wall-clock time is reported, so time spent in the
  // kernel during file calls is counted.
  benchmark->Arg(4 << 10)->Arg(64 << 10)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(FileStreamWrite)->Apply(CallSizes);
BENCHMARK(RawWrite)->Apply(CallSizes);
BENCHMARK(FileStreamRead)->Apply(CallSizes);
BENCHMARK(RawRead)->Apply(CallSizes);
BENCHMARK(MemoryStreamWrite)->Apply(CallSizes);
BENCHMARK(MemcpyWrite)->Apply(CallSizes);
BENCHMARK(MemoryStreamRead)->Apply(CallSizes);
BENCHMARK(MemcpyRead)->Apply(CallSizes);

}  // namespace
