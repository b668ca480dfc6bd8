// File: mime/MimeParser.h
//
// Turns a byte stream holding one message (or an mbox file of messages, each after a "From " line)
// into a MimeMessage and its entity tree. One 4228-byte buffer serves the whole parse; lines are
// scanned as they stream through it: header blocks, boundary lines (an innermost
// boundary, its closing form, or an enclosing one), content with its line-ending statistics, the
// preamble and the epilogue. Structural problems never throw once the headers are read: a missing
// closing boundary is remembered so it is not invented on output. Entity classes come from
// ParserOptions::CreateEntity, which also stops opening multiparts and embedded messages at
// MimeNestingLimit, so the recursion is bounded.
//
// Example:
//   MimeParser parser(ParserOptions::Default(), stream, MimeFormat::OneEntity, false);
//   auto message = parser.ParseMessage();
//   for (const auto& message : mboxParser) ...      // every message of an mbox file
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "mime/FormatOptions.h"
#include "mime/Header.h"
#include "mime/MimeMessage.h"
#include "mime/MimePart.h"
#include "mime/Multipart.h"
#include "mime/ParserOptions.h"
#include "platform/Bytes.h"
#include "platform/CancellationToken.h"
#include "platform/Stream.h"

namespace Missive::IO {
class FilteredStream;
}

namespace Missive {

enum class MimeFormat : int32_t { OneEntity = 0, MailboxFile = 1 };

struct MimeMessageBeginEventArgs {
  std::shared_ptr<MimeMessage> Message;
  std::shared_ptr<MessagePart> Parent;  // set for a message inside a message/rfc822 part
  int64_t BeginOffset = 0;              // where the message's headers begin
  int32_t LineNumber = 0;               // the line there, from 1
  int64_t HeadersEndOffset = 0;         // past the blank line that ends the headers
};

struct MimeMessageEndEventArgs : MimeMessageBeginEventArgs {
  int64_t EndOffset = 0;
};

struct MimeEntityBeginEventArgs {
  std::shared_ptr<MimeEntity> Entity;
  std::shared_ptr<Multipart> Parent;  // set for a child of a multipart
  int64_t BeginOffset = 0;
  int32_t LineNumber = 0;
  int64_t HeadersEndOffset = 0;
};

struct MimeEntityEndEventArgs : MimeEntityBeginEventArgs {
  int64_t EndOffset = 0;  // before the line break that precedes a boundary
  int32_t Lines = 0;      // lines from BeginOffset to EndOffset, a last partial line included
};

// Optional observer of a parse; nothing is called unless one is attached.
class IMimeParserObserver {
 public:
  virtual ~IMimeParserObserver() = default;
  virtual void OnMimeMessageBegin(const MimeMessageBeginEventArgs&) {}
  virtual void OnMimeMessageEnd(const MimeMessageEndEventArgs&) {}
  virtual void OnMimeEntityBegin(const MimeEntityBeginEventArgs&) {}
  virtual void OnMimeEntityEnd(const MimeEntityEndEventArgs&) {}
};

enum class BoundaryType : int32_t {
  NotFound = 0,
  InputEnd = 1,
  OwnBoundary = 2,
  OwnEndBoundary = 3,
  OuterBoundary = 4,
  OuterEndBoundary = 5,
};

class MimeParser {
 public:
  class MessageIterator;
  class MessageRange;

  // ArgumentNullException ("options"); then as SetOptions and SetStream. The stream is only
  // borrowed, so contents are always copied (persistent is ignored); use the shared form for
  // windows onto the input.
  MimeParser(std::shared_ptr<ParserOptions> options, Platform::Stream& stream, MimeFormat format = MimeFormat::OneEntity,
             bool persistent = false);
  // ArgumentNullException ("options", "stream"). Persistent and a seekable stream: each leaf's
  // content is a BoundStream window onto the stream (left open), not a copy.
  MimeParser(std::shared_ptr<ParserOptions> options, std::shared_ptr<Platform::Stream> stream,
             MimeFormat format = MimeFormat::OneEntity, bool persistent = false);

  const std::shared_ptr<ParserOptions>& Options() const noexcept { return options_; }
  // ArgumentNullException ("value"). Given ParserOptions::Default() itself, a clone is kept, so
  // parsing never alters the shared defaults. Entities made afterwards share the new options.
  void SetOptions(std::shared_ptr<ParserOptions> value);

  // Binds the parser to another input and starts over: the buffer, offsets (from the stream's
  // position when it can seek, else 0), line number, boundary stack and mbox state are reset.
  // The observer stays attached. The borrowed form always copies contents.
  void SetStream(Platform::Stream& stream, MimeFormat format = MimeFormat::OneEntity, bool persistent = false);
  // ArgumentNullException ("stream").
  void SetStream(std::shared_ptr<Platform::Stream> stream, MimeFormat format = MimeFormat::OneEntity,
                 bool persistent = false);

  // FormatException "End of stream." (empty or exhausted input, or a broken byte-order mark),
  // "Failed to find mbox From marker." (MailboxFile format, no further "From " line) or "Failed to
  // parse message headers." (the first line is neither a header nor an mbox "From " line, or the
  // input ends inside the field name of a top-level header).
  // In MailboxFile format each call returns the next message of the file.
  std::shared_ptr<MimeMessage> ParseMessage(const Platform::CancellationToken& token = {});

  // True once the input has been read to its end and no message is left.
  bool IsInputExhausted() const noexcept { return exhausted_; }

  // The messages of the input, each from ParseMessage, until the input is exhausted:
  //   for (const auto& message : parser.GetEnumerator(token)) ...
  // ParseMessage's errors pass through (so an input without any message raises its error at the
  // first step). The range is single-pass and borrows the parser.
  MessageRange GetEnumerator(const Platform::CancellationToken& token = {});
  MessageIterator begin();
  std::default_sentinel_t end() const noexcept { return {}; }

  // Not owned; null detaches.
  void SetObserver(IMimeParserObserver* observer) noexcept { observer_ = observer; }

 private:
  struct ScanResult {
    int64_t start = 0;   // offset of the first content byte
    int64_t length = 0;  // bytes written, after trimming
    bool empty = true;
    std::optional<LineEndingStyle> style;
  };
  using Sink = void (*)(void* target, const uint8_t* data, size_t count);

  void Reset(Platform::Stream& stream, MimeFormat format);
  size_t ReadAhead(size_t atLeast, const Platform::CancellationToken& token);
  size_t FillLine(size_t atLeast);  // until a LF is buffered, atLeast bytes are, or the input ends
  size_t LookAhead() const;
  int64_t Offset(size_t index) const { return endOffset_ - static_cast<int64_t>(inputEnd_ - index); }
  BoundaryType CheckBoundary(size_t lineStart, size_t lineEnd, bool complete);
  BoundaryType CheckLine();
  bool IsMboxMarker(size_t lineStart, size_t available) const;
  bool AtMboxMarker();
  bool ParseHeaders(bool toplevel, std::vector<std::shared_ptr<Header>>& headers, Platform::Bytes& preHeader,
                    bool& endedAtBoundary);
  std::shared_ptr<ContentType> GetContentType(const std::vector<std::shared_ptr<Header>>& headers,
                                              const std::shared_ptr<ContentType>& parent) const;
  ScanResult ScanContent(bool trim, Sink sink, void* target);
  Platform::Bytes ScanBytes(bool trim);
  void Construct(const std::shared_ptr<MimeEntity>& entity, int32_t depth);
  void ConstructLeaf(MimePart& part);
  void ConstructMultipart(const std::shared_ptr<Multipart>& multipart, int32_t depth);
  void ConstructMessagePart(const std::shared_ptr<MessagePart>& part, int32_t depth);
  // The message whose headers were just read: its body (at depth) and the observer's events, linked
  // to the part that carries it when there is one.
  std::shared_ptr<MimeMessage> ConstructMessage(const std::vector<std::shared_ptr<Header>>& headers,
                                                Platform::Bytes fromLine, const std::shared_ptr<MessagePart>& parent,
                                                int64_t headersStart, int32_t line, int32_t depth);
  void PopBoundary();
  void SkipLine(bool keepLineBreak);
  void AppendLine(Platform::Bytes& target);
  int64_t EntityEnd(int32_t* lineNumber) const;
  void EndEntity(MimeEntityBeginEventArgs begin);

  static constexpr size_t kMargin = 128;
  static constexpr size_t kReadEnd = 4224;  // 128-byte margin + 4096-byte read area
  static constexpr size_t kSave = 4;        // bytes kept before the cursor when realigning

  std::shared_ptr<ParserOptions> options_;
  Platform::Stream* stream_ = nullptr;
  std::shared_ptr<Platform::Stream> owner_;   // keeps a shared stream alive while parsing
  std::shared_ptr<Platform::Stream> shared_;  // set when windows onto the input are made
  IO::FilteredStream* filtered_ = nullptr;
  const Platform::CancellationToken* token_ = nullptr;
  MimeFormat format_ = MimeFormat::OneEntity;
  IMimeParserObserver* observer_ = nullptr;
  Platform::Bytes buffer_;    // 4228 bytes: margin, read area, spare
  size_t inputIndex_ = kMargin;
  size_t inputEnd_ = kMargin;
  bool eof_ = false;
  int64_t endOffset_ = 0;     // offset of the input end
  int32_t lineNumber_ = 1;    // of the line at the cursor
  std::shared_ptr<Boundary> bounds_;
  std::shared_ptr<Boundary> matched_;
  BoundaryType boundary_ = BoundaryType::NotFound;
  std::shared_ptr<Boundary> mbox_;  // bottom of the stack in MailboxFile format
  int64_t contentEnd_ = 0;          // from Content-Length; "From " lines before it are content
  bool exhausted_ = false;
  bool started_ = false;
};

// Input iterator over the messages of a parser; equal to the sentinel once the input is exhausted.
class MimeParser::MessageIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = std::shared_ptr<MimeMessage>;
  using difference_type = std::ptrdiff_t;
  using pointer = const value_type*;
  using reference = const value_type&;

  MessageIterator() = default;
  reference operator*() const noexcept { return current_; }
  pointer operator->() const noexcept { return &current_; }
  MessageIterator& operator++();
  void operator++(int) { ++*this; }
  friend bool operator==(const MessageIterator& it, std::default_sentinel_t) noexcept { return !it.current_; }

 private:
  friend class MimeParser;
  MessageIterator(MimeParser* parser, Platform::CancellationToken token) : parser_(parser), token_(std::move(token)) {}

  MimeParser* parser_ = nullptr;
  Platform::CancellationToken token_;
  value_type current_;
};

class MimeParser::MessageRange {
 public:
  MessageIterator begin();
  std::default_sentinel_t end() const noexcept { return {}; }

 private:
  friend class MimeParser;
  MessageRange(MimeParser* parser, Platform::CancellationToken token) : parser_(parser), token_(std::move(token)) {}

  MimeParser* parser_;
  Platform::CancellationToken token_;
};

}  // namespace Missive
