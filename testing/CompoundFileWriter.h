// File: testing/CompoundFileWriter.h
//
// The compound-file fixture writer: builds OLE compound files (versions 3 and 4) from a tree of
// storages and streams, writes them into any seekable stream, and records where every structure
// lies so tests can damage one field at a time. It is the tests' oracle, so it is written
// independently of storage/: its own name order, tree building and sector layout.
//
// Layout: streams below 4096 bytes go to the mini stream (64-byte mini sectors, mini FAT), the
// others to FAT chains; each storage's children form a balanced search tree in the directory name
// order (shorter names first, then unit by unit upper-cased), all black or with a valid red-black
// colouring. The FAT is sized by fixed point (its own sectors marked FATSECT, DIFAT sectors
// DIFSECT); FAT sector ids go to the header's 109 slots, then to chained DIFAT sectors. Sectors are
// placed in a fixed order (FAT, DIFAT, free gap, directory, mini FAT, mini stream, stream data in
// entry order) or shuffled deterministically from a seed.
//
// Example:
//   TestSupport::CompoundFileWriter writer(4);
//   auto& attachment = writer.Root().AddStorage(TestSupport::MsgNames::Attachment(0));
//   attachment.AddStream(TestSupport::MsgNames::Substg(0x3701, 0x0102), bytes);
//   writer.SetPlacement(TestSupport::CompoundFileWriter::Placement::Shuffled, 7);
//   TestSupport::CompoundFileImage image = writer.Build();
//   image.SetEntryField(image.layout.Find("Root Entry/__attach_version1.0_#00000000").id,
//                       TestSupport::EntryField::LeftSibling, 5);
//   auto stream = image.OpenStream();   // read-only MemoryStream over the bytes
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bytes.h"
#include "platform/Guid.h"
#include "platform/Stream.h"

namespace TestSupport {

// The format's special sector and entry ids.
namespace CfbIds {
inline constexpr uint32_t DifSect = 0xFFFFFFFC;
inline constexpr uint32_t FatSect = 0xFFFFFFFD;
inline constexpr uint32_t EndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t Free = 0xFFFFFFFF;
inline constexpr uint32_t NoStream = 0xFFFFFFFF;
}  // namespace CfbIds

// Where a written file keeps its structures. Sector ids are the format's (sector n starts at byte
// (n + 1) x sectorBytes).
struct CompoundFileLayout {
  struct Entry {
    uint32_t id = 0;
    std::string path;  // "Root Entry", "Root Entry/Storage/Stream"
    std::string name;
    bool isStream = false;
    bool inMiniStream = false;
    int64_t size = 0;
    std::vector<uint32_t> sectors;  // the stream's FAT sectors, or its mini sectors
    uint32_t leftSibling = CfbIds::NoStream;
    uint32_t rightSibling = CfbIds::NoStream;
    uint32_t child = CfbIds::NoStream;
    bool red = false;
  };

  int majorVersion = 3;
  int32_t sectorBytes = 512;
  int64_t fileLength = 0;
  uint32_t sectorTotal = 0;  // sectors after the header (the last may be partial)
  std::vector<uint32_t> fatSectors;
  std::vector<uint32_t> difatSectors;
  std::vector<uint32_t> directorySectors;
  std::vector<uint32_t> miniFatSectors;
  std::vector<uint32_t> miniStreamSectors;
  std::vector<Entry> entries;  // by entry id; entry 0 is the root

  int64_t SectorOffset(uint32_t sector) const { return (static_cast<int64_t>(sector) + 1) * sectorBytes; }
  // The 128-byte record of entry `id` (also for unused slots of the last directory sector).
  int64_t EntryOffset(uint32_t id) const;
  int64_t FatEntryOffset(uint32_t sector) const;
  int64_t MiniFatEntryOffset(uint32_t miniSector) const;
  int64_t DifatSlotOffset(size_t difatIndex, uint32_t slot) const;
  // The entry with this path; std::out_of_range when there is none.
  const Entry& Find(std::string_view path) const;
};

enum class HeaderField {
  MinorVersion, MajorVersion, ByteOrder, SectorShift, MiniSectorShift, DirectorySectorTotal, FatSectorTotal,
  FirstDirectorySectorId, TransactionSignature, MiniStreamCutoff, FirstMiniFatSectorId, MiniFatSectorTotal,
  DifatStartSectorId, DifatSectorTotal,
};

enum class EntryField {
  NameByteCount, Type, Colour, LeftSibling, RightSibling, Child, StateBits, CreationTime, ModifiedTime,
  StartSector, SizeLow, SizeHigh,
};

// A file built in memory with its layout, and the damage layer: each call changes one structure.
struct CompoundFileImage {
  Platform::Bytes bytes;
  CompoundFileLayout layout;

  static constexpr int64_t HeaderClassIdOffset = 0x08;

  // Writes the field's 1, 2, 4 or 8 bytes (little-endian, value truncated to the field's size).
  void SetHeaderField(HeaderField field, uint64_t value);
  void SetHeaderDifat(int index, uint32_t id);
  void SetFatEntry(uint32_t sector, uint32_t link);
  void SetMiniFatEntry(uint32_t miniSector, uint32_t link);
  void SetDifatSlot(size_t difatIndex, uint32_t slot, uint32_t id);
  // The link in the last 4 bytes of DIFAT sector `difatIndex`.
  void SetDifatLink(size_t difatIndex, uint32_t id);
  void SetEntryField(uint32_t entryId, EntryField field, uint64_t value);
  // Replaces the 64-byte name field (zero-filled after `nameBytes`); the count is left alone.
  void SetEntryNameBytes(uint32_t entryId, std::span<const uint8_t> nameBytes);
  void Truncate(int64_t length);
  // Raw bytes at an offset (the file grows when they pass its end).
  void WriteBytes(int64_t offset, std::span<const uint8_t> data);
  void WriteUInt32(int64_t offset, uint32_t value);

  // A read-only MemoryStream over a copy of the bytes.
  std::shared_ptr<Platform::Stream> OpenStream() const;
};

class CompoundFileWriter {
 public:
  enum class Placement { Sequential, Shuffled };
  enum class Colouring { AllBlack, RedBlack };

  // A storage or stream of the tree. References stay valid while the writer lives.
  class Node {
   public:
    // Names are UTF-8, at most 32 UTF-16 units (32 leaves no room for the terminator); sibling names
    // must differ in the directory order (std::invalid_argument otherwise, when the file is written).
    Node& AddStorage(std::string name);
    Node& AddStream(std::string name, Platform::Bytes content);
    Node& SetClassId(const Platform::Guid& classId);
    Node& SetStateBits(uint32_t bits);
    // FILETIMEs as stored (a stream's modification time must be 0 for readers that check it).
    Node& SetTimes(int64_t createdFileTime, int64_t modifiedFileTime);

    const std::string& Name() const noexcept { return name_; }
    bool IsStream() const noexcept { return isStream_; }
    const Platform::Bytes& Content() const noexcept { return content_; }
    const std::deque<Node>& Children() const noexcept { return children_; }

   private:
    friend class CompoundFileWriter;
    Node(std::string name, bool isStream, Platform::Bytes content = {});

    std::string name_;
    bool isStream_;
    Platform::Bytes content_;
    Platform::Guid classId_;
    uint32_t stateBits_ = 0;
    int64_t created_ = 0;
    int64_t modified_ = 0;
    std::deque<Node> children_;
  };

  // majorVersion 3 (512-byte sectors) or 4 (4096-byte sectors); std::invalid_argument otherwise.
  explicit CompoundFileWriter(int majorVersion = 3);

  Node& Root() noexcept { return root_; }
  const Node& Root() const noexcept { return root_; }

  CompoundFileWriter& SetPlacement(Placement placement, uint64_t seed = 1);
  CompoundFileWriter& SetColouring(Colouring colouring);
  // Version 4: the bytes 512 to 4095 of the header sector (0 by default).
  CompoundFileWriter& SetHeaderFiller(uint8_t filler);
  // At least this many FAT sectors; the extra ones describe sectors past the end of the file (all
  // free), which brings DIFAT sectors into a small file (110 needs one in version 3, 237 two).
  CompoundFileWriter& SetMinimumFatSectors(uint32_t count);
  // Free sectors placed ahead of the directory and the data (never written: with a sparse target
  // they cost nothing, and they move the data past 4 GiB).
  CompoundFileWriter& SetGapSectors(uint32_t count);
  // End the file where the last sector's data ends when that sector holds the end of a stream or
  // of the mini stream (otherwise the file keeps whole sectors).
  CompoundFileWriter& SetPartialLastSector(bool partial);

  // Writes the file from position 0 of an empty seekable stream.
  CompoundFileLayout WriteTo(Platform::Stream& target) const;
  // The file in memory.
  CompoundFileImage Build() const;

 private:
  int majorVersion_;
  Node root_;
  Placement placement_ = Placement::Sequential;
  uint64_t seed_ = 1;
  Colouring colouring_ = Colouring::AllBlack;
  uint8_t headerFiller_ = 0;
  uint32_t minimumFatSectors_ = 0;
  uint32_t gapSectors_ = 0;
  bool partialLastSector_ = false;
};

// Names of the Outlook message layout, for .msg-shaped trees:
//   root.AddStream(MsgNames::Properties, header);
//   auto& recipient = root.AddStorage(MsgNames::Recipient(0));
//   recipient.AddStream(MsgNames::Substg(0x3001, 0x001F), Utf16Bytes("Bob"));
namespace MsgNames {
inline constexpr const char* Properties = "__properties_version1.0";
inline constexpr const char* NameId = "__nameid_version1.0";
// "__recip_version1.0_#0000000A", "__attach_version1.0_#0000000A".
std::string Recipient(uint32_t index);
std::string Attachment(uint32_t index);
// "__substg1.0_3701001F".
std::string Substg(uint16_t propertyId, uint16_t propertyType);
}  // namespace MsgNames

// UTF-16LE bytes of a UTF-8 text (no terminator).
Platform::Bytes Utf16Bytes(std::string_view text);

}  // namespace TestSupport
