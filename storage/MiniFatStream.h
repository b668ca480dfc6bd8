// File: storage/MiniFatStream.h
//
// A stream over a chain of 64-byte mini sectors in the mini stream: the bytes of a stream entry
// below 4096 bytes. Each piece is read from the file's mini stream; a mini sector beyond the mini
// stream's length reads 0 bytes and ends the read early. A chain shorter than the length raises
// FileFormatException "The mini FAT chain was shorter than the stream length." when the missing
// mini sector is needed.
//
// Writing is not built: Write and SetLength raise NotSupportedException.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Stream.h"
#include "storage/DirectoryEntry.h"
#include "storage/MiniFatChainEnumerator.h"

namespace Cfb {

class RootContext;

class MiniFatStream : public Platform::Stream {
 public:
  MiniFatStream(RootContext& context, DirectoryEntry entry);
  ~MiniFatStream() override;

  using Stream::Dispose;
  using Stream::Read;
  using Stream::Write;

  bool CanRead() const override { return true; }
  bool CanSeek() const override { return true; }
  bool CanWrite() const override;
  int64_t Length() const override { return entry_.StreamSize; }
  int64_t Position() const override { return position_; }
  void SetPosition(int64_t value) override;

  int32_t Read(std::span<uint8_t> buffer) override;
  void Write(std::span<const uint8_t> buffer) override;
  // As FatStream::Seek, with the message "Invalid seek origin." for another origin.
  int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override;
  void SetLength(int64_t value) override;
  void Flush() override;

  const DirectoryEntry& Entry() const noexcept { return entry_; }

 protected:
  void Dispose(bool disposing) override;

 private:
  RootContext& context_;
  DirectoryEntry entry_;
  MiniFatChainEnumerator chain_;
  int64_t position_ = 0;
  bool disposed_ = false;
};

}  // namespace Cfb
