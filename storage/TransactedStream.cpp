/*
 * Implements the copy-on-write overlay. Reads of unmapped sectors go straight to the source,
 * mapped sectors are served from their overlay copy, and a write copies its sector into the
 * overlay on first touch before changing it. The source's position carries the logical position
 * throughout. Every overlay access therefore sets the overlay position explicitly, then moves the
 * source position on by the number of bytes handled.
 */
#include "storage/TransactedStream.h"

#include <algorithm>

#include "platform/Exception.h"
#include "storage/ThrowHelper.h"

namespace Cfb {

namespace {
constexpr std::string_view kObjectName = "Cfb.TransactedStream";
}  // namespace

// scratchSector_ is one sector long and is reused by every partial first write.
TransactedStream::TransactedStream(int32_t sectorBytes, std::shared_ptr<Platform::Stream> source,
                                   std::shared_ptr<Platform::Stream> overlay)
    : sectorBytes_(sectorBytes),
      source_(std::move(source)),
      overlay_(std::move(overlay)),
      scratchSector_(static_cast<size_t>(sectorBytes)) {
  if (!source_) {
    throw Platform::ArgumentNullException("source");
  }
  if (!overlay_) {
    throw Platform::ArgumentNullException("overlay");
  }
}

TransactedStream::~TransactedStream() { DisposeFromDestructor(); }

void TransactedStream::ThrowIfDisposed() const { ThrowHelper::ThrowIfDisposed(kObjectName, disposed_); }

// A single Read may return fewer bytes than asked, hence the loop. It stops at the first zero or
// negative result, so the count returned can be short.
size_t TransactedStream::ReadFully(Platform::Stream& stream, std::span<uint8_t> buffer) {
  size_t done = 0;
  while (done < buffer.size()) {
    const int32_t read = stream.Read(buffer.subspan(done));
    if (read <= 0) {
      break;
    }
    done += static_cast<size_t>(read);
  }
  return done;
}

int64_t TransactedStream::Length() const {
  ThrowIfDisposed();
  // This is the overlay's length, not the source's: a stream with nothing written reports 0.
  return overlay_->Length();
}

int64_t TransactedStream::Position() const {
  ThrowIfDisposed();
  return source_->Position();
}

void TransactedStream::SetPosition(int64_t value) {
  ThrowIfDisposed();
  source_->SetPosition(value);
}

int64_t TransactedStream::Seek(int64_t offset, Platform::SeekOrigin origin) {
  ThrowIfDisposed();
  return source_->Seek(offset, origin);
}

int32_t TransactedStream::Read(std::span<uint8_t> buffer) {
  ThrowIfDisposed();
  if (buffer.empty()) {
    return 0;
  }
  const int64_t position = source_->Position();
  // For example, position 612 with 512-byte sectors gives sector 1, inner 100, and at most 412
  // bytes in this pass.
  const uint64_t sector = static_cast<uint64_t>(position / sectorBytes_);
  const int64_t inner = position % sectorBytes_;
  const size_t count = std::min(buffer.size(), static_cast<size_t>(sectorBytes_ - inner));
  const auto mapped = sectorMap_.find(sector);
  if (mapped == sectorMap_.end()) {
    return source_->Read(buffer.first(count));
  }
  // Reading the overlay does not move the source, so the logical position is advanced by hand
  // afterwards.
  overlay_->SetPosition(mapped->second + inner);
  const size_t read = ReadFully(*overlay_, buffer.first(count));
  source_->SetPosition(position + static_cast<int64_t>(read));
  return static_cast<int32_t>(read);
}

// The span form stops at a sector's end, so this form loops. For example, 100 bytes from position
// 480 take two passes: 32 bytes, then 68.
int32_t TransactedStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  ValidateBufferArguments(buffer.size(), offset, count);
  std::span<uint8_t> target = buffer.subspan(static_cast<size_t>(offset), static_cast<size_t>(count));
  size_t done = 0;
  while (done < target.size()) {
    const int32_t read = Read(target.subspan(done));
    if (read <= 0) {
      break;
    }
    done += static_cast<size_t>(read);
  }
  return static_cast<int32_t>(done);
}

void TransactedStream::Write(std::span<const uint8_t> buffer) {
  ThrowIfDisposed();
  while (!buffer.empty()) {
    const int64_t position = source_->Position();
    const uint64_t sector = static_cast<uint64_t>(position / sectorBytes_);
    const int64_t inner = position % sectorBytes_;
    const size_t count = std::min(buffer.size(), static_cast<size_t>(sectorBytes_ - inner));
    int64_t offset = 0;
    const auto mapped = sectorMap_.find(sector);
    if (mapped != sectorMap_.end()) {
      offset = mapped->second;
    } else {
      // A new copy is always appended at the overlay's end.
      offset = overlay_->Length();
      // A write starting at the sector's start and covering all of it (inner 0, count equal to
      // sectorBytes) skips the copy from the source.
      if (count < static_cast<size_t>(sectorBytes_)) {
        // A partial first write: start the copy from what the source holds of this sector.
        const int64_t sectorStart = position - inner;
        std::fill(scratchSector_.begin(), scratchSector_.end(), uint8_t{0});
        // When the sector starts at or past the source's end, the copy stays all zeros.
        if (sectorStart < source_->Length()) {
          source_->SetPosition(sectorStart);
          ReadFully(*source_, scratchSector_);
        }
        overlay_->SetPosition(offset);
        overlay_->Write(scratchSector_);
      }
    }
    overlay_->SetPosition(offset + inner);
    overlay_->Write(buffer.first(count));
    // Keeps each copy a full sector long, so the next copy appended at Length() starts on a sector
    // multiple.
    if (overlay_->Length() < offset + sectorBytes_) {
      overlay_->SetLength(offset + sectorBytes_);
    }
    // Recorded only once the copy is complete, so a failure leaves the sector read from the source.
    sectorMap_.emplace(sector, offset);
    // Only the logical position moves; the source itself is never written.
    source_->SetPosition(position + static_cast<int64_t>(count));
    buffer = buffer.subspan(count);
  }
}

// The requested length is ignored.
void TransactedStream::SetLength(int64_t /*value*/) { throw Platform::NotImplementedException(); }

void TransactedStream::Flush() {
  ThrowIfDisposed();
  overlay_->Flush();
}

// Only the overlay is disposed; the source stays open for its owner.
void TransactedStream::Dispose(bool disposing) {
  if (disposed_) {
    return;
  }
  disposed_ = true;
  if (disposing) {
    overlay_->Dispose();
  }
}

}  // namespace Cfb
