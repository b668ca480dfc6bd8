/*
 * Serves a directory entry's bytes stored in mini sectors. Each read or write turns the position
 * into a chain step and an offset, then works on the context's mini stream at that mini sector's
 * position. chain_ is the one cursor for every operation: MoveTo jumps to the first step and
 * MoveNext goes on from sector to sector. Write and Resize change the chain's length before any
 * byte is stored, and the changed first sector and size reach the directory through Flush or
 * Dispose.
 */
#include "storage/MiniFatStream.h"

#include <algorithm>
#include <limits>

#include "platform/Exception.h"
#include "platform/Wordings.h"
#include "storage/FatStream.h"
#include "storage/FileFormatException.h"
#include "storage/RootContext.h"
#include "storage/ThrowHelper.h"

namespace Cfb {

namespace {

constexpr const char* kChainTooShort = "The mini FAT chain was shorter than the stream length.";

// Reads from the mini stream until `buffer` is full or the mini stream ends.
int32_t ReadFully(FatStream& miniStream, std::span<uint8_t> buffer) {
  size_t done = 0;
  while (done < buffer.size()) {
    const int32_t read = miniStream.Read(buffer.subspan(done));
    if (read <= 0) {
      break;
    }
    done += static_cast<size_t>(read);
  }
  return static_cast<int32_t>(done);
}

}  // namespace

MiniFatStream::MiniFatStream(RootContext& context, DirectoryEntry entry)
    : EntryStream(context, std::move(entry)), chain_(context, entry_.FirstSector) {}

MiniFatStream::~MiniFatStream() { DisposeFromDestructor(); }

int32_t MiniFatStream::Read(std::span<uint8_t> buffer) {
  ThrowIfDisposed();
  if (buffer.empty() || position_ >= Length()) {
    return 0;
  }
  // The count is capped at the int32_t maximum because the result is returned as int32_t.
  const int64_t remaining = std::min<int64_t>(Length() - position_, std::numeric_limits<int32_t>::max());
  const int32_t count = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(buffer.size()), remaining));
  const int32_t miniSectorBytes = context_.MiniSectorBytes();
  // With 64-byte mini sectors, position 200 gives step 3 and offset 8.
  const int64_t step = position_ / miniSectorBytes;
  int32_t offset = static_cast<int32_t>(position_ % miniSectorBytes);
  // A step at or above NoStep cannot be cast into the enumerator's range, so it counts as a chain
  // that is too short.
  if (step >= MiniFatChainEnumerator::NoStep || !chain_.MoveTo(static_cast<uint32_t>(step))) {
    throw FileFormatException(kChainTooShort);
  }
  FatStream& miniStream = context_.MiniStream();
  int32_t done = 0;
  for (;;) {
    const MiniSector sector = chain_.CurrentSector();
    // The first piece starts at offset. Each later piece starts a sector at 0 and takes at most a
    // whole sector.
    const int32_t piece = std::min(miniSectorBytes - offset, count - done);
    miniStream.Seek(sector.Position() + offset, Platform::SeekOrigin::Begin);
    const int32_t read =
        ReadFully(miniStream, buffer.subspan(static_cast<size_t>(done), static_cast<size_t>(piece)));
    position_ += read;
    done += read;
    // A short piece means the mini stream ran out. The bytes read so far are returned, and
    // position_ stays right after them.
    if (read < piece || done >= count) {
      return done;
    }
    offset = 0;
    // More bytes are owed but the chain has ended before Length.
    if (!chain_.MoveNext()) {
      throw FileFormatException(kChainTooShort);
    }
  }
}

void MiniFatStream::Write(std::span<const uint8_t> buffer) {
  ThrowIfDisposed();
  if (!CanWrite()) {
    throw Platform::NotSupportedException(Platform::Wordings::StreamNoWrite);
  }
  if (buffer.empty()) {
    return;
  }
  const int64_t count = static_cast<int64_t>(buffer.size());
  // Guards position_ + count against int64_t overflow.
  if (position_ > std::numeric_limits<int64_t>::max() - count) {
    throw Platform::IOException(Platform::Wordings::StreamTooLong);
  }
  const int64_t end = position_ + count;
  if (end > Length()) {
    // The stream grows before any byte is written, so the chain covers the whole range. position_
    // to end is passed as the range that this write fills.
    Resize(end, position_, end);
  }
  WriteWithin(position_, buffer);
  position_ = end;
}

// The caller must already have sized the chain to cover position plus bytes, and Write does this
// through Resize.
void MiniFatStream::WriteWithin(int64_t position, std::span<const uint8_t> bytes) {
  const int32_t miniSectorBytes = context_.MiniSectorBytes();
  const int64_t step = position / miniSectorBytes;
  int32_t offset = static_cast<int32_t>(position % miniSectorBytes);
  if (step >= MiniFatChainEnumerator::NoStep || !chain_.MoveTo(static_cast<uint32_t>(step))) {
    throw FileFormatException("Failed to move to mini FAT chain index: " + std::to_string(step) + ".");
  }
  FatStream& miniStream = context_.MiniStream();
  for (;;) {
    const MiniSector sector = chain_.CurrentSector();
    // Every mini sector handed out lies inside the mini stream; one beyond it belongs to a damaged
    // chain, and writing there would stretch the mini stream to reach it.
    if (sector.EndPosition() > miniStream.Length()) {
      throw FileFormatException("Mini sector " + std::to_string(sector.SectorNo()) + " lies beyond the mini stream.");
    }
    // The piece is the rest of the current mini sector or the rest of the bytes, whichever is
    // smaller.
    const size_t piece = std::min(bytes.size(), static_cast<size_t>(miniSectorBytes - offset));
    miniStream.Seek(sector.Position() + offset, Platform::SeekOrigin::Begin);
    miniStream.Write(bytes.first(piece));
    bytes = bytes.subspan(piece);
    if (bytes.empty()) {
      return;
    }
    offset = 0;
    // The chain ended before every byte was written, so it is shorter than the length.
    if (!chain_.MoveNext()) {
      throw Platform::InvalidOperationException("The end of mini FAT chain was reached.");
    }
  }
}

// A position at or past Length makes Read return 0 and makes Write grow the stream first.
int64_t MiniFatStream::Seek(int64_t offset, Platform::SeekOrigin origin) {
  ThrowIfDisposed();
  int64_t base = 0;
  switch (origin) {
    case Platform::SeekOrigin::Begin: base = 0; break;
    case Platform::SeekOrigin::Current: base = position_; break;
    case Platform::SeekOrigin::End: base = Length(); break;
    default: throw Platform::ArgumentException("Invalid seek origin.", "origin");
  }
  position_ = SeekTarget(base, offset);
  return position_;
}

void MiniFatStream::Resize(int64_t value, int64_t keepFrom, int64_t keepTo) {
  if (value < 0 || value > MaxLength) {
    throw Platform::ArgumentOutOfRangeException("value", Platform::Wordings::ArgumentOutOfRange);
  }
  ThrowIfDisposed();
  if (!CanWrite()) {
    throw Platform::NotSupportedException(Platform::Wordings::StreamNoWrite);
  }
  const int64_t miniSectorBytes = context_.MiniSectorBytes();
  // Rounds up to whole mini sectors: 300 bytes in 64-byte sectors gives 4 + 1 = 5, and 0 gives 0,
  // which frees the whole chain.
  const int64_t needed = value / miniSectorBytes + (value % miniSectorBytes != 0 ? 1 : 0);
  // The old length is taken before the size changes so that ClearGained sees how far the stream
  // has grown.
  const int64_t oldLength = Length();
  const int64_t length = chain_.GetLength();
  if (length < needed) {
    // Extend and Shrink may change the first sector, for example when an empty chain gets its
    // first sector or a chain is emptied to Free.
    SetFirstSector(chain_.Extend(needed));
  } else if (length > needed) {
    SetFirstSector(chain_.Shrink(needed));
  }
  SetStreamSize(value);
  ClearGained(oldLength, value, keepFrom, keepTo);
}

void MiniFatStream::Flush() {
  ThrowIfDisposed();
  // With the context closed or without a writer, Flush does nothing.
  if (!context_.IsClosed() && context_.Writer() != nullptr) {
    WriteEntry();
    context_.MiniStream().Flush();
  }
}

void MiniFatStream::Dispose(bool disposing) {
  if (disposed_) {
    return;
  }
  if (disposing && !context_.IsClosed()) {
    try {
      Flush();
    } catch (...) {
      // disposed_ is set even when Flush fails, so a second Dispose does not try again.
      disposed_ = true;
      throw;
    }
  }
  disposed_ = true;
}

}  // namespace Cfb
