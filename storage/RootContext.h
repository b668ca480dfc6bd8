// File: storage/RootContext.h
//
// The state of one open compound file: the header, the source stream, the one reader every object
// of the file reads through, the FAT, the mini FAT and mini stream (made on first use) and the
// directory. RootStorage::Open builds it; RootContext::Dispose (through RootStorage::Dispose)
// closes it.
//
// Ownership: every Storage, CfbStream and entry range holds a shared RootContextSite, which owns the
// context; the context's link back to its site is non-owning. Objects kept after the file was closed
// therefore never touch freed memory: their operations raise ObjectDisposedException instead.
//
// Writing is not supported yet: Writer() and Overlay() are always empty, Flush() writes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/BinaryWriter.h"
#include "platform/Stream.h"
#include "storage/CfbBinaryReader.h"
#include "storage/Header.h"
#include "storage/StorageModeFlags.h"
#include "storage/StorageType.h"

namespace Cfb {

class RootContext;
class Fat;
class MiniFat;
class FatStream;
class DirectoryEntries;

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
  // Reads the header and the root directory entry from `stream` (from its current position, which
  // the openers set to 0) and installs the new context in `site`. `version` is only for files being
  // created, which no operation does: openers pass Version::Unknown.
  static RootContext& Create(RootContextSite& site, std::shared_ptr<Platform::Stream> stream, Version version,
                             IOContextFlags flags);
  ~RootContext();
  RootContext(const RootContext&) = delete;
  RootContext& operator=(const RootContext&) = delete;

  RootContextSite& Site() const noexcept { return *site_; }
  const Header& FileHeader() const noexcept { return header_; }
  Cfb::Version Version() const noexcept { return static_cast<Cfb::Version>(header_.MajorVersion()); }
  IOContextFlags ContextFlags() const noexcept { return flags_; }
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
  // Always null until writing is built.
  Platform::BinaryWriter* Writer() const noexcept { return writer_.get(); }
  Platform::Stream* Overlay() const noexcept { return overlay_.get(); }

  // Reads from `position` until `buffer` is full or the stream ends; returns the bytes read.
  int32_t ReadAt(int64_t position, std::span<uint8_t> buffer);
  // The little-endian 32-bit value at `position` (EndOfStreamException when cut short).
  uint32_t ReadUInt32At(int64_t position);

  // Writes changed table sectors back (nothing changes while writing is not built).
  void Flush();
  // Closes the file: runs every step even when one fails, marks the context closed, then raises the
  // first failure. The source stream is closed unless the file was opened with LeaveOpen. A second
  // call does nothing.
  void Dispose();
  // ObjectDisposedException naming `objectName` when the file is closed.
  void ThrowIfClosed(std::string_view objectName) const;

 private:
  RootContext(RootContextSite& site, std::shared_ptr<Platform::Stream> stream, IOContextFlags flags);
  void Open();

  RootContextSite* site_;
  std::shared_ptr<Platform::Stream> sourceStream_;
  Platform::Stream* workStream_ = nullptr;
  IOContextFlags flags_;
  Header header_;
  int32_t sectorBytes_ = 512;
  int32_t miniSectorBytes_ = 64;
  int64_t fileLength_ = 0;
  std::unique_ptr<CfbBinaryReader> sectorReader_;
  std::unique_ptr<Platform::BinaryWriter> writer_;
  std::shared_ptr<Platform::Stream> overlay_;
  std::unique_ptr<Fat> fat_;
  std::unique_ptr<MiniFat> miniFat_;
  std::unique_ptr<FatStream> miniStream_;
  std::unique_ptr<DirectoryEntries> directory_;
  bool isClosed_ = false;
};

}  // namespace Cfb
