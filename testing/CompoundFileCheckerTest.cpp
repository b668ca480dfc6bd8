/*
 * Tests the checker on files built by CompoundFileWriter. Sound files of both versions and both
 * placements must give no problem at all, while each damaged copy of one version 3 tree must give
 * a problem whose text contains the expected words.
 */
#include "testing/CompoundFileChecker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/CompoundFileWriter.h"

namespace {

using TestSupport::CheckCompoundFile;
using TestSupport::CompoundFileImage;
using TestSupport::CompoundFileWriter;
using TestSupport::Describe;
namespace CfbIds = TestSupport::CfbIds;

// Repeatable filler in which each salt gives different bytes, so streams that are crossed or
// misplaced do not match by chance.
Platform::Bytes Pattern(size_t size, unsigned salt) {
  Platform::Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 31 + salt) % 251);
  return bytes;
}

// Two streams under 4096 bytes go to the mini stream, Big needs 18 regular 512-byte sectors in
// version 3, and Empty has no chain at all.
CompoundFileWriter Tree(int version) {
  CompoundFileWriter writer(version);
  writer.Root().AddStream("Small", Pattern(300, 1));
  writer.Root().AddStream("Other", Pattern(130, 2));
  auto& sub = writer.Root().AddStorage("Sub");
  sub.AddStream("Big", Pattern(9000, 3));
  sub.AddStream("Empty", {});
  return writer;
}

// Matches on a substring, so a case only has to name the stable part of a message.
bool Mentions(const std::vector<std::string>& problems, const std::string& text) {
  for (const std::string& problem : problems) {
    if (problem.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(CompoundFileChecker, PassesEveryFixtureLayout) {
  for (int version : {3, 4}) {
    for (bool shuffled : {false, true}) {
      SCOPED_TRACE(testing::Message() << "version " << version << (shuffled ? ", shuffled" : ""));
      CompoundFileWriter writer = Tree(version);
      writer.SetPlacement(shuffled ? CompoundFileWriter::Placement::Shuffled : CompoundFileWriter::Placement::Sequential,
                          5);
      const auto problems = CheckCompoundFile(writer.Build().bytes, /*expectTrimmed=*/true);
      EXPECT_TRUE(problems.empty()) << Describe(problems);
    }
  }
  CompoundFileWriter padded = Tree(3);
  // 240 FAT sectors exceed the 109 header slots plus 127 ids per DIFAT sector, so a second DIFAT
  // sector is needed.
  padded.SetMinimumFatSectors(240);  // two DIFAT sectors; the extra FAT describes no sector
  const auto problems = CheckCompoundFile(padded.Build().bytes);
  EXPECT_TRUE(problems.empty()) << Describe(problems);
}

TEST(CompoundFileChecker, ReportsEachBrokenRule) {
  struct Case {
    const char* what;
    std::function<void(CompoundFileImage&)> damage;
    const char* reported;
  };
  const Case cases[] = {
      {"FAT count", [](CompoundFileImage& f) { f.SetHeaderField(TestSupport::HeaderField::FatSectorTotal, 2); },
       "FAT sector 1 has the bad id FFFFFFFF"},
      {"DIFAT count", [](CompoundFileImage& f) { f.SetHeaderField(TestSupport::HeaderField::DifatSectorTotal, 1); },
       "DIFAT sector 0 has the bad id"},
      {"FAT mark", [](CompoundFileImage& f) { f.SetFatEntry(f.layout.fatSectors[0], CfbIds::EndOfChain); },
       "the FAT sector"},
      {"leak",
       [](CompoundFileImage& f) { f.SetFatEntry(f.layout.sectorTotal - 1 + 1, CfbIds::EndOfChain); },
       "belongs to no chain"},
      {"cross-link",
       [](CompoundFileImage& f) {
         // Big's last sector is linked to the first directory sector; the directory is walked
         // first, so Big's walk reaches a sector that is already claimed.
         const auto& big = f.layout.Find("Root Entry/Sub/Big");
         f.SetFatEntry(big.sectors.back(), f.layout.directorySectors[0]);
       },
       "already belongs"},
      {"size",
       [](CompoundFileImage& f) {
         // The size becomes 9512 bytes, which needs Ceil(9512, 512) = 19 sectors, while the chain
         // still has the 18 that 9000 bytes need.
         f.SetEntryField(f.layout.Find("Root Entry/Sub/Big").id, TestSupport::EntryField::SizeLow, 9000 + 512);
       },
       "has 18 sectors"},
      {"mini size",
       [](CompoundFileImage& f) {
         // 200 bytes need 4 mini sectors, while Small's chain still holds the 5 that 300 bytes
         // need.
         f.SetEntryField(f.layout.Find("Root Entry/Small").id, TestSupport::EntryField::SizeLow, 200);
       },
       "has 5 mini sectors"},
      {"mini leak", [](CompoundFileImage& f) { f.SetMiniFatEntry(100, CfbIds::EndOfChain); }, "mini FAT entry 100"},
      {"mini stream", [](CompoundFileImage& f) { f.SetEntryField(0, TestSupport::EntryField::SizeLow, 64 * 3); },
       "lies beyond the mini stream"},
      {"untrimmed", [](CompoundFileImage& f) { f.WriteBytes(static_cast<int64_t>(f.bytes.size()) + 1000, Pattern(1, 0)); },
       "its last used sector ends at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case damages a freshly built version 3 file, so one case never affects the next.
    CompoundFileImage file = Tree(3).Build();
    c.damage(file);
    const auto problems = CheckCompoundFile(file.bytes, /*expectTrimmed=*/true);
    EXPECT_TRUE(Mentions(problems, c.reported)) << Describe(problems);
  }
}

}  // namespace
