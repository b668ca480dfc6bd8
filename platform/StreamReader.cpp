/*
 * Decodes a byte stream into UTF-8 text held in text_, read from position_. Fill reads
 * buffer_-sized chunks. Until the encoding is settled, the bytes collect in head_. StartDecoding
 * then picks the encoding, creates the decoder and decodes head_ minus any mark, and later chunks
 * go straight through the decoder. Peek, Read, ReadLine and ReadToEnd consume text_ and call Fill
 * when it runs out. Dispose drops this state and disposes the stream unless leaveOpen_.
 */
#include "platform/StreamReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/Text.h"
#include "platform/Wordings.h"

namespace Platform {

namespace {

// Bytes DetectPreamble needs to tell every mark apart (UTF-32LE begins like UTF-16LE).
constexpr size_t kMarkBytes = 4;

}  // namespace

StreamReader::StreamReader(Stream& stream, std::shared_ptr<const Encoding> encoding, bool detect, int32_t bufferSize,
                           bool leaveOpen)
    : stream_(&stream), leaveOpen_(leaveOpen) {
  // Init tests stream_->CanRead, so stream_ must be set before it runs.
  Init(std::move(encoding), detect, bufferSize);
}

StreamReader::StreamReader(std::shared_ptr<Stream> stream, std::shared_ptr<const Encoding> encoding, bool detect,
                           int32_t bufferSize, bool leaveOpen)
    : stream_(stream.get()), shared_(std::move(stream)), leaveOpen_(leaveOpen) {
  // Only this form can receive a null stream; the borrowing form takes a reference.
  if (!stream_) throw ArgumentNullException("stream");
  Init(std::move(encoding), detect, bufferSize);
}

StreamReader::StreamReader(const std::string& path, std::shared_ptr<const Encoding> encoding, bool detect,
                           int32_t bufferSize) {
  // Checked before the file is opened. The file stream gets its own buffer of at least 4096 bytes,
  // apart from buffer_.
  if (bufferSize < 1) throw ArgumentOutOfRangeException("bufferSize", Wordings::BufferSizeNotPositive);
  shared_ = std::make_shared<FileStream>(path, FileMode::Open, FileAccess::Read, FileShare::ReadWrite,
                                         std::max<int32_t>(bufferSize, 4096));
  stream_ = shared_.get();
  Init(std::move(encoding), detect, bufferSize);
}

StreamReader::~StreamReader() = default;

void StreamReader::Init(std::shared_ptr<const Encoding> encoding, bool detect, int32_t bufferSize) {
  if (!stream_->CanRead()) throw ArgumentException(Wordings::StreamNotReadable, "stream");
  if (bufferSize < 1) throw ArgumentOutOfRangeException("bufferSize", Wordings::BufferSizeNotPositive);
  encoding_ = encoding ? std::move(encoding) : Encoding::UTF8();
  detect_ = detect;
  buffer_.resize(static_cast<size_t>(bufferSize));
}

void StreamReader::CheckOpen() const {
  if (disposed_) ThrowClosed();
}

void StreamReader::StartDecoding() {
  size_t skip = 0;
  if (detect_) {
    if (auto match = Encoding::DetectPreamble(head_)) {
      encoding_ = match->encoding;
      skip = match->length;
    }
  }
  // When detection is off or found no mark, a mark of the given encoding, if it has one, is still
  // skipped when head_ begins with all of it.
  if (skip == 0) {
    const ByteSpan mark = encoding_->GetPreamble();
    if (!mark.empty() && head_.size() >= mark.size() && std::equal(mark.begin(), mark.end(), head_.begin())) {
      skip = mark.size();
    }
  }
  decoder_ = encoding_->GetDecoder();
  // endOfBytes_ tells the decoder whether this is the last input, which is the case when the
  // stream ended before kMarkBytes bytes arrived.
  decoder_->GetChars(ByteSpan(head_).subspan(skip), endOfBytes_, text_);
  head_.clear();
  // head_ is not used again once decoding has started, so its storage is released.
  head_.shrink_to_fit();
}

bool StreamReader::Fill() {
  // Text is discarded only once it is fully consumed, so unread text always stays ahead of newly
  // decoded text.
  if (position_ >= text_.size()) {
    text_.clear();
    position_ = 0;
  }
  const size_t had = text_.size();
  // Loops until at least one character is appended. A read may add nothing: bytes kept in head_
  // for detection, or only part of a multi-byte character.
  while (text_.size() == had) {
    if (endOfBytes_) return false;
    const int32_t got = stream_->Read(std::span<uint8_t>(buffer_));
    // At the end of the stream with no decoder yet (fewer than four bytes in all), detection runs
    // on what was gathered; otherwise the decoder is flushed. The next pass returns false unless
    // that produced text.
    if (got <= 0) {
      endOfBytes_ = true;
      if (!decoder_) {
        StartDecoding();
      } else {
        decoder_->GetChars(ByteSpan(), true, text_);
      }
      continue;
    }
    const ByteSpan bytes(buffer_.data(), static_cast<size_t>(got));
    if (decoder_) {
      decoder_->GetChars(bytes, false, text_);
      continue;
    }
    head_.insert(head_.end(), bytes.begin(), bytes.end());
    // Waiting for four bytes keeps a UTF-32LE mark FF FE 00 00 from being taken for UTF-16LE FF
    // FE. With one-byte reads, detection happens on the fourth read.
    if (head_.size() >= kMarkBytes) StartDecoding();
  }
  return true;
}

int32_t StreamReader::Peek() {
  CheckOpen();
  if (position_ >= text_.size() && !Fill()) return -1;
  return static_cast<int32_t>(DecodeUtf8At(text_, position_).value);
}

int32_t StreamReader::Read() {
  CheckOpen();
  if (position_ >= text_.size() && !Fill()) return -1;
  const Utf8CodePoint c = DecodeUtf8At(text_, position_);
  position_ += c.length;
  return static_cast<int32_t>(c.value);
}

bool StreamReader::EndOfStream() {
  CheckOpen();
  return position_ >= text_.size() && !Fill();
}

std::optional<std::string> StreamReader::ReadLine() {
  CheckOpen();
  if (position_ >= text_.size() && !Fill()) return std::nullopt;
  std::string line;
  for (;;) {
    // A line ends at '\n', '\r' or "\r\n". These bytes never occur inside a multi-byte UTF-8
    // character, so a byte search is enough.
    const size_t end = text_.find_first_of("\r\n", position_);
    if (end == std::string::npos) {
      line.append(text_, position_, std::string::npos);
      position_ = text_.size();
      // When no more text comes, the unterminated remainder is the last line, e.g. "last".
      if (!Fill()) return line;
      continue;
    }
    line.append(text_, position_, end - position_);
    position_ = end + 1;
    // A '\r' at the end of text_ needs another Fill to see whether '\n' follows, so a "\r\n" split
    // across reads counts as one line end. Fill restarts text_ at position_ 0 here because all of
    // it was consumed.
    if (text_[end] == '\r' && (position_ < text_.size() || Fill()) && text_[position_] == '\n') ++position_;
    return line;
  }
}

std::string StreamReader::ReadToEnd() {
  CheckOpen();
  // Takes the rest of the current text, then appends each newly filled piece whole while keeping
  // position_ at its end.
  std::string rest = text_.substr(std::min(position_, text_.size()));
  position_ = text_.size();
  while (Fill()) {
    rest.append(text_);
    position_ = text_.size();
  }
  return rest;
}

void StreamReader::Dispose() {
  if (disposed_) return;
  disposed_ = true;
  text_.clear();
  decoder_.reset();
  // A borrowed or shared stream is disposed here unless leaveOpen_; resetting shared_ afterwards
  // drops this reader's share.
  if (!leaveOpen_ && stream_) stream_->Dispose();
  shared_.reset();
  stream_ = nullptr;
}

}  // namespace Platform
