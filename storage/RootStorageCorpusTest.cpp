// The real-world samples of ../shared/corpus: every compound file is listed recursively, every child
// opened and every stream read to its end. The outcomes are printed as a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "storage/CfbStream.h"
#include "storage/RootStorage.h"
#include "testing/CorpusLocator.h"
#include "testing/CountingSink.h"

namespace {

// Running totals for one file's walk. The bytes field adds what the copies actually delivered, not
// the lengths the entries claim.
struct Totals {
  int storages = 0;
  int streams = 0;
  int64_t bytes = 0;
  std::string shortStreams;  // streams whose sectors lie past the end of the file read short
};

// Recurses through every storage and copies each stream into a counting sink, adding into one
// Totals for the whole file. The depth limit of 64 turns a storage tree that is too deep or loops
// back on itself into InvalidOperationException, which Outcome counts as an acceptable failure,
// instead of unbounded recursion.
void WalkAll(const Cfb::Storage& storage, int depth, Totals& totals) {
  if (depth > 64) {
    throw Platform::InvalidOperationException("storages nested too deeply");
  }
  for (const Cfb::EntryInfo& info : storage.EnumerateEntries()) {
    if (info.Type() == Cfb::EntryType::Storage) {
      ++totals.storages;
      WalkAll(*storage.OpenStorage(info.Name()), depth + 1, totals);
      continue;
    }
    ++totals.streams;
    auto stream = storage.OpenStream(info.Name());
    stream->SetPosition(0);
    TestSupport::CountingSink sink;
    stream->CopyTo(sink, 4096);
    // A short read goes into the outcome text instead of failing here; the test rejects it only
    // for samples that must read fully.
    if (sink.Length() != stream->Length()) {
      totals.shortStreams += "; \"" + info.Name() + "\" read short: " + std::to_string(sink.Length()) + " of " +
                             std::to_string(stream->Length()) + " bytes";
    }
    totals.bytes += sink.Length();
  }
}

// "ok" with the totals, or the exception's type and message.
std::string Outcome(const std::filesystem::path& file, bool& expectedKind) {
  expectedKind = true;
  try {
    auto root = Cfb::RootStorage::OpenRead(file.string());
    Totals totals;
    WalkAll(*root, 0, totals);
    root->Dispose();
    return "ok: " + std::to_string(totals.storages) + " storages, " + std::to_string(totals.streams) +
           " streams, " + std::to_string(totals.bytes) + " bytes" + totals.shortStreams;
  } catch (const Platform::ObjectDisposedException& e) {
    // This handler comes before the general one, so using a closed object always counts as
    // unexpected, whatever other exception type it may also derive from.
    expectedKind = false;
    return e.TypeName() + ": " + e.Message();
  } catch (const Platform::Exception& e) {
    // These kinds are the acceptable ways for a malformed sample to fail. Any other Platform
    // exception marks the outcome unexpected, and exceptions outside Platform escape Outcome and
    // fail the test.
    expectedKind = dynamic_cast<const Platform::FormatException*>(&e) ||
                   dynamic_cast<const Platform::EndOfStreamException*>(&e) ||
                   dynamic_cast<const Platform::ArgumentException*>(&e) ||
                   dynamic_cast<const Platform::InvalidOperationException*>(&e) ||
                   dynamic_cast<const Platform::FileNotFoundException*>(&e) ||
                   dynamic_cast<const Platform::DirectoryNotFoundException*>(&e);
    return e.TypeName() + ": " + e.Message();
  }
}

TEST(RootStorageCorpus, ReadsEverySampleOrFailsWithAFormatError) {
  QUILLON_REQUIRE_CORPUS(corpus);
  // These two samples must fail with exactly these messages; they are matched by file name alone,
  // in either folder.
  const std::map<std::string, std::string> expectedFailures = {
      {"BlockSize4096.zvi",
       "Cfb.FileFormatException: Unsupported sector shift 000C. Only 0009 is supported for Major Version 3."},
      {"BlockSize512.zvi", "Cfb.FileFormatException: Modified time must be zero for streams."},
  };
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"cfb", "msg"}) {
    if (!std::filesystem::is_directory(corpus / folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / folder)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  // The order of directory_iterator is unspecified, so sorting keeps the printed table and the
  // checks in a stable order.
  std::sort(files.begin(), files.end());
  // A corpus with no files in either folder fails here instead of passing with nothing checked.
  ASSERT_FALSE(files.empty());

  std::cout << "| file | outcome |\n|---|---|\n";
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    bool expectedKind = true;
    const std::string outcome = Outcome(file, expectedKind);
    std::cout << "| " << file.parent_path().filename().string() << "/" << name << " | " << outcome << " |\n";
    EXPECT_TRUE(expectedKind) << outcome;
    auto failure = expectedFailures.find(name);
    if (failure != expectedFailures.end()) {
      EXPECT_EQ(outcome, failure->second);
    } else if (file.parent_path().filename() == "msg" && name.find("clusterfuzz") == std::string::npos) {
      // Other samples in msg, except names containing the excluded substring, must open and read
      // completely; samples in cfb only need an acceptable failure kind.
      EXPECT_EQ(outcome.rfind("ok:", 0), 0u) << outcome;
      EXPECT_EQ(outcome.find("read short"), std::string::npos) << outcome;
    }
  }
}

}  // namespace
