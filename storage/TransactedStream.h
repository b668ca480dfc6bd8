// File: storage/TransactedStream.h
//
// TransactedStream: the private copy-on-write overlay of a file opened Transacted. The source (the
// opened file or injected stream) is only read; its position is the stream's logical position.
// The file is seen in sectors of SectorBytes (sector k covers bytes k x SectorBytes onwards, the
// header block being sector 0). A sector first written gets a copy at the end of the overlay and
// the sector map remembers where; later reads and writes of it use that copy, every other sector
// is read from the source. The overlay is thrown away with the stream: nothing is ever copied back.
//
// First write to a sector: a write that covers the whole sector copies nothing; any other write
// first copies what the source holds of that sector (from the sector's start up to the source's
// end, when the sector starts before it) and zero-fills the rest, so a short last sector reads as
// the file's bytes with the written ones over them and zeros beyond. A write that crosses a sector
// boundary is split per sector.
//
// Length is the overlay's length (the copied sectors); SetLength raises NotImplementedException.
// Read(span) delivers at most the rest of the current sector; the array form loops until the
// request is met or the data ends. Dispose closes the overlay and leaves the source alone.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

#include "platform/Bytes.h"
#include "platform/Stream.h"

namespace Cfb {

class TransactedStream : public Platform::Stream {
 public:
  // `sectorBytes` is 512 or 4096; `overlay` starts empty and belongs to this stream.
  TransactedStream(int32_t sectorBytes, std::shared_ptr<Platform::Stream> source,
                   std::shared_ptr<Platform::Stream> overlay);
  ~TransactedStream() override;

  using Stream::Dispose;
  using Stream::Write;

  bool CanRead() const override { return !disposed_; }
  bool CanSeek() const override { return !disposed_; }
  bool CanWrite() const override { return !disposed_; }
  int64_t Length() const override;
  int64_t Position() const override;
  void SetPosition(int64_t value) override;

  int32_t Read(std::span<uint8_t> buffer) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  void Write(std::span<const uint8_t> buffer) override;
  int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override;
  // Always NotImplementedException.
  void SetLength(int64_t value) override;
  // Flushes the overlay.
  void Flush() override;

  // How many sectors have a copy in the overlay.
  size_t MappedSectorCount() const noexcept { return sectorMap_.size(); }
  Platform::Stream& OverlayStream() const noexcept { return *overlay_; }

 protected:
  void Dispose(bool disposing) override;

 private:
  void ThrowIfDisposed() const;
  // Reads from `stream` until `buffer` is full or the stream ends.
  static size_t ReadFully(Platform::Stream& stream, std::span<uint8_t> buffer);

  int32_t sectorBytes_;
  std::shared_ptr<Platform::Stream> source_;
  std::shared_ptr<Platform::Stream> overlay_;
  std::unordered_map<uint64_t, int64_t> sectorMap_;  // file sector index -> overlay offset
  Platform::Bytes scratchSector_;
  bool disposed_ = false;
};

}  // namespace Cfb
