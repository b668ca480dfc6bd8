// Conversion of a message with one 100 MiB attachment (BM_ConvertLargeAttachment, counters
// peak_rss_MiB and attachment_MiB) against `base64 -w 76` of the same bytes to a file in the same
// run (BM_Base64Reference), and the whole shared corpus converted in one process
// (BM_ConvertCorpus: items are messages). Console lines go to a sink.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/MSGConverter.h"
#include "bench/BenchBytes.h"
#include "bench/PeakRss.h"
#include "platform/Console.h"
#include "testing/CorpusLocator.h"
#include "testing/MessageBuilder.h"
#include "testing/ScratchFolder.h"

namespace {

constexpr size_t kAttachmentSize = size_t{100} << 20;

// Swallows every console line, so the converter's console output costs no terminal I/O inside the
// timed loops. It also reports itself as redirected.
class NullWriter final : public Platform::ConsoleWriter {
 public:
  void Write(std::string_view) override {}
  bool IsRedirected() const override { return true; }
};

// A function-local static, so one scratch folder is created on first use and shared by all three
// benchmarks. Each output file name is reused, so every iteration overwrites the previous result.
TestSupport::ScratchFolder& Folder() {
  static TestSupport::ScratchFolder folder;
  return folder;
}

// Built once, on first call. The root gets two strings and one attachment whose binary data is the
// same pattern bytes that RawAttachmentFile writes.
const std::string& LargeMessageFile() {
  static const std::string path = [] {
    std::string file = Folder().File("large.msg");
    TestSupport::MessageBuilder builder;
    builder.Root().SetString(0x0037, "large").SetString(0x1000, "body");
    builder.Root().AddAttachment().SetString(0x3707, "large.bin").SetBinary(0x3701, Bench::PatternBytes(kAttachmentSize));
    builder.WriteFile(file);
    // Returns freed heap pages to the OS, so the builder's 100 MiB buffers are not still resident
    // when peak RSS is measured.
    malloc_trim(0);
    return file;
  }();
  return path;
}

const std::string& RawAttachmentFile() {
  static const std::string path = [] {
    std::string file = Folder().File("large.bin");
    Platform::Bytes data = Bench::PatternBytes(kAttachmentSize);
    // The temporary stream is flushed and closed at the end of this statement, before base64 reads
    // the file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                 static_cast<std::streamsize>(data.size()));
    return file;
  }();
  return path;
}

void BM_ConvertLargeAttachment(benchmark::State& state) {
  // Called before ResetPeakRss, so building the input file stays outside the measured peak.
  const std::string& file = LargeMessageFile();
  auto previous = Platform::Console::SetOut(std::make_shared<NullWriter>());
  Bench::ResetPeakRss();
  for (auto _ : state) {
    if (!Quillon::MSGConverter::ConvertMsgToEml(file, Folder().File("large.eml"))) {
      state.SkipWithError("conversion failed");
    }
  }
  state.counters["peak_rss_MiB"] = Bench::PeakRssMiB();
  state.counters["attachment_MiB"] = static_cast<double>(kAttachmentSize >> 20);
  // Only the attachment size counts as processed, so the byte rate compares directly with
  // BM_Base64Reference.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kAttachmentSize));
  Platform::Console::SetOut(previous);
}
BENCHMARK(BM_ConvertLargeAttachment)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Base64Reference(benchmark::State& state) {
  // Runs through the shell on every iteration, so process start-up is part of the reference's
  // time.
  std::string command = "base64 -w 76 '" + RawAttachmentFile() + "' > '" + Folder().File("large.b64") + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("base64 failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kAttachmentSize));
}
BENCHMARK(BM_Base64Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertCorpus(benchmark::State& state) {
  auto corpus = TestSupport::CorpusDirectory();
  if (!corpus) {
    state.SkipWithError("no ../shared/corpus");
    return;
  }
  std::vector<std::string> files;
  // Only regular files directly inside msg are taken; subfolders are not searched.
  for (const auto& entry : std::filesystem::directory_iterator(*corpus / "msg")) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  auto previous = Platform::Console::SetOut(std::make_shared<NullWriter>());
  for (auto _ : state) {
    for (const std::string& file : files) {
      benchmark::DoNotOptimize(Quillon::MSGConverter::ConvertMsgToEml(file, Folder().File("corpus.eml")));
    }
  }
  // Items are files times iterations; for example, 40 files over 3 iterations gives 120.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
  Platform::Console::SetOut(previous);
}
BENCHMARK(BM_ConvertCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
