// Opening and reading Outlook messages.
//
// CorpusMessages: every message of ../shared/corpus/msg opened from its file and read as the
// conversion reads it (both bodies, subject, sent time, sender, recipients, every attachment's
// fields and data, embedded messages), then disposed; against CorpusCfbWalk, which opens the same
// files with the compound-file library, lists every storage and copies every stream into a sink.
// Items are files, so the time per item is the time per message.
//
// AttachmentData: Data() of one 100 MiB attachment of a message in a temporary file, against
// AttachmentCopyTo, CopyTo of the same "3701" stream into a sink. Each reports peak_rss_MiB, the
// process's peak resident memory while it ran (the peak is reset when the benchmark starts, after
// the file was written), and attachment_MiB. Run each alone (--benchmark_filter) for a clean peak.
// AttachmentCopyToMemory copies into a fresh MemoryStream instead, so it pays for a new buffer as
// Data does.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchBytes.h"
#include "bench/PeakRss.h"
#include "bench/ScratchSink.h"
#include "msg_reader/outlook/Message.h"
#include "platform/MemoryStream.h"
#include "storage/CfbStream.h"
#include "storage/RootStorage.h"
#include "testing/CorpusLocator.h"
#include "testing/MessageBuilder.h"
#include "testing/ScratchFolder.h"

namespace {

using RivUroraz::Outlook::Storage;

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  const auto corpus = TestSupport::CorpusDirectory();
  std::error_code error;
  if (!corpus || !std::filesystem::is_directory(*corpus / "msg", error)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(*corpus / "msg")) {
    if (entry.path().extension() == ".msg") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void ReadAll(const Storage::Message& message) {
  try {
    benchmark::DoNotOptimize(message.BodyHtml());
  } catch (const Platform::Exception&) {
  }
  benchmark::DoNotOptimize(message.BodyText());
  benchmark::DoNotOptimize(message.Subject());
  benchmark::DoNotOptimize(message.SentOn());
  benchmark::DoNotOptimize(message.Sender());
  for (const auto& recipient : message.Recipients()) benchmark::DoNotOptimize(recipient->Email());
  for (const auto& entry : message.Attachments()) {
    if (const auto* attachment = std::get_if<std::unique_ptr<Storage::Attachment>>(&entry)) {
      benchmark::DoNotOptimize((*attachment)->FileName());
      benchmark::DoNotOptimize((*attachment)->Data());
    } else {
      ReadAll(*std::get<std::unique_ptr<Storage::Message>>(entry));
    }
  }
}

void CorpusMessages(benchmark::State& state) {
  const std::vector<std::string> files = CorpusFiles();
  if (files.empty()) {
    state.SkipWithError(TestSupport::CorpusMissingMessage().c_str());
    return;
  }
  for (auto _ : state) {
    for (const std::string& file : files) {
      try {
        auto message = Storage::Message::Open(file);
        ReadAll(*message);
        message->Dispose();
      } catch (const Platform::Exception&) {
        // The fuzzer-made samples end here, as they do for the conversion.
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}

void WalkStorage(const Cfb::Storage& storage, int depth) {
  for (const Cfb::EntryInfo& info : storage.EnumerateEntries()) {
    if (info.Type() == Cfb::EntryType::Storage) {
      if (depth < 32) WalkStorage(*storage.OpenStorage(info.Name()), depth + 1);
    } else {
      Bench::ScratchSink sink;
      storage.OpenStream(info.Name())->CopyTo(sink);
    }
  }
}

void CorpusCfbWalk(benchmark::State& state) {
  const std::vector<std::string> files = CorpusFiles();
  if (files.empty()) {
    state.SkipWithError(TestSupport::CorpusMissingMessage().c_str());
    return;
  }
  for (auto _ : state) {
    for (const std::string& file : files) {
      try {
        auto root = Cfb::RootStorage::OpenRead(file);
        WalkStorage(*root, 0);
        root->Dispose();
      } catch (const Platform::Exception&) {
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}

// ---- One large attachment -------------------------------------------------------------------------

constexpr size_t kAttachmentSize = size_t{100} << 20;

const std::string& LargeMessageFile() {
  static TestSupport::ScratchFolder folder;
  static const std::string path = [] {
    std::string file = folder.File("large.msg");
    {
      TestSupport::MessageBuilder builder;
      builder.Root().SetString(0x0037, "large").AddAttachment().SetString(0x3707, "large.bin").SetBinary(0x3701, Bench::PatternBytes(kAttachmentSize));
      builder.WriteFile(file);
    }
    malloc_trim(0);
    return file;
  }();
  return path;
}

void AttachmentData(benchmark::State& state) {
  const std::string& file = LargeMessageFile();
  auto message = Storage::Message::Open(file);
  const auto& attachment = std::get<std::unique_ptr<Storage::Attachment>>(message->Attachments().at(0));
  Bench::ResetPeakRss();
  for (auto _ : state) {
    Platform::SharedBytes data = attachment->Data();
    if (!data || data->size() != kAttachmentSize) state.SkipWithError("short data");
    benchmark::DoNotOptimize(data->data());
  }
  state.counters["peak_rss_MiB"] = Bench::PeakRssMiB();
  state.counters["attachment_MiB"] = static_cast<double>(kAttachmentSize >> 20);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kAttachmentSize));
  message->Dispose();
}

void AttachmentCopyTo(benchmark::State& state) {
  const std::string& file = LargeMessageFile();
  auto root = Cfb::RootStorage::OpenRead(file);
  auto stream = root->OpenStorage(TestSupport::MsgNames::Attachment(0))->OpenStream("__substg1.0_37010102");
  Bench::ResetPeakRss();
  for (auto _ : state) {
    stream->SetPosition(0);
    Bench::ScratchSink sink;
    stream->CopyTo(sink);
    if (sink.Length() != static_cast<int64_t>(kAttachmentSize)) state.SkipWithError("short copy");
  }
  state.counters["peak_rss_MiB"] = Bench::PeakRssMiB();
  state.counters["attachment_MiB"] = static_cast<double>(kAttachmentSize >> 20);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kAttachmentSize));
  root->Dispose();
}

// The same copy into a fresh MemoryStream sized for it: what any reader that hands out the bytes
// pays for allocating and first touching them.
void AttachmentCopyToMemory(benchmark::State& state) {
  const std::string& file = LargeMessageFile();
  auto root = Cfb::RootStorage::OpenRead(file);
  auto stream = root->OpenStorage(TestSupport::MsgNames::Attachment(0))->OpenStream("__substg1.0_37010102");
  Bench::ResetPeakRss();
  for (auto _ : state) {
    stream->SetPosition(0);
    Platform::MemoryStream memory(static_cast<int32_t>(kAttachmentSize));
    stream->CopyTo(memory);
    if (memory.Length() != static_cast<int64_t>(kAttachmentSize)) state.SkipWithError("short copy");
  }
  state.counters["peak_rss_MiB"] = Bench::PeakRssMiB();
  state.counters["attachment_MiB"] = static_cast<double>(kAttachmentSize >> 20);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kAttachmentSize));
  root->Dispose();
}

}  // namespace

BENCHMARK(CorpusMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(CorpusCfbWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(AttachmentData)->Unit(benchmark::kMillisecond);
BENCHMARK(AttachmentCopyTo)->Unit(benchmark::kMillisecond);
BENCHMARK(AttachmentCopyToMemory)->Unit(benchmark::kMillisecond);
