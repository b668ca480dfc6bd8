/*
 * Reads the fixed structures of a compound file from a little-endian stream, checking each field
 * as it is read and raising FileFormatException at the first value that breaks the format's rules.
 * ReadHeader takes the header fields in their on-disk order. ReadDirectoryEntry takes every field
 * of one entry first and only then checks its links, modified time, first sector and size. Both
 * share the reader's GUID and name buffers, so each read of that kind overwrites the previous one;
 * the entry keeps a copy of the name buffer.
 */
#include "storage/CfbBinaryReader.h"

#include <algorithm>
#include <span>
#include <string>

#include "platform/Text.h"
#include "platform/Trace.h"
#include "storage/FileFormatException.h"

namespace Cfb {

namespace {

// ReadHeader compares the first eight bytes of the stream against this table byte by byte.
constexpr std::array<uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint16_t kLittleEndianMark = 0xFFFE;

}  // namespace

// leaveOpen is true, so destroying the reader leaves the caller's stream open for further use.
CfbBinaryReader::CfbBinaryReader(Platform::Stream& stream) : Platform::BinaryReader(stream, /*leaveOpen=*/true) {}

Platform::Guid CfbBinaryReader::ReadGuid() {
  // ReadExactly fills all 16 bytes or raises; the buffer is reused, so the Guid is built from it
  // before any later read.
  ReadExactly(guidBuffer_);
  return Platform::Guid(guidBuffer_);
}

Header CfbBinaryReader::ReadHeader() {
  // The version given here is only a starting value; SetMajorVersion below stores the version read
  // from the file.
  Header header(Version::V3);

  // Borrows the first eight bytes of the name buffer as scratch space; the next ReadDirectoryEntry
  // refills that buffer anyway.
  std::span<uint8_t> signature(nameBuffer_.data(), kSignature.size());
  ReadExactly(signature);
  if (!std::equal(signature.begin(), signature.end(), kSignature.begin())) {
    throw FileFormatException("Invalid header signature.");
  }
  header.ClassId = ReadGuid();
  if (header.ClassId != Platform::Guid::Empty()) {
    throw FileFormatException("Invalid header CLSID: " + header.ClassId.ToString() + ".");
  }
  header.MinorVersion = ReadUInt16();
  header.SetMajorVersion(ReadUInt16());
  // The check comes after both versions are read, and a mismatch only writes a trace line, so
  // reading goes on.
  if (header.MinorVersion != Header::ExpectedMinorVersion) {
    Platform::Trace::WriteLine("Unexpected minor version: " + std::to_string(header.MinorVersion) + ".");
  }
  const uint16_t byteOrder = ReadUInt16();
  if (byteOrder != kLittleEndianMark) {
    throw FileFormatException("Unsupported byte order: " + Platform::ToHex(byteOrder, 4) +
                              ". Only little-endian is supported (" + Platform::ToHex(kLittleEndianMark, 4) + ").");
  }
  header.SetSectorShift(ReadUInt16());
  header.SetMiniSectorShift(ReadUInt16());
  // The six reserved bytes are consumed to keep later offsets right, but their values are not
  // checked.
  std::array<uint8_t, 6> reserved{};
  ReadExactly(reserved);
  header.DirectorySectorTotal = ReadUInt32();
  header.FatSectorTotal = ReadUInt32();
  header.FirstDirectorySectorId = ReadUInt32();
  ReadUInt32();  // transaction signature
  const uint32_t miniStreamCutoff = ReadUInt32();
  // The cut-off must match the constant exactly; any other value ends the read.
  if (miniStreamCutoff != Header::MiniStreamCutoffSize) {
    throw FileFormatException("Mini stream cutoff size must be " + std::to_string(Header::MiniStreamCutoffSize) +
                              " bytes.");
  }
  header.FirstMiniFatSectorId = ReadUInt32();
  header.MiniFatSectorTotal = ReadUInt32();
  header.DifatStartSectorId = ReadUInt32();
  header.DifatSectorTotal = ReadUInt32();
  // Fills every HeaderDifat slot in order, so the header's size decides how many four-byte ids are
  // consumed.
  for (uint32_t& id : header.HeaderDifat) {
    id = ReadUInt32();
  }
  return header;
}

StorageType CfbBinaryReader::ReadStorageType() {
  const uint8_t value = ReadByte();
  // Only 0, 1, 2 and 5 pass, so 3 and 4 fail as well as every value above 5.
  if (value != 0 && value != 1 && value != 2 && value != 5) {
    throw FileFormatException("Invalid storage type: " + std::to_string(value) + ".");
  }
  return static_cast<StorageType>(value);
}

NodeColor CfbBinaryReader::ReadColor() {
  const uint8_t value = ReadByte();
  if (value > 1) {
    throw FileFormatException("Invalid node color: " + std::to_string(value) + ".");
  }
  return static_cast<NodeColor>(value);
}

DirectoryEntry CfbBinaryReader::ReadDirectoryEntry(Version version, uint32_t id) {
  DirectoryEntry entry;
  ReadExactly(nameBuffer_);
  entry.NameByteCount = ReadUInt16();
  entry.ObjectType = ReadStorageType();
  entry.ColorFlag = ReadColor();
  entry.LeftSibling = ReadUInt32();
  entry.RightSibling = ReadUInt32();
  entry.ChildRoot = ReadUInt32();
  entry.ClassId = ReadGuid();
  entry.StateFlags = ReadUInt32();
  entry.CreatedUtc = Platform::DateTime::FromFileTimeUtc(ReadInt64());
  // The raw value is kept so that the stream check below tests the file's own field rather than
  // the converted DateTime.
  const int64_t modifiedFileTime = ReadInt64();
  entry.ModifiedUtc = Platform::DateTime::FromFileTimeUtc(modifiedFileTime);
  entry.FirstSector = ReadUInt32();
  // Version 3 takes four bytes of size and skips the next four, so a nonzero high half is ignored;
  // version 4 reads all eight bytes as a signed value.
  if (version == Version::V3) {
    entry.StreamSize = ReadUInt32();
    ReadUInt32();  // the high half is not part of a version 3 size
  } else {
    entry.StreamSize = ReadInt64();
  }
  entry.NameBuffer = nameBuffer_;
  entry.EntryId = id;

  // All three tree links must pass StreamId::IsValid; the message shows the first failing one as
  // eight hex digits.
  for (uint32_t link : {entry.LeftSibling, entry.RightSibling, entry.ChildRoot}) {
    if (!StreamId::IsValid(link)) {
      throw FileFormatException("Invalid stream ID: " + Platform::ToHex(link, 8) + ".");
    }
  }
  // Only stream entries need a zero modified time in the file; other types are not checked here.
  if (entry.ObjectType == StorageType::Stream && modifiedFileTime != 0) {
    throw FileFormatException("Modified time must be zero for streams.");
  }
  const uint32_t first = entry.FirstSector;
  // Unallocated entries accept any first sector; storage entries accept only 0, EndOfChain or
  // Free; every other type must pass StreamId::IsValidInPractice.
  const bool firstSectorValid =
      entry.ObjectType == StorageType::Unallocated ||
      (entry.ObjectType == StorageType::Storage
           ? first == 0 || first == SectorType::EndOfChain || first == SectorType::Free
           : StreamId::IsValidInPractice(first));
  if (!firstSectorValid) {
    throw FileFormatException("Invalid stream ID: " + Platform::ToHex(first, 8) + ".");
  }
  // 0x80000000 itself is accepted and 0x80000001 fails; version 4 sizes get no upper bound here.
  if (version == Version::V3 && entry.StreamSize > 0x80000000LL) {
    throw FileFormatException("Stream length " + std::to_string(entry.StreamSize) + " exceeds maximum value " +
                              std::to_string(0x80000000LL) + ".");
  }
  return entry;
}

}  // namespace Cfb
