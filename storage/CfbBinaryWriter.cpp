/*
 * Serializes compound-file structures as little-endian bytes. HeaderBytes and EntryBytes lay each
 * field into a zeroed fixed-size array at its format offset. The Write overloads pass those
 * arrays, or a class id's 16 bytes, to the span Write, which flushes the base stream and then
 * writes to it directly. The byte order mark, transaction signature, mini stream cut-off and
 * colour byte are written as constants rather than taken from the objects.
 */
#include "storage/CfbBinaryWriter.h"

#include <algorithm>

namespace Cfb {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Stores the lowest byte first, for sizeof(T) bytes; Put<uint16_t>(p, 0xFFFE) stores FE then FF. A
// negative int64_t keeps its two's-complement bits through the cast.
template <typename T>
void Put(uint8_t* target, T value) {
  auto bits = static_cast<uint64_t>(value);
  for (size_t i = 0; i < sizeof(T); ++i) {
    target[i] = static_cast<uint8_t>(bits & 0xFF);
    bits >>= 8;
  }
}

}  // namespace

// leaveOpen is true, so destroying the writer leaves the caller's stream open.
CfbBinaryWriter::CfbBinaryWriter(Platform::Stream& stream) : Platform::BinaryWriter(stream, /*leaveOpen=*/true) {}

void CfbBinaryWriter::Write(std::span<const uint8_t> bytes) {
  Platform::Stream& stream = BaseStream();
  // Flushes first so that anything the base stream still holds is committed ahead of these bytes,
  // keeping their order in the file.
  stream.Flush();
  stream.Write(bytes);
}

void CfbBinaryWriter::Write(const Platform::Guid& classId) {
  const std::array<uint8_t, 16> bytes = classId.ToByteArray();
  Write(std::span<const uint8_t>(bytes));
}

std::array<uint8_t, 512> CfbBinaryWriter::HeaderBytes(const Header& header) {
  // Zero-initialised, so the reserved bytes and any field not set below stay zero.
  std::array<uint8_t, 512> bytes{};
  uint8_t* p = bytes.data();
  std::copy(kSignature.begin(), kSignature.end(), p);
  const std::array<uint8_t, 16> classId = header.ClassId.ToByteArray();
  std::copy(classId.begin(), classId.end(), p + 0x08);
  Put<uint16_t>(p + 0x18, header.MinorVersion);
  Put<uint16_t>(p + 0x1A, header.MajorVersion());
  // The reader accepts only this byte order mark, so it is written as a constant.
  Put<uint16_t>(p + 0x1C, 0xFFFE);
  Put<uint16_t>(p + 0x1E, header.SectorShift());
  Put<uint16_t>(p + 0x20, header.MiniSectorShift());
  // 0x22: six reserved bytes stay zero.
  Put<uint32_t>(p + 0x28, header.DirectorySectorTotal);
  Put<uint32_t>(p + 0x2C, header.FatSectorTotal);
  Put<uint32_t>(p + 0x30, header.FirstDirectorySectorId);
  Put<uint32_t>(p + 0x34, 0);  // transaction signature
  // The constant is written instead of any header value, matching the exact comparison the reader
  // makes.
  Put<uint32_t>(p + 0x38, Header::MiniStreamCutoffSize);
  Put<uint32_t>(p + 0x3C, header.FirstMiniFatSectorId);
  Put<uint32_t>(p + 0x40, header.MiniFatSectorTotal);
  Put<uint32_t>(p + 0x44, header.DifatStartSectorId);
  Put<uint32_t>(p + 0x48, header.DifatSectorTotal);
  for (int i = 0; i < Header::HeaderDifatCount; ++i) {
    // The slots start at 0x4C and take four bytes each, so slot 2 lands at 0x54.
    Put<uint32_t>(p + 0x4C + 4 * i, header.HeaderDifat[static_cast<size_t>(i)]);
  }
  return bytes;
}

std::array<uint8_t, DirectoryEntry::Length> CfbBinaryWriter::EntryBytes(const DirectoryEntry& entry) {
  std::array<uint8_t, DirectoryEntry::Length> bytes{};
  uint8_t* p = bytes.data();
  // The 64-byte name is copied as stored; NameByteCount is written separately and not derived from
  // it.
  std::copy(entry.NameBuffer.begin(), entry.NameBuffer.end(), p);
  Put<uint16_t>(p + 0x40, entry.NameByteCount);
  p[0x42] = static_cast<uint8_t>(entry.ObjectType);
  p[0x43] = static_cast<uint8_t>(NodeColor::Black);
  Put<uint32_t>(p + 0x44, entry.LeftSibling);
  Put<uint32_t>(p + 0x48, entry.RightSibling);
  Put<uint32_t>(p + 0x4C, entry.ChildRoot);
  const std::array<uint8_t, 16> classId = entry.ClassId.ToByteArray();
  std::copy(classId.begin(), classId.end(), p + 0x50);
  Put<uint32_t>(p + 0x60, entry.StateFlags);
  Put<int64_t>(p + 0x64, entry.CreatedUtc.ToFileTimeUtc());
  Put<int64_t>(p + 0x6C, entry.ModifiedUtc.ToFileTimeUtc());
  Put<uint32_t>(p + 0x74, entry.FirstSector);
  // Always eight bytes; for a version 3 file the reader takes the low four bytes and skips the
  // high half.
  Put<int64_t>(p + 0x78, entry.StreamSize);
  return bytes;
}

void CfbBinaryWriter::Write(const Header& header) {
  const std::array<uint8_t, 512> bytes = HeaderBytes(header);
  Write(std::span<const uint8_t>(bytes));
}

void CfbBinaryWriter::Write(const DirectoryEntry& entry) {
  const std::array<uint8_t, DirectoryEntry::Length> bytes = EntryBytes(entry);
  Write(std::span<const uint8_t>(bytes));
}

}  // namespace Cfb
