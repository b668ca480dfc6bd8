// File: mime/Header.h
//
// One header field: its name, its well-known id and its value in two forms, the decoded text
// (Value) and the exact bytes written after the colon (ValueBytes). Program code sets text with
// SetValue, which formats it through one table from header id to encoder: addresses re-encoded,
// message ids never folded, Content-Type, Content-Disposition and Authentication-Results
// re-parsed, References, Received, DKIM and ARC signatures, Disposition-Notification-Options and
// the List-* commands folded by their own rules (the structured folders below), everything else
// unstructured text with RFC 2047 encoded words, folded. Entity code hands over ready bytes; the
// parser keeps the bytes it read, malformed lines included, so they are written back unchanged.
//
// Character counts against the fold width are UTF-16 code units.
//
// Example:
//   Header subject(Platform::Encoding::UTF8(), HeaderId::Subject, "Grüße");
//   subject.ValueBytes();  // " =?utf-8?b?R3LDvMOfZQ==?=\r\n"
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mime/FormatOptions.h"
#include "mime/HeaderId.h"
#include "mime/ParserOptions.h"
#include "platform/Bytes.h"
#include "platform/Encoding.h"
#include "platform/Event.h"

namespace Missive {

class Header {
 public:
  // A slice of a text: Source[StartIndex, StartIndex + ByteCount), CharCount UTF-16 code units.
  struct Word {
    std::string_view Source;
    size_t StartIndex = 0;
    size_t ByteCount = 0;
    int32_t CharCount = 0;
    std::string_view Text() const noexcept { return Source.substr(StartIndex, ByteCount); }
  };

  // A known header with a text value. ArgumentNullException ("encoding") for a null charset,
  // ArgumentOutOfRangeException ("id") for Unknown; ParseException from SetValue for a
  // Content-Type or Content-Disposition value that does not parse.
  Header(std::shared_ptr<const Platform::Encoding> charset, HeaderId id, std::string_view value);
  // Any header with a text value: ArgumentNullException ("encoding"), then ValidateFieldName.
  Header(std::shared_ptr<const Platform::Encoding> charset, std::string_view field, std::string_view value);
  // A header whose raw value was formatted by its caller (entity and message code); nothing is
  // formatted here. ArgumentNullException ("options").
  Header(std::shared_ptr<ParserOptions> options, HeaderId id, std::string_view field, Platform::Bytes value);
  // What TryParse makes: field bytes as read (or the whole line when malformed).
  Header(std::shared_ptr<ParserOptions> options, Platform::Bytes field, Platform::Bytes value, bool malformed);
  virtual ~Header() = default;
  Header(const Header&) = delete;
  Header& operator=(const Header&) = delete;

  // ArgumentException ("field"): "Header field names are not allowed to be empty." for an empty
  // name, "Illegal characters in header field name." for a character outside 33-126 or a colon.
  static void ValidateFieldName(std::string_view field);

  const std::shared_ptr<ParserOptions>& DecodeOptions() const noexcept { return options_; }
  const Platform::Bytes& FieldBytes() const noexcept { return fieldBytes_; }
  const Platform::Bytes& ValueBytes() const noexcept { return valueBytes_; }
  const std::string& FieldName() const noexcept { return fieldName_; }
  HeaderId KnownId() const noexcept { return id_; }
  bool Malformed() const noexcept { return malformed_; }
  const std::optional<int64_t>& StreamOffset() const noexcept { return streamOffset_; }
  void SetStreamOffset(std::optional<int64_t> value) noexcept { streamOffset_ = value; }

  // Raised each time SetValue succeeds, also when the value did not change.
  Platform::Event<>& Changed() noexcept { return changed_; }

  // The decoded, unfolded value; computed from ValueBytes on first read and kept.
  const std::string& Value() const;

  // SetValue: formats the value (trimmed and unfolded) and stores text and bytes together, then
  // raises Changed. ArgumentNullException ("encoding") for a null charset. When formatting raises
  // (ParseException for Content-Type and Content-Disposition) the header stays exactly as it was.
  void SetValue(const FormatOptions& format, const std::shared_ptr<const Platform::Encoding>& charset,
                std::string_view value);

  // FormatRawValue: the raw value bytes of a text by the encoder this header's id uses.
  virtual Platform::Bytes FormatRawValue(const FormatOptions& options,
                                         const std::shared_ptr<const Platform::Encoding>& charset,
                                         std::string_view value) const;

  // GetRawValue: the bytes to write after the colon: ValueBytes, or with International output the
  // value re-encoded as UTF-8 where the header's kind allows (the stored bytes when that fails).
  Platform::Bytes GetRawValue(const FormatOptions& options) const;

  // The field name alone for a malformed header, else FieldName + ": " + Value.
  virtual std::string ToString() const;

  // Unfold: the text without leading and trailing white space (Unicode white space) and without
  // any CR or LF between; "" for a text of white space only.
  static std::string Unfold(std::string_view text);
  // Space, tab, CR and LF.
  static bool IsWhiteSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  // TryParse: one header from its bytes (line end and continuation lines included). Without a
  // colon after the field name the header is malformed (kept whole), or with strict set the result
  // is false and header null. With strict set a value that does not end in LF gets the default new
  // line.
  [[nodiscard]] static bool TryParse(std::shared_ptr<ParserOptions> options, std::span<const uint8_t> text,
                                     bool strict, std::shared_ptr<Header>& header);

  // The name of the encoder that formats values of id: "Unstructured", "Address", "ContentType",
  // "ContentDisposition", "MessageId", "AuthenticationResults", "DkimOrArcSignature",
  // "DispositionNotificationOptions", "MailingListCommand", "Received" or "References".
  static std::string_view RawValueEncoderName(HeaderId id) noexcept;

  // ---- Structured folders -------------------------------------------------------------------
  // Each takes the value text (unfolded, as SetValue passes it) and returns the complete raw value:
  // a leading space, the folded text, the options' new line, in the charset's bytes. None fails.
  // Columns count UTF-16 code units; the first line starts after "<field>:".

  // The message ids of the value in angle brackets, several to a line.
  static Platform::Bytes EncodeReferencesHeader(const FormatOptions& options,
                                                const std::shared_ptr<const Platform::Encoding>& charset,
                                                std::string_view field, std::string_view value);
  // Folds between the clauses of a Received value ("from x.example (comment)", "by y.example",
  // "id <...>;", the date), never inside one.
  static Platform::Bytes EncodeReceivedHeader(const FormatOptions& options,
                                              const std::shared_ptr<const Platform::Encoding>& charset,
                                              std::string_view field, std::string_view value);
  // A tag list (name=value;) without its white space: b= and bh= start their own lines, an h= list
  // folds at ':', a z= list at '|', any other tag longer than a line is cut anywhere.
  static Platform::Bytes EncodeDkimOrArcSignatureHeader(const FormatOptions& options,
                                                        const std::shared_ptr<const Platform::Encoding>& charset,
                                                        std::string_view field, std::string_view value);
  // A parameter list (name=value;) without its white space, folded between parameters.
  static Platform::Bytes EncodeDispositionNotificationOptions(const FormatOptions& options,
                                                              const std::shared_ptr<const Platform::Encoding>& charset,
                                                              std::string_view field, std::string_view value);
  // Bracketed URLs kept whole, commas, words and comments; comments become RFC 2047 encoded words
  // unless the output is International.
  static Platform::Bytes EncodeMailingListCommandHeader(const FormatOptions& options,
                                                        const std::shared_ptr<const Platform::Encoding>& charset,
                                                        std::string_view field, std::string_view value);

  // One token of a Received value: a byte range of the value in the charset's bytes.
  struct ReceivedToken {
    int32_t StartIndex = 0;
    int32_t Length = 0;
  };
  // Moves index past the value that follows a Received keyword.
  using ReceivedTokenSkipValueFunc = void (*)(std::span<const uint8_t> text, int32_t& index);
  struct ReceivedTokenValue {
    std::string_view Atom;
    ReceivedTokenSkipValueFunc Skip;
  };
  // "from", "by", "via" (a domain), "with" (an atom), "id" (a message id), "for" (an address).
  static const std::array<ReceivedTokenValue, 6>& ReceivedKeywords() noexcept;
  static void ReceivedTokenSkipAtom(std::span<const uint8_t> text, int32_t& index);
  static void ReceivedTokenSkipDomain(std::span<const uint8_t> text, int32_t& index);
  static void ReceivedTokenSkipAddress(std::span<const uint8_t> text, int32_t& index);
  static void ReceivedTokenSkipMessageId(std::span<const uint8_t> text, int32_t& index);
  // The tokens of a Received value's bytes, in order.
  static std::vector<ReceivedToken> TokenizeReceived(std::span<const uint8_t> text);

  // International folding (no encoded words): the value folded after "<field>:" at white space,
  // words longer than a line cut into chunks, ending in the options' new line. UTF-8 text.
  static std::string Fold(const FormatOptions& options, std::string_view field, std::string_view value);
  // The alternating runs of white space and non-white-space of text, in order.
  static std::vector<Word> TokenizeText(std::string_view text);
  // Cuts a word into chunks for a line that is at column: every chunk holds at least one whole
  // character and never half a surrogate pair; a chunk is at most FoldWidth - column long, or, when
  // the room left is smaller than the next character, at most FoldWidth - 1 (for a new line).
  static std::vector<Word> Break(const FormatOptions& options, const Word& word, int32_t column);

 private:
  Platform::Bytes EncodeUnstructured(const FormatOptions& options,
                                     const std::shared_ptr<const Platform::Encoding>& charset,
                                     std::string_view value) const;
  Platform::Bytes EncodeAddress(const FormatOptions& options, const std::shared_ptr<const Platform::Encoding>& charset,
                                std::string_view value) const;
  Platform::Bytes EncodeContentType(const FormatOptions& options,
                                    const std::shared_ptr<const Platform::Encoding>& charset,
                                    std::string_view value) const;
  Platform::Bytes EncodeContentDisposition(const FormatOptions& options,
                                           const std::shared_ptr<const Platform::Encoding>& charset,
                                           std::string_view value) const;
  Platform::Bytes EncodeMessageId(const FormatOptions& options,
                                  const std::shared_ptr<const Platform::Encoding>& charset,
                                  std::string_view value) const;

  Platform::Bytes EncodeAuthenticationResults(const FormatOptions& options,
                                              const std::shared_ptr<const Platform::Encoding>& charset,
                                              std::string_view value) const;
  Platform::Bytes EncodeReferences(const FormatOptions& options,
                                   const std::shared_ptr<const Platform::Encoding>& charset,
                                   std::string_view value) const;
  Platform::Bytes EncodeReceived(const FormatOptions& options, const std::shared_ptr<const Platform::Encoding>& charset,
                                 std::string_view value) const;
  Platform::Bytes EncodeDkimOrArcSignature(const FormatOptions& options,
                                           const std::shared_ptr<const Platform::Encoding>& charset,
                                           std::string_view value) const;
  Platform::Bytes EncodeDispositionNotification(const FormatOptions& options,
                                                const std::shared_ptr<const Platform::Encoding>& charset,
                                                std::string_view value) const;
  Platform::Bytes EncodeMailingListCommand(const FormatOptions& options,
                                           const std::shared_ptr<const Platform::Encoding>& charset,
                                           std::string_view value) const;

  using Encoder = Platform::Bytes (Header::*)(const FormatOptions&, const std::shared_ptr<const Platform::Encoding>&,
                                              std::string_view) const;
  struct EncoderEntry {
    Encoder encode;
    std::string_view name;
  };
  static const EncoderEntry& EncoderFor(HeaderId id) noexcept;

  std::shared_ptr<ParserOptions> options_;
  Platform::Bytes fieldBytes_;
  mutable std::optional<std::string> text_;
  Platform::Bytes valueBytes_;
  std::string fieldName_;
  HeaderId id_ = HeaderId::Unknown;
  bool malformed_ = false;
  std::optional<int64_t> streamOffset_;
  Platform::Event<> changed_;
};

}  // namespace Missive
