// File: mime/MimeEntity.h
//
// A node of a message's body tree: a header list, its content type (never null) and the lazily
// read Content-Disposition, Content-Id, Content-Location and Content-Base, each cached and kept in
// step with its header. The entity's own header edits run with its header handler detached, so they
// do not clear the caches they have just filled; edits made directly on HeaderFields() clear them.
// Entities are shared (std::shared_ptr): one attachment may sit in several trees.
//
// Example:
//   auto part = std::make_shared<MimePart>(ContentType::Parse(*ParserOptions::Default(), "image/png"));
//   part->SetContentId("logo@example.com");   // Content-Id: <logo@example.com>
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mime/ContentDisposition.h"
#include "mime/ContentType.h"
#include "mime/FormatOptions.h"
#include "mime/HeaderList.h"
#include "mime/MimeEntityConstructorArgs.h"
#include "platform/CancellationToken.h"
#include "platform/Event.h"
#include "platform/Stream.h"
#include "platform/Uri.h"

namespace Missive {

class MimeEntity : public std::enable_shared_from_this<MimeEntity> {
 public:
  // ArgumentNullException ("contentType"). A fresh header list holding the Content-Type header.
  explicit MimeEntity(std::shared_ptr<Missive::ContentType> contentType);
  // Parser form: the parsed headers (for a top-level entity only the "Content-" ones).
  explicit MimeEntity(const MimeEntityConstructorArgs& args);
  virtual ~MimeEntity();
  MimeEntity(const MimeEntity&) = delete;
  MimeEntity& operator=(const MimeEntity&) = delete;

  HeaderList& HeaderFields() const noexcept { return *headers_; }
  const std::shared_ptr<Missive::ContentType>& ContentTypeValue() const noexcept { return contentType_; }

  std::shared_ptr<Missive::ContentDisposition> ContentDisposition();
  void SetContentDisposition(std::shared_ptr<Missive::ContentDisposition> value);
  std::optional<std::string> ContentId();
  // ArgumentException ("value") "Invalid Content-Id format." for a value that is no msg-id.
  void SetContentId(const std::optional<std::string>& value);
  std::optional<Platform::Uri> ContentLocation();
  void SetContentLocation(const std::optional<Platform::Uri>& value);
  std::optional<Platform::Uri> ContentBase();

  bool ForceFinalNewLine() const noexcept { return forceFinalNewLine_; }
  void SetForceFinalNewLine(bool value) noexcept { forceFinalNewLine_ = value; }
  bool IsDisposed() const noexcept { return disposed_; }

  // The headers (unless contentOnly), then the content. ArgumentNullException is not possible for
  // references; ObjectDisposedException ("MimeEntity") after Dispose.
  virtual void WriteTo(const FormatOptions& options, Platform::Stream& stream, bool contentOnly,
                       const Platform::CancellationToken& token = {});
  // The entity written with the default options, one character per byte (as UTF-8 text).
  virtual std::string ToString();

  void Dispose();

 protected:
  virtual void OnHeadersChanged(HeaderListChangedAction action, const std::shared_ptr<Header>& header);
  virtual void Dispose(bool disposing);
  void CheckDisposed(const char* name) const;

  // The entity's own header edits (the header handler stays detached during each).
  void SetHeader(std::string_view name, std::string_view value);
  void SetRawHeader(std::string_view name, Platform::Bytes rawValue);
  void RemoveHeader(std::string_view name);

  uint16_t lazyLoaded_ = 0;

 private:
  void AttachHandlers();
  HeaderList::ChangedHandler HeaderHandler();
  void SerializeContentType();
  void SerializeContentDisposition();

  std::unique_ptr<HeaderList> headers_;
  std::shared_ptr<Missive::ContentType> contentType_;
  std::shared_ptr<Missive::ContentDisposition> disposition_;
  std::optional<std::string> contentId_;
  std::optional<Platform::Uri> contentLocation_;
  std::optional<Platform::Uri> contentBase_;
  bool forceFinalNewLine_ = false;
  bool disposed_ = false;
  Platform::ScopedEventConnection headersConnection_;
  Platform::ScopedEventConnection contentTypeConnection_;
  Platform::ScopedEventConnection dispositionConnection_;
};

// Release and disposal of nested entities. A body tree may be a thousand levels deep (multiparts
// and embedded messages inside one another), so owners hand their children here instead of
// destroying or disposing them in place: the outermost call on the thread works through them one
// at a time, and neither the destructors nor Dispose use stack in proportion to the depth.
namespace NestedRelease {
// Drops the owner's reference. When it is the last one, the object is destroyed by the outermost
// release running on this thread, or at once when none is running.
void Release(std::shared_ptr<void> owned) noexcept;
// Disposes the entity at once, or after the entity whose Dispose is running on this thread. An
// exception ends the outermost call; entities still waiting then stay undisposed.
void Dispose(std::shared_ptr<MimeEntity> entity);
}  // namespace NestedRelease

// Writes ToString's result: each byte becomes the character of the same value, as UTF-8 text.
std::string Latin1BytesToText(std::span<const uint8_t> bytes);

}  // namespace Missive
