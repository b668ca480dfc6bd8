// File: storage/CfbStream.h
//
// CfbStream: a stream entry of a compound file as an ordinary seekable stream, handed out by
// Storage::OpenStream. It delegates to a MiniFatStream when the entry's size is below 4096 bytes
// and to a FatStream otherwise, and moves the bytes between the two when a change of length
// crosses 4096: the new stream is built on a clone of the entry, the old one is cut to nothing,
// and the entry is written back at once.
//
// Writing needs a file whose source can write (otherwise Write, WriteByte and SetLength raise
// NotSupportedException "Stream does not support writing."). Bytes gained by SetLength or by a
// write past the end read as zeros. While another stream object of the same file uses the same
// entry, this one may not change it (InvalidOperationException). Flush and Dispose write a changed
// entry back; a stream destroyed without Dispose leaves its changed entry to the file, which writes
// it when it is flushed or disposed.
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
#include "storage/EntryStream.h"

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
  // NotSupportedException "Stream does not support writing." (after the argument checks) for a file
  // that cannot be written; IOException "Stream was too long." when the end would pass 2^63 - 1.
  void Write(std::span<const uint8_t> buffer) override;
  void Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;
  void WriteByte(uint8_t value) override;
  int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override;
  // ArgumentOutOfRangeException ("value") for a negative value, then NotSupportedException for a
  // file that cannot be written.
  void SetLength(int64_t value) override;
  void Flush() override;

  // The entry as this stream last changed it.
  const DirectoryEntry& Entry() const noexcept { return inner_->Entry(); }
  const std::shared_ptr<const Storage>& Parent() const noexcept { return parent_; }
  // The MiniFatStream or FatStream the stream delegates to.
  const EntryStream& Inner() const noexcept { return *inner_; }
  // Writes the entry back when it changed (the file's own flush uses this).
  void WriteEntry();

 protected:
  void Dispose(bool disposing) override;

 private:
  void ThrowIfDisposed() const;
  void ThrowIfNotWritable() const;
  // InvalidOperationException while another stream object of the file uses this entry.
  void ThrowIfShared() const;
  // The length change of SetLength and of a write past the end, moving across the cut-off.
  void Resize(int64_t value, int64_t keepFrom, int64_t keepTo);
  // Replaces Inner by `fresh` (a stream over a clone of the entry) holding the first `copied` bytes
  // and the new length `value`.
  void MoveTo(std::unique_ptr<EntryStream> fresh, int64_t value, int64_t keepFrom, int64_t keepTo);

  std::shared_ptr<RootContextSite> site_;
  std::shared_ptr<const Storage> parent_;
  std::unique_ptr<EntryStream> inner_;
  bool registered_ = false;
  bool disposed_ = false;
};

}  // namespace Cfb
