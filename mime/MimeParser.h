// File: mime/MimeParser.h
//
// Turns a byte stream holding one message into a MimeMessage and its entity tree. The input is
// read once into memory and scanned line by line: header blocks, boundary lines (an innermost
// boundary, its closing form, or an enclosing one), content with its line-ending statistics, the
// preamble and the epilogue. Structural problems never throw once the headers are read: a missing
// closing boundary is remembered so it is not invented on output. Entity classes come from
// ParserOptions::CreateEntity, which also stops opening multiparts and embedded messages at
// MimeNestingLimit, so the recursion is bounded.
//
// Example:
//   MimeParser parser(ParserOptions::Default(), stream, MimeFormat::OneEntity, false);
//   auto message = parser.ParseMessage();
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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

namespace Missive {

enum class MimeFormat : int32_t { OneEntity = 0, MailboxFile = 1 };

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
  // ArgumentNullException ("options"); the MailboxFile format raises NotSupportedException.
  MimeParser(std::shared_ptr<ParserOptions> options, Platform::Stream& stream, MimeFormat format = MimeFormat::OneEntity,
             bool persistent = false);

  // FormatException "End of stream." (empty input, or a broken byte-order mark) or "Failed to
  // parse message headers." (the first line is neither a header nor an mbox "From " line).
  std::shared_ptr<MimeMessage> ParseMessage(const Platform::CancellationToken& token = {});

 private:
  struct ScanResult {
    size_t start = 0;
    size_t end = 0;
    bool empty = true;
    std::optional<LineEndingStyle> style;
  };

  void ReadInput(const Platform::CancellationToken& token);
  size_t LineEnd(size_t from) const;  // index of the LF ending the line at from, or size
  BoundaryType CheckBoundary(size_t lineStart);
  bool ParseHeaders(bool toplevel, std::vector<std::shared_ptr<Header>>& headers, Platform::Bytes& preHeader,
                    bool& endedAtBoundary);
  std::shared_ptr<ContentType> GetContentType(const std::vector<std::shared_ptr<Header>>& headers,
                                              const std::shared_ptr<ContentType>& parent) const;
  ScanResult ScanContent(bool trim);
  void Construct(const std::shared_ptr<MimeEntity>& entity, int32_t depth);
  void ConstructLeaf(MimePart& part);
  void ConstructMultipart(Multipart& multipart, int32_t depth);
  void ConstructMessagePart(MessagePart& part, int32_t depth);
  void PopBoundary();
  void SkipLine(bool keepLineBreak);

  std::shared_ptr<ParserOptions> options_;
  Platform::Stream& stream_;
  Platform::Bytes data_;
  size_t pos_ = 0;
  int64_t baseOffset_ = 0;
  bool read_ = false;
  std::shared_ptr<Boundary> bounds_;
  std::shared_ptr<Boundary> matched_;
  BoundaryType boundary_ = BoundaryType::NotFound;
};

}  // namespace Missive
