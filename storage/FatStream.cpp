/*
 * Keeps a stream's bytes in a FAT chain. Read and WriteWithin turn a position into a step
 * (position / SectorBytes) and an offset, move chain_ there and copy at most up to each sector's
 * end. Write grows the stream through Resize before writing. Resize extends or shrinks the chain
 * to the number of whole sectors the length needs, updates the entry's first sector and size, and
 * clears bytes gained. Flush writes the directory entry and flushes the base stream, and Dispose
 * flushes once.
 */
#include "storage/FatStream.h"

#include <algorithm>
#include <limits>

#include "platform/Exception.h"
#include "platform/Wordings.h"
#include "storage/FileFormatException.h"
#include "storage/RootContext.h"
#include "storage/ThrowHelper.h"

namespace Cfb {

namespace {

constexpr const char* kChainTooShort = "The FAT chain was shorter than the stream length.";

}  // namespace

FatStream::FatStream(RootContext& context, DirectoryEntry entry)
    : EntryStream(context, std::move(entry)), chain_(context, entry_.FirstSector) {}

FatStream::~FatStream() { DisposeFromDestructor(); }

int32_t FatStream::Read(std::span<uint8_t> buffer) {
  ThrowIfDisposed();
  if (buffer.empty() || position_ >= Length()) {
    return 0;
  }
  // A single read returns at most int32 max bytes.
  const int64_t remaining = std::min<int64_t>(Length() - position_, std::numeric_limits<int32_t>::max());
  const int32_t count = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(buffer.size()), remaining));
  const int32_t sectorBytes = context_.SectorBytes();
  // With 512-byte sectors, position 1300 is step 2 at offset 276, so the first piece holds at most
  // 236 bytes.
  const int64_t step = position_ / sectorBytes;
  int32_t offset = static_cast<int32_t>(position_ % sectorBytes);
  // A step that does not fit a sector id lies beyond any chain.
  if (step >= FatChainEnumerator::NoStep || !chain_.MoveTo(static_cast<uint32_t>(step))) {
    throw FileFormatException(kChainTooShort);
  }
  int32_t done = 0;
  for (;;) {
    const Sector sector = chain_.CurrentSector();
    const int32_t piece = std::min(sectorBytes - offset, count - done);
    const int32_t read = context_.ReadAt(sector.Position() + offset,
                                         buffer.subspan(static_cast<size_t>(done), static_cast<size_t>(piece)));
    position_ += read;
    done += read;
    // A short read from the file ends the call without error, and position_ has advanced only by
    // the bytes read.
    if (read < piece || done >= count) {
      return done;  // the file ended inside this piece, or the request is complete
    }
    offset = 0;
    // The next link is followed only when more bytes are still wanted, so a read ending exactly at
    // a sector's end needs no further link.
    if (!chain_.MoveNext()) {
      throw FileFormatException(kChainTooShort);
    }
  }
}

void FatStream::Write(std::span<const uint8_t> buffer) {
  ThrowIfDisposed();
  if (buffer.empty()) {
    return;
  }
  context_.RequireWriter();
  const int64_t count = static_cast<int64_t>(buffer.size());
  // Guards against position_ + count overflowing.
  if (position_ > std::numeric_limits<int64_t>::max() - count) {
    throw Platform::IOException(Platform::Wordings::StreamTooLong);
  }
  const int64_t end = position_ + count;
  if (end > Length()) {
    // Growing first ensures every step that WriteWithin reaches has a sector.
    Resize(end, position_, end);
  }
  WriteWithin(position_, buffer);
  position_ = end;
}

void FatStream::ReachStep(uint32_t step) {
  // Resize gives the chain every sector the length needs, so only a damaged chain falls short.
  if (!chain_.MoveTo(step)) {
    throw FileFormatException(kChainTooShort);
  }
}

void FatStream::WriteWithin(int64_t position, std::span<const uint8_t> bytes) {
  const int32_t sectorBytes = context_.SectorBytes();
  while (!bytes.empty()) {
    const int64_t step = position / sectorBytes;
    const int32_t offset = static_cast<int32_t>(position % sectorBytes);
    if (step >= FatChainEnumerator::NoStep) {
      throw Platform::IOException(Platform::Wordings::StreamTooLong);
    }
    ReachStep(static_cast<uint32_t>(step));
    const Sector sector = chain_.CurrentSector();
    // Every sector handed out lies inside the file; one beyond it belongs to a damaged chain.
    if (sector.EndPosition() > context_.FileLength()) {
      throw FileFormatException("Sector " + std::to_string(sector.SectorNo()) + " lies beyond the end of the file.");
    }
    const size_t piece = std::min(bytes.size(), static_cast<size_t>(sectorBytes - offset));
    context_.WriteAt(sector.Position() + offset, bytes.first(piece));
    position += static_cast<int64_t>(piece);
    bytes = bytes.subspan(piece);
  }
}

int64_t FatStream::Seek(int64_t offset, Platform::SeekOrigin origin) {
  ThrowIfDisposed();
  int64_t base = 0;
  switch (origin) {
    case Platform::SeekOrigin::Begin: base = 0; break;
    case Platform::SeekOrigin::Current: base = position_; break;
    case Platform::SeekOrigin::End: base = Length(); break;
    default: throw Platform::ArgumentException("Invalid seek origin", "origin");
  }
  position_ = SeekTarget(base, offset);
  return position_;
}

void FatStream::Resize(int64_t value, int64_t keepFrom, int64_t keepTo) {
  if (value < 0) {
    throw Platform::ArgumentOutOfRangeException("value", Platform::Wordings::NeedNonNegative);
  }
  ThrowIfDisposed();
  context_.RequireWriter();
  if (context_.Version() == Version::V3 && value > RootContext::MaxV3FileLength) {
    throw Platform::IOException("V3 compound files are limited to 2 GB.");
  }
  const int64_t sectorBytes = context_.SectorBytes();
  // Rounds up: 1025 bytes with 512-byte sectors need 3 sectors. An equal chain length changes only
  // the size.
  const int64_t needed = value / sectorBytes + (value % sectorBytes != 0 ? 1 : 0);
  if (needed > static_cast<int64_t>(SectorType::MaxRegSect)) {
    throw Platform::IOException(Platform::Wordings::StreamTooLong);
  }
  const int64_t oldLength = Length();
  const int64_t length = chain_.GetLength();
  if (length < needed) {
    // The first sector can change: an empty chain gets one, and shrinking to 0 gives Free.
    SetFirstSector(chain_.Extend(needed));
  } else if (length > needed) {
    SetFirstSector(chain_.Shrink(needed));
  }
  SetStreamSize(value);
  ClearGained(oldLength, value, keepFrom, keepTo);
}

void FatStream::Flush() {
  ThrowIfDisposed();
  // Nothing is written once the file is closed or when it has no writer.
  if (!context_.IsClosed() && context_.Writer() != nullptr) {
    WriteEntry();
    context_.Writer()->BaseStream().Flush();
  }
}

void FatStream::Dispose(bool disposing) {
  if (disposed_) {
    return;
  }
  // After the file was closed, and from a destructor, nothing is left to write.
  if (disposing && !context_.IsClosed()) {
    try {
      Flush();
    } catch (...) {
      // Even when Flush throws, the stream is marked disposed, so a second Dispose does nothing.
      disposed_ = true;
      throw;
    }
  }
  disposed_ = true;
}

}  // namespace Cfb
