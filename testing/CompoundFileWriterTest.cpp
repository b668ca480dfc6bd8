/*
 * Builds compound-file images with CompoundFileWriter and checks them from the raw bytes as well
 * as from the reported layout. The tests cover how many FAT and DIFAT sectors are chosen, that
 * each sector has exactly one owner, and the shape and colouring of a directory's child tree.
 * ReadUInt32 and FatLink decode the bytes, so a test can compare what was written with what the
 * layout says.
 */
#include "testing/CompoundFileWriter.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using TestSupport::CompoundFileImage;
using TestSupport::CompoundFileWriter;
namespace CfbIds = TestSupport::CfbIds;

uint32_t ReadUInt32(const CompoundFileImage& image, int64_t offset) {
  uint32_t value = 0;
  // Little-endian: the byte at offset+3 ends up highest, so bytes 01 02 03 04 give 0x04030201.
  // at() throws instead of reading past the image.
  for (int i = 3; i >= 0; --i) value = value << 8 | image.bytes.at(static_cast<size_t>(offset + i));
  return value;
}

uint32_t FatLink(const CompoundFileImage& image, uint32_t sector) {
  return ReadUInt32(image, image.layout.FatEntryOffset(sector));
}

TEST(CompoundFileWriter, SizesTheFatAndDifatByFixedPoint) {
  struct Case {
    int version;
    uint32_t gapSectors;
    uint32_t minimumFat;
    size_t fatSectors;
    size_t difatSectors;
  };
  const Case cases[] = {
      {3, 0, 0, 1, 0},      {3, 126, 0, 1, 0},     // FAT + directory + 126 free: 128 sectors
      {3, 127, 0, 2, 0},    // one more sector needs a second FAT sector
      {3, 0, 109, 109, 0},  {3, 0, 110, 110, 1},   {3, 0, 236, 236, 1}, {3, 0, 237, 237, 2},
      {4, 1022, 0, 1, 0},   {4, 1023, 0, 2, 0},    {4, 0, 1132, 1132, 1}, {4, 0, 1133, 1133, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << "/" << c.gapSectors << "/" << c.minimumFat);
    CompoundFileWriter writer(c.version);
    writer.SetGapSectors(c.gapSectors).SetMinimumFatSectors(c.minimumFat);
    const CompoundFileImage image = writer.Build();
    EXPECT_EQ(image.layout.fatSectors.size(), c.fatSectors);
    EXPECT_EQ(image.layout.difatSectors.size(), c.difatSectors);
    // The sizing has reached a fixed point when the FAT sectors can link every sector, including
    // themselves.
    EXPECT_GE(image.layout.fatSectors.size() * static_cast<size_t>(image.layout.sectorBytes / 4),
              image.layout.sectorTotal);
    EXPECT_EQ(image.bytes.size(), static_cast<size_t>(image.layout.fileLength));
  }
}

TEST(CompoundFileWriter, EverySectorBelongsToOneStructure) {
  CompoundFileWriter writer(3);
  writer.SetPlacement(CompoundFileWriter::Placement::Shuffled, 5).SetMinimumFatSectors(240).SetGapSectors(3);
  for (int i = 0; i < 30; ++i) {
    writer.Root().AddStorage("S" + std::to_string(i)).AddStream("x", Platform::Bytes(static_cast<size_t>(i) * 300, 1));
  }
  const CompoundFileImage image = writer.Build();
  const auto& layout = image.layout;
  std::set<uint32_t> claimed;
  auto claim = [&](const std::vector<uint32_t>& sectors) {
    // insert reports false for a sector that was already claimed, so a sector shared by two
    // structures fails here.
    for (uint32_t id : sectors) EXPECT_TRUE(claimed.insert(id).second) << id;
  };
  claim(layout.fatSectors);
  claim(layout.difatSectors);
  claim(layout.directorySectors);
  claim(layout.miniFatSectors);
  claim(layout.miniStreamSectors);
  for (const auto& entry : layout.entries) {
    // Mini-stream data sits inside miniStreamSectors, which are already claimed, so only regular
    // streams add sectors.
    if (entry.isStream && !entry.inMiniStream) claim(entry.sectors);
  }
  // Exactly the three gap sectors stay unowned.
  EXPECT_EQ(claimed.size() + 3, layout.sectorTotal);
  for (uint32_t id : layout.fatSectors) EXPECT_EQ(FatLink(image, id), CfbIds::FatSect);
  for (uint32_t id : layout.difatSectors) EXPECT_EQ(FatLink(image, id), CfbIds::DifSect);
  for (uint32_t id = 0; id < layout.sectorTotal; ++id) {
    if (!claimed.count(id)) {
      EXPECT_EQ(FatLink(image, id), CfbIds::Free) << id;
    }
  }
  // The header lists the first 109 FAT sectors, the DIFAT chain the rest, and ends in EndOfChain.
  EXPECT_EQ(ReadUInt32(image, 0x4C + 4 * 108), layout.fatSectors[108]);
  // 240 FAT sectors: 109 in the header and 127 in the first DIFAT sector, so the second DIFAT
  // sector holds four, in slots 0 to 3.
  EXPECT_EQ(ReadUInt32(image, layout.DifatSlotOffset(1, 3)), layout.fatSectors[109 + 127 + 3]);
  // Slot 127 of a version 3 DIFAT sector links to the next DIFAT sector.
  EXPECT_EQ(ReadUInt32(image, layout.DifatSlotOffset(0, 127)), layout.difatSectors[1]);
  EXPECT_EQ(ReadUInt32(image, layout.DifatSlotOffset(1, 127)), CfbIds::EndOfChain);
  EXPECT_EQ(ReadUInt32(image, layout.DifatSlotOffset(1, 4)), CfbIds::Free);
}

TEST(CompoundFileWriter, BuildsBalancedChildTreesInNameOrder) {
  CompoundFileWriter writer(3);
  writer.SetColouring(CompoundFileWriter::Colouring::RedBlack);
  for (const char* name : {"e", "b", "a", "D", "c", "ff"}) writer.Root().AddStream(name, {});
  const CompoundFileImage image = writer.Build();
  const auto& layout = image.layout;
  auto id = [&](const char* name) { return layout.Find(std::string("Root Entry/") + name).id; };
  // Order a b c D e ff: D at the top, b and ff below, a 3-level tree whose incomplete last level is red.
  EXPECT_EQ(layout.entries[0].child, id("D"));
  EXPECT_EQ(layout.Find("Root Entry/D").leftSibling, id("b"));
  EXPECT_EQ(layout.Find("Root Entry/D").rightSibling, id("ff"));
  EXPECT_EQ(layout.Find("Root Entry/b").leftSibling, id("a"));
  EXPECT_EQ(layout.Find("Root Entry/b").rightSibling, id("c"));
  EXPECT_EQ(layout.Find("Root Entry/ff").leftSibling, id("e"));
  for (const char* name : {"a", "c", "e"}) EXPECT_TRUE(layout.Find(std::string("Root Entry/") + name).red) << name;
  for (const char* name : {"D", "b", "ff"}) EXPECT_FALSE(layout.Find(std::string("Root Entry/") + name).red) << name;
  // A stream can't have children.
  EXPECT_THROW(CompoundFileWriter(3).Root().AddStream("x", {}).AddStream("y", {}), std::logic_error);
  CompoundFileWriter clash(3);
  clash.Root().AddStream("Name", {});
  clash.Root().AddStream("NAME", {});
  // Names that differ only in case are accepted when added and refused when the tree is built.
  EXPECT_THROW(clash.Build(), std::invalid_argument);
}

}  // namespace
