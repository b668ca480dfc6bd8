/*
 * Checks how directory records are read and checked, and how names are decoded, compared and
 * validated. Each record is built as raw 128 bytes at fixed field offsets and parsed through
 * CfbBinaryReader from a memory stream. Field values are chosen so that every check the reader
 * makes can fail on its own. Pairs of faults in one record show which check runs first. Name tests
 * trace the stored byte count through clamping, odd bytes and surrogates. Comparer tests check
 * both argument orders.
 */
#include "storage/DirectoryEntry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/MemoryStream.h"
#include "storage/CfbBinaryReader.h"
#include "storage/DirectoryEntryComparer.h"
#include "storage/ThrowHelper.h"
#include "testing/ExpectedError.h"

namespace {

using TestSupport::ExpectedError;
using TestSupport::Raises;

// A 128-byte directory record, built field by field.
struct Record {
  // A zero-filled record; zero type reads as Unallocated, as the last name test shows.
  Platform::Bytes bytes = Platform::Bytes(128, 0);

  Record() {
    // The left, right and child links are set to all-ones, which the reader accepts as no link, so
    // a blank Record reads without error.
    Put(0x44, 0xFFFFFFFF, 4);
    Put(0x48, 0xFFFFFFFF, 4);
    Put(0x4C, 0xFFFFFFFF, 4);
  }
  Record& Put(size_t offset, uint64_t value, int size) {
    // Writes the value little-endian over `size` bytes; for example Put(0x40, 10, 2) stores bytes
    // 0x0A, 0x00.
    for (int i = 0; i < size; ++i) bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    return *this;
  }
  Record& Name(std::u16string_view units, int count = -1) {
    for (size_t i = 0; i < units.size(); ++i) Put(2 * i, units[i], 2);
    // By default the count includes a 2-byte terminator: "Body" stores 10, and an explicit count
    // can disagree with the units written.
    return Put(0x40, count >= 0 ? static_cast<uint64_t>(count) : (units.size() + 1) * 2, 2);
  }
  Record& Type(uint8_t type) { return Put(0x42, type, 1); }
  Record& Colour(uint8_t colour) { return Put(0x43, colour, 1); }

  Cfb::DirectoryEntry Read(Cfb::Version version = Cfb::Version::V3, size_t length = 128) const {
    // Copying only `length` bytes lets a case cut the record short; the entry id passed to the
    // reader is always 7.
    Platform::Bytes copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    Platform::MemoryStream stream(std::make_shared<const Platform::Bytes>(copy));
    Cfb::CfbBinaryReader reader(stream);
    return reader.ReadDirectoryEntry(version, 7);
  }
};

// Stream record: name "Body", type 2, colour 1, first sector 3 at 0x74 and size 100 at 0x78; the
// cases below alter one field of it.
Record StreamRecord() { return Record().Name(u"Body").Type(2).Colour(1).Put(0x74, 3, 4).Put(0x78, 100, 4); }
// Storage record: type 1 reads as Storage and colour 0 reads as Red, as ReadsEveryField asserts.
Record StorageRecord() { return Record().Name(u"Sub").Type(1).Colour(0); }

ExpectedError FormatError(std::string message) { return {"Cfb.FileFormatException", std::move(message)}; }

TEST(DirectoryEntry, ReadsEveryField) {
  const uint8_t classId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  Record record = StorageRecord();
  // Sets left 3, right 9 and child 12 at 0x44/0x48/0x4C, and state flags at 0x60.
  record.Put(0x44, 3, 4).Put(0x48, 9, 4).Put(0x4C, 12, 4).Put(0x60, 0xCAFE, 4);
  // The two 8-byte times are 10,000,000 ticks apart, which the checks below expect to read as one
  // second apart.
  record.Put(0x64, 132223104000000000LL, 8).Put(0x6C, 132223104010000000LL, 8);
  // The class id bytes 1..16 sit at 0x50; the expected text shows the first three groups
  // byte-reversed and the last eight bytes in stored order.
  std::copy(std::begin(classId), std::end(classId), record.bytes.begin() + 0x50);
  const Cfb::DirectoryEntry entry = record.Read();
  EXPECT_EQ(entry.EntryId, 7u);
  EXPECT_EQ(entry.NameString(), "Sub");
  EXPECT_EQ(entry.NameByteCount, 8);
  EXPECT_EQ(entry.ObjectType, Cfb::StorageType::Storage);
  EXPECT_EQ(entry.ColorFlag, Cfb::NodeColor::Red);
  EXPECT_EQ(entry.LeftSibling, 3u);
  EXPECT_EQ(entry.RightSibling, 9u);
  EXPECT_EQ(entry.ChildRoot, 12u);
  EXPECT_EQ(entry.ClassId.ToString(), "04030201-0605-0807-090a-0b0c0d0e0f10");
  EXPECT_EQ(entry.StateFlags, 0xCAFEu);
  EXPECT_EQ(entry.CreatedUtc, Platform::DateTime(2020, 1, 1, 0, 0, 0, Platform::DateTimeKind::Utc));
  EXPECT_EQ(entry.ModifiedUtc, Platform::DateTime(2020, 1, 1, 0, 0, 1, Platform::DateTimeKind::Utc));
  // StorageRecord leaves the first-sector field zero.
  EXPECT_EQ(entry.FirstSector, 0u);
  EXPECT_EQ(entry.EntryType(), Cfb::EntryType::Storage);
  EXPECT_EQ(entry.ToString(), "7: \"Sub\"");
  // Two reads of the same bytes give equal entries and equal hashes.
  EXPECT_EQ(entry, record.Read());
  EXPECT_EQ(entry.Hash(), record.Read().Hash());

  const Cfb::EntryInfo info = entry.ToEntryInfo("/Root Entry");
  EXPECT_EQ(info.Type(), Cfb::EntryType::Storage);
  EXPECT_EQ(info.Path(), "/Root Entry");
  EXPECT_EQ(info.Name(), "Sub");
  EXPECT_EQ(info.CLSID(), entry.ClassId);
  EXPECT_EQ(info.CreationTime(), entry.CreatedUtc);
}

// Each case with two faults shows which check the reader makes first; for example type 4 with
// colour 2 reports the type.
TEST(DirectoryEntry, ReadDirectoryEntryMakesItsChecksInOrder) {
  struct Case {
    const char* what;
    Record record;
    Cfb::Version version;
    ExpectedError expected;
  };
  const std::vector<Case> cases = {
      {"type 3", StreamRecord().Type(3), Cfb::Version::V3, FormatError("Invalid storage type: 3.")},
      {"type before colour", StreamRecord().Type(4).Colour(2), Cfb::Version::V3,
       FormatError("Invalid storage type: 4.")},
      {"colour 2", StreamRecord().Colour(2), Cfb::Version::V3, FormatError("Invalid node color: 2.")},
      {"creation time", StreamRecord().Put(0x64, 0xFFFFFFFFFFFFFFFFULL, 8), Cfb::Version::V3,
       {"System.ArgumentOutOfRangeException", "Not a valid Win32 FileTime. (Parameter 'fileTime')"}},
      {"time before links", StreamRecord().Put(0x6C, 0x8000000000000000ULL, 8).Put(0x44, 0xFFFFFFFB, 4),
       Cfb::Version::V3, {"System.ArgumentOutOfRangeException", "Not a valid Win32 FileTime. (Parameter 'fileTime')"}},
      {"left link", StreamRecord().Put(0x44, 0xFFFFFFFB, 4), Cfb::Version::V3,
       FormatError("Invalid stream ID: FFFFFFFB.")},
      {"child link", StorageRecord().Put(0x4C, 0xFFFFFFFE, 4), Cfb::Version::V3,
       FormatError("Invalid stream ID: FFFFFFFE.")},
      {"links before modified time", StreamRecord().Put(0x48, 0xFFFFFFFD, 4).Put(0x6C, 1, 8), Cfb::Version::V3,
       FormatError("Invalid stream ID: FFFFFFFD.")},
      {"stream modified", StreamRecord().Put(0x6C, 1, 8), Cfb::Version::V3,
       FormatError("Modified time must be zero for streams.")},
      {"modified before first sector", StreamRecord().Put(0x6C, 1, 8).Put(0x74, 0xFFFFFFFC, 4), Cfb::Version::V3,
       FormatError("Modified time must be zero for streams.")},
      {"storage first sector 5", StorageRecord().Put(0x74, 5, 4), Cfb::Version::V3,
       FormatError("Invalid stream ID: 00000005.")},
      {"stream first sector DIFSECT", StreamRecord().Put(0x74, 0xFFFFFFFC, 4), Cfb::Version::V3,
       FormatError("Invalid stream ID: FFFFFFFC.")},
      {"root first sector FATSECT", StreamRecord().Type(5).Put(0x74, 0xFFFFFFFD, 4), Cfb::Version::V3,
       FormatError("Invalid stream ID: FFFFFFFD.")},
      {"first sector before size", StreamRecord().Put(0x74, 0xFFFFFFFC, 4).Put(0x78, 0x80000001, 4),
       Cfb::Version::V3, FormatError("Invalid stream ID: FFFFFFFC.")},
      {"version 3 size", StreamRecord().Put(0x78, 0x80000001, 8), Cfb::Version::V3,
       FormatError("Stream length 2147483649 exceeds maximum value 2147483648.")},
      {"cut short", StreamRecord(), Cfb::Version::V3,
       {"System.IO.EndOfStreamException", "Unable to read beyond the end of the stream."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // "cut short" keeps 100 bytes, so the read runs out before the size field at 0x78; every other
    // case reads all 128.
    const size_t length = std::string_view(c.what) == "cut short" ? 100 : 128;
    EXPECT_TRUE(Raises(c.expected, [&] { c.record.Read(c.version, length); }));
  }
}

TEST(DirectoryEntry, AcceptsWhatTheChecksAllow) {
  // An unallocated entry's first sector is not tested; a stream's creation time is not tested.
  EXPECT_NO_THROW(Record().Put(0x74, 0xFFFFFFFC, 4).Read());
  EXPECT_NO_THROW(StreamRecord().Put(0x64, 5, 8).Read());
  // A storage accepts first sector 0, 0xFFFFFFFE or 0xFFFFFFFF, while 5 fails in the case list
  // above.
  for (uint32_t first : {0u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    EXPECT_NO_THROW(StorageRecord().Put(0x74, first, 4).Read()) << first;
  }
  // Version 3 reads the low half of the size only; 0x80000000 is the largest size allowed.
  EXPECT_EQ(StreamRecord().Put(0x78, 0xFFFFFFFF80000000ULL, 8).Read().StreamSize, 0x80000000LL);
  // Version 4 takes all 8 bytes as a signed size.
  EXPECT_EQ(StreamRecord().Put(0x78, 0x8000000000000000ULL, 8).Read(Cfb::Version::V4).StreamSize, INT64_MIN);
  // Version 4 also passes the largest positive 8-byte size through unchanged.
  EXPECT_EQ(StreamRecord().Put(0x78, 0x7FFFFFFFFFFFFFFFULL, 8).Read(Cfb::Version::V4).StreamSize, INT64_MAX);
}

TEST(DirectoryEntry, NamesComeFromTheStoredByteCount) {
  struct Case {
    int count;
    std::string name;
  };
  // 32 units fill the 64-byte name field completely, so the clamp decides how much of it is read.
  std::u16string thirtyTwo(32, u'x');
  const Case cases[] = {
      {0, ""}, {1, ""}, {2, ""}, {3, "\xEF\xBF\xBD"}, {4, "x"}, {10, "xxxx"}, {64, std::string(31, 'x')},
      {66, std::string(32, 'x')}, {68, std::string(32, 'x')}, {0xFFFF, std::string(32, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const Cfb::DirectoryEntry entry = StreamRecord().Name(thirtyTwo, c.count).Read();
    EXPECT_EQ(entry.NameString(), c.name);
  }
  // An unpaired surrogate reads as U+FFFD, while the lookup units keep it.
  const Cfb::DirectoryEntry lone = StreamRecord().Name(u"a\xD800" u"b").Read();
  // The unpaired surrogate becomes U+FFFD in the text.
  EXPECT_EQ(lone.NameString(), "a\xEF\xBF\xBD" "b");
  // The units keep the surrogate, so the name can be found by units but not by its decoded text.
  EXPECT_EQ(lone.NameUnits(), std::u16string(u"a\xD800" u"b"));
  // Type 0 is Unallocated, which EntryType rejects.
  EXPECT_TRUE(Raises({"Cfb.FileFormatException", "Invalid storage type: Unallocated."},
                     [] { Record().Read().EntryType(); }));
}

TEST(DirectoryEntryComparer, OrdersByLengthThenByUpperCasedUnits) {
  using Cfb::DirectoryEntryComparer::Compare;
  const std::u16string short23(23, u'z');
  const std::u16string long28(28, u'A');
  // Length decides first: 23 'z' units sort before 28 'A' units even though 'z' > 'A'.
  EXPECT_LT(Compare(short23, long28), 0);
  EXPECT_GT(Compare(long28, short23), 0);
  struct Case {
    std::u16string_view x;
    std::u16string_view y;
    int expected;
  };
  // Cases cover ASCII and non-ASCII case folding, ordering after upper-casing, surrogates compared
  // raw, and empty strings.
  const Case cases[] = {
      {u"abc", u"ABC", 0},
      {u"Body", u"BODY", 0},
      {u"\u00e9cole", u"\u00c9COLE", 0},        // invariant upper case of é
      {u"\u03c3", u"\u03a3", 0},                // σ and Σ
      {u"\u00ff", u"\u0178", 0},                // ÿ upper-cases to Ÿ
      {u"a", u"b", -1},
      {u"_", u"a", 1},                          // '_' (0x5F) is above 'A' (0x41)
      {u"\u00e9", u"z", 1},
      {u"\xD83D\xDE00", u"\xD83D\xDE01", -1},   // surrogates compare as they are
      {u"", u"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Compare(c.x, c.y), c.expected);
    // Swapping the arguments must negate the result.
    EXPECT_EQ(Compare(c.y, c.x), -c.expected);
  }
}

TEST(ThrowHelper, NamesAreCheckedForCharactersAndLength) {
  const std::string forbidden = "Name cannot contain any of the following characters: '\\', '/', ':', '!'.";
  // Each of the four forbidden characters is rejected on its own.
  for (const char* name : {"a\\b", "a/b", "a:b", "a!b"}) {
    EXPECT_TRUE(Raises({"System.ArgumentException", TestSupport::WithParameter(forbidden, "value")},
                       [&] { Cfb::ThrowHelper::ThrowIfNameIsInvalid(name); }))
        << name;
  }
  const std::string thirtyTwo(32, 'n');
  // 32 ASCII characters are rejected while 31 are accepted, so a name is limited to 31 units plus
  // its terminator in the 64-byte field.
  EXPECT_TRUE(Raises({"System.ArgumentException",
                      TestSupport::WithParameter(thirtyTwo + " exceeds maximum encoded length of 64 bytes.", "value")},
                     [&] { Cfb::ThrowHelper::ThrowIfNameIsInvalid(thirtyTwo); }));
  EXPECT_NO_THROW(Cfb::ThrowHelper::ThrowIfNameIsInvalid(std::string(31, 'n')));
  // An empty name passes this check.
  EXPECT_NO_THROW(Cfb::ThrowHelper::ThrowIfNameIsInvalid(""));
  // 16 characters above U+FFFF are 32 units.
  std::string pairs;
  // Each 4-byte UTF-8 sequence is one character above U+FFFF, or two UTF-16 units; 16 of them make
  // 32 units, which is too long.
  for (int i = 0; i < 16; ++i) pairs += "\xF0\x9F\x98\x80";
  EXPECT_THROW(Cfb::ThrowHelper::ThrowIfNameIsInvalid(pairs), Platform::ArgumentException);
}

}  // namespace
