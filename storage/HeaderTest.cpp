/*
 * Tests header reading and the Header type. Damaged images opened with RootStorage::Open show
 * which check fails first and with which exception text. Valid images show the fields read as
 * stored, a minor-version mismatch that is only traced, and a version 4 header sector whose unused
 * tail is ignored. The setters and equality are tested directly on constructed headers.
 */
#include "storage/Header.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/MemoryStream.h"
#include "storage/CfbBinaryReader.h"
#include "storage/RootContext.h"
#include "storage/RootStorage.h"
#include "testing/CompoundFileWriter.h"
#include "testing/ExpectedError.h"
#include "testing/TraceCapture.h"

namespace {

using TestSupport::CompoundFileImage;
using TestSupport::CompoundFileWriter;
using TestSupport::ExpectedError;
using TestSupport::HeaderField;
using TestSupport::Raises;

// 100 bytes is below the cutoff, so the stream lives in the mini stream.
CompoundFileImage SmallFile(int version) {
  CompoundFileWriter writer(version);
  writer.Root().AddStream("Stream", Platform::Bytes(100, 7));
  return writer.Build();
}

ExpectedError FormatError(std::string message) { return {"Cfb.FileFormatException", std::move(message)}; }

// Cases that damage two fields fix the order of the checks: signature before major version, major
// version before byte order, and version before sector shift.
TEST(Header, ReadHeaderStopsAtTheFirstFailedCheck) {
  struct Case {
    const char* what;
    int version;
    std::function<void(CompoundFileImage&)> damage;
    ExpectedError expected;
  };
  const uint8_t text[] = {'H', 'e', 'l', 'l', 'o', ',', ' ', 'w'};
  const uint8_t classId[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::vector<Case> cases = {
      {"text file", 3, [&](auto& f) { f.WriteBytes(0, text); }, FormatError("Invalid header signature.")},
      {"signature before version", 3,
       [&](auto& f) {
         f.WriteBytes(0, text);
         f.SetHeaderField(HeaderField::MajorVersion, 5);
       },
       FormatError("Invalid header signature.")},
      {"class id", 3, [&](auto& f) { f.WriteBytes(CompoundFileImage::HeaderClassIdOffset, classId); },
       FormatError("Invalid header CLSID: 04030201-0605-0807-090a-0b0c0d0e0f10.")},
      {"major 5", 3, [](auto& f) { f.SetHeaderField(HeaderField::MajorVersion, 5); },
       FormatError("Unsupported major version: 5. Only 3 and 4 are supported")},
      {"major before byte order", 3,
       [](auto& f) {
         f.SetHeaderField(HeaderField::MajorVersion, 2);
         f.SetHeaderField(HeaderField::ByteOrder, 0xFEFF);
       },
       FormatError("Unsupported major version: 2. Only 3 and 4 are supported")},
      {"byte order", 3, [](auto& f) { f.SetHeaderField(HeaderField::ByteOrder, 0xFEFF); },
       FormatError("Unsupported byte order: FEFF. Only little-endian is supported (FFFE).")},
      {"version 3, shift 12", 3, [](auto& f) { f.SetHeaderField(HeaderField::SectorShift, 12); },
       FormatError("Unsupported sector shift 000C. Only 0009 is supported for Major Version 3.")},
      {"version 4, shift 9", 4, [](auto& f) { f.SetHeaderField(HeaderField::SectorShift, 9); },
       FormatError("Unsupported sector shift 0009. Only 000C is supported for Major Version 4.")},
      {"version 4 header on 512-byte sectors", 3, [](auto& f) { f.SetHeaderField(HeaderField::MajorVersion, 4); },
       FormatError("Unsupported sector shift 0009. Only 000C is supported for Major Version 4.")},
      {"mini shift 7", 3, [](auto& f) { f.SetHeaderField(HeaderField::MiniSectorShift, 7); },
       FormatError("Unsupported sector shift 0007. Only 0006 is supported.")},
      {"cut-off 0x800", 3, [](auto& f) { f.SetHeaderField(HeaderField::MiniStreamCutoff, 0x800); },
       FormatError("Mini stream cutoff size must be 4096 bytes.")},
      {"300 bytes", 3, [](auto& f) { f.Truncate(300); },
       {"System.IO.EndOfStreamException", "Unable to read beyond the end of the stream."}},
      {"empty", 3, [](auto& f) { f.Truncate(0); },
       {"System.IO.EndOfStreamException", "Unable to read beyond the end of the stream."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompoundFileImage file = SmallFile(c.version);
    c.damage(file);
    EXPECT_TRUE(Raises(c.expected, [&] { Cfb::RootStorage::Open(file.OpenStream()); }));
  }
}

TEST(Header, ReadsTheFieldsAsStored) {
  CompoundFileWriter writer(3);
  // 110 FAT sectors are one more than the header's 109 slots, which gives a file with exactly one
  // DIFAT sector.
  writer.SetMinimumFatSectors(110);
  writer.Root().AddStream("Small", Platform::Bytes(100, 1));
  CompoundFileImage file = writer.Build();
  auto root = Cfb::RootStorage::Open(file.OpenStream());
  const Cfb::Header& header = root->Context().FileHeader();
  EXPECT_EQ(header.MajorVersion(), 3);
  EXPECT_EQ(header.MinorVersion, 0x3E);
  EXPECT_EQ(header.SectorShift(), 9);
  EXPECT_EQ(header.MiniSectorShift(), 6);
  EXPECT_EQ(header.FatSectorTotal, 110u);
  EXPECT_EQ(header.DifatSectorTotal, 1u);
  EXPECT_EQ(header.DifatStartSectorId, file.layout.difatSectors.at(0));
  EXPECT_EQ(header.FirstDirectorySectorId, file.layout.directorySectors.at(0));
  EXPECT_EQ(header.FirstMiniFatSectorId, file.layout.miniFatSectors.at(0));
  // The small stream puts one sector into the mini FAT.
  EXPECT_EQ(header.MiniFatSectorTotal, 1u);
  // The header slots hold the first 109 FAT sectors in layout order.
  for (int i = 0; i < Cfb::Header::HeaderDifatCount; ++i) {
    EXPECT_EQ(header.HeaderDifat[i], file.layout.fatSectors.at(i));
  }
  EXPECT_EQ(header.ToString(), "MajorVersion: 3, MinorVersion: 62, FirstDirectorySectorId: " +
                                   std::to_string(header.FirstDirectorySectorId) + ", FirstMiniFatSectorId: " +
                                   std::to_string(header.FirstMiniFatSectorId));
}

TEST(Header, AnUnexpectedMinorVersionIsOnlyTraced) {
  CompoundFileImage file = SmallFile(3);
  // 0x3B differs from the expected 0x3E, yet the open succeeds with one trace line, and the field
  // keeps the stored value.
  file.SetHeaderField(HeaderField::MinorVersion, 0x3B);
  TestSupport::TraceCapture trace;
  auto root = Cfb::RootStorage::Open(file.OpenStream());
  EXPECT_EQ(trace.Lines(), std::vector<std::string>{"Unexpected minor version: 59."});
  EXPECT_EQ(root->Context().FileHeader().MinorVersion, 0x3B);
  EXPECT_EQ(root->OpenStream("Stream")->Length(), 100);
}

TEST(Header, Version4IgnoresTheRestOfTheHeaderSector) {
  CompoundFileWriter zeros(4);
  zeros.Root().AddStream("Stream", Platform::Bytes(100, 7));
  // A copy of the writer, so both images differ only in the filler of the 4096-byte header sector.
  CompoundFileWriter filled = zeros;
  filled.SetHeaderFiller(0xA5);
  CompoundFileImage a = zeros.Build();
  CompoundFileImage b = filled.Build();
  // The last byte of the header sector holds the filler, so the filler really reaches past the
  // header fields.
  ASSERT_EQ(b.bytes.at(4095), 0xA5);
  auto rootA = Cfb::RootStorage::Open(a.OpenStream());
  auto rootB = Cfb::RootStorage::Open(b.OpenStream());
  EXPECT_EQ(rootA->Context().FileHeader(), rootB->Context().FileHeader());
  EXPECT_EQ(rootA->Context().FileHeader().Hash(), rootB->Context().FileHeader().Hash());
  EXPECT_EQ(rootB->Context().SectorBytes(), 4096);
  EXPECT_EQ(rootB->OpenStream("Stream")->Length(), 100);
}

// The rejected setter calls below leave every field unchanged, so header still equals a fresh
// version 4 header until a DIFAT slot differs.
TEST(Header, SettersCheckTheirValues) {
  Cfb::Header header(Cfb::Version::V4);
  EXPECT_EQ(header.SectorShift(), 12);
  EXPECT_EQ(header.FirstDirectorySectorId, 0xFFFFFFFEu);
  EXPECT_EQ(header.HeaderDifat[108], 0xFFFFFFFFu);
  EXPECT_TRUE(Raises(FormatError("Unsupported major version: 0. Only 3 and 4 are supported"),
                     [&] { header.SetMajorVersion(0); }));
  EXPECT_TRUE(Raises(FormatError("Unsupported sector shift 0009. Only 000C is supported for Major Version 4."),
                     [&] { header.SetSectorShift(9); }));
  EXPECT_TRUE(Raises(FormatError("Unsupported sector shift 0005. Only 0006 is supported."),
                     [&] { header.SetMiniSectorShift(5); }));
  Cfb::Header other(Cfb::Version::V4);
  EXPECT_EQ(header, other);
  other.HeaderDifat[5] = 1;
  EXPECT_NE(header, other);
}

}  // namespace
