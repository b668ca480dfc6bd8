// Writing through CfbStream: lengths across mini sectors, sectors and the 4096-byte cut-off, FAT and
// DIFAT growth, the version limits, entries and header written back, trimming, and what an
// unchanged file looks like afterwards. Every written file is reopened read-only and checked with
// the independent structure checker.
#include "storage/CfbStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/MemoryStream.h"
#include "storage/DirectoryEntries.h"
#include "storage/Fat.h"
#include "storage/FatChainEnumerator.h"
#include "storage/FatStream.h"
#include "storage/MiniFat.h"
#include "storage/MiniFatChainEnumerator.h"
#include "storage/MiniFatStream.h"
#include "storage/RootContext.h"
#include "storage/RootStorage.h"
#include "testing/CompoundFileChecker.h"
#include "testing/CompoundFileWriter.h"
#include "testing/ExpectedError.h"
#include "testing/ReadOnlyView.h"
#include "testing/SparseStream.h"

namespace {

using Platform::Bytes;
using TestSupport::CheckCompoundFile;
using TestSupport::CompoundFileImage;
using TestSupport::CompoundFileWriter;
using TestSupport::Describe;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::ReadOnlyView;
using TestSupport::WithParameter;
namespace CfbIds = TestSupport::CfbIds;

// Values run from 1 to 253 and are never zero, so bytes a stream gains as zeros can be told apart
// from written data.
Bytes Pattern(size_t size, uint8_t salt) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 29 + salt * 11 + 1) % 253 + 1);
  return bytes;
}

// Takes the first count bytes; count must not exceed the size.
Bytes Prefix(const Bytes& bytes, size_t count) { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)); }

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A fixture in a writable stream, opened read-write (the stream stays open after the root).
struct Writable {
  std::shared_ptr<Platform::Stream> file;
  std::shared_ptr<Cfb::RootStorage> root;

  Cfb::RootContext& Context() const { return root->Context(); }
  std::shared_ptr<Cfb::CfbStream> Open(const std::string& path) const {
    std::shared_ptr<const Cfb::Storage> storage = root;
    std::string rest = path;
    // Walks each slash-separated segment as a storage and opens the last one as a stream; for
    // "Sub/Empty" it opens storage "Sub" and then stream "Empty".
    for (size_t slash; (slash = rest.find('/')) != std::string::npos; rest = rest.substr(slash + 1)) {
      storage = storage->OpenStorage(rest.substr(0, slash));
    }
    return storage->OpenStream(rest);
  }
};

// target defaults to a MemoryStream; large-file tests pass a SparseStream instead.
Writable OpenWritable(const CompoundFileWriter& writer, std::shared_ptr<Platform::Stream> target = nullptr) {
  if (!target) target = std::make_shared<Platform::MemoryStream>();
  writer.WriteTo(*target);
  return {target, Cfb::RootStorage::Open(target, Cfb::StorageModeFlags::LeaveOpen)};
}

Writable OpenWritable(const Bytes& bytes) {
  auto memory = std::make_shared<Platform::MemoryStream>();
  memory->Write(bytes);
  // The memory stream is left at its end after the write; Open is handed the stream as it is.
  return {memory, Cfb::RootStorage::Open(memory, Cfb::StorageModeFlags::LeaveOpen)};
}

// Reads the whole base file from offset 0, to compare it byte for byte.
Bytes AllBytes(Platform::Stream& file) {
  Bytes bytes(static_cast<size_t>(file.Length()));
  file.SetPosition(0);
  file.ReadExactly(bytes);
  return bytes;
}

// Rewinds first and leaves the position at the end of the stream.
Bytes Content(Platform::Stream& stream) {
  stream.SetPosition(0);
  Platform::MemoryStream sink;
  stream.CopyTo(sink, 1000);
  return sink.ToArray();
}

// The stream at `path` ("Sub/Name") of a file, opened read-only.
Bytes Reread(Platform::Stream& file, const std::string& path) {
  // Opens through a ReadOnlyView so checking a file cannot change it, and with LeaveOpen so the
  // file stays usable afterwards.
  auto root = Cfb::RootStorage::Open(std::make_shared<ReadOnlyView>(file), Cfb::StorageModeFlags::LeaveOpen);
  // A Writable with no file, used only for its path walk.
  Writable view{nullptr, root};
  auto stream = view.Open(path);
  return Content(*stream);
}

void ExpectSound(Platform::Stream& file, bool trimmed = true) {
  // trimmed is handed to the checker; an empty list means no problems were found, and any problems
  // found are printed.
  const std::vector<std::string> problems = CheckCompoundFile(file, trimmed);
  EXPECT_TRUE(problems.empty()) << Describe(problems);
}

int64_t MiniChainLength(Cfb::RootContext& context, const Cfb::CfbStream& stream) {
  // Counts the links in the mini FAT from the entry's first sector, not the bytes in use.
  return Cfb::MiniFatChainEnumerator(context, stream.Entry().FirstSector).GetLength();
}

int64_t FatChainLength(Cfb::RootContext& context, const Cfb::CfbStream& stream) {
  return Cfb::FatChainEnumerator(context, stream.Entry().FirstSector).GetLength();
}

bool IsMini(const Cfb::CfbStream& stream) { return dynamic_cast<const Cfb::MiniFatStream*>(&stream.Inner()); }

TEST(CfbStreamWrite, ASmallStreamTakesAMiniSectorOnlyWhenItsLastOneIsFull) {
  CompoundFileWriter writer(3);
  writer.Root().AddStream("Hundred", Pattern(100, 1));
  writer.Root().AddStream("Other", Pattern(200, 2));
  Writable file = OpenWritable(writer);
  auto stream = file.Open("Hundred");
  Bytes expected = Pattern(100, 1);

  stream->Seek(0, Platform::SeekOrigin::End);
  stream->Write(Pattern(10, 3));
  expected = Concat(expected, Pattern(10, 3));
  EXPECT_EQ(stream->Length(), 110);
  // 100 bytes fill two 64-byte mini sectors (128 bytes), so 110 still fits in them.
  EXPECT_EQ(MiniChainLength(file.Context(), *stream), 2);
  stream->Write(Pattern(30, 4));
  expected = Concat(expected, Pattern(30, 4));
  EXPECT_EQ(stream->Length(), 140);
  // 140 bytes pass 128 and need a third mini sector.
  EXPECT_EQ(MiniChainLength(file.Context(), *stream), 3);
  EXPECT_EQ(Content(*stream), expected);

  file.root->Dispose();
  EXPECT_EQ(Reread(*file.file, "Hundred"), expected);
  EXPECT_EQ(Reread(*file.file, "Other"), Pattern(200, 2));
  ExpectSound(*file.file);
}

TEST(CfbStreamWrite, AVersion3StreamGrowingPastTheCutOffMovesToTheFatAndSurvivesClosingTheRootOnly) {
  CompoundFileWriter writer(3);
  writer.Root().AddStream("Grows", Pattern(4000, 1));
  writer.Root().AddStream("Stays", Pattern(300, 2));
  const CompoundFileImage image = writer.Build();
  const std::vector<uint32_t> oldMiniSectors = image.layout.Find("Root Entry/Grows").sectors;
  Writable file = OpenWritable(image.bytes);
  auto stream = file.Open("Grows");

  stream->Seek(0, Platform::SeekOrigin::End);
  stream->Write(Pattern(1000, 3));
  const Bytes expected = Concat(Pattern(4000, 1), Pattern(1000, 3));
  // 4000 + 1000 = 5000 bytes reach the 4096-byte cut-off, so the stream moves to the FAT and takes
  // ten 512-byte sectors.
  EXPECT_FALSE(IsMini(*stream));
  EXPECT_EQ(stream->Position(), 5000);
  EXPECT_EQ(FatChainLength(file.Context(), *stream), 10);
  // After the move, every mini sector the stream held is marked free.
  for (uint32_t mini : oldMiniSectors) {
    EXPECT_EQ(file.Context().MiniFatTable()[mini], CfbIds::Free) << mini;
  }
  // The entry in the directory already names the new chain.
  const Cfb::DirectoryEntry onDisk = file.Context().Directory().GetDictionaryEntry(stream->Entry().EntryId);
  EXPECT_EQ(onDisk.StreamSize, 5000);
  EXPECT_EQ(onDisk.FirstSector, stream->Entry().FirstSector);

  // Only the root is disposed, and the grown content must still reach the file.
  file.root->Dispose();  // the stream itself is never flushed or disposed
  EXPECT_EQ(Reread(*file.file, "Grows"), expected);
  EXPECT_EQ(Reread(*file.file, "Stays"), Pattern(300, 2));
  ExpectSound(*file.file);
}

TEST(CfbStreamWrite, AShrinkTrimsTheFileAndAMoveBelowTheCutOffKeepsTheBytes) {
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    CompoundFileWriter writer(version);
    writer.Root().AddStream("Small", Pattern(500, 1));
    writer.Root().AddStream("Large", Pattern(40000, 2));  // the last data in the file
    Writable file = OpenWritable(writer);
    // Large's sectors are the last data in the file, so shrinking it must leave the file shorter.
    const int64_t before = file.file->Length();
    file.Open("Large")->SetLength(9000);
    file.root->Dispose();
    EXPECT_LT(file.file->Length(), before);
    EXPECT_EQ(Reread(*file.file, "Large"), Prefix(Pattern(40000, 2), 9000));
    ExpectSound(*file.file);

    auto root = Cfb::RootStorage::Open(file.file, Cfb::StorageModeFlags::LeaveOpen);
    auto stream = root->OpenStream("Large");
    // The position beyond the new length must stay as set through the shrink.
    stream->SetPosition(12345);
    stream->SetLength(3000);
    // 3000 bytes fall below the cut-off, so the stream moves back into the mini stream with its
    // first 3000 bytes.
    EXPECT_TRUE(IsMini(*stream));
    EXPECT_EQ(stream->Position(), 12345);
    EXPECT_EQ(Content(*stream), Prefix(Pattern(40000, 2), 3000));
    stream->Dispose();
    root->Dispose();
    EXPECT_EQ(Reread(*file.file, "Large"), Prefix(Pattern(40000, 2), 3000));
    EXPECT_EQ(Reread(*file.file, "Small"), Pattern(500, 1));
    ExpectSound(*file.file);
  }
}

TEST(CfbStreamWrite, TheFirstSmallStreamStartsTheMiniStreamAndTheMiniFat) {
  CompoundFileWriter writer(4);
  writer.Root().AddStream("Big", Pattern(9000, 1));
  writer.Root().AddStorage("Sub").AddStream("Empty", {});
  const CompoundFileImage image = writer.Build();
  // The file starts with no mini FAT at all, because its only data stream is 9000 bytes.
  ASSERT_TRUE(image.layout.miniFatSectors.empty());
  Writable file = OpenWritable(image.bytes);
  auto stream = file.Open("Sub/Empty");
  stream->Write(Pattern(100, 2));
  EXPECT_TRUE(IsMini(*stream));
  const Cfb::Header& header = file.Context().FileHeader();
  EXPECT_NE(header.FirstMiniFatSectorId, CfbIds::EndOfChain);
  // The first mini write starts a one-sector mini FAT and records where it begins in the header.
  EXPECT_EQ(header.MiniFatSectorTotal, 1u);
  // 100 bytes take two 64-byte mini sectors, so the mini stream grows to 128.
  EXPECT_EQ(file.Context().MiniStream().Length(), 128);
  file.root->Dispose();
  EXPECT_EQ(Reread(*file.file, "Sub/Empty"), Pattern(100, 2));
  EXPECT_EQ(Reread(*file.file, "Big"), Pattern(9000, 1));
  ExpectSound(*file.file);
}

TEST(CfbStreamWrite, GainedBytesReadAsZerosEvenInReusedSectors) {
  for (int version : {3, 4}) {
    SCOPED_TRACE(version);
    // The takers lie ahead of the donors, so their forward search for free sectors meets the
    // donors' old ones.
    CompoundFileWriter writer(version);
    writer.Root().AddStream("BigTaker", Pattern(5000, 2));
    writer.Root().AddStream("BigDonor", Pattern(30000, 1));
    writer.Root().AddStream("MiniTaker", Pattern(70, 4));
    writer.Root().AddStream("MiniDonor", Pattern(2000, 3));
    const CompoundFileImage image = writer.Build();
    const std::vector<uint32_t> donated = image.layout.Find("Root Entry/BigDonor").sectors;
    Writable file = OpenWritable(image.bytes);
    // The donors give their sectors back; the takers grow into them.
    file.Open("BigDonor")->SetLength(4096);
    file.Open("MiniDonor")->SetLength(64);
    auto bigTaker = file.Open("BigTaker");
    // Growing by SetLength alone must read the 20000 new bytes back as zeros, even in sectors the
    // donor left full of data.
    bigTaker->SetLength(25000);
    auto miniTaker = file.Open("MiniTaker");
    miniTaker->SetPosition(1500);
    // Writing one byte at 1500 turns 70 bytes into 1501, with zeros in between; 1501 stays under
    // the cut-off, so the stream stays mini.
    miniTaker->WriteByte(0x77);
    const Bytes bigExpected = Concat(Pattern(5000, 2), Bytes(20000, 0));
    Bytes miniExpected = Concat(Pattern(70, 4), Bytes(1430, 0));
    miniExpected.push_back(0x77);
    EXPECT_EQ(Content(*bigTaker), bigExpected);
    Cfb::FatChainEnumerator takerChain(file.Context(), bigTaker->Entry().FirstSector);
    // The 5000-byte original chain is 10 sectors in version 3 and 2 in version 4; 5000 /
    // SectorBytes() + 1 gives 10 or 2, a position among the new sectors, which must be a donated
    // one.
    ASSERT_TRUE(takerChain.MoveTo(static_cast<uint32_t>(5000 / file.Context().SectorBytes() + 1)));
    EXPECT_NE(std::find(donated.begin(), donated.end(), takerChain.Current()), donated.end()) << "a donated sector";
    EXPECT_EQ(Content(*miniTaker), miniExpected);
    // Shrinking and growing again within one sector clears the old tail too.
    bigTaker->SetLength(5001);
    bigTaker->SetLength(5100);
    const Bytes regrown = Concat(Pattern(5000, 2), Bytes(100, 0));
    file.root->Dispose();
    EXPECT_EQ(Reread(*file.file, "BigTaker"), regrown);
    EXPECT_EQ(Reread(*file.file, "MiniTaker"), miniExpected);
    EXPECT_EQ(Reread(*file.file, "BigDonor"), Prefix(Pattern(30000, 1), 4096));
    ExpectSound(*file.file);
  }
}

TEST(CfbStreamWrite, AFullFatGrowsByAFatSectorAndADifatSector) {
  struct Case {
    int version;
    size_t dataBytes;
    uint32_t gap;  // fills the 109 FAT sectors of the header exactly
  };
  // Version 3 has 128 FAT entries per sector and version 4 has 1024. Each gap leaves room for the
  // 109 FAT sectors, one more sector and the data stream's 10 or 3 sectors.
  const Case cases[] = {{3, 5000, 109 * 128 - 109 - 1 - 10}, {4, 10000, 109 * 1024 - 109 - 1 - 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CompoundFileWriter writer(c.version);
    writer.SetGapSectors(c.gap);
    writer.Root().AddStream("Data", Pattern(c.dataBytes, 1));
    auto sparse = std::make_shared<TestSupport::SparseStream>();
    Writable file = OpenWritable(writer, sparse);
    // The 109 FAT sectors are full before the write, and no DIFAT sector exists yet.
    ASSERT_EQ(file.Context().FileHeader().FatSectorTotal, 109u);
    ASSERT_EQ(file.Context().FileHeader().DifatSectorTotal, 0u);
    auto stream = file.Open("Data");
    stream->Seek(0, Platform::SeekOrigin::End);
    // Appending one sector plus 100 bytes needs two sectors that the full FAT cannot describe.
    const Bytes more = Pattern(static_cast<size_t>(file.Context().SectorBytes()) + 100, 2);
    stream->Write(more);
    // One more FAT sector is added, and a DIFAT sector to list it beyond the header's 109.
    EXPECT_EQ(file.Context().FileHeader().FatSectorTotal, 110u);
    EXPECT_EQ(file.Context().FileHeader().DifatSectorTotal, 1u);
    file.root->Dispose();
    EXPECT_EQ(Reread(*sparse, "Data"), Concat(Pattern(c.dataBytes, 1), more));
    ExpectSound(*sparse);
  }
}

TEST(CfbStreamWrite, AVersion4FileNeverHandsOutTheRangeLockSector) {
  // The file ends where the range-lock sector 0x7FFFE begins; the FAT already describes 0x80400
  // sectors, so growing needs no FAT sector and shrinking back leaves nothing past the range lock.
  CompoundFileWriter writer(4);
  writer.SetMinimumFatSectors(513).SetGapSectors(0x7FFFE - 513 - 1 - 1 - 2);
  writer.Root().AddStream("Data", Pattern(8000, 1));
  auto sparse = std::make_shared<TestSupport::SparseStream>();
  Writable file = OpenWritable(writer, sparse);
  // 0x7FFFF × 4096 = 0x7FFFF000, so the file ends right where sector 0x7FFFE would begin.
  ASSERT_EQ(sparse->Length(), int64_t{0x7FFFF000});
  auto stream = file.Open("Data");
  stream->Seek(0, Platform::SeekOrigin::End);
  stream->Write(Pattern(3 * 4096, 2));
  Cfb::FatChainEnumerator chain(file.Context(), stream->Entry().FirstSector);
  std::vector<uint32_t> sectors;
  while (chain.MoveNext()) sectors.push_back(chain.Current());
  // 8000 + 12288 = 20288 bytes need five sectors; the chain steps from 0x7FFFD over 0x7FFFE to
  // 0x7FFFF.
  EXPECT_EQ(sectors, (std::vector<uint32_t>{0x7FFFC, 0x7FFFD, 0x7FFFF, 0x80000, 0x80001}));
  // The skipped sector stays reserved in the FAT as a one-sector chain rather than free.
  EXPECT_EQ(file.Context().FatTable()[Cfb::RootContext::RangeLockSector], CfbIds::EndOfChain);
  stream->Dispose();
  file.root->Dispose();
  EXPECT_EQ(Reread(*sparse, "Data"), Concat(Pattern(8000, 1), Pattern(3 * 4096, 2)));
  ExpectSound(*sparse);

  // Trimmed back below 0x7FFFFF00, the reservation is dropped.
  auto again = Cfb::RootStorage::Open(sparse, Cfb::StorageModeFlags::LeaveOpen);
  again->OpenStream("Data")->SetLength(8000);
  again->Dispose();
  // Trimming to the two original sectors brings the file back to 0x7FFFF000 bytes.
  EXPECT_EQ(sparse->Length(), int64_t{0x7FFFF000});
  ExpectSound(*sparse);
  auto check = Cfb::RootStorage::Open(std::make_shared<ReadOnlyView>(*sparse), Cfb::StorageModeFlags::LeaveOpen);
  EXPECT_EQ(check->Context().FatTable()[Cfb::RootContext::RangeLockSector], CfbIds::Free);
}

TEST(CfbStreamWrite, AVersion3FileStopsAtTwoGigabytes) {
  const ExpectedError limit{"System.IO.IOException", "V3 compound files are limited to 2 GB."};
  {
    CompoundFileWriter writer(3);
    writer.Root().AddStream("Data", Pattern(5000, 1));
    Writable file = OpenWritable(writer);
    const int64_t length = file.Context().FileLength();
    // One byte over 0x80000000 is refused, and the file length is left unchanged.
    EXPECT_TRUE(Raises(limit, [&] { file.Context().ExtendStreamLength(0x80000001); }));
    EXPECT_EQ(file.Context().FileLength(), length);
    file.Context().ExtendStreamLength(0x80000000);  // exactly 2 GB is allowed
    EXPECT_EQ(file.Context().FileLength(), 0x80000000);
    auto stream = file.Open("Data");
    // A length that would need the file past 2 GB is refused, and the stream keeps 5000 bytes.
    EXPECT_TRUE(Raises(limit, [&] { stream->SetLength(0x80000001); }));
    EXPECT_EQ(stream->Length(), 5000);
  }
  // A file that ends exactly at 2 GB cannot take one more sector.
  CompoundFileWriter writer(3);
  // 0x80000000 / 512 - 1 = 4194303 sectors after the header; at 128 entries per FAT sector that is
  // 32768 FAT sectors, and the 32659 beyond the header's 109 need 258 DIFAT sectors at 127 each.
  const uint32_t total = 0x80000000 / 512 - 1;  // sectors after the header
  const uint32_t fat = (total + 127) / 128;
  const uint32_t difat = (fat - 109 + 126) / 127;
  writer.SetGapSectors(total - fat - difat - 1 - 10);
  writer.Root().AddStream("Data", Pattern(5000, 1));
  auto sparse = std::make_shared<TestSupport::SparseStream>();
  Writable file = OpenWritable(writer, sparse);
  ASSERT_EQ(sparse->Length(), 0x80000000);
  auto stream = file.Open("Data");
  stream->SetPosition(5000);
  // 5600 bytes need an 11th sector; the file already ends at 2 GB, so the write fails and changes
  // nothing.
  EXPECT_TRUE(Raises(limit, [&] { stream->Write(Pattern(600, 2)); }));
  EXPECT_EQ(stream->Length(), 5000);
  EXPECT_EQ(file.Context().FileLength(), 0x80000000);
  file.root->Dispose();
  // Disposing the root after the refused write keeps the file at exactly 2 GB.
  EXPECT_EQ(sparse->Length(), 0x80000000);
  EXPECT_EQ(Reread(*sparse, "Data"), Pattern(5000, 1));
}

TEST(CfbStreamWrite, EntriesAreWrittenBlackWithAnEightByteSize) {
  CompoundFileWriter writer(3);
  writer.SetColouring(CompoundFileWriter::Colouring::RedBlack);
  for (int i = 0; i < 5; ++i) writer.Root().AddStream("S" + std::to_string(i), Pattern(100, static_cast<uint8_t>(i)));
  CompoundFileImage image = writer.Build();
  const TestSupport::CompoundFileLayout::Entry* red = nullptr;
  for (const auto& entry : image.layout.entries) {
    // The last red stream entry is chosen, so the rewrite has a colour to change.
    if (entry.red && entry.isStream) red = &entry;
  }
  ASSERT_NE(red, nullptr);
  image.SetEntryField(red->id, TestSupport::EntryField::SizeHigh, 0xFFFFFFFF);  // ignored in version 3
  Writable file = OpenWritable(image.bytes);
  auto stream = file.Open(red->name);
  stream->Seek(0, Platform::SeekOrigin::End);
  stream->Write(Pattern(5, 9));
  file.root->Dispose();
  const Bytes bytes = AllBytes(*file.file);
  const size_t offset = static_cast<size_t>(image.layout.EntryOffset(red->id));
  // The entry is rewritten with colour byte 1, whatever colour it had before.
  EXPECT_EQ(bytes[offset + 0x43], 1) << "colour";
  // The eight size bytes at entry offset 0x78 hold 100 + 5 = 105 in little-endian order; the high
  // half is rewritten as zero, even though it held all ones before.
  EXPECT_EQ(Bytes(bytes.begin() + offset + 0x78, bytes.begin() + offset + 0x80), (Bytes{105, 0, 0, 0, 0, 0, 0, 0}));
  ExpectSound(*file.file);
}

TEST(CfbStreamWrite, AFileOpenedForWritingAndLeftUnchangedKeepsEveryByte) {
  struct Case {
    const char* what;
    std::function<CompoundFileImage()> build;
  };
  const Case cases[] = {
      {"version 3",
       [] {
         CompoundFileWriter writer(3);
         writer.Root().AddStream("A", Pattern(300, 1));
         writer.Root().AddStorage("Sub").AddStream("B", Pattern(5000, 2));
         return writer.Build();
       }},
      {"version 4, short last sector",
       [] {
         CompoundFileWriter writer(4);
         writer.SetPartialLastSector(true);
         writer.Root().AddStream("A", Pattern(300, 1));
         writer.Root().AddStream("B", Pattern(5000, 2));
         return writer.Build();
       }},
      {"trailing bytes and a free sector at the end",
       [] {
         CompoundFileWriter writer(3);
         writer.Root().AddStream("A", Pattern(300, 1));
         writer.Root().AddStream("B", Pattern(5000, 2));
         CompoundFileImage image = writer.Build();
         const auto& b = image.layout.Find("Root Entry/B");
         // B loses its last sector: the second to last now ends the chain, and a size of 4600
         // still fits in 9 × 512 = 4608.
         image.SetFatEntry(b.sectors.back(), CfbIds::Free);
         image.SetFatEntry(b.sectors.end()[-2], CfbIds::EndOfChain);
         image.SetEntryField(b.id, TestSupport::EntryField::SizeLow, 4600);
         // Three bytes written 77 bytes past the end leave a gap and trailing data that the
         // writable open must keep.
         image.WriteBytes(static_cast<int64_t>(image.bytes.size()) + 77, Pattern(3, 3));
         return image;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes original = c.build().bytes;
    Writable file = OpenWritable(original);
    for (const Cfb::EntryInfo& info : file.root->EnumerateEntries()) {
      if (info.Type() != Cfb::EntryType::Stream) continue;
      auto stream = file.root->OpenStream(info.Name());
      Content(*stream);
      // Reading, setting the same length, writing nothing and flushing must leave every byte of
      // the file as it was.
      stream->SetLength(stream->Length());  // no change
      stream->Write(std::span<const uint8_t>());
      stream->Flush();
    }
    file.root->Dispose();
    EXPECT_EQ(AllBytes(*file.file), original);
  }
}

TEST(CfbStreamWrite, AFileWithAShortLastSectorGrowsFromItsWholeLastSector) {
  CompoundFileWriter writer(3);
  writer.SetPartialLastSector(true);
  writer.Root().AddStream("Small", Pattern(100, 1));
  // 5000 - 9 × 512 = 392, so the file ends partway through a sector.
  writer.Root().AddStream("Last", Pattern(5000, 2));  // its last sector holds 392 bytes
  const CompoundFileImage image = writer.Build();
  ASSERT_NE(image.bytes.size() % 512, 0u);
  Writable file = OpenWritable(image.bytes);
  auto last = file.Open("Last");
  last->Seek(0, Platform::SeekOrigin::End);
  // Appending has to fill out the short last sector before adding new ones.
  last->Write(Pattern(1000, 3));
  file.Open("Small")->SetLength(3000);
  file.root->Dispose();
  EXPECT_EQ(Reread(*file.file, "Last"), Concat(Pattern(5000, 2), Pattern(1000, 3)));
  // Small grows to 3000, still under the cut-off, so it stays mini, with 2900 zero bytes after its
  // 100.
  EXPECT_EQ(Reread(*file.file, "Small"), Concat(Pattern(100, 1), Bytes(2900, 0)));
  ExpectSound(*file.file);
}

TEST(CfbStreamWrite, OnlyOneStreamObjectOfAnEntryMayChangeIt) {
  CompoundFileWriter writer(3);
  writer.Root().AddStream("Shared", Pattern(100, 1));
  Writable file = OpenWritable(writer);
  auto first = file.Open("Shared");
  first->Write(Pattern(20, 2));  // not flushed: the second open still sees it
  auto second = file.Open("Shared");
  // The unflushed write does not change the length that the second object reports.
  EXPECT_EQ(second->Length(), 100);
  Bytes expected = Pattern(100, 1);
  // The second object reads the first one's 20 new bytes over the old start.
  std::copy_n(Pattern(20, 2).begin(), 20, expected.begin());
  EXPECT_EQ(Content(*second), expected);
  const ExpectedError shared{"System.InvalidOperationException",
                             "The stream is open more than once; it cannot be changed while another stream object "
                             "uses it."};
  // While two objects are open, a change through either one is refused.
  EXPECT_TRUE(Raises(shared, [&] { second->SetLength(10); }));
  EXPECT_TRUE(Raises(shared, [&] { first->WriteByte(1); }));
  first->Dispose();
  // Once the first object is disposed, the remaining one may change the stream.
  second->SetLength(10);
  // A stream destroyed without Dispose hands its entry to the file.
  second.reset();
  file.root->Dispose();
  EXPECT_EQ(Reread(*file.file, "Shared"), Prefix(Pattern(20, 2), 10));
  ExpectSound(*file.file);
}

TEST(CfbStreamWrite, DamagedChainsAreNotWrittenThrough) {
  struct Case {
    const char* what;
    std::function<void(CompoundFileImage&)> damage;
    const char* stream;
    int64_t position;
    ExpectedError expected;
  };
  const Case cases[] = {
      {"a sector beyond the end of the file",
       [](CompoundFileImage& f) {
         // Sector 100 lies past this small file; Big's tenth sector is reached only through it.
         const auto& big = f.layout.Find("Root Entry/Big");
         f.SetFatEntry(big.sectors[8], 100);
         f.SetFatEntry(100, CfbIds::EndOfChain);
       },
       "Big", 4700, {"Cfb.FileFormatException", "Sector 100 lies beyond the end of the file."}},
      {"a chain shorter than its stream",
       [](CompoundFileImage& f) { f.SetFatEntry(f.layout.Find("Root Entry/Big").sectors[5], CfbIds::EndOfChain); },
       "Big", 4000, {"Cfb.FileFormatException", "The FAT chain was shorter than the stream length."}},
      {"a mini sector beyond the mini stream",
       [](CompoundFileImage& f) {
         const auto& small = f.layout.Find("Root Entry/Small");
         // Small's 300 bytes use five mini sectors; the second one, needed at position 70, is now
         // mini sector 120, past the mini stream.
         f.SetMiniFatEntry(small.sectors[0], 120);
         f.SetMiniFatEntry(120, CfbIds::EndOfChain);
       },
       "Small", 70, {"Cfb.FileFormatException", "Mini sector 120 lies beyond the mini stream."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompoundFileWriter writer(3);
    writer.Root().AddStream("Small", Pattern(300, 1));
    writer.Root().AddStream("Big", Pattern(5000, 2));
    CompoundFileImage image = writer.Build();
    c.damage(image);
    Writable file = OpenWritable(image.bytes);
    auto stream = file.Open(c.stream);
    stream->SetPosition(c.position);
    EXPECT_TRUE(Raises(c.expected, [&] { stream->Write(Pattern(10, 3)); }));
    // A failed write must not grow the file.
    EXPECT_EQ(file.Context().FileLength(), static_cast<int64_t>(image.bytes.size()));
    file.root->Dispose();
    // The file must be left byte for byte as the image was.
    EXPECT_EQ(AllBytes(*file.file), image.bytes);
  }
}

TEST(CfbStreamWrite, TheWriteSideRefusesWhatItCannotDo) {
  CompoundFileWriter writer(3);
  writer.Root().AddStream("Data", Pattern(5000, 1));
  writer.Root().AddStream("Mini", Pattern(100, 1));
  Writable file = OpenWritable(writer);
  Cfb::RootContext& context = file.Context();
  const uint32_t first = file.Open("Data")->Entry().FirstSector;
  const uint32_t mini = file.Open("Mini")->Entry().FirstSector;
  const ExpectedError longer{"System.ArgumentException",
                             WithParameter("The chain is already longer than required.", "requiredChainLength")};
  const ExpectedError shorter{"System.ArgumentException",
                              WithParameter("The chain is already shorter than required.", "requiredChainLength")};
  // Data has 10 sectors: Extend(10) needs a longer target and Shrink(10) a shorter one, so each
  // raises.
  EXPECT_TRUE(Raises(longer, [&] { Cfb::FatChainEnumerator(context, first).Extend(10); }));
  EXPECT_TRUE(Raises(shorter, [&] { Cfb::FatChainEnumerator(context, first).Shrink(10); }));
  // Mini holds two mini sectors, so Extend(2) and Shrink(3) are refused the same way.
  EXPECT_TRUE(Raises(longer, [&] { Cfb::MiniFatChainEnumerator(context, mini).Extend(2); }));
  EXPECT_TRUE(Raises(shorter, [&] { Cfb::MiniFatChainEnumerator(context, mini).Shrink(3); }));
  auto data = file.Open("Data");
  // A byte written at int64 max would make the length overflow, so it is refused.
  EXPECT_TRUE(Raises({"System.IO.IOException", "Stream was too long."}, [&] {
    data->SetPosition(std::numeric_limits<int64_t>::max());
    data->WriteByte(1);
  }));

  // A file without a writer.
  auto readOnly = Cfb::RootStorage::Open(writer.Build().OpenStream());
  const ExpectedError notWritable{"System.InvalidOperationException", "Stream is not writable"};
  EXPECT_TRUE(Raises(notWritable, [&] {
    readOnly->Context().Directory().Write(readOnly->Context().Directory().RootDirectoryEntry());
  }));
  EXPECT_TRUE(Raises(notWritable, [&] { readOnly->Context().WriteHeader(); }));
  // Even the FAT delegate, built by hand over the read-only context, refuses to write.
  Cfb::FatStream raw(readOnly->Context(), readOnly->OpenStream("Data")->Entry());
  EXPECT_TRUE(Raises(notWritable, [&] { raw.Write(Pattern(3, 1)); }));
}

}  // namespace
