/*
 * Holds the state that every storage and stream of one open compound file shares: header, sector
 * sizes, source and work streams, reader and writer, FAT, directory, and a mini FAT and mini
 * stream made on first use. Open reads the header from the source and then, for a transacted
 * writable file, puts a buffered TransactedStream overlay between the parts and the source.
 * fileLength_ is the logical file length from which new sector ids are handed out. Flush and
 * Dispose write entries, then the mini FAT, then the FAT, and for direct writes they trim the file
 * and write the header last. Live streams register here so their entries are written on flush.
 */
#include "storage/RootContext.h"

#include <algorithm>
#include <array>
#include <exception>

#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/MemoryStream.h"
#include "platform/TemporaryFile.h"
#include "storage/CfbStream.h"
#include "storage/DirectoryEntries.h"
#include "storage/Fat.h"
#include "storage/FatStream.h"
#include "storage/FileFormatException.h"
#include "storage/MiniFat.h"
#include "storage/ThrowHelper.h"
#include "storage/TransactedStream.h"

namespace Cfb {

namespace {
constexpr std::string_view kObjectName = "Cfb.RootContext";
}  // namespace

RootContext& RootContextSite::Context() const {
  // There is no context before Create runs or after an open has failed.
  if (!context_) {
    throw Platform::InvalidOperationException("The compound file context has not been created.");
  }
  return *context_;
}

RootContext& RootContext::Create(RootContextSite& site, std::shared_ptr<Platform::Stream> stream,
                                 Cfb::Version /*version*/, IOContextFlags flags) {
  site.context_.reset(new RootContext(site, std::move(stream), flags));
  try {
    site.context_->Open();
  } catch (...) {
    // A context that failed to open owns nothing worth closing but its overlay: the opener decides
    // about the stream.
    site.context_.reset();
    throw;
  }
  return *site.context_;
}

RootContext::RootContext(RootContextSite& site, std::shared_ptr<Platform::Stream> stream, IOContextFlags flags)
    : site_(&site), sourceStream_(std::move(stream)), flags_(flags) {}

RootContext::~RootContext() {
  // A context that was never disposed (a failed open) still removes its temporary file.
  try {
    ReleaseOverlay();
  } catch (...) {
  }
}

void RootContext::Open() {
  {
    // The header is read straight from the source, before any overlay exists.
    CfbBinaryReader headerReader(*sourceStream_);
    header_ = headerReader.ReadHeader();
  }
  // For example, a sector shift of 9 gives 512 bytes and a mini shift of 6 gives 64.
  sectorBytes_ = 1 << header_.SectorShift();
  miniSectorBytes_ = 1 << header_.MiniSectorShift();
  fileLength_ = sourceStream_->Length();
  const bool writable = sourceStream_->CanWrite();
  // Without an overlay, reads and writes go straight to the source stream.
  workStream_ = sourceStream_.get();
  if (IsTransacted() && writable) {
    BuildOverlay();
  }
  // The reader is built over the work stream so reads see what was written through the overlay.
  sectorReader_ = std::make_unique<CfbBinaryReader>(*workStream_);
  if (writable) {
    writer_ = std::make_unique<CfbBinaryWriter>(*workStream_);
    // A last sector cut short still counts as a sector: new sectors go after it.
    const int64_t partial = fileLength_ % sectorBytes_;
    if (partial != 0) {
      fileLength_ += sectorBytes_ - partial;
    }
  }
  // FAT and directory are built last, after the work stream, the reader, the writer and the sizes
  // are set.
  fat_ = std::make_unique<Fat>(*this);
  directory_ = std::make_unique<DirectoryEntries>(*this);
}

void RootContext::BuildOverlay() {
  std::shared_ptr<Platform::Stream> overlayStream;
  // A memory source gets a memory overlay. Any other source gets a temporary file, whose name is
  // kept so ReleaseOverlay can delete it.
  if (dynamic_cast<Platform::MemoryStream*>(sourceStream_.get()) != nullptr) {
    overlayStream = std::make_shared<Platform::MemoryStream>();
  } else {
    overlayFileName_ = Platform::TemporaryFile::Create();
    overlayStream = std::make_shared<Platform::FileStream>(overlayFileName_, Platform::FileMode::Create,
                                                           Platform::FileAccess::ReadWrite, Platform::FileShare::None,
                                                           Platform::FileStream::kDefaultBufferSize);
  }
  overlay_ = std::make_shared<TransactedStream>(sectorBytes_, sourceStream_, std::move(overlayStream));
  // The buffer leaves the overlay open, and ReleaseOverlay disposes the buffer first and the
  // overlay after it.
  bufferedOverlay_ = std::make_shared<Platform::BufferedStream>(overlay_, sectorBytes_, /*leaveOpen=*/true);
  workStream_ = bufferedOverlay_.get();
}

void RootContext::ReleaseOverlay() {
  // Every release step is attempted even after a failure, and only the first failure is rethrown.
  std::exception_ptr failure;
  if (bufferedOverlay_) {
    try {
      bufferedOverlay_->Dispose();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (overlay_) {
    try {
      overlay_->Dispose();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (!overlayFileName_.empty()) {
    try {
      Platform::TemporaryFile::Delete(overlayFileName_);
      // The name is cleared only after a successful delete, so a later call tries to delete the
      // file again.
      overlayFileName_.clear();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

int64_t RootContext::SectorCount() const noexcept {
  // The first sector-sized block is the header. With 512-byte sectors, 2560 bytes give 4 sectors,
  // and anything shorter than two sectors gives 0.
  const int64_t count = (fileLength_ - sectorBytes_) / sectorBytes_;
  return count > 0 ? count : 0;
}

void RootContext::ThrowIfClosed(std::string_view objectName) const { ThrowHelper::ThrowIfDisposed(objectName, isClosed_); }

Platform::Stream& RootContext::SourceStream() const {
  ThrowIfClosed(kObjectName);
  return *sourceStream_;
}

Platform::Stream& RootContext::WorkStream() const {
  ThrowIfClosed(kObjectName);
  return *workStream_;
}

CfbBinaryReader& RootContext::SectorReader() const {
  ThrowIfClosed(kObjectName);
  return *sectorReader_;
}

Fat& RootContext::FatTable() const {
  ThrowIfClosed(kObjectName);
  return *fat_;
}

MiniFat& RootContext::MiniFatTable() {
  ThrowIfClosed(kObjectName);
  if (!miniFat_) {
    miniFat_ = std::make_unique<MiniFat>(*this);
  }
  return *miniFat_;
}

FatStream& RootContext::MiniStream() {
  ThrowIfClosed(kObjectName);
  if (!miniStream_) {
    // The mini stream is a FatStream over the root directory entry's chain.
    miniStream_ = std::make_unique<FatStream>(*this, directory_->RootDirectoryEntry());
  }
  return *miniStream_;
}

DirectoryEntries& RootContext::Directory() const {
  ThrowIfClosed(kObjectName);
  return *directory_;
}

CfbBinaryWriter& RootContext::RequireWriter() const {
  ThrowIfClosed(kObjectName);
  if (!writer_) {
    throw Platform::InvalidOperationException("Stream is not writable");
  }
  return *writer_;
}

int32_t RootContext::ReadAt(int64_t position, std::span<uint8_t> buffer) {
  Platform::Stream& stream = WorkStream();
  stream.SetPosition(position);
  size_t done = 0;
  // Loops until the buffer is full or the stream ends, so a short count means the file has ended.
  while (done < buffer.size()) {
    const int32_t read = stream.Read(buffer.subspan(done));
    if (read <= 0) {
      break;
    }
    done += static_cast<size_t>(read);
  }
  return static_cast<int32_t>(done);
}

uint32_t RootContext::ReadUInt32At(int64_t position) {
  CfbBinaryReader& reader = SectorReader();
  reader.BaseStream().SetPosition(position);
  return reader.ReadUInt32();
}

void RootContext::WriteAt(int64_t position, std::span<const uint8_t> bytes) {
  CfbBinaryWriter& writer = RequireWriter();
  Platform::Stream& stream = writer.BaseStream();
  // The stream is flushed before it is repositioned. written_ makes FinishDirectWrites trim the
  // file and rewrite the header.
  stream.Flush();
  stream.SetPosition(position);
  written_ = true;
  writer.Write(bytes);
}

void RootContext::WriteUInt32At(int64_t position, uint32_t value) {
  // Little-endian, lowest byte first.
  const std::array<uint8_t, 4> bytes = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  WriteAt(position, bytes);
}

void RootContext::ExtendStreamLength(int64_t length) {
  // The length only ever grows here.
  if (fileLength_ >= length) {
    return;
  }
  if (Version() == Cfb::Version::V3 && length > MaxV3FileLength) {
    throw Platform::IOException("V3 compound files are limited to 2 GB.");
  }
  // Only the one extension that first reaches RangeLockStart sets the pending flag.
  const bool reachesRangeLock =
      Version() == Cfb::Version::V4 && fileLength_ < RangeLockStart && length > RangeLockStart - 1;
  fileLength_ = length;
  if (reachesRangeLock) {
    rangeLockPending_ = true;
    ApplyPendingRangeLock();
  }
}

void RootContext::ApplyPendingRangeLock() {
  if (!rangeLockPending_) {
    return;
  }
  uint32_t current = 0;
  // If the FAT has no slot for the range-lock sector yet, the flag stays set and a later call
  // marks it.
  if (fat_->TryGetValue(RangeLockSector, current)) {
    rangeLockPending_ = false;
    if (current != SectorType::EndOfChain) {
      fat_->TrySetValue(RangeLockSector, SectorType::EndOfChain);
    }
  }
}

uint32_t RootContext::NewSectorId() const { return RegularSectorIdFrom(SectorCount()); }

uint32_t RootContext::NewSectorIdAfter(uint32_t id) const {
  // The new id is past id even when id is at or beyond the current sector count.
  return RegularSectorIdFrom(std::max<int64_t>(SectorCount(), static_cast<int64_t>(id) + 1));
}

uint32_t RootContext::RegularSectorIdFrom(int64_t id) const {
  // In V4, the range-lock sector is never handed out as a regular id.
  if (Version() == Cfb::Version::V4 && id == RangeLockSector) {
    ++id;
  }
  if (id > SectorType::MaxRegSect) {
    throw Platform::IOException("The compound file has no sector ids left.");
  }
  return static_cast<uint32_t>(id);
}

int64_t RootContext::TrimBaseStream() {
  Fat& fat = FatTable();
  const Sector last = fat.GetLastUsedSector();
  if (last.SectorNo() > SectorType::MaxRegSect) {
    throw FileFormatException("Last used sector is invalid");
  }
  // A V4 file that ends before the range-lock region no longer needs that sector, so its FAT entry
  // is freed.
  if (Version() == Cfb::Version::V4 && last.EndPosition() < RangeLockStart) {
    uint32_t current = 0;
    if (fat.TryGetValue(RangeLockSector, current) && current != SectorType::Free) {
      fat.TrySetValue(RangeLockSector, SectorType::Free);
    }
    rangeLockPending_ = false;
  }
  fileLength_ = last.EndPosition();
  // The source is cut directly, not through the work stream.
  SourceStream().SetLength(fileLength_);
  return fileLength_;
}

void RootContext::WriteHeader() {
  CfbBinaryWriter& writer = RequireWriter();
  writer.BaseStream().Flush();
  writer.BaseStream().SetPosition(0);
  written_ = true;
  writer.Write(header_);
}

void RootContext::FinishDirectWrites() {
  // Only direct, not transacted, writers that actually wrote trim the file. The FAT is flushed
  // before the header is written.
  if (writer_ && !IsTransacted() && written_) {
    TrimBaseStream();
    fat_->Flush();
    WriteHeader();
  }
}

void RootContext::RegisterStream(CfbStream& stream) { liveStreams_.push_back(&stream); }

void RootContext::UnregisterStream(CfbStream& stream) noexcept {
  std::erase(liveStreams_, &stream);
}

bool RootContext::HasOtherStream(const CfbStream& stream, uint32_t entryId) const noexcept {
  return std::any_of(liveStreams_.begin(), liveStreams_.end(), [&](const CfbStream* other) {
    return other != &stream && other->Entry().EntryId == entryId;
  });
}

void RootContext::KeepEntry(DirectoryEntry entry) {
  // Only the latest copy of each entry is kept.
  std::erase_if(keptEntries_, [&](const DirectoryEntry& kept) { return kept.EntryId == entry.EntryId; });
  keptEntries_.push_back(std::move(entry));
}

void RootContext::FlushStreamEntries() {
  ThrowIfClosed(kObjectName);
  if (!writer_) {
    return;
  }
  while (!keptEntries_.empty()) {
    directory_->Write(keptEntries_.front());
    // Entries are erased one at a time, so if Write throws, the unwritten ones stay queued.
    keptEntries_.erase(keptEntries_.begin());
  }
  // A copy: writing never registers or removes streams, but the list must not move under the loop.
  const std::vector<CfbStream*> streams = liveStreams_;
  for (CfbStream* stream : streams) {
    stream->WriteEntry();
  }
  if (miniStream_) {
    miniStream_->WriteEntry();
  }
}

void RootContext::Flush() {
  ThrowIfClosed(kObjectName);
  // Entries go first, because streams may have changed chains that the mini FAT and FAT flushes
  // then write.
  FlushStreamEntries();
  if (miniFat_) {
    miniFat_->Flush();
  }
  fat_->Flush();
  FinishDirectWrites();
  if (writer_) {
    writer_->BaseStream().Flush();
  }
}

void RootContext::Dispose() {
  if (isClosed_) {
    return;
  }
  std::exception_ptr firstFailure;
  // Each close step runs even if an earlier one throws, and only the first failure is kept.
  auto step = [&firstFailure](auto&& action) {
    try {
      action();
    } catch (...) {
      if (!firstFailure) {
        firstFailure = std::current_exception();
      }
    }
  };
  step([&] { FlushStreamEntries(); });
  step([&] {
    if (miniStream_) {
      miniStream_->Dispose();
    }
  });
  step([&] {
    if (miniFat_) {
      miniFat_->Flush();
    }
  });
  step([&] { fat_->Flush(); });
  step([&] { FinishDirectWrites(); });
  step([&] {
    // The writer is moved out first, so the member is null even if its Dispose throws.
    std::unique_ptr<CfbBinaryWriter> writer = std::move(writer_);
    if (writer) {
      writer->Dispose();
    }
  });
  step([&] {
    std::unique_ptr<CfbBinaryReader> reader = std::move(sectorReader_);
    if (reader) {
      reader->Dispose();
    }
  });
  step([&] { ReleaseOverlay(); });
  step([&] {
    if (!HasFlag(flags_, IOContextFlags::LeaveOpen)) {
      sourceStream_->Dispose();
    }
  });
  // Set last, and set even after failures, so accessors throw and a second Dispose returns at
  // once.
  isClosed_ = true;
  liveStreams_.clear();
  keptEntries_.clear();
  workStream_ = nullptr;
  sourceStream_.reset();
  if (firstFailure) {
    std::rethrow_exception(firstFailure);
  }
}

}  // namespace Cfb
