// File: mime/MimeContent.h
//
// The bytes of a leaf part: a readable, seekable stream and the transfer encoding those bytes are
// already in (0 = stored as they are). The content owns its stream. WriteTo copies the bytes as
// they are; DecodeTo undoes the content's encoding.
//
// Example:
//   auto content = std::make_shared<MimeContent>(std::make_shared<Platform::MemoryStream>(bytes));
//   part->SetPayload(content);
#pragma once

#include <memory>
#include <optional>

#include "mime/ContentEncoding.h"
#include "mime/FormatOptions.h"
#include "platform/CancellationToken.h"
#include "platform/Stream.h"

namespace Missive {

class MimeContent {
 public:
  // ArgumentNullException ("stream"); ArgumentException ("stream") "The stream does not support
  // reading." or "The stream does not support seeking." (reading is tested first).
  explicit MimeContent(std::shared_ptr<Platform::Stream> stream, ContentEncoding encoding = ContentEncoding::Default);
  virtual ~MimeContent();
  MimeContent(const MimeContent&) = delete;
  MimeContent& operator=(const MimeContent&) = delete;

  // Null once disposed.
  const std::shared_ptr<Platform::Stream>& Stream() const noexcept { return stream_; }
  ContentEncoding Encoding() const noexcept { return encoding_; }
  const std::optional<LineEndingStyle>& NewLineFormat() const noexcept { return newLineFormat_; }
  void SetNewLineFormat(std::optional<LineEndingStyle> value) noexcept { newLineFormat_ = value; }

  // Copies the bytes from position 0 to the end into output and rewinds the stream (also when the
  // copy is cancelled). ObjectDisposedException ("MimeContent") once disposed.
  void WriteTo(Platform::Stream& output, const Platform::CancellationToken& token = {}) const;
  // Writes the decoded bytes into output.
  void DecodeTo(Platform::Stream& output, const Platform::CancellationToken& token = {}) const;

  void Dispose();

 protected:
  virtual void Dispose(bool disposing);

 private:
  void CheckDisposed() const;

  std::shared_ptr<Platform::Stream> stream_;
  ContentEncoding encoding_;
  std::optional<LineEndingStyle> newLineFormat_;
};

}  // namespace Missive
