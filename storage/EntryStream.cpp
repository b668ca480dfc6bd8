/*
 * Shared helpers for entry-backed streams. The setters change the stream's own copy of the
 * directory entry and mark it dirty only on a real change; WriteEntry and TakeDirtyEntry clear
 * that mark. ClearGained zero-fills newly gained ranges through the subclass's WriteWithin, in
 * pieces no larger than the shared zero buffer.
 */
#include "storage/EntryStream.h"

#include <algorithm>

#include "storage/DirectoryEntries.h"
#include "storage/RootContext.h"
#include "storage/SectorDataCache.h"
#include "storage/ThrowHelper.h"

namespace Cfb {

EntryStream::EntryStream(RootContext& context, DirectoryEntry entry) : context_(context), entry_(std::move(entry)) {}

bool EntryStream::CanWrite() const { return !context_.IsClosed() && context_.Writer() != nullptr; }

void EntryStream::SetPosition(int64_t value) { Seek(value, Platform::SeekOrigin::Begin); }

void EntryStream::ThrowIfDisposed() const { ThrowHelper::ThrowIfDisposed(ObjectName(), disposed_); }

void EntryStream::WriteEntry() {
  if (entryDirty_) {
    context_.Directory().Write(entry_);
    entryDirty_ = false;
  }
}

std::optional<DirectoryEntry> EntryStream::TakeDirtyEntry() {
  if (!entryDirty_) {
    return std::nullopt;
  }
  entryDirty_ = false;
  // The caller gets a copy and the mark is already cleared, so writing it is now the caller's job;
  // a later WriteEntry does nothing.
  return entry_;
}

void EntryStream::SetFirstSector(uint32_t sector) {
  if (entry_.FirstSector != sector) {
    entry_.FirstSector = sector;
    entryDirty_ = true;
  }
}

void EntryStream::SetStreamSize(int64_t size) {
  if (entry_.StreamSize != size) {
    entry_.StreamSize = size;
    entryDirty_ = true;
  }
}

void EntryStream::ClearGained(int64_t from, int64_t to, int64_t keepFrom, int64_t keepTo) {
  from = std::max<int64_t>(from, 0);
  if (from >= to) {
    return;
  }
  // If the keep window is empty or lies wholly outside [from, to), the whole range is zeroed.
  // Example: from 10, to 20, keep [12, 15) zeroes [10, 12) and [15, 20).
  if (keepFrom >= keepTo || keepTo <= from || keepFrom >= to) {
    WriteZeros(from, to);
    return;
  }
  WriteZeros(from, std::max(from, keepFrom));
  WriteZeros(std::min(to, keepTo), to);
}

void EntryStream::WriteZeros(int64_t from, int64_t to) {
  const std::span<const uint8_t> zeros = SectorDataCache::Zeros();
  while (from < to) {
    const int64_t count = std::min<int64_t>(to - from, static_cast<int64_t>(zeros.size()));
    WriteWithin(from, zeros.first(static_cast<size_t>(count)));
    from += count;
  }
}

}  // namespace Cfb
