/*
 * Builds compound files in memory with 40 small streams and then damages single mini FAT links or
 * sectors. The tests check MiniFat lookups across mini FAT sectors, reads that stop where a
 * chain's links run out, loop detection and chains that end at a Free link. Each damaged case
 * checks both the error and the exact bytes and position delivered before it.
 */
#include "storage/MiniFat.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/MemoryStream.h"
#include "storage/CfbStream.h"
#include "storage/MiniFatChainEnumerator.h"
#include "storage/RootContext.h"
#include "storage/RootStorage.h"
#include "testing/CompoundFileWriter.h"
#include "testing/ExpectedError.h"

namespace {

using TestSupport::CfbIds::EndOfChain;
using TestSupport::CfbIds::Free;
using TestSupport::CompoundFileImage;
using TestSupport::CompoundFileWriter;
using TestSupport::ExpectedError;
using TestSupport::Raises;

const ExpectedError kMiniChainTooShort{"Cfb.FileFormatException",
                                       "The mini FAT chain was shorter than the stream length."};

// 40 streams of 300 bytes (5 mini sectors each, numbered in order): 200 mini sectors, two mini FAT
// sectors, then a large stream whose data comes last in the file.
CompoundFileImage ManySmallStreams() {
  CompoundFileWriter writer(3);
  for (int i = 0; i < 40; ++i) {
    Platform::Bytes content(300);
    // The byte pattern is i * 7 + k truncated to a byte, and Expected rebuilds the same bytes for
    // the check.
    for (size_t k = 0; k < content.size(); ++k) content[k] = static_cast<uint8_t>(i * 7 + k);
    writer.Root().AddStream("S" + std::to_string(i), content);
  }
  // 8192 bytes is over the 4095-byte mini limit, so Tail is stored in regular sectors and not in
  // mini sectors.
  writer.Root().AddStream("Tail", Platform::Bytes(8192, 0xEE));
  return writer.Build();
}

std::string StreamName(int i) { return "S" + std::to_string(i); }

Platform::Bytes Expected(int i, size_t count = 300) {
  Platform::Bytes content(count);
  for (size_t k = 0; k < content.size(); ++k) content[k] = static_cast<uint8_t>(i * 7 + k);
  return content;
}

TEST(MiniFat, LooksUpLinksAcrossMiniFatSectors) {
  CompoundFileImage file = ManySmallStreams();
  // 200 entries do not fit in one mini FAT sector of 128 slots, so a second one is needed.
  ASSERT_EQ(file.layout.miniFatSectors.size(), 2u);
  auto root = Cfb::RootStorage::Open(file.OpenStream());
  Cfb::MiniFat& miniFat = root->Context().MiniFatTable();
  // Stream 0 holds mini sectors 0 to 4: 0 links to 1, and 4 ends the chain.
  EXPECT_EQ(miniFat[0], 1u);
  EXPECT_EQ(miniFat[4], EndOfChain);
  // Slot 150 lies in the second mini FAT sector, so this lookup crosses into it.
  EXPECT_EQ(miniFat[150], 151u);
  EXPECT_EQ(miniFat[199], EndOfChain);
  // Mini sector 200 is the first one after the 40 streams, so it is unused.
  EXPECT_EQ(miniFat[200], Free);
  EXPECT_EQ(miniFat[3], 4u);
  // Two mini FAT sectors hold slots 0 to 255, so 256 does not exist.
  EXPECT_TRUE(Raises({"Cfb.FileFormatException", "Mini FAT index not found: 256."}, [&] { miniFat[256]; }));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", "Invalid sector ID: FFFFFFFF. (Parameter 'value')"},
                     [&] { miniFat[Free]; }));

  Cfb::MiniFatEnumerator entries = miniFat.GetEnumerator();
  ASSERT_TRUE(entries.MoveNextFreeEntry());
  // The free search stops at the first Free slot, 200.
  EXPECT_EQ(entries.Current(), (Cfb::FatEntry{200, Free}));
}

TEST(MiniFat, AMiniFatSectorCutByTheEndOfTheFileEndsChainsInsteadOfFollowingStaleLinks) {
  // Mini FAT sector 1 moves to the file's last sector, of which only its first 100 bytes (slots
  // 128 to 152) remain.
  CompoundFileImage file = ManySmallStreams();
  const uint32_t last = file.layout.sectorTotal - 1;
  const int64_t sourceOffset = file.layout.SectorOffset(file.layout.miniFatSectors[1]);
  const Platform::Bytes slots(file.bytes.begin() + sourceOffset, file.bytes.begin() + sourceOffset + 100);
  file.WriteBytes(file.layout.SectorOffset(last), slots);
  // Relinks the mini FAT's own sector chain so its second sector is the file's last sector.
  file.SetFatEntry(file.layout.miniFatSectors[0], last);
  // Only 100 bytes of that sector remain, which is 25 four-byte slots.
  file.Truncate(file.layout.SectorOffset(last) + 100);
  auto root = Cfb::RootStorage::Open(file.OpenStream());

  struct Case {
    int stream;
    size_t delivered;  // bytes read before the chain ends
  };
  const Case cases[] = {
      {29, 300},  // mini sectors 145..149: every link it needs was read
      {30, 256},  // 150..154: the link of 153 is missing
      {31, 64},   // 155..159: the link of its first sector is missing
      {2, 300},   // mini FAT sector 0, read before and after the cut one
  };
  // Each delivered count is the number of whole mini sectors read before a needed link was
  // missing, and Position must stop at the same place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    auto stream = root->OpenStream(StreamName(c.stream));
    Platform::MemoryStream sink;
    if (c.delivered == 300) {
      // A 64-byte buffer makes every read cover one mini sector.
      stream->CopyTo(sink, 64);
    } else {
      EXPECT_TRUE(Raises(kMiniChainTooShort, [&] { stream->CopyTo(sink, 64); }));
    }
    EXPECT_EQ(sink.ToArray(), Expected(c.stream, c.delivered));
    EXPECT_EQ(stream->Position(), static_cast<int64_t>(c.delivered));
  }
}

TEST(MiniFatChainEnumerator, DetectsLoopsAndEndsAtFreeLinks) {
  CompoundFileImage file = ManySmallStreams();
  file.SetMiniFatEntry(13, 10);  // stream 2: 10 -> 11 -> 12 -> 13 -> 10
  file.SetMiniFatEntry(17, Free);  // stream 3: 15 -> 16 -> 17 -> (free)
  file.SetMiniFatEntry(21, 21);    // stream 4: 20 -> 21 -> 21
  auto root = Cfb::RootStorage::Open(file.OpenStream());

  // The cycle 10 -> 11 -> 12 -> 13 -> 10 must throw rather than loop forever.
  Cfb::MiniFatChainEnumerator loop(root->Context(), 10);
  EXPECT_TRUE(Raises({"Cfb.FileFormatException", "Mini FAT chain contains a loop."}, [&] {
    while (loop.MoveNext()) {
    }
  }));
  Platform::MemoryStream sink;
  EXPECT_TRUE(Raises({"Cfb.FileFormatException", "Mini FAT chain contains a loop."},
                     [&] { root->OpenStream("S4")->CopyTo(sink, 64); }));
  // The bytes of mini sectors 20 and 21, 128 in all, are copied before the repeated link 21 is
  // found.
  EXPECT_EQ(sink.Length(), 128);

  Cfb::MiniFatChainEnumerator toFree(root->Context(), 15);
  // The Free link is stored as step 3 of the walk.
  ASSERT_TRUE(toFree.MoveTo(3));
  EXPECT_EQ(toFree.Current(), Free);  // reported, then the walk has ended
  EXPECT_FALSE(toFree.MoveNext());
  EXPECT_TRUE(Raises({"System.InvalidOperationException", "Invalid mini FAT sector ID: 4294967295."},
                     [&] { toFree.CurrentSector().Position(); }));
  ASSERT_TRUE(toFree.MoveTo(1));
  // MoveTo(1) replays the cached step, which is mini sector 16 at byte 16 * 64 of the mini stream.
  EXPECT_EQ(toFree.CurrentSector().Position(), 16 * 64);
}

}  // namespace
