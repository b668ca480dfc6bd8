// File: testing/SparseStream.h
//
// A seekable, writable stream that may be many GiB long while keeping only the 4 KiB pages that
// were written; every other byte reads as zero. For fixtures that place data beyond 4 GiB without
// the memory or disk to hold the whole file. Length may reach INT64_MAX; a write whose end would
// pass it raises IOException and changes nothing.
//
// Example:
//   TestSupport::SparseStream file;
//   file.SetPosition(5LL << 30);
//   file.Write(bytes);             // Length() is now 5 GiB + bytes.size(); one or two pages kept
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/Stream.h"

namespace TestSupport {

class SparseStream : public Platform::Stream {
 public:
  static constexpr int64_t PageSize = 4096;

  SparseStream() = default;
  ~SparseStream() override;

  using Stream::Dispose;
  using Stream::Read;
  using Stream::Write;

  bool CanRead() const override { return open_; }
  bool CanSeek() const override { return open_; }
  bool CanWrite() const override { return open_; }
  int64_t Length() const override;
  int64_t Position() const override;
  // ArgumentOutOfRangeException ("value") for a negative value.
  void SetPosition(int64_t value) override;

  int32_t Read(std::span<uint8_t> buffer) override;
  void Write(std::span<const uint8_t> buffer) override;
  int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override;
  // Shortening drops the pages past the new end and clears the rest of the last one, so growing
  // again reads zeros. ArgumentOutOfRangeException ("value") for a negative value.
  void SetLength(int64_t value) override;
  void Flush() override;

  // How many pages are kept (for tests of the stream itself).
  size_t PageCount() const noexcept { return pages_.size(); }

 protected:
  void Dispose(bool disposing) override;

 private:
  using Page = std::array<uint8_t, PageSize>;
  void ThrowIfClosed() const;

  std::map<int64_t, std::unique_ptr<Page>> pages_;  // by page number
  int64_t length_ = 0;
  int64_t position_ = 0;
  bool open_ = true;
};

}  // namespace TestSupport
