// File: storage/RootContext.h
//
// The state of one open compound file: the header, the source stream, the work stream every read
// and write goes through, the one reader and (for a source that can write) the one writer, the FAT,
// the mini FAT and mini stream (made on first use) and the directory. RootStorage::Open builds it;
// RootContext::Dispose (through RootStorage::Dispose) closes it.
//
// Ownership: every Storage, CfbStream and entry range holds a shared RootContextSite, which owns the
// context; the context's link back to its site is non-owning. Objects kept after the file was closed
// therefore never touch freed memory: their operations raise ObjectDisposedException instead.
//
// Writing: a source that can write gets a Writer; without one every write path raises
// InvalidOperationException "Stream is not writable" (NotSupportedException "Stream does not support
// writing." at the stream level). In Transacted mode the work stream is a one-sector buffered stream
// over a TransactedStream, so nothing reaches the source. The context keeps its live writable
// streams and the entries of streams destroyed without being disposed, and writes their changed
// directory entries before a lookup, an enumeration, its own Flush and Dispose. The file's length
// (FileLength) starts as the source's length, rounded up to whole sectors when the file can be
// written, and grows as sectors are added at its end.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/BufferedStream.h"
#include "platform/Stream.h"
#include "storage/CfbBinaryReader.h"
#include "storage/CfbBinaryWriter.h"
#include "storage/DirectoryEntry.h"
#include "storage/Header.h"
#include "storage/StorageModeFlags.h"
#include "storage/StorageType.h"

namespace Cfb {

class RootContext;
class Fat;
class MiniFat;
class FatStream;
class DirectoryEntries;
class CfbStream;
class TransactedStream;

// The holder shared by every object of one open file.
class RootContextSite {
 public:
  RootContextSite() = default;
  RootContextSite(const RootContextSite&) = delete;
  RootContextSite& operator=(const RootContextSite&) = delete;

  // The file's context (InvalidOperationException before the context was made).
  RootContext& Context() const;

 private:
  friend class RootContext;
  std::unique_ptr<RootContext> context_;
};

class RootContext {
 public:
  // Sector 0x7FFFE of a version 4 file holds the range-lock bytes 0x7FFFFF00 to 0x7FFFFFFF and is
  // never handed out.
  static constexpr uint32_t RangeLockSector = 0x7FFFE;
  static constexpr int64_t RangeLockStart = 0x7FFFFF00;
  static constexpr int64_t MaxV3FileLength = 0x80000000;

  // Reads the header and the root directory entry from `stream` (from its current position, which
  // the openers set to 0) and installs the new context in `site`. `version` is only for files being
  // created, which no operation does: openers pass Version::Unknown. A failed open leaves the stream
  // open and removes a transacted overlay's temporary file.
  static RootContext& Create(RootContextSite& site, std::shared_ptr<Platform::Stream> stream, Version version,
                             IOContextFlags flags);
  ~RootContext();
  RootContext(const RootContext&) = delete;
  RootContext& operator=(const RootContext&) = delete;

  RootContextSite& Site() const noexcept { return *site_; }
  const Header& FileHeader() const noexcept { return header_; }
  // The header as the write side changes it (written back when the file is flushed).
  Header& MutableHeader() noexcept { return header_; }
  Cfb::Version Version() const noexcept { return static_cast<Cfb::Version>(header_.MajorVersion()); }
  IOContextFlags ContextFlags() const noexcept { return flags_; }
  bool IsTransacted() const noexcept { return HasFlag(flags_, IOContextFlags::Transacted); }
  bool IsClosed() const noexcept { return isClosed_; }

  int32_t SectorBytes() const noexcept { return sectorBytes_; }
  int32_t MiniSectorBytes() const noexcept { return miniSectorBytes_; }
  int32_t FatSlotsPerSector() const noexcept { return sectorBytes_ / 4; }
  int32_t DifatSlotsPerSector() const noexcept { return sectorBytes_ / 4 - 1; }
  int32_t EntriesPerSector() const noexcept { return sectorBytes_ / 128; }
  int64_t FileLength() const noexcept { return fileLength_; }
  // The whole sectors after the header sector: max(0, (FileLength - SectorBytes) / SectorBytes).
  int64_t SectorCount() const noexcept;

  // The members below raise ObjectDisposedException ("Cfb.RootContext") once the file is closed.
  Platform::Stream& SourceStream() const;
  Platform::Stream& WorkStream() const;
  CfbBinaryReader& SectorReader() const;
  Fat& FatTable() const;
  MiniFat& MiniFatTable();
  FatStream& MiniStream();
  DirectoryEntries& Directory() const;
  // Null when the source cannot write.
  CfbBinaryWriter* Writer() const noexcept { return writer_.get(); }
  // The writer; InvalidOperationException "Stream is not writable" without one (and
  // ObjectDisposedException once closed).
  CfbBinaryWriter& RequireWriter() const;
  // The transacted overlay; null unless the file was opened Transacted over a source that can write.
  TransactedStream* Overlay() const noexcept { return overlay_.get(); }
  // The temporary file behind the overlay ("" when there is none, or once it was deleted).
  const std::string& OverlayFileName() const noexcept { return overlayFileName_; }
  // True once anything was written through the work stream.
  bool HasWritten() const noexcept { return written_; }

  // Reads from `position` until `buffer` is full or the stream ends; returns the bytes read.
  int32_t ReadAt(int64_t position, std::span<uint8_t> buffer);
  // The little-endian 32-bit value at `position` (EndOfStreamException when cut short).
  uint32_t ReadUInt32At(int64_t position);
  // Writes through the writer at `position`, flushing its stream before positioning.
  void WriteAt(int64_t position, std::span<const uint8_t> bytes);
  void WriteUInt32At(int64_t position, uint32_t value);

  // Grows FileLength to `length` (nothing when it is already as long). Version 3: IOException "V3
  // compound files are limited to 2 GB." above 0x80000000 bytes, the length unchanged. Version 4:
  // crossing 0x7FFFFF00 reserves the range-lock sector (FAT entry 0x7FFFE = EndOfChain; when the FAT
  // does not reach that entry yet, as soon as it does).
  void ExtendStreamLength(int64_t length);
  // Marks the range-lock sector reserved when that is due and the FAT now reaches it.
  void ApplyPendingRangeLock();
  // The id of a sector appended at the end of the file: SectorCount, stepping over the range-lock
  // sector. IOException when the file holds as many sectors as ids allow.
  uint32_t NewSectorId() const;
  // The same for the second of two sectors appended together, the first being `id`.
  uint32_t NewSectorIdAfter(uint32_t id) const;
  // Cuts the source after the last used FAT entry (FileFormatException "Last used sector is
  // invalid" when there is none) and returns the new length. A version 4 file that ends below
  // 0x7FFFFF00 frees the range-lock entry.
  int64_t TrimBaseStream();
  // The header at offset 0.
  void WriteHeader();

  // The streams that can change the file. A registered stream may change its entry only while no
  // other registered stream uses the same entry.
  void RegisterStream(CfbStream& stream);
  void UnregisterStream(CfbStream& stream) noexcept;
  bool HasOtherStream(const CfbStream& stream, uint32_t entryId) const noexcept;
  // Keeps the changed entry of a stream that went away without Dispose, to write it later.
  void KeepEntry(DirectoryEntry entry);
  // Writes every changed entry: kept ones, those of live streams and the mini stream's root entry.
  void FlushStreamEntries();

  // Writes changed entries, the mini FAT and the FAT. When the file was written to and is not
  // transacted, also trims the source after the last used sector and writes the header. Then
  // flushes the work stream.
  void Flush();
  // Closes the file: runs every step even when one fails (entries, mini stream, tables, trim and
  // header, writer, overlay and its temporary file, source), marks the context closed, then raises
  // the first failure. The source stream is closed unless the file was opened with LeaveOpen. A
  // second call does nothing.
  void Dispose();
  // ObjectDisposedException naming `objectName` when the file is closed.
  void ThrowIfClosed(std::string_view objectName) const;

 private:
  RootContext(RootContextSite& site, std::shared_ptr<Platform::Stream> stream, IOContextFlags flags);
  void Open();
  void BuildOverlay();
  // Closes the overlay and deletes its temporary file (the first failure is raised).
  void ReleaseOverlay();
  // After direct (not transacted) writes: trims the source, writes the FAT and then the header. An
  // unchanged file is left exactly as it was.
  void FinishDirectWrites();
  uint32_t RegularSectorIdFrom(int64_t id) const;

  RootContextSite* site_;
  std::shared_ptr<Platform::Stream> sourceStream_;
  Platform::Stream* workStream_ = nullptr;
  IOContextFlags flags_;
  Header header_;
  int32_t sectorBytes_ = 512;
  int32_t miniSectorBytes_ = 64;
  int64_t fileLength_ = 0;
  std::unique_ptr<CfbBinaryReader> sectorReader_;
  std::unique_ptr<CfbBinaryWriter> writer_;
  std::shared_ptr<TransactedStream> overlay_;
  std::shared_ptr<Platform::BufferedStream> bufferedOverlay_;
  std::string overlayFileName_;
  std::unique_ptr<Fat> fat_;
  std::unique_ptr<MiniFat> miniFat_;
  std::unique_ptr<FatStream> miniStream_;
  std::unique_ptr<DirectoryEntries> directory_;
  std::vector<CfbStream*> liveStreams_;
  std::vector<DirectoryEntry> keptEntries_;
  bool rangeLockPending_ = false;
  bool written_ = false;
  bool isClosed_ = false;
};

}  // namespace Cfb
