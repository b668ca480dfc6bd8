// Compound-file reading, with files built in memory by the fixture writer.
//
// CopyTo: one stream of 1, 64 or 128 MiB in a version 3 file (512-byte sectors, sequential
// placement), copied with the default buffer into a sink that copies into a small scratch area,
// against MemoryStream::CopyTo of the same bytes into the same sink. Bytes per second are reported.
// (1 MiB stays in the processor's caches, 64 and 128 MiB do not: compare 64 with 128 for scaling.)
//
// Walk: open the file, list every storage, open every child and read every stream, for files of
// 1,000 and 10,000 small streams (20 to 1,000 bytes) in storages of five, placed shuffled; and the
// same walk over the largest message of ../shared/corpus/msg when it is present. Items are
// entries (storages and streams), so items per second give the time per entry.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "bench/BenchBytes.h"
#include "bench/ScratchSink.h"
#include "platform/MemoryStream.h"
#include "storage/CfbStream.h"
#include "storage/RootStorage.h"
#include "testing/CompoundFileWriter.h"
#include "testing/CorpusLocator.h"

namespace {

using TestSupport::CompoundFileWriter;

struct BigFile {
  Platform::SharedBytes file;
  Platform::SharedBytes content;
};

const BigFile& OneStream(int64_t mebibytes) {
  static std::map<int64_t, BigFile> files;
  BigFile& target = files[mebibytes];
  if (!target.file) {
    CompoundFileWriter writer(3);
    Platform::Bytes content = Bench::PatternBytes(static_cast<size_t>(mebibytes) << 20, 1);
    writer.Root().AddStream("Data", content);
    target.file = std::make_shared<const Platform::Bytes>(writer.Build().bytes);
    target.content = std::make_shared<const Platform::Bytes>(std::move(content));
  }
  return target;
}

void CfbStreamCopyTo(benchmark::State& state) {
  const BigFile& big = OneStream(state.range(0));
  auto root = Cfb::RootStorage::Open(std::make_shared<Platform::MemoryStream>(big.file));
  auto stream = root->OpenStream("Data");
  for (auto _ : state) {
    stream->SetPosition(0);
    Bench::ScratchSink sink;
    stream->CopyTo(sink);
    if (sink.Length() != static_cast<int64_t>(big.content->size())) state.SkipWithError("short copy");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(big.content->size()));
}

void MemoryStreamCopyTo(benchmark::State& state) {
  const BigFile& big = OneStream(state.range(0));
  Platform::MemoryStream stream(big.content);
  for (auto _ : state) {
    stream.SetPosition(0);
    Bench::ScratchSink sink;
    stream.CopyTo(sink);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(big.content->size()));
}

Platform::SharedBytes ManySmallStreams(int64_t streams) {
  CompoundFileWriter writer(3);
  writer.SetPlacement(CompoundFileWriter::Placement::Shuffled, 17);
  for (int64_t s = 0; s < streams / 5; ++s) {
    auto& storage = writer.Root().AddStorage("Storage" + std::to_string(s));
    for (int k = 0; k < 5; ++k) {
      const size_t size = 20 + static_cast<size_t>((s * 5 + k) * 97 % 981);
      storage.AddStream("Stream" + std::to_string(k), Bench::PatternBytes(size, static_cast<unsigned>(s + k)));
    }
  }
  return std::make_shared<const Platform::Bytes>(writer.Build().bytes);
}

int64_t Walk(const Cfb::Storage& storage, Bench::ScratchSink& sink) {
  int64_t entries = 0;
  for (const Cfb::EntryInfo& info : storage.EnumerateEntries()) {
    ++entries;
    if (info.Type() == Cfb::EntryType::Storage) {
      entries += Walk(*storage.OpenStorage(info.Name()), sink);
    } else {
      auto stream = storage.OpenStream(info.Name());
      stream->SetPosition(0);
      stream->CopyTo(sink, 4096);
    }
  }
  return entries;
}

void RunWalk(benchmark::State& state, const Platform::SharedBytes& file) {
  int64_t entries = 0;
  for (auto _ : state) {
    auto root = Cfb::RootStorage::Open(std::make_shared<Platform::MemoryStream>(file));
    Bench::ScratchSink sink;
    entries = Walk(*root, sink);
    root->Dispose();
  }
  state.SetItemsProcessed(state.iterations() * entries);
  state.counters["entries"] = static_cast<double>(entries);
}

void WalkSmallStreams(benchmark::State& state) {
  static Platform::SharedBytes thousand = ManySmallStreams(1000);
  static Platform::SharedBytes tenThousand = ManySmallStreams(10000);
  RunWalk(state, state.range(0) == 1000 ? thousand : tenThousand);
}

void WalkLargestCorpusMessage(benchmark::State& state) {
  const auto corpus = TestSupport::CorpusDirectory();
  std::error_code error;
  if (!corpus || !std::filesystem::is_directory(*corpus / "msg", error)) {
    state.SkipWithError(TestSupport::CorpusMissingMessage().c_str());
    return;
  }
  const std::filesystem::path folder = *corpus / "msg";
  std::filesystem::path largest;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file() && (largest.empty() || entry.file_size() > std::filesystem::file_size(largest))) {
      largest = entry.path();
    }
  }
  std::ifstream in(largest, std::ios::binary);
  auto bytes = std::make_shared<const Platform::Bytes>(std::istreambuf_iterator<char>(in),
                                                       std::istreambuf_iterator<char>());
  state.SetLabel(largest.filename().string());
  RunWalk(state, bytes);
}

}  // namespace

BENCHMARK(CfbStreamCopyTo)->Arg(1)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(MemoryStreamCopyTo)->Arg(1)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkSmallStreams)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkLargestCorpusMessage)->Unit(benchmark::kMillisecond);
