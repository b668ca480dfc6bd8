/*
 * Tests the FAT layer against images built by CompoundFileWriter, whose layout lists the sector
 * numbers each test expects. FatSectorEnumerator has to find FAT sectors through the header's 109
 * DIFAT slots and the DIFAT chain. Fat lookups have to report where the table ends and raise on
 * bad ids. FatEnumerator has to check links against the sector count and find free entries. Each
 * test builds an image, may alter header fields or table entries, opens it with RootStorage::Open
 * and inspects it through root->Context().
 */
#include "storage/Fat.h"

#include <gtest/gtest.h>

#include <memory>

#include "storage/FatSectorEnumerator.h"
#include "storage/RootContext.h"
#include "storage/RootStorage.h"
#include "testing/CompoundFileWriter.h"
#include "testing/CountingStream.h"
#include "testing/ExpectedError.h"

namespace {

using TestSupport::CfbIds::EndOfChain;
using TestSupport::CfbIds::FatSect;
using TestSupport::CfbIds::Free;
using TestSupport::CompoundFileImage;
using TestSupport::CompoundFileWriter;
using TestSupport::CountingStream;
using TestSupport::ExpectedError;
using TestSupport::HeaderField;
using TestSupport::Raises;

// The 5000-byte stream is above the 4096-byte cutoff, so it lives in regular sectors and has a FAT
// chain of its own.
CompoundFileImage FileWithFatSectors(int version, uint32_t fatSectors) {
  CompoundFileWriter writer(version);
  writer.SetMinimumFatSectors(fatSectors);
  writer.Root().AddStream("Big", Platform::Bytes(5000, 3));
  return writer.Build();
}

TEST(FatSectorEnumerator, FindsFatSectorsInTheHeaderAndTheDifatChain) {
  struct Case {
    int version;
    uint32_t fatSectors;
    std::vector<uint32_t> indexes;  // 108: header; 109: DIFAT 0 slot 0; later: further DIFAT sectors
  };
  // Version 3: 237 = 109 header slots + 127 ids in the first DIFAT sector (128 ids per 512-byte
  // sector, less the link) + 1, so exactly two DIFAT sectors. Version 4: 1133 = 109 + 1023 + 1,
  // likewise. The index lists jump back (236 to 108) so the enumerator also has to move backward.
  const Case cases[] = {
      {3, 237, {0, 108, 109, 110, 235, 236, 108, 109}},
      {4, 1133, {108, 109, 1131, 1132, 109}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CompoundFileImage file = FileWithFatSectors(c.version, c.fatSectors);
    ASSERT_EQ(file.layout.difatSectors.size(), 2u);
    auto root = Cfb::RootStorage::Open(file.OpenStream());
    Cfb::FatSectorEnumerator fatSectors(root->Context());
    for (uint32_t index : c.indexes) {
      ASSERT_TRUE(fatSectors.MoveTo(index)) << index;
      EXPECT_EQ(fatSectors.Current().SectorNo(), file.layout.fatSectors.at(index)) << index;
      EXPECT_EQ(fatSectors.FatIndex(), index);
    }
    // An index equal to the total is past the table, and the failed move leaves FatIndex at -1.
    EXPECT_FALSE(fatSectors.MoveTo(c.fatSectors));
    EXPECT_EQ(fatSectors.FatIndex(), -1);
  }
}

TEST(FatSectorEnumerator, AnIndexAtOrBeyondTheFatSectorTotalIsNotFound) {
  CompoundFileImage file = FileWithFatSectors(3, 237);
  // The header total is lowered below the 237 sectors the DIFAT lists, and lookups are bounded by
  // the header total.
  file.SetHeaderField(HeaderField::FatSectorTotal, 200);
  auto root = Cfb::RootStorage::Open(file.OpenStream());
  Cfb::FatSectorEnumerator fatSectors(root->Context());
  EXPECT_TRUE(fatSectors.MoveTo(199));
  EXPECT_FALSE(fatSectors.MoveTo(200));  // the DIFAT still lists it
  EXPECT_FALSE(fatSectors.MoveTo(236));
  // After a failed MoveTo, Current raises as if enumeration had not started.
  EXPECT_TRUE(Raises({"System.InvalidOperationException", "Enumeration has not started. Call MoveNext."},
                     [&] { fatSectors.Current(); }));
}

TEST(FatSectorEnumerator, MovingBackOverASelfLinkedDifatChainReadsNoDifatSectorAgain) {
  // A crafted header: 2000 DIFAT sectors, all of them the same self-linked sector.
  CompoundFileImage file = FileWithFatSectors(3, 237);
  // The first DIFAT sector links to itself, while the totals claim 2000 DIFAT sectors and 109 +
  // 127 * 2000 FAT sectors. Every DIFAT step therefore resolves to the same sector.
  const uint32_t difat = file.layout.difatSectors.at(0);
  file.SetDifatLink(0, difat);
  file.SetHeaderField(HeaderField::DifatSectorTotal, 2000);
  file.SetHeaderField(HeaderField::FatSectorTotal, 109 + 127 * 2000);
  auto counting = std::make_shared<CountingStream>(file.OpenStream());
  auto root = Cfb::RootStorage::Open(counting);
  Cfb::FatSectorEnumerator fatSectors(root->Context());

  // Slot 5 of DIFAT step 1999, which is slot 5 of the one real DIFAT sector and so FAT sector 109
  // + 5 of the layout.
  const uint32_t far = 109 + 127 * 1999 + 5;
  ASSERT_TRUE(fatSectors.MoveTo(far));
  EXPECT_EQ(fatSectors.Current().SectorNo(), file.layout.fatSectors.at(109 + 5));
  counting->Reset();
  // Ten rounds of two moves each, alternating between near and far steps: 20 moves.
  for (int round = 0; round < 10; ++round) {
    ASSERT_TRUE(fatSectors.MoveTo(109 + 127 * static_cast<uint32_t>(round)));
    ASSERT_TRUE(fatSectors.MoveTo(far - static_cast<uint32_t>(round)));
  }
  // One 4-byte slot read per move; walking the chain again would read 2000 links per move.
  EXPECT_EQ(counting->Calls(CountingStream::Member::Read), 20);

  // FAT lookups walk the chain once, then move back and forth through what they remembered: one
  // DIFAT slot and one FAT sector per lookup.
  Cfb::Fat& fat = root->Context().FatTable();
  uint32_t link = 0;
  // far * 128 is the first entry described by FAT sector number `far`.
  EXPECT_TRUE(fat.TryGetValue(far * 128, link));
  EXPECT_EQ(link, Free);  // an extra FAT sector: it describes sectors past the end of the file
  counting->Reset();
  for (int round = 0; round < 10; ++round) {
    ASSERT_TRUE(fat.TryGetValue((109 + 127 * static_cast<uint32_t>(round)) * 128, link));
    ASSERT_TRUE(fat.TryGetValue((far - static_cast<uint32_t>(round)) * 128 + 1, link));
  }
  // 20 lookups, each costing at most one DIFAT slot read and one FAT sector read, gives the bound
  // of 40.
  EXPECT_LE(counting->Calls(CountingStream::Member::Read), 40);
}

TEST(Fat, LooksUpLinksAndReportsWhereTheTableEnds) {
  CompoundFileImage file = FileWithFatSectors(3, 0);
  const auto& big = file.layout.Find("Root Entry/Big");
  auto root = Cfb::RootStorage::Open(file.OpenStream());
  Cfb::Fat& fat = root->Context().FatTable();
  EXPECT_EQ(fat[file.layout.fatSectors[0]], FatSect);
  EXPECT_EQ(fat[big.sectors[0]], big.sectors[1]);
  EXPECT_EQ(fat[big.sectors.back()], EndOfChain);
  // Slot 127 is the last entry of the only FAT sector (128 slots). Entry 128 would need a second
  // FAT sector.
  EXPECT_EQ(fat[127], Free);

  uint32_t value = 0;
  EXPECT_FALSE(fat.TryGetValue(128, value));
  // A failed TryGetValue still sets the value, to Free.
  EXPECT_EQ(value, Free);
  EXPECT_TRUE(Raises({"Cfb.FileFormatException", "FAT index not found: 128."}, [&] { fat[128]; }));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", "Invalid sector ID: FFFFFFFB. (Parameter 'value')"},
                     [&] { fat[0xFFFFFFFB]; }));
}

// The header claims 2 FAT sectors. Entry 130 lies in FAT sector 1 (130 / 128), so the second
// header DIFAT slot is only checked when that lookup needs it.
TEST(Fat, FatSectorIdsAreTestedWhenTheirPositionIsNeeded) {
  struct Case {
    const char* what;
    uint32_t headerDifat1;
    ExpectedError expected;
  };
  const Case cases[] = {
      {"free", Free, {"System.InvalidOperationException", "Invalid FAT sector ID: 4294967295."}},
      {"end of chain", EndOfChain, {"System.InvalidOperationException", "Invalid FAT sector ID: 4294967294."}},
      {"past the end of the file", 5000,
       {"System.IO.EndOfStreamException", "Unable to read beyond the end of the stream."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompoundFileImage file = FileWithFatSectors(3, 0);
    file.SetHeaderField(HeaderField::FatSectorTotal, 2);
    file.SetHeaderDifat(1, c.headerDifat1);
    auto root = Cfb::RootStorage::Open(file.OpenStream());
    EXPECT_TRUE(Raises(c.expected, [&] { root->Context().FatTable()[130]; }));
  }
}

TEST(Fat, AFatSectorCutByTheEndOfTheFileLeavesNoStaleCache) {
  // FAT sector 1 is the file's last sector, cut in half; it lies over stream bytes 0xAB.
  CompoundFileWriter writer(3);
  writer.Root().AddStream("Filler", Platform::Bytes(5120, 0xAB));
  CompoundFileImage file = writer.Build();
  const uint32_t last = file.layout.sectorTotal - 1;
  file.SetHeaderField(HeaderField::FatSectorTotal, 2);
  file.SetHeaderDifat(1, last);
  // The file ends 256 bytes into its last sector, which is FAT sector 1.
  file.Truncate(file.layout.SectorOffset(last) + 256);
  auto root = Cfb::RootStorage::Open(file.OpenStream());
  Cfb::Fat& fat = root->Context().FatTable();

  const uint32_t sector0 = file.layout.fatSectors[0];
  EXPECT_EQ(fat[sector0], FatSect);
  // This lookup reads the half sector and fails, and the next lookup in sector 0 has to read that
  // sector again.
  EXPECT_TRUE(Raises({"System.IO.EndOfStreamException", "Unable to read beyond the end of the stream."},
                     [&] { fat[130]; }));
  EXPECT_EQ(fat[sector0], FatSect);  // not 0xABABABAB from the partial sector
  EXPECT_EQ(fat[file.layout.directorySectors[0]], EndOfChain);
}

TEST(FatEnumerator, TestsLinksAgainstTheSectorCount) {
  CompoundFileImage file = FileWithFatSectors(3, 0);
  const auto& big = file.layout.Find("Root Entry/Big");
  // A link to sector 1000 points beyond the file's sector count.
  file.SetFatEntry(big.sectors[2], 1000);
  auto root = Cfb::RootStorage::Open(file.OpenStream());
  Cfb::FatEnumerator entries = root->Context().FatTable().GetEnumerator();
  ASSERT_TRUE(entries.MoveNext());
  EXPECT_EQ(entries.Current(), (Cfb::FatEntry{0, FatSect}));
  EXPECT_EQ(entries.Current().ToString(), "#0: " + std::to_string(FatSect));
  EXPECT_TRUE(Raises({"Cfb.FileFormatException", "FAT entry #" + std::to_string(big.sectors[2]) +
                                                     " for sector 1000 is beyond the end of the stream."},
                     [&] { entries.MoveTo(big.sectors[2]); }));
  // After the range error, the enumerator still moves to a valid entry.
  EXPECT_TRUE(entries.MoveTo(big.sectors[1]));
  EXPECT_EQ(entries.Current().Link, big.sectors[2]);

}

TEST(FatEnumerator, FindsTheFirstFreeEntry) {
  CompoundFileImage file = FileWithFatSectors(3, 0);
  auto root = Cfb::RootStorage::Open(file.OpenStream());
  Cfb::FatEnumerator entries = root->Context().FatTable().GetEnumerator();
  ASSERT_TRUE(entries.MoveNextFreeEntry());
  // Every slot below sectorTotal belongs to a sector of the file, so the first free entry is the
  // first slot past the end of the file.
  EXPECT_EQ(entries.Current().Slot, file.layout.sectorTotal);
  EXPECT_FALSE(entries.MoveTo(128));
}

}  // namespace
