// File: storage/MiniFatStream.h
//
// A stream over a chain of 64-byte mini sectors in the mini stream: the bytes of a stream entry
// below 4096 bytes. Each piece is read from the file's mini stream; a mini sector beyond the mini
// stream's length reads 0 bytes and ends the read early. A chain shorter than the length raises
// FileFormatException "The mini FAT chain was shorter than the stream length." when the missing
// mini sector is needed.
//
// Writing (NotSupportedException "Stream does not support writing." without a writer): a write past
// the end first grows the stream (the gap reads as zeros); each piece goes through the mini stream.
// A mini sector beyond the mini stream (a damaged chain) raises FileFormatException "Mini sector
// <id> lies beyond the mini stream." instead of stretching the mini stream.
// Lengths stop at 4095 (ArgumentOutOfRangeException "value"): CfbStream moves a longer stream to the
// FAT. Flush writes a changed entry back, then flushes the mini stream (and its root entry).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "storage/EntryStream.h"
#include "storage/MiniFatChainEnumerator.h"

namespace Cfb {

class MiniFatStream : public EntryStream {
 public:
  static constexpr int64_t MaxLength = 4095;

  MiniFatStream(RootContext& context, DirectoryEntry entry);
  ~MiniFatStream() override;

  using EntryStream::Dispose;
  using EntryStream::Read;
  using EntryStream::Write;

  int32_t Read(std::span<uint8_t> buffer) override;
  void Write(std::span<const uint8_t> buffer) override;
  // As FatStream::Seek, with the message "Invalid seek origin." for another origin.
  int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override;
  void Resize(int64_t value, int64_t keepFrom, int64_t keepTo) override;
  void Flush() override;

 protected:
  void Dispose(bool disposing) override;
  std::string_view ObjectName() const noexcept override { return "Cfb.MiniFatStream"; }
  void WriteWithin(int64_t position, std::span<const uint8_t> bytes) override;

 private:
  MiniFatChainEnumerator chain_;
};

}  // namespace Cfb
