// StreamReader: a TextReader over the bytes of a stream or file, decoded incrementally.
//
// Encoding: the given one (UTF-8 by default) unless detection is on (the default) and the bytes
// begin with a byte-order mark of UTF-8, UTF-16LE/BE or UTF-32LE/BE (Encoding::DetectPreamble);
// detection waits until four bytes or the end have arrived, so a mark split across short reads is
// still found. A mark (of the detected encoding, or of the given one when nothing was detected) is
// not part of the text. Bytes are read `bufferSize` at a time and decoded through the encoding's
// Decoder, so a character split across reads joins; invalid bytes become U+FFFD (with the UTF
// encodings' default fallback).
//
// Ownership: the path form owns its file. The other forms borrow or share the stream: Dispose (or
// Close) disposes it unless leaveOpen; destroying the reader without Dispose leaves it alone.
//
// Example:
//   Platform::StreamReader reader("/etc/app.conf");
//   while (auto line = reader.ReadLine()) Use(*line);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Bytes.h"
#include "platform/Decoder.h"
#include "platform/Encoding.h"
#include "platform/Stream.h"
#include "platform/TextReader.h"

namespace Platform {

class StreamReader final : public TextReader {
 public:
  static constexpr int32_t kDefaultBufferSize = 1024;

  // A stream that cannot read is ArgumentException "Stream was not readable." ("stream"); a
  // bufferSize below 1 ArgumentOutOfRangeException ("bufferSize"); a null encoding means UTF-8.
  StreamReader(Stream& stream, std::shared_ptr<const Encoding> encoding = nullptr,
               bool detectEncodingFromByteOrderMarks = true, int32_t bufferSize = kDefaultBufferSize,
               bool leaveOpen = false);
  StreamReader(std::shared_ptr<Stream> stream, std::shared_ptr<const Encoding> encoding = nullptr,
               bool detectEncodingFromByteOrderMarks = true, int32_t bufferSize = kDefaultBufferSize,
               bool leaveOpen = false);
  // Opens the file for reading (sharing read and write); FileStream's exceptions.
  explicit StreamReader(const std::string& path, std::shared_ptr<const Encoding> encoding = nullptr,
                        bool detectEncodingFromByteOrderMarks = true, int32_t bufferSize = kDefaultBufferSize);
  ~StreamReader() override;

  int32_t Peek() override;
  int32_t Read() override;
  std::optional<std::string> ReadLine() override;
  std::string ReadToEnd() override;
  void Dispose() override;

  // CurrentEncoding: the given encoding, or the detected one once the first bytes were read.
  const std::shared_ptr<const Encoding>& CurrentEncoding() const noexcept { return encoding_; }
  // EndOfStream: no more text.
  bool EndOfStream();

 private:
  void Init(std::shared_ptr<const Encoding> encoding, bool detect, int32_t bufferSize);
  void CheckOpen() const;
  // Fill: decodes more text; false when there is none left.
  bool Fill();
  void StartDecoding();

  Stream* stream_ = nullptr;
  std::shared_ptr<Stream> shared_;
  bool leaveOpen_ = false;
  std::shared_ptr<const Encoding> encoding_;
  std::unique_ptr<Decoder> decoder_;
  bool detect_ = true;
  Bytes buffer_;
  Bytes head_;  // the first bytes, kept until the encoding is settled
  std::string text_;
  size_t position_ = 0;
  bool endOfBytes_ = false;
  bool disposed_ = false;
};

}  // namespace Platform
