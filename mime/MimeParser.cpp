#include "mime/MimeParser.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mime/MimePart.h"
#include "mime/io/BoundStream.h"
#include "mime/io/FilteredStream.h"
#include "mime/io/MemoryBlockStream.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace Missive {

namespace {

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }
bool IsTrailingSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool StartsWith(const Platform::Bytes& data, size_t at, size_t end, std::string_view prefix) {
  return end - at >= prefix.size() && std::memcmp(data.data() + at, prefix.data(), prefix.size()) == 0;
}

}  // namespace

MimeParser::MimeParser(std::shared_ptr<ParserOptions> options, Platform::Stream& stream, MimeFormat format,
                       bool persistent)
    : stream_(stream) {
  if (!options) throw Platform::ArgumentNullException("options");
  (void)persistent;  // a borrowed stream cannot back windows that outlive the parser
  options_ = options == ParserOptions::Default() ? options->Clone() : std::move(options);
  format_ = format;
  if (format_ == MimeFormat::MailboxFile) mbox_ = Boundary::CreateMboxBoundary();
}

MimeParser::MimeParser(std::shared_ptr<ParserOptions> options, std::shared_ptr<Platform::Stream> stream,
                       MimeFormat format, bool persistent)
    : MimeParser(std::move(options), stream ? *stream : throw Platform::ArgumentNullException("stream"), format,
                 persistent) {
  owner_ = std::move(stream);
  if (persistent && owner_->CanSeek()) shared_ = owner_;
}

void MimeParser::ReadInput(const Platform::CancellationToken& token) {
  if (read_) return;
  read_ = true;
  if (stream_.CanSeek()) baseOffset_ = stream_.Position();
  auto* filtered = dynamic_cast<IO::FilteredStream*>(&stream_);
  std::array<uint8_t, 4096> block;
  while (true) {
    int32_t n;
    if (filtered != nullptr) {
      n = filtered->Read(std::span<uint8_t>(block), token);
    } else {
      token.ThrowIfCancellationRequested();
      n = stream_.Read(std::span<uint8_t>(block));
    }
    if (n <= 0) break;
    data_.insert(data_.end(), block.begin(), block.begin() + n);
  }
}

size_t MimeParser::LineEnd(size_t from) const {
  const void* lf = from < data_.size() ? std::memchr(data_.data() + from, '\n', data_.size() - from) : nullptr;
  return lf == nullptr ? data_.size() : static_cast<size_t>(static_cast<const uint8_t*>(lf) - data_.data());
}

bool MimeParser::IsMboxMarker(size_t lineStart) const {
  return format_ == MimeFormat::MailboxFile && Offset(lineStart) >= contentEnd_ &&
         StartsWith(data_, lineStart, data_.size(), "From ");
}

BoundaryType MimeParser::CheckBoundary(size_t lineStart) {
  if (!bounds_) return BoundaryType::NotFound;
  if (IsMboxMarker(lineStart)) {
    matched_ = mbox_;
    return BoundaryType::OuterEndBoundary;
  }
  if (!StartsWith(data_, lineStart, data_.size(), "--")) return BoundaryType::NotFound;
  size_t end = LineEnd(lineStart);
  while (end > lineStart && IsTrailingSpace(data_[end - 1])) --end;
  size_t length = end - lineStart;
  const uint8_t* line = data_.data() + lineStart;
  bool inner = true;
  for (auto record = bounds_; record && record != mbox_; record = record->Outer, inner = false) {
    const auto& delimiter = record->DelimiterBytes;
    auto open = static_cast<size_t>(record->OpenDelimiterLength);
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

bool MimeParser::ParseHeaders(bool toplevel, std::vector<std::shared_ptr<Header>>& headers,
                              Platform::Bytes& preHeader, bool& endedAtBoundary) {
  endedAtBoundary = false;
  Platform::Bytes raw;
  size_t headerStart = 0;
  auto finish = [&] {
    if (raw.empty()) return;
    std::shared_ptr<Header> header;
    if (Header::TryParse(options_, raw, false, header) && header) {
      header->SetStreamOffset(baseOffset_ + static_cast<int64_t>(headerStart));
      headers.push_back(std::move(header));
    }
    raw.clear();
  };
  while (true) {
    if (pos_ >= data_.size()) {
      finish();
      return true;
    }
    size_t start = pos_;
    size_t lf = LineEnd(start);
    size_t next = lf < data_.size() ? lf + 1 : lf;
    size_t length = lf - start;
    if (length == 0 || (length == 1 && data_[start] == '\r')) {
      finish();
      pos_ = next;
      return true;
    }
    if (CheckBoundary(start) != BoundaryType::NotFound) {
      finish();
      endedAtBoundary = true;
      return true;
    }
    if (IsBlank(data_[start]) && !raw.empty()) {
      raw.insert(raw.end(), data_.begin() + static_cast<ptrdiff_t>(start), data_.begin() + static_cast<ptrdiff_t>(next));
      pos_ = next;
      continue;
    }
    finish();
    size_t i = start;
    while (i < lf && data_[i] != ':' && !IsBlank(data_[i]) && data_[i] >= 0x20 && data_[i] != 0x7F) ++i;
    bool valid = i > start;
    while (valid && i < lf && IsBlank(data_[i])) ++i;
    valid = valid && i < lf && data_[i] == ':';
    if (!valid && headers.empty()) {
      if (toplevel) {
        size_t at = start + (data_[start] == '>' ? 1 : 0);
        if (length <= 4 || !StartsWith(data_, at, lf, "From ")) return false;
      }
      if (preHeader.empty()) {
        preHeader.assign(data_.begin() + static_cast<ptrdiff_t>(start), data_.begin() + static_cast<ptrdiff_t>(next));
      }
      pos_ = next;
      continue;
    }
    headerStart = start;
    raw.assign(data_.begin() + static_cast<ptrdiff_t>(start), data_.begin() + static_cast<ptrdiff_t>(next));
    pos_ = next;
  }
}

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

MimeParser::ScanResult MimeParser::ScanContent(bool trim) {
  ScanResult result;
  result.start = pos_;
  bool sawLf = false;
  bool sawCrLf = false;
  boundary_ = BoundaryType::InputEnd;
  while (pos_ < data_.size()) {
    BoundaryType type = CheckBoundary(pos_);
    if (type != BoundaryType::NotFound) {
      boundary_ = type;
      break;
    }
    size_t lf = LineEnd(pos_);
    if (lf < data_.size()) {
      if (lf > pos_ && data_[lf - 1] == '\r') {
        sawCrLf = true;
      } else {
        sawLf = true;
      }
      pos_ = lf + 1;
    } else {
      pos_ = lf;
    }
  }
  result.end = pos_;
  result.empty = result.end == result.start;
  if (trim && boundary_ != BoundaryType::InputEnd) {
    if (result.end > result.start && data_[result.end - 1] == '\n') --result.end;
    if (result.end > result.start && data_[result.end - 1] == '\r') --result.end;
  }
  if (sawLf && sawCrLf) {
    result.style = LineEndingStyle::LfAndCrLf;
  } else if (sawCrLf) {
    result.style = LineEndingStyle::CrLf;
  } else if (sawLf) {
    result.style = LineEndingStyle::Lf;
  }
  return result;
}

void MimeParser::SkipLine(bool keepLineBreak) {
  size_t lf = LineEnd(pos_);
  if (keepLineBreak) {
    pos_ = lf > pos_ && lf < data_.size() && data_[lf - 1] == '\r' ? lf - 1 : lf;
  } else {
    pos_ = lf < data_.size() ? lf + 1 : lf;
  }
}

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

int32_t MimeParser::LineNumberAt(size_t pos) {
  // Positions mostly move forward, so the count continues from the last one asked for.
  if (pos >= linePos_) {
    lineNumber_ += static_cast<int32_t>(std::count(data_.begin() + static_cast<ptrdiff_t>(linePos_),
                                                   data_.begin() + static_cast<ptrdiff_t>(pos), '\n'));
  } else {
    lineNumber_ -= static_cast<int32_t>(std::count(data_.begin() + static_cast<ptrdiff_t>(pos),
                                                   data_.begin() + static_cast<ptrdiff_t>(linePos_), '\n'));
  }
  linePos_ = pos;
  return lineNumber_;
}

size_t MimeParser::EntityEnd() const {
  // A boundary line owns the line break before it.
  size_t end = pos_;
  if (boundary_ != BoundaryType::InputEnd && pos_ < data_.size() && end > 0 && data_[end - 1] == '\n') {
    --end;
    if (end > 0 && data_[end - 1] == '\r') --end;
  }
  return end;
}

void MimeParser::EndEntity(MimeEntityBeginEventArgs begin) {
  if (observer_ == nullptr) return;
  MimeEntityEndEventArgs end;
  static_cast<MimeEntityBeginEventArgs&>(end) = std::move(begin);
  size_t endPos = EntityEnd();
  end.EndOffset = Offset(endPos);
  end.HeadersEndOffset = std::min(end.HeadersEndOffset, end.EndOffset);
  auto beginPos = static_cast<size_t>(end.BeginOffset - baseOffset_);
  if (endPos > beginPos) {
    end.Lines = LineNumberAt(endPos) - end.LineNumber + (data_[endPos - 1] == '\n' ? 0 : 1);
  }
  observer_->OnMimeEntityEnd(end);
}

void MimeParser::Construct(const std::shared_ptr<MimeEntity>& entity, int32_t depth) {
  if (auto multipart = std::dynamic_pointer_cast<Multipart>(entity)) {
    ConstructMultipart(multipart, depth);
  } else if (auto message = std::dynamic_pointer_cast<MessagePart>(entity)) {
    ConstructMessagePart(message, depth);
  } else if (auto* part = dynamic_cast<MimePart*>(entity.get())) {
    ConstructLeaf(*part);
  } else {
    ScanContent(true);
  }
}

void MimeParser::ConstructLeaf(MimePart& part) {
  ScanResult scan = ScanContent(true);
  if (scan.empty) return;
  std::shared_ptr<Platform::Stream> stream;
  if (shared_) {
    stream = std::make_shared<IO::BoundStream>(shared_, Offset(scan.start), Offset(scan.end), true);
  } else {
    auto memory = std::make_shared<IO::MemoryBlockStream>();
    memory->Write(std::span<const uint8_t>(data_.data() + scan.start, scan.end - scan.start));
    memory->SetPosition(0);
    stream = std::move(memory);
  }
  auto content = std::make_shared<MimeContent>(std::move(stream), part.ContentTransferEncoding());
  content->SetNewLineFormat(scan.style);
  part.SetPayload(std::move(content));
}

void MimeParser::ConstructMultipart(const std::shared_ptr<Multipart>& multipart, int32_t depth) {
  auto boundary = multipart->ContentTypeValue()->Boundary();
  auto slice = [this](const ScanResult& scan) {
    return Platform::Bytes(data_.begin() + static_cast<ptrdiff_t>(scan.start),
                           data_.begin() + static_cast<ptrdiff_t>(scan.end));
  };
  if (!boundary) {
    ScanResult scan = ScanContent(false);
    if (scan.end > scan.start) multipart->SetPreambleBytes(slice(scan));
    return;
  }
  bounds_ = std::make_shared<Boundary>(*boundary, bounds_);
  ScanResult preamble = ScanContent(false);
  if (preamble.end > preamble.start) multipart->SetPreambleBytes(slice(preamble));
  while (boundary_ == BoundaryType::OwnBoundary) {
    SkipLine(false);
    if (pos_ >= data_.size()) {
      boundary_ = BoundaryType::InputEnd;
      break;
    }
    size_t headersStart = pos_;
    std::vector<std::shared_ptr<Header>> headers;
    Platform::Bytes preHeader;
    bool atBoundary = false;
    ParseHeaders(false, headers, preHeader, atBoundary);
    if (atBoundary && headers.empty()) {
      boundary_ = CheckBoundary(pos_);
      continue;
    }
    auto type = GetContentType(headers, multipart->ContentTypeValue());
    auto child = ParserOptions::CreateEntity(options_, type, headers, false, depth + 1);
    MimeEntityBeginEventArgs begin;
    if (observer_ != nullptr) {
      begin = {child, multipart, Offset(headersStart), LineNumberAt(headersStart), Offset(pos_)};
      observer_->OnMimeEntityBegin(begin);
    }
    Construct(child, depth + 1);
    EndEntity(std::move(begin));
    multipart->Add(std::move(child));
  }
  if (boundary_ == BoundaryType::OwnEndBoundary) {
    SkipLine(true);
    multipart->SetMissingEndBoundary(false);
    bounds_ = bounds_->Outer;
    ScanResult epilogue = ScanContent(true);
    if (epilogue.end > epilogue.start) multipart->SetEpilogueBytes(slice(epilogue));
  } else {
    PopBoundary();
  }
}

void MimeParser::ConstructMessagePart(const std::shared_ptr<MessagePart>& part, int32_t depth) {
  if (pos_ >= data_.size()) {
    boundary_ = BoundaryType::InputEnd;
    return;
  }
  BoundaryType type = CheckBoundary(pos_);
  if (type != BoundaryType::NotFound) {
    boundary_ = type;
    return;
  }
  size_t headersStart = pos_;
  std::vector<std::shared_ptr<Header>> headers;
  Platform::Bytes preHeader;
  bool atBoundary = false;
  ParseHeaders(false, headers, preHeader, atBoundary);
  auto message = std::make_shared<MimeMessage>(options_, headers, RfcComplianceMode::Tolerant);
  if (!preHeader.empty()) message->SetMboxFromLine(std::move(preHeader));
  auto body = ParserOptions::CreateEntity(options_, GetContentType(headers, nullptr), headers, true, depth + 1);
  MimeMessageBeginEventArgs messageBegin;
  MimeEntityBeginEventArgs bodyBegin;
  if (observer_ != nullptr) {
    messageBegin = {message, part, Offset(headersStart), LineNumberAt(headersStart), Offset(pos_)};
    bodyBegin = {body, nullptr, Offset(headersStart), messageBegin.LineNumber, Offset(pos_)};
    observer_->OnMimeMessageBegin(messageBegin);
    observer_->OnMimeEntityBegin(bodyBegin);
  }
  Construct(body, depth + 1);
  message->SetMessageBody(std::move(body));
  part->SetEmbeddedMessage(message);
  if (observer_ != nullptr) {
    EndEntity(std::move(bodyBegin));
    MimeMessageEndEventArgs end;
    static_cast<MimeMessageBeginEventArgs&>(end) = std::move(messageBegin);
    end.EndOffset = Offset(EntityEnd());
    end.HeadersEndOffset = std::min(end.HeadersEndOffset, end.EndOffset);
    observer_->OnMimeMessageEnd(end);
  }
}

std::shared_ptr<MimeMessage> MimeParser::ParseMessage(const Platform::CancellationToken& token) {
  ReadInput(token);
  if (exhausted_) throw Platform::FormatException("End of stream.");
  if (pos_ == 0 && !data_.empty() && data_[0] == 0xEF) {
    if (data_.size() >= 3 && data_[1] == 0xBB && data_[2] == 0xBF) {
      pos_ = 3;
    } else {
      exhausted_ = true;
      throw Platform::FormatException("End of stream.");
    }
  }
  if (pos_ >= data_.size()) {
    exhausted_ = true;
    throw Platform::FormatException("End of stream.");
  }
  Platform::Bytes marker;
  if (format_ == MimeFormat::MailboxFile) {
    // Lines up to the next "From " line are skipped; the marker itself is kept with the message.
    contentEnd_ = 0;
    while (pos_ < data_.size() && !IsMboxMarker(pos_)) SkipLine(false);
    if (pos_ >= data_.size()) {
      exhausted_ = true;
      throw Platform::FormatException("Failed to find mbox From marker.");
    }
    size_t start = pos_;
    SkipLine(false);
    marker.assign(data_.begin() + static_cast<ptrdiff_t>(start), data_.begin() + static_cast<ptrdiff_t>(pos_));
  }
  bounds_ = mbox_;
  matched_.reset();
  boundary_ = BoundaryType::NotFound;
  size_t headersStart = pos_;
  std::vector<std::shared_ptr<Header>> headers;
  Platform::Bytes preHeader;
  bool atBoundary = false;
  if (!ParseHeaders(true, headers, preHeader, atBoundary)) {
    throw Platform::FormatException("Failed to parse message headers.");
  }
  auto message = std::make_shared<MimeMessage>(options_, headers, RfcComplianceMode::Tolerant);
  if (!marker.empty()) message->SetMboxFromLine(std::move(marker));
  if (format_ == MimeFormat::MailboxFile && options_->MboxContentLength()) {
    for (const auto& header : headers) {
      if (!Platform::EqualsOrdinalIgnoreCase(header->FieldName(), "Content-Length")) continue;
      // The first such header counts, and only when its raw value is white space and digits.
      const auto& value = header->ValueBytes();
      size_t i = 0;
      while (i < value.size() && IsBlank(value[i])) ++i;
      size_t digits = i;
      int64_t length = 0;
      while (i < value.size() && value[i] >= '0' && value[i] <= '9' && length < (int64_t{1} << 50)) {
        length = length * 10 + (value[i++] - '0');
      }
      if (digits > 0 && i > digits) contentEnd_ = Offset(pos_) + length;
      break;
    }
  }
  auto body = ParserOptions::CreateEntity(options_, GetContentType(headers, nullptr), headers, true, 0);
  MimeMessageBeginEventArgs messageBegin;
  MimeEntityBeginEventArgs bodyBegin;
  if (observer_ != nullptr) {
    messageBegin = {message, nullptr, Offset(headersStart), LineNumberAt(headersStart), Offset(pos_)};
    bodyBegin = {body, nullptr, Offset(headersStart), messageBegin.LineNumber, Offset(pos_)};
    observer_->OnMimeMessageBegin(messageBegin);
    observer_->OnMimeEntityBegin(bodyBegin);
  }
  Construct(body, 0);
  message->SetMessageBody(std::move(body));
  if (format_ == MimeFormat::MailboxFile) {
    // The body stopped at the next "From " line or at the end of the input.
    while (pos_ < data_.size() && !IsMboxMarker(pos_)) SkipLine(false);
  }
  if (pos_ >= data_.size()) exhausted_ = true;
  if (observer_ != nullptr) {
    EndEntity(std::move(bodyBegin));
    MimeMessageEndEventArgs end;
    static_cast<MimeMessageBeginEventArgs&>(end) = std::move(messageBegin);
    end.EndOffset = Offset(EntityEnd());
    end.HeadersEndOffset = std::min(end.HeadersEndOffset, end.EndOffset);
    observer_->OnMimeMessageEnd(end);
  }
  return message;
}

}  // namespace Missive
