// File: storage/CfbStream.h
//
// CfbStream: a stream entry of a compound file as an ordinary seekable, read-only stream, handed
// out by Storage::OpenStream. It delegates to a MiniFatStream when the entry's size is below 4096
// bytes and to a FatStream otherwise.
//
// After Dispose, Length, Position and the capability tests still answer; reads, seeks, Flush and
// the writing members raise ObjectDisposedException ("Cfb.CfbStream"). The same holds, except for
// Dispose, once the file itself was closed (RootStorage::Dispose); disposing or destroying a stream
// of a closed file does no I/O and never raises.
//
// Example:
//   std::shared_ptr<Cfb::CfbStream> stream = storage->OpenStream("__properties_version1.0");
//   stream->SetPosition(0);
//   stream->CopyTo(destination, 4096);
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/Stream.h"
#include "storage/DirectoryEntry.h"

namespace Cfb {

class RootContextSite;
class Storage;

class CfbStream : public Platform::Stream {
 public:
  static constexpr int64_t MiniStreamCutoffSize = 4096;

  CfbStream(std::shared_ptr<RootContextSite> site, DirectoryEntry entry, std::shared_ptr<const Storage> parent);
  ~CfbStream() override;

  using Stream::Dispose;

  bool CanRead() const override { return inner_->CanRead(); }
  bool CanSeek() const override { return inner_->CanSeek(); }
  bool CanWrite() const override { return inner_->CanWrite(); }
  int64_t Length() const override { return inner_->Length(); }
  int64_t Position() const override { return inner_->Position(); }
  void SetPosition(int64_t value) override;

  int32_t Read(std::span<uint8_t> buffer) override;
  // Argument checks first: ArgumentOutOfRangeException ("offset") "Offset must be a non-negative
  // number."; ArgumentException when count, taken as unsigned, exceeds the room after offset.
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t ReadByte() override;
  // NotSupportedException "Stream does not support writing." (after the argument checks).
  void Write(std::span<const uint8_t> buffer) override;
  void Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
  void WriteByte(uint8_t value) override;
  int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override;
  // ArgumentOutOfRangeException ("value") for a negative value, else NotSupportedException.
  void SetLength(int64_t value) override;
  void Flush() override;

  const DirectoryEntry& Entry() const noexcept { return entry_; }
  const std::shared_ptr<const Storage>& Parent() const noexcept { return parent_; }
  // The MiniFatStream or FatStream the stream delegates to.
  const Platform::Stream& Inner() const noexcept { return *inner_; }

 protected:
  void Dispose(bool disposing) override;

 private:
  void ThrowIfDisposed() const;
  void ThrowIfNotWritable() const;

  std::shared_ptr<RootContextSite> site_;
  DirectoryEntry entry_;
  std::shared_ptr<const Storage> parent_;
  std::unique_ptr<Platform::Stream> inner_;
  bool disposed_ = false;
};

}  // namespace Cfb
