/*
 * Tests FatChainEnumerator on images built by CompoundFileWriter, some with FAT entries rewritten
 * by SetFatEntry to form loops, over-long chains and links past the file. Walk gathers the ids a
 * walker yields. The cases check plain walks and lengths, empty starts, where the walker stands
 * after each kind of error, and that moves within the walked part make no stream reads, counted by
 * CountingStream.
 */
#include "storage/FatChainEnumerator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "storage/MiniFatChainEnumerator.h"
#include "storage/RootContext.h"
#include "storage/RootStorage.h"
#include "testing/CompoundFileWriter.h"
#include "testing/CountingStream.h"
#include "testing/ExpectedError.h"

namespace {

using TestSupport::CfbIds::EndOfChain;
using TestSupport::CfbIds::Free;
using TestSupport::CompoundFileImage;
using TestSupport::CompoundFileWriter;
using TestSupport::CountingStream;
using TestSupport::ExpectedError;
using TestSupport::Raises;

const ExpectedError kLoop{"Cfb.FileFormatException", "FAT chain contains a loop."};
const ExpectedError kTooLong{"Cfb.FileFormatException", "FAT chain index is greater than the sector count."};

// A version 3 file whose one stream of 5120 bytes takes ten 512-byte sectors, with `gapSectors`
// free sectors placed by the writer.
CompoundFileImage FileWithBigStream(uint32_t gapSectors = 0) {
  CompoundFileWriter writer(3);
  writer.SetGapSectors(gapSectors);
  writer.Root().AddStream("Big", Platform::Bytes(5120, 3));  // 10 sectors
  return writer.Build();
}

// The ids a walker yields, at most `limit` of them.
std::vector<uint32_t> Walk(Cfb::FatChainEnumerator& chain, size_t limit = 100) {
  // The limit ends a walk that no loop test stops.
  std::vector<uint32_t> ids;
  while (ids.size() < limit && chain.MoveNext()) {
    ids.push_back(chain.Current());
  }
  return ids;
}

TEST(FatChainEnumerator, WalksAChainAndCountsIt) {
  CompoundFileImage file = FileWithBigStream();
  const auto& big = file.layout.Find("Root Entry/Big");
  auto root = Cfb::RootStorage::Open(file.OpenStream());
  Cfb::FatChainEnumerator chain(root->Context(), big.sectors[0]);
  EXPECT_TRUE(Raises({"System.InvalidOperationException", "Enumeration has not started. Call MoveNext."},
                     [&] { chain.Current(); }));
  EXPECT_EQ(Walk(chain), big.sectors);
  // After the chain's end, Step is NoStep.
  EXPECT_EQ(chain.Step(), Cfb::FatChainEnumerator::NoStep);
  EXPECT_EQ(chain.GetLength(), 10);
  ASSERT_TRUE(chain.MoveTo(3));
  EXPECT_EQ(chain.CurrentSector().Position(), file.layout.SectorOffset(big.sectors[3]));
  EXPECT_EQ(chain.ToString(), "Index: 3 Current: " + std::to_string(big.sectors[3]));
  // The chain's end is already known, so this is false without a FAT read.
  EXPECT_FALSE(chain.MoveTo(10));
}

TEST(FatChainEnumerator, AChainStartingAtAnEndIsEmpty) {
  CompoundFileImage file = FileWithBigStream();
  auto root = Cfb::RootStorage::Open(file.OpenStream());
  for (uint32_t start : {EndOfChain, Free}) {
    Cfb::FatChainEnumerator chain(root->Context(), start);
    EXPECT_FALSE(chain.MoveTo(0));
    EXPECT_EQ(chain.GetLength(), 0);
    Cfb::MiniFatChainEnumerator mini(root->Context(), start);
    EXPECT_FALSE(mini.MoveTo(0));
    EXPECT_EQ(mini.GetLength(), 0);
  }
}

TEST(FatChainEnumerator, LoopsEndWithAFormatError) {
  // Free sectors 1 to 100 keep the sector-count bound out of the way.
  CompoundFileImage file = FileWithBigStream(100);
  const auto& big = file.layout.Find("Root Entry/Big");
  // The ten sectors form a ring. Sectors are saved at steps 1, 3, 7 and 15, and the saved
  // sectors[5] comes back at step 25, so the walker stops on step 24.
  file.SetFatEntry(big.sectors[9], big.sectors[0]);  // back to the first sector
  // Step 1 saves sector 50, so the next link, 50 again, is reported as a loop.
  file.SetFatEntry(50, 50);                          // a sector linked to itself
  auto root = Cfb::RootStorage::Open(file.OpenStream());

  Cfb::FatChainEnumerator ring(root->Context(), big.sectors[0]);
  EXPECT_TRUE(Raises(kLoop, [&] { Walk(ring); }));
  const uint32_t stoppedAt = ring.Step();
  EXPECT_GE(stoppedAt, 10u);
  EXPECT_LT(stoppedAt, 30u);
  // walked_ and the saved sector are unchanged, so the same test fires again.
  EXPECT_TRUE(Raises(kLoop, [&] { ring.MoveNext(); }));  // it stays where it was
  EXPECT_EQ(ring.Step(), stoppedAt);
  // Steps walked before the error stay reachable.
  ASSERT_TRUE(ring.MoveTo(9));
  EXPECT_EQ(ring.Current(), big.sectors[9]);

  Cfb::FatChainEnumerator self(root->Context(), 50);
  ASSERT_TRUE(self.MoveNext());
  ASSERT_TRUE(self.MoveNext());
  EXPECT_EQ(self.Current(), 50u);
  EXPECT_EQ(self.Step(), 1u);
  EXPECT_TRUE(Raises(kLoop, [&] { self.MoveTo(2); }));
  EXPECT_EQ(self.Step(), 1u);
}

TEST(FatChainEnumerator, AChainHasAtMostSectorCountSectors) {
  // Ten sectors after the header: FAT, eight free sectors, directory.
  CompoundFileWriter writer(3);
  writer.SetGapSectors(8);
  for (uint32_t lastLink : {EndOfChain, 10u}) {
    SCOPED_TRACE(lastLink);
    CompoundFileImage file = writer.Build();
    ASSERT_EQ(file.layout.sectorTotal, 10u);
    for (uint32_t id = 0; id < 9; ++id) {
      file.SetFatEntry(id, id + 1);
    }
    // EndOfChain is tested before the bound, so a 10-sector chain passes. A link to 10 instead
    // makes step 10, which is not below 10.
    file.SetFatEntry(9, lastLink);
    auto root = Cfb::RootStorage::Open(file.OpenStream());
    Cfb::FatChainEnumerator chain(root->Context(), 0);
    if (lastLink == EndOfChain) {
      EXPECT_EQ(chain.GetLength(), 10);
      continue;
    }
    EXPECT_TRUE(chain.MoveTo(9));
    EXPECT_TRUE(Raises(kTooLong, [&] { chain.MoveNext(); }));
    EXPECT_EQ(chain.Step(), Cfb::FatChainEnumerator::NoStep);  // ended
    // An ended walker still reaches walked steps, and MoveTo(10) resumes at the frontier.
    EXPECT_TRUE(chain.MoveTo(4));
    EXPECT_EQ(chain.Current(), 4u);
    EXPECT_TRUE(Raises(kTooLong, [&] { chain.MoveTo(10); }));  // the same error at the same step
  }
}

TEST(FatChainEnumerator, FollowsLinksBeyondTheFileWithoutTestingThem) {
  CompoundFileImage file = FileWithBigStream();
  const auto& big = file.layout.Find("Root Entry/Big");
  // The walker yields id 1000, but reading its link fails because the single FAT sector of this
  // file has too few entries.
  file.SetFatEntry(big.sectors[2], 1000);
  auto root = Cfb::RootStorage::Open(file.OpenStream());
  Cfb::FatChainEnumerator chain(root->Context(), big.sectors[0]);
  ASSERT_TRUE(chain.MoveTo(3));
  EXPECT_EQ(chain.Current(), 1000u);
  EXPECT_TRUE(Raises({"Cfb.FileFormatException", "FAT index not found: 1000."}, [&] { chain.MoveNext(); }));
}

TEST(FatChainEnumerator, MovingBackIsOneLookupWithoutReadingTheFat) {
  // 200 scattered sectors: their links lie in different FAT sectors, so a walk from the start
  // would have to read FAT sectors again.
  CompoundFileWriter writer(3);
  // 200 sectors need more entries than one 512-byte FAT sector holds, and the shuffled placement
  // scatters their links.
  writer.SetPlacement(CompoundFileWriter::Placement::Shuffled, 11);
  writer.Root().AddStream("Big", Platform::Bytes(200 * 512, 5));
  CompoundFileImage file = writer.Build();
  ASSERT_GE(file.layout.fatSectors.size(), 2u);
  const auto& big = file.layout.Find("Root Entry/Big");
  auto counting = std::make_shared<CountingStream>(file.OpenStream());
  auto root = Cfb::RootStorage::Open(counting);
  Cfb::FatChainEnumerator chain(root->Context(), big.sectors[0]);

  ASSERT_TRUE(chain.MoveTo(150));
  ASSERT_TRUE(chain.MoveTo(5));
  // Counting starts after the walk to step 150, so each move below is a lookup in walked_.
  counting->Reset();
  ASSERT_TRUE(chain.MoveTo(2));
  EXPECT_EQ(chain.Current(), big.sectors[2]);
  ASSERT_TRUE(chain.MoveTo(150));
  EXPECT_EQ(chain.Current(), big.sectors[150]);
  ASSERT_TRUE(chain.MoveTo(0));
  EXPECT_EQ(chain.Current(), big.sectors[0]);
  EXPECT_EQ(counting->Calls(CountingStream::Member::Read), 0);
  EXPECT_EQ(chain.GetLength(), 200);
}

}  // namespace
