/*
 * Parses MIME messages, one per call, from a stream that is read through one byte buffer with a
 * margin of already-consumed bytes kept below the cursor. ParseMessage reads the top-level headers
 * and hands off to ConstructMessage. Construct then recurses through multiparts, embedded messages
 * and leaf parts, and each of them ends at a boundary line. Boundaries form a chain in bounds_:
 * each multipart pushes its record, and in mailbox format the mbox "From " record sits at the
 * bottom. CheckBoundary reports in boundary_ which record a line matched, relative to the current
 * level. An optional observer receives begin and end events with stream offsets and line numbers.
 */
#include "mime/MimeParser.h"

#include <algorithm>
#include <cstring>

#include "mime/MimePart.h"
#include "mime/io/BoundStream.h"
#include "mime/io/FilteredStream.h"
#include "mime/io/MemoryBlockStream.h"
#include "mime/utils/ByteExtensions.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace Missive {

namespace {

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }
bool IsTrailingSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsControl(uint8_t c) { return Utils::ByteExtensions::Is(c, Utils::CharType::IsControl); }  // 0-31, 127-255
// Sink for ScanContent that drops the bytes, used when only the scan's position and length matter.
void Discard(void*, const uint8_t*, size_t) {}

}  // namespace

MimeParser::MimeParser(std::shared_ptr<ParserOptions> options, Platform::Stream& stream, MimeFormat format,
                       bool persistent)
    : buffer_(kReadEnd + 4) {
  // Null options are rejected before any state is set.
  if (!options) throw Platform::ArgumentNullException("options");
  SetOptions(std::move(options));
  SetStream(stream, format, persistent);
}

MimeParser::MimeParser(std::shared_ptr<ParserOptions> options, std::shared_ptr<Platform::Stream> stream,
                       MimeFormat format, bool persistent)
    : buffer_(kReadEnd + 4) {
  if (!options) throw Platform::ArgumentNullException("options");
  SetOptions(std::move(options));
  SetStream(std::move(stream), format, persistent);
}

void MimeParser::SetOptions(std::shared_ptr<ParserOptions> value) {
  if (!value) throw Platform::ArgumentNullException("value");
  // The shared Default instance is replaced by a clone. Any other options object is held as
  // passed.
  options_ = value == ParserOptions::Default() ? value->Clone() : std::move(value);
}

void MimeParser::SetStream(Platform::Stream& stream, MimeFormat format, bool persistent) {
  (void)persistent;  // a borrowed stream cannot back windows that outlive the parser
  // A borrowed stream gets neither an owner nor shared_, so leaf content is always copied into
  // memory.
  Reset(stream, format);
  owner_.reset();
  shared_.reset();
}

void MimeParser::SetStream(std::shared_ptr<Platform::Stream> stream, MimeFormat format, bool persistent) {
  if (!stream) throw Platform::ArgumentNullException("stream");
  Reset(*stream, format);
  owner_ = std::move(stream);
  shared_.reset();
  // Leaves may reference the input directly only when the caller asked for persistence and the
  // owned stream can seek.
  if (persistent && owner_->CanSeek()) shared_ = owner_;
}

void MimeParser::Reset(Platform::Stream& stream, MimeFormat format) {
  stream_ = &stream;
  // A FilteredStream is read with the cancellation token; other streams only have the token
  // checked before each read.
  filtered_ = dynamic_cast<IO::FilteredStream*>(stream_);
  token_ = nullptr;
  format_ = format;
  // Nothing of the previous input may show through the bytes kept below the cursor.
  std::fill(buffer_.begin(), buffer_.end(), uint8_t{0});
  inputIndex_ = kMargin;
  inputEnd_ = kMargin;
  eof_ = false;
  // Offsets are absolute stream positions when the stream can seek, and counted from 0 otherwise.
  endOffset_ = stream_->CanSeek() ? stream_->Position() : 0;
  lineNumber_ = 1;
  bounds_.reset();
  matched_.reset();
  boundary_ = BoundaryType::NotFound;
  // Only mailbox input gets the mbox boundary record, which later becomes the bottom of every
  // message's boundary chain.
  mbox_ = format_ == MimeFormat::MailboxFile ? Boundary::CreateMboxBoundary() : nullptr;
  contentEnd_ = 0;
  exhausted_ = false;
  started_ = false;
}

MimeParser::MessageRange MimeParser::GetEnumerator(const Platform::CancellationToken& token) {
  return MessageRange(this, token);
}

MimeParser::MessageIterator MimeParser::begin() { return GetEnumerator().begin(); }

MimeParser::MessageIterator MimeParser::MessageRange::begin() {
  MessageIterator it(parser_, token_);
  // The first message is parsed as soon as iteration begins.
  ++it;
  return it;
}

MimeParser::MessageIterator& MimeParser::MessageIterator::operator++() {
  current_.reset();
  // Once the input is exhausted, current_ stays empty.
  if (parser_ != nullptr && !parser_->IsInputExhausted()) current_ = parser_->ParseMessage(token_);
  return *this;
}

// Returns the number of unconsumed bytes, reading at most once to reach atLeast. It returns early
// when enough bytes are buffered or EOF has been seen.
size_t MimeParser::ReadAhead(size_t atLeast, const Platform::CancellationToken& token) {
  size_t left = inputEnd_ - inputIndex_;
  if (left >= atLeast || eof_) return left;
  // Move the unconsumed bytes, with a few consumed ones before them, to end at the margin (or to
  // the buffer's start when longer), so the read area behind them is free.
  size_t keep = std::min(kSave, inputIndex_);
  size_t from = inputIndex_ - keep;
  size_t count = left + keep;
  // Example: left 3 and keep equal to kSave give count kSave+3, so the bytes are moved to start at
  // kMargin-(kSave+3) and end exactly at kMargin.
  size_t to = count <= kMargin ? kMargin - count : 0;
  if (to != from) std::memmove(buffer_.data() + to, buffer_.data() + from, count);
  inputIndex_ = to + keep;
  inputEnd_ = to + count;
  if (inputEnd_ >= kReadEnd) return left;  // a caller asked for more than the buffer holds
  // BoundStreams created over shared_ read the same stream, so its position is restored to where
  // the parser's last read ended.
  if (shared_ && stream_->Position() != endOffset_) stream_->SetPosition(endOffset_);
  std::span<uint8_t> area(buffer_.data() + inputEnd_, kReadEnd - inputEnd_);
  int32_t n;
  if (filtered_ != nullptr) {
    n = filtered_->Read(area, token);
  } else {
    token.ThrowIfCancellationRequested();
    n = stream_->Read(area);
  }
  if (n <= 0) {
    eof_ = true;
  } else {
    // The byte count is clamped to the area so that inputEnd_ can never pass kReadEnd.
    size_t got = std::min(static_cast<size_t>(n), area.size());
    inputEnd_ += got;
    endOffset_ += static_cast<int64_t>(got);
  }
  return inputEnd_ - inputIndex_;
}

// Keeps reading until atLeast bytes are buffered, a line feed is buffered, EOF is reached or the
// buffer is full.
size_t MimeParser::FillLine(size_t atLeast) {
  while (true) {
    size_t left = ReadAhead(atLeast, *token_);
    if (left >= atLeast || eof_ || std::memchr(buffer_.data() + inputIndex_, '\n', left) != nullptr) return left;
    if (inputEnd_ >= kReadEnd) return left;
  }
}

size_t MimeParser::LookAhead() const {
  // A negative LongestDelimiterLength counts as 0.
  size_t longest = bounds_ ? static_cast<size_t>(std::max<int32_t>(bounds_->LongestDelimiterLength, 0)) : 0;
  // Clamped to the range 1000 to 4000. A longest delimiter of 70 gives 1000, and one of 3998 gives
  // 4000.
  return std::min<size_t>(std::max<size_t>(1000, longest + 2), 4000);
}

bool MimeParser::IsMboxMarker(size_t lineStart, size_t available) const {
  // In mailbox format, a "From " line is a separator only at or past contentEnd_, the end of the
  // body that a Content-Length header announced.
  return format_ == MimeFormat::MailboxFile && Offset(lineStart) >= contentEnd_ && available >= 5 &&
         std::memcmp(buffer_.data() + lineStart, "From ", 5) == 0;
}

bool MimeParser::AtMboxMarker() {
  size_t left = FillLine(LookAhead());
  return IsMboxMarker(inputIndex_, left);
}

// lineEnd is the index of the line feed, or the end of the data when there is none. complete tells
// whether the whole line is buffered.
BoundaryType MimeParser::CheckBoundary(size_t lineStart, size_t lineEnd, bool complete) {
  if (!bounds_) return BoundaryType::NotFound;
  // The mbox marker is checked before any multipart boundary, so it ends every level at once.
  if (IsMboxMarker(lineStart, lineEnd - lineStart)) {
    matched_ = mbox_;
    return BoundaryType::OuterEndBoundary;
  }
  // A line longer than the look-ahead is never a boundary.
  if (!complete || lineEnd - lineStart < 2 || buffer_[lineStart] != '-' || buffer_[lineStart + 1] != '-') {
    return BoundaryType::NotFound;
  }
  size_t end = lineEnd;
  while (end > lineStart && IsTrailingSpace(buffer_[end - 1])) --end;
  size_t length = end - lineStart;
  const uint8_t* line = buffer_.data() + lineStart;
  bool inner = true;
  // Records are tried from the innermost outward; only the first one counts as the parser's own.
  // The walk stops at the mbox record, which was handled above.
  for (auto record = bounds_; record && record != mbox_; record = record->Outer, inner = false) {
    const auto& delimiter = record->DelimiterBytes;
    auto open = static_cast<size_t>(record->OpenDelimiterLength);
    // A line equal to the first OpenDelimiterLength bytes of DelimiterBytes opens a part. A line
    // equal to all of DelimiterBytes closes the multipart.
    if (length == open && std::memcmp(line, delimiter.data(), open) == 0) {
      matched_ = record;
      return inner ? BoundaryType::OwnBoundary : BoundaryType::OuterBoundary;
    }
    if (length == delimiter.size() && std::memcmp(line, delimiter.data(), length) == 0) {
      matched_ = record;
      return inner ? BoundaryType::OwnEndBoundary : BoundaryType::OuterEndBoundary;
    }
  }
  return BoundaryType::NotFound;
}

BoundaryType MimeParser::CheckLine() {
  size_t left = FillLine(LookAhead());
  const void* lf = std::memchr(buffer_.data() + inputIndex_, '\n', left);
  // Without a line feed, the line runs to the end of the buffered data.
  size_t end = lf != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - buffer_.data()) : inputEnd_;
  return CheckBoundary(inputIndex_, end, lf != nullptr || eof_);
}

// Copies one line, including its line feed, into target, refilling the buffer as needed. Only a
// line that ends in a line feed advances lineNumber_.
void MimeParser::AppendLine(Platform::Bytes& target) {
  while (true) {
    size_t left = ReadAhead(1, *token_);
    if (left == 0) return;
    const uint8_t* start = buffer_.data() + inputIndex_;
    const void* lf = std::memchr(start, '\n', left);
    size_t count = lf != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - start) + 1 : left;
    target.insert(target.end(), start, start + count);
    inputIndex_ += count;
    if (lf != nullptr) {
      ++lineNumber_;
      return;
    }
  }
}

// With keepLineBreak, the cursor stops on the CR or LF that ends the line and the line is not
// counted. Otherwise the line feed is consumed too.
void MimeParser::SkipLine(bool keepLineBreak) {
  while (true) {
    size_t left = ReadAhead(2, *token_);
    if (left == 0) return;
    const uint8_t* start = buffer_.data() + inputIndex_;
    const void* lf = std::memchr(start, '\n', left);
    if (lf != nullptr) {
      size_t at = inputIndex_ + static_cast<size_t>(static_cast<const uint8_t*>(lf) - start);
      if (keepLineBreak) {
        // The cursor is left on the CR of a CRLF, so the line break stays unconsumed.
        inputIndex_ = at > inputIndex_ && buffer_[at - 1] == '\r' ? at - 1 : at;
      } else {
        inputIndex_ = at + 1;
        ++lineNumber_;
      }
      return;
    }
    // A CR at the end of the buffered data may start the line break: keep it for the next round.
    size_t count = !eof_ && buffer_[inputEnd_ - 1] == '\r' ? left - 1 : left;
    inputIndex_ += count;
    if (eof_) return;
  }
}

// Returns false only for top-level input that does not start like headers: either a first line
// that is neither a field nor a "From " line, or input that ends inside a field name. A blank line
// is consumed and ends the headers. A boundary line ends them too, but stays unconsumed, and
// endedAtBoundary is set.
bool MimeParser::ParseHeaders(bool toplevel, std::vector<std::shared_ptr<Header>>& headers,
                              Platform::Bytes& preHeader, bool& endedAtBoundary) {
  endedAtBoundary = false;
  Platform::Bytes raw;
  int64_t headerStart = 0;
  // Turns the collected raw lines (one field plus its continuation lines) into a Header and
  // records where it started. A field that fails to parse is dropped.
  auto finish = [&] {
    if (raw.empty()) return;
    std::shared_ptr<Header> header;
    if (Header::TryParse(options_, raw, false, header) && header) {
      header->SetStreamOffset(headerStart);
      headers.push_back(std::move(header));
    }
    raw.clear();
  };
  while (true) {
    size_t left = FillLine(LookAhead());
    if (left == 0) {
      finish();
      return true;
    }
    size_t start = inputIndex_;
    const void* lfp = std::memchr(buffer_.data() + start, '\n', left);
    size_t lf = lfp != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(lfp) - buffer_.data()) : inputEnd_;
    bool complete = lfp != nullptr || eof_;
    size_t length = lf - start;
    if (complete && (length == 0 || (length == 1 && buffer_[start] == '\r'))) {
      finish();
      SkipLine(false);
      return true;
    }
    if (CheckBoundary(start, lf, complete) != BoundaryType::NotFound) {
      finish();
      endedAtBoundary = true;
      return true;
    }
    // A line that starts with a blank continues the previous field. Before any field exists, it is
    // treated as a new line.
    if (IsBlank(buffer_[start]) && !raw.empty()) {
      AppendLine(raw);
      continue;
    }
    finish();
    // A field name: bytes other than blanks and controls up to the colon, optionally followed by
    // blanks. Only the bytes every read size guarantees to be buffered are looked at.
    size_t limit = std::min(lf, start + LookAhead());
    size_t i = start;
    while (i < limit && buffer_[i] != ':' && !IsBlank(buffer_[i]) && !IsControl(buffer_[i])) ++i;
    bool named = i > start;
    while (named && i < limit && IsBlank(buffer_[i])) ++i;
    bool valid = named && i < limit && buffer_[i] == ':';
    // The input ends inside the field name of a top-level header: the headers are cut short.
    if (toplevel && named && i == lf && lfp == nullptr && eof_) return false;
    // Non-field lines before the first header are allowed. At top level they must be a "From " or
    // ">From " line, and otherwise parsing fails.
    if (!valid && headers.empty()) {
      if (toplevel) {
        size_t at = start + (buffer_[start] == '>' ? 1 : 0);
        if (length <= 4 || lf - at < 5 || std::memcmp(buffer_.data() + at, "From ", 5) != 0) return false;
      }
      // Only the first such line is kept (as the mbox From line); later ones are skipped.
      if (preHeader.empty()) {
        AppendLine(preHeader);
      } else {
        SkipLine(false);
      }
      continue;
    }
    headerStart = Offset(start);
    AppendLine(raw);
  }
}

// The first Content-Type header that is not malformed decides the type; one whose value does not
// parse gives application/octet-stream. With no such header, a part of multipart/digest is
// message/rfc822, and anything else is text/plain.
std::shared_ptr<ContentType> MimeParser::GetContentType(const std::vector<std::shared_ptr<Header>>& headers,
                                                        const std::shared_ptr<ContentType>& parent) const {
  for (const auto& header : headers) {
    if (header->Malformed() || !Platform::EqualsOrdinalIgnoreCase(header->FieldName(), "Content-Type")) continue;
    std::shared_ptr<ContentType> type;
    if (ContentType::TryParse(*options_, header->ValueBytes(), type) || type) return type;
    return std::make_shared<ContentType>("application", "octet-stream");
  }
  if (parent && parent->IsMimeType("multipart", "digest")) return std::make_shared<ContentType>("message", "rfc822");
  return std::make_shared<ContentType>("text", "plain");
}

// Passes content to sink line by line up to the next boundary line or the end of input. boundary_
// records which of the two ended the scan. The cursor is left at the start of the boundary line.
MimeParser::ScanResult MimeParser::ScanContent(bool trim, Sink sink, void* target) {
  ScanResult result;
  result.start = Offset(inputIndex_);
  bool sawLf = false;
  bool sawCrLf = false;
  bool lineStart = true;
  const uint8_t* pending = nullptr;  // the last line break, held back until more content follows
  size_t pendingLength = 0;
  // The held-back line break goes out only when more content, or the final flush, follows it.
  auto emit = [&](const uint8_t* data, size_t count) {
    if (pendingLength > 0) {
      sink(target, pending, pendingLength);
      result.length += static_cast<int64_t>(pendingLength);
      pendingLength = 0;
    }
    if (count > 0) {
      sink(target, data, count);
      result.length += static_cast<int64_t>(count);
    }
  };
  static constexpr uint8_t kCrLf[] = {'\r', '\n'};
  boundary_ = BoundaryType::InputEnd;
  while (true) {
    size_t left = FillLine(LookAhead());
    if (left == 0) break;
    size_t start = inputIndex_;
    const void* lfp = std::memchr(buffer_.data() + start, '\n', left);
    // Boundaries are checked only at the start of a line, never in the middle of a line that spans
    // several refills.
    if (lineStart) {
      size_t end = lfp != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(lfp) - buffer_.data()) : inputEnd_;
      BoundaryType type = CheckBoundary(start, end, lfp != nullptr || eof_);
      if (type != BoundaryType::NotFound) {
        boundary_ = type;
        break;
      }
    }
    // Any byte before the boundary, even a lone line break, makes the content non-empty.
    result.empty = false;
    if (lfp != nullptr) {
      size_t lf = static_cast<size_t>(static_cast<const uint8_t*>(lfp) - buffer_.data());
      bool cr = lf > start && buffer_[lf - 1] == '\r';
      (cr ? sawCrLf : sawLf) = true;
      emit(buffer_.data() + start, lf - start - (cr ? 1 : 0));
      pending = cr ? kCrLf : kCrLf + 1;
      pendingLength = cr ? 2 : 1;
      inputIndex_ = lf + 1;
      ++lineNumber_;
      lineStart = true;
    } else {
      // Part of a long line (or the last one); a trailing CR waits for the next round.
      size_t count = !eof_ && buffer_[inputEnd_ - 1] == '\r' ? left - 1 : left;
      emit(buffer_.data() + start, count);
      inputIndex_ += count;
      lineStart = false;
      if (eof_) break;
    }
  }
  // The line break before a boundary belongs to the boundary.
  if (pendingLength > 0 && !(trim && boundary_ != BoundaryType::InputEnd)) emit(nullptr, 0);
  if (sawLf && sawCrLf) {
    result.style = LineEndingStyle::LfAndCrLf;
  } else if (sawCrLf) {
    result.style = LineEndingStyle::CrLf;
  } else if (sawLf) {
    result.style = LineEndingStyle::Lf;
  }
  return result;
}

Platform::Bytes MimeParser::ScanBytes(bool trim) {
  Platform::Bytes bytes;
  ScanContent(
      trim,
      [](void* target, const uint8_t* data, size_t count) {
        static_cast<Platform::Bytes*>(target)->insert(static_cast<Platform::Bytes*>(target)->end(), data, data + count);
      },
      &bytes);
  return bytes;
}

// Leaves the current multipart level and restates boundary_ relative to the enclosing record: a
// match on that record becomes its own boundary. A match that was the popped level's own becomes
// NotFound.
void MimeParser::PopBoundary() {
  bounds_ = bounds_->Outer;
  if (boundary_ == BoundaryType::OuterBoundary && matched_ == bounds_) {
    boundary_ = BoundaryType::OwnBoundary;
  } else if (boundary_ == BoundaryType::OuterEndBoundary && matched_ == bounds_) {
    boundary_ = BoundaryType::OwnEndBoundary;
  } else if (boundary_ == BoundaryType::OwnBoundary || boundary_ == BoundaryType::OwnEndBoundary) {
    boundary_ = BoundaryType::NotFound;
  }
}

// Gives the offset where the current entity ends. When the cursor sits on a boundary line, the LF
// or CRLF before it is excluded. If lineNumber is given, it receives the number of the line after
// the entity.
int64_t MimeParser::EntityEnd(int32_t* lineNumber) const {
  // A boundary line owns the line break before it. The bytes just before the cursor stay in the
  // buffer when it is realigned.
  size_t end = inputIndex_;
  int32_t line = lineNumber_;
  // At InputEnd, or with nothing left in the buffer, the entity runs to the cursor.
  bool atBoundary = boundary_ != BoundaryType::InputEnd && inputIndex_ < inputEnd_;
  if (atBoundary && end > 0 && buffer_[end - 1] == '\n') {
    --end;
    --line;
    if (end > 0 && buffer_[end - 1] == '\r') --end;
  }
  if (lineNumber != nullptr) {
    // A last line without its line break still counts.
    *lineNumber = line + (end > 0 && buffer_[end - 1] != '\n' ? 1 : 0);
  }
  return Offset(end);
}

void MimeParser::EndEntity(MimeEntityBeginEventArgs begin) {
  if (observer_ == nullptr) return;
  MimeEntityEndEventArgs end;
  // The end event carries every begin field, with the end values filled in below.
  static_cast<MimeEntityBeginEventArgs&>(end) = std::move(begin);
  int32_t lineAfter = 0;
  end.EndOffset = EntityEnd(&lineAfter);
  // Headers cannot end after the entity, for example when a boundary cut the headers short.
  end.HeadersEndOffset = std::min(end.HeadersEndOffset, end.EndOffset);
  if (end.EndOffset > end.BeginOffset) end.Lines = lineAfter - end.LineNumber;
  observer_->OnMimeEntityEnd(end);
}

void MimeParser::Construct(const std::shared_ptr<MimeEntity>& entity, int32_t depth) {
  // Multipart and MessagePart are tested before MimePart. Any other entity has its content scanned
  // and dropped.
  if (auto multipart = std::dynamic_pointer_cast<Multipart>(entity)) {
    ConstructMultipart(multipart, depth);
  } else if (auto message = std::dynamic_pointer_cast<MessagePart>(entity)) {
    ConstructMessagePart(message, depth);
  } else if (auto* part = dynamic_cast<MimePart*>(entity.get())) {
    ConstructLeaf(*part);
  } else {
    ScanContent(true, Discard, nullptr);
  }
}

void MimeParser::ConstructLeaf(MimePart& part) {
  std::shared_ptr<Platform::Stream> stream;
  ScanResult scan;
  if (shared_) {
    // Only the length is learnt (the scan counts it); the content stays in the input.
    scan = ScanContent(true, Discard, nullptr);
    // The BoundStream covers exactly the scanned range of the shared input. Empty content gets no
    // stream.
    if (!scan.empty) stream = std::make_shared<IO::BoundStream>(shared_, scan.start, scan.start + scan.length, true);
  } else {
    auto memory = std::make_shared<IO::MemoryBlockStream>();
    scan = ScanContent(
        true,
        [](void* target, const uint8_t* data, size_t count) {
          static_cast<IO::MemoryBlockStream*>(target)->Write(std::span<const uint8_t>(data, count));
        },
        memory.get());
    // The memory stream is rewound so the content reads from its start.
    memory->SetPosition(0);
    if (!scan.empty) stream = std::move(memory);
  }
  // Empty content leaves the part without a payload.
  if (scan.empty) return;
  auto content = std::make_shared<MimeContent>(std::move(stream), part.ContentTransferEncoding());
  content->SetNewLineFormat(scan.style);
  part.SetPayload(std::move(content));
}

void MimeParser::ConstructMultipart(const std::shared_ptr<Multipart>& multipart, int32_t depth) {
  // Without a boundary everything up to the enclosing boundary is preamble.
  auto boundary = multipart->ContentTypeValue()->Boundary();
  // A multipart without a boundary pushes no record, so the scan below runs to an enclosing
  // boundary or the end of input, and no parts are read.
  if (boundary) bounds_ = std::make_shared<Boundary>(*boundary, bounds_);
  // The preamble is scanned untrimmed, so it keeps the line break before the first boundary.
  Platform::Bytes preamble = ScanBytes(false);
  if (!preamble.empty()) multipart->SetPreambleBytes(std::move(preamble));
  if (!boundary) return;
  // Each pass starts on an opening boundary line of this multipart and reads one part, until
  // another kind of boundary or the end of input is found.
  while (boundary_ == BoundaryType::OwnBoundary) {
    SkipLine(false);
    if (ReadAhead(1, *token_) == 0) {
      boundary_ = BoundaryType::InputEnd;
      break;
    }
    int64_t headersStart = Offset(inputIndex_);
    int32_t line = lineNumber_;
    std::vector<std::shared_ptr<Header>> headers;
    Platform::Bytes preHeader;
    bool atBoundary = false;
    ParseHeaders(false, headers, preHeader, atBoundary);
    // A boundary directly after the opening line yields no part. The boundary is classified again
    // and the loop goes on.
    if (atBoundary && headers.empty()) {
      boundary_ = CheckLine();
      continue;
    }
    auto type = GetContentType(headers, multipart->ContentTypeValue());
    // The child is created one level deeper, and Construct below leaves boundary_ at whatever
    // ended it.
    auto child = ParserOptions::CreateEntity(options_, type, headers, false, depth + 1);
    MimeEntityBeginEventArgs begin;
    if (observer_ != nullptr) {
      begin = {child, multipart, headersStart, line, Offset(inputIndex_)};
      observer_->OnMimeEntityBegin(begin);
    }
    Construct(child, depth + 1);
    EndEntity(std::move(begin));
    multipart->Add(std::move(child));
  }
  if (boundary_ == BoundaryType::OwnEndBoundary) {
    // The line break after the end boundary stays unconsumed and becomes the start of the
    // epilogue.
    SkipLine(true);
    multipart->SetMissingEndBoundary(false);
    // This level's record is dropped before the epilogue is scanned, so the epilogue stops at an
    // enclosing boundary. It is trimmed like leaf content.
    bounds_ = bounds_->Outer;
    Platform::Bytes epilogue = ScanBytes(true);
    if (!epilogue.empty()) multipart->SetEpilogueBytes(std::move(epilogue));
  } else {
    // No end boundary was found, so the multipart keeps its missing-end state and the found
    // boundary is passed up a level.
    PopBoundary();
  }
}

void MimeParser::ConstructMessagePart(const std::shared_ptr<MessagePart>& part, int32_t depth) {
  // Empty input, or a boundary right away, leaves the part without an embedded message.
  if (ReadAhead(1, *token_) == 0) {
    boundary_ = BoundaryType::InputEnd;
    return;
  }
  BoundaryType type = CheckLine();
  if (type != BoundaryType::NotFound) {
    boundary_ = type;
    return;
  }
  int64_t headersStart = Offset(inputIndex_);
  int32_t line = lineNumber_;
  std::vector<std::shared_ptr<Header>> headers;
  Platform::Bytes preHeader;
  bool atBoundary = false;
  ParseHeaders(false, headers, preHeader, atBoundary);
  ConstructMessage(headers, std::move(preHeader), part, headersStart, line, depth + 1);
}

std::shared_ptr<MimeMessage> MimeParser::ConstructMessage(const std::vector<std::shared_ptr<Header>>& headers,
                                                          Platform::Bytes fromLine,
                                                          const std::shared_ptr<MessagePart>& parent,
                                                          int64_t headersStart, int32_t line, int32_t depth) {
  // Embedded and top-level messages are both built in tolerant compliance mode.
  auto message = std::make_shared<MimeMessage>(options_, headers, RfcComplianceMode::Tolerant);
  if (!fromLine.empty()) message->SetMboxFromLine(std::move(fromLine));
  auto body = ParserOptions::CreateEntity(options_, GetContentType(headers, nullptr), headers, true, depth);
  MimeMessageBeginEventArgs messageBegin;
  MimeEntityBeginEventArgs bodyBegin;
  // Both begin events share one header start and one body start. The message event is sent before
  // the body event, and the end events come in the reverse order.
  if (observer_ != nullptr) {
    messageBegin = {message, parent, headersStart, line, Offset(inputIndex_)};
    bodyBegin = {body, nullptr, headersStart, line, Offset(inputIndex_)};
    observer_->OnMimeMessageBegin(messageBegin);
    observer_->OnMimeEntityBegin(bodyBegin);
  }
  Construct(body, depth);
  message->SetMessageBody(std::move(body));
  if (parent) parent->SetEmbeddedMessage(message);
  if (observer_ != nullptr) {
    EndEntity(std::move(bodyBegin));
    MimeMessageEndEventArgs end;
    static_cast<MimeMessageBeginEventArgs&>(end) = std::move(messageBegin);
    end.EndOffset = EntityEnd(nullptr);
    end.HeadersEndOffset = std::min(end.HeadersEndOffset, end.EndOffset);
    observer_->OnMimeMessageEnd(end);
  }
  return message;
}

// Parses the next message, or throws FormatException when the input has run out. token_ is valid
// only during this call.
std::shared_ptr<MimeMessage> MimeParser::ParseMessage(const Platform::CancellationToken& token) {
  token_ = &token;
  if (exhausted_) throw Platform::FormatException("End of stream.");
  if (!started_) {
    started_ = true;
    size_t left = ReadAhead(3, token);
    while (left < 3 && !eof_) left = ReadAhead(3, token);
    // A leading 0xEF must be a complete UTF-8 byte-order mark, which is skipped; otherwise the
    // parser is marked exhausted.
    if (left > 0 && buffer_[inputIndex_] == 0xEF) {
      if (left >= 3 && buffer_[inputIndex_ + 1] == 0xBB && buffer_[inputIndex_ + 2] == 0xBF) {
        inputIndex_ += 3;
      } else {
        exhausted_ = true;
        throw Platform::FormatException("End of stream.");
      }
    }
  }
  if (ReadAhead(1, token) == 0) {
    exhausted_ = true;
    throw Platform::FormatException("End of stream.");
  }
  Platform::Bytes marker;
  if (format_ == MimeFormat::MailboxFile) {
    // Lines up to the next "From " line are skipped; the marker itself is kept with the message.
    contentEnd_ = 0;
    while (ReadAhead(1, token) > 0 && !AtMboxMarker()) SkipLine(false);
    if (ReadAhead(1, token) == 0) {
      exhausted_ = true;
      throw Platform::FormatException("Failed to find mbox From marker.");
    }
    AppendLine(marker);
  }
  // Each message starts with a fresh boundary chain, which in mailbox format holds only the mbox
  // record.
  bounds_ = mbox_;
  matched_.reset();
  boundary_ = BoundaryType::NotFound;
  int64_t headersStart = Offset(inputIndex_);
  int32_t line = lineNumber_;
  std::vector<std::shared_ptr<Header>> headers;
  Platform::Bytes preHeader;
  bool atBoundary = false;
  if (!ParseHeaders(true, headers, preHeader, atBoundary)) {
    throw Platform::FormatException("Failed to parse message headers.");
  }
  if (format_ == MimeFormat::MailboxFile && options_->MboxContentLength()) {
    for (const auto& header : headers) {
      if (!Platform::EqualsOrdinalIgnoreCase(header->FieldName(), "Content-Length")) continue;
      // The first such header counts, and only when its raw value is white space and digits.
      const auto& value = header->ValueBytes();
      size_t i = 0;
      while (i < value.size() && IsBlank(value[i])) ++i;
      size_t digits = i;
      int64_t length = 0;
      // Digits stop adding once the value reaches 2^50, so the multiply by 10 stays within int64.
      while (i < value.size() && value[i] >= '0' && value[i] <= '9' && length < (int64_t{1} << 50)) {
        length = length * 10 + (value[i++] - '0');
      }
      // "From " lines inside the announced length are treated as body, because IsMboxMarker
      // ignores lines before contentEnd_.
      if (digits > 0 && i > digits) contentEnd_ = Offset(inputIndex_) + length;
      break;
    }
  }
  auto message = ConstructMessage(headers, std::move(marker), nullptr, headersStart, line, 0);
  if (format_ == MimeFormat::MailboxFile) {
    // The body stopped at the next "From " line or at the end of the input.
    while (ReadAhead(1, token) > 0 && !AtMboxMarker()) SkipLine(false);
  }
  // Once nothing is left, the iterator stops and the next call throws.
  if (ReadAhead(1, token) == 0) exhausted_ = true;
  token_ = nullptr;
  return message;
}

}  // namespace Missive
