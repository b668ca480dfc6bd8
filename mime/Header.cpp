/*
 * Holds one header field as its name, a HeaderId, the raw value bytes and a lazily decoded text
 * value. The public constructors validate their input and store a value formatted by SetValue. The
 * parser constructors keep the bytes as they were read and decode them only when Value() is first
 * asked for. Formatting goes through EncoderFor, a table from HeaderId to a member-function
 * encoder, so address, content-type and similar fields are re-parsed and written in their own
 * syntax. GetRawValue re-encodes some kinds as UTF-8 for international output. Fold wraps such
 * text by UTF-16 units.
 */
#include "mime/Header.h"

#include <array>
#include <utility>

#include "mime/AuthenticationResults.h"
#include "mime/ContentDisposition.h"
#include "mime/ContentType.h"
#include "mime/InternetAddressList.h"
#include "mime/utils/ByteExtensions.h"
#include "mime/utils/CharsetUtils.h"
#include "mime/utils/Rfc2047.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace Missive {

namespace {

using Utils::CharType;
using Utils::ByteExtensions::Is;

// Columns are counted in UTF-16 code units, the same unit TokenizeText and Break use.
int32_t Length16(std::string_view text) { return static_cast<int32_t>(Platform::Utf16Length(text)); }

// The UTF-8 bytes are copied as they are, with no conversion.
Platform::Bytes ToBytes(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

// One byte per character: bytes 128-255 become U+0080..U+00FF.
std::string Latin1Text(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size());
  // A byte such as 0xE9 becomes the two UTF-8 bytes of U+00E9, so every raw byte survives as one
  // character.
  for (const uint8_t b : bytes) Platform::AppendUtf8(text, b);
  return text;
}

// The raw value of an address list: folded after "<field>: ", UTF-8 with International output,
// else ASCII.
Platform::Bytes EncodeAddressList(const FormatOptions& options, std::string_view field,
                                  const InternetAddressList& list) {
  // The value starts with the space after the colon, and the column already counts "<field>: ".
  // For "To" it starts at 4.
  std::string builder = " ";
  int32_t column = Length16(field) + 2;
  list.Encode(options, builder, true, column);
  builder.append(options.NewLine());
  if (options.International()) return ToBytes(builder);
  return Platform::Encoding::ASCII()->GetBytes(builder);
}

}  // namespace

// ---- Construction ---------------------------------------------------------------------------

Header::Header(std::shared_ptr<const Platform::Encoding> charset, HeaderId id, std::string_view value) {
  // An id outside 0..Count - 1 is refused before anything is stored. The field name is the id's
  // canonical name.
  if (!charset) throw Platform::ArgumentNullException("encoding");
  const auto number = static_cast<int32_t>(id);
  if (number < 0 || number >= HeaderIdExtensions::Count) throw Platform::ArgumentOutOfRangeException("id");
  // Each header gets its own clone of the parser options, used later to decode and re-parse its
  // value.
  options_ = ParserOptions::Default()->Clone();
  fieldName_ = std::string(HeaderIdExtensions::ToHeaderName(id));
  id_ = id;
  fieldBytes_ = ToBytes(fieldName_);
  // This formats with the default options. Changed is raised here, before any handler could have
  // subscribed.
  SetValue(FormatOptions::Default(), charset, value);
}

Header::Header(std::shared_ptr<const Platform::Encoding> charset, std::string_view field, std::string_view value) {
  if (!charset) throw Platform::ArgumentNullException("encoding");
  ValidateFieldName(field);
  options_ = ParserOptions::Default()->Clone();
  fieldName_ = std::string(field);
  id_ = HeaderIdExtensions::ToHeaderId(field);
  fieldBytes_ = ToBytes(fieldName_);
  SetValue(FormatOptions::Default(), charset, value);
}

// The raw value is kept as given, with no validation or formatting. text_ stays empty until
// Value() decodes it.
Header::Header(std::shared_ptr<ParserOptions> options, HeaderId id, std::string_view field, Platform::Bytes value)
    : options_(std::move(options)),
      fieldBytes_(ToBytes(field)),
      valueBytes_(std::move(value)),
      fieldName_(field),
      id_(id) {
  if (!options_) throw Platform::ArgumentNullException("options");
}

// The field bytes may carry blanks before the colon, since TryParse keeps them. The name is cut at
// the first blank, so "Subject \t" gives "Subject". A malformed line keeps all of its bytes as the
// name.
Header::Header(std::shared_ptr<ParserOptions> options, Platform::Bytes field, Platform::Bytes value, bool malformed)
    : options_(std::move(options)), fieldBytes_(std::move(field)), valueBytes_(std::move(value)), malformed_(malformed) {
  if (!options_) throw Platform::ArgumentNullException("options");
  size_t length = 0;
  if (malformed_) {
    length = fieldBytes_.size();
  } else {
    while (length < fieldBytes_.size() && !Utils::ByteExtensions::IsBlank(fieldBytes_[length])) ++length;
  }
  fieldName_ = Latin1Text(std::span(fieldBytes_).first(length));
  id_ = HeaderIdExtensions::ToHeaderId(fieldName_);
}

void Header::ValidateFieldName(std::string_view field) {
  if (field.empty()) throw Platform::ArgumentException("Header field names are not allowed to be empty.", "field");
  for (const char ch : field) {
    const auto c = static_cast<uint8_t>(ch);
    // Bytes of 127 and above are refused, so a UTF-8 name with non-ASCII characters always fails.
    if (c >= 127 || !Is(c, CharType::IsFieldText)) {
      throw Platform::ArgumentException("Illegal characters in header field name.", "field");
    }
  }
}

// ---- Value ----------------------------------------------------------------------------------

const std::string& Header::Value() const {
  // The value is decoded once with the header's own parser options, then unfolded and cached.
  // SetValue replaces the cache directly.
  if (!text_) text_ = Unfold(Utils::Rfc2047::DecodeText(*options_, valueBytes_));
  return *text_;
}

void Header::SetValue(const FormatOptions& format, const std::shared_ptr<const Platform::Encoding>& charset,
                      std::string_view value) {
  if (!charset) throw Platform::ArgumentNullException("encoding");
  // The trimmed, unfolded input becomes what Value() returns, rather than a decode of the
  // formatted bytes.
  std::string text = Unfold(Platform::Trim(value));
  // Formatting may raise: nothing is stored until it succeeded.
  Platform::Bytes bytes = FormatRawValue(format, charset, text);
  text_ = std::move(text);
  valueBytes_ = std::move(bytes);
  // Changed is raised only after both the text and the bytes were replaced.
  changed_.Raise();
}

std::string Header::Unfold(std::string_view text) {
  // A value that is only white space becomes empty.
  if (Platform::IsNullOrWhiteSpace(text)) return std::string();
  const std::string_view trimmed = Platform::Trim(text);
  std::string result;
  result.reserve(trimmed.size());
  // Every CR and LF is dropped but the blanks after them stay, so "a\r\n b" becomes "a b".
  for (const char c : trimmed) {
    if (c != '\r' && c != '\n') result.push_back(c);
  }
  return result;
}

std::string Header::ToString() const {
  // A malformed header has no value, so the whole raw line is its text.
  if (malformed_) return fieldName_;
  return fieldName_ + ": " + Value();
}

// ---- Formatting -----------------------------------------------------------------------------

const Header::EncoderEntry& Header::EncoderFor(HeaderId id) noexcept {
  // The entries are function-local statics, built once with initialization that is thread-safe in
  // C++11 and later. Each one pairs an encoder with the name that RawValueEncoderName returns.
  static const EncoderEntry unstructured{&Header::EncodeUnstructured, "Unstructured"};
  static const EncoderEntry address{&Header::EncodeAddress, "Address"};
  static const EncoderEntry contentType{&Header::EncodeContentType, "ContentType"};
  static const EncoderEntry contentDisposition{&Header::EncodeContentDisposition, "ContentDisposition"};
  static const EncoderEntry messageId{&Header::EncodeMessageId, "MessageId"};
  static const EncoderEntry authenticationResults{&Header::EncodeAuthenticationResults, "AuthenticationResults"};
  static const EncoderEntry signature{&Header::EncodeDkimOrArcSignature, "DkimOrArcSignature"};
  static const EncoderEntry notificationOptions{&Header::EncodeDispositionNotification,
                                                "DispositionNotificationOptions"};
  static const EncoderEntry listCommand{&Header::EncodeMailingListCommand, "MailingListCommand"};
  static const EncoderEntry received{&Header::EncodeReceived, "Received"};
  static const EncoderEntry references{&Header::EncodeReferences, "References"};

  static const std::array<const EncoderEntry*, HeaderIdExtensions::Count> table = [] {
    std::array<const EncoderEntry*, HeaderIdExtensions::Count> built{};
    // Every id starts as Unstructured, and only the listed ids are overridden.
    built.fill(&unstructured);
    auto set = [&built](HeaderId id, const EncoderEntry& entry) { built[static_cast<size_t>(id)] = &entry; };
    set(HeaderId::ArcAuthenticationResults, authenticationResults);
    set(HeaderId::AuthenticationResults, authenticationResults);
    for (HeaderId id : {HeaderId::ArcMessageSignature, HeaderId::ArcSeal, HeaderId::DkimSignature}) set(id, signature);
    set(HeaderId::DispositionNotificationOptions, notificationOptions);
    for (HeaderId id : {HeaderId::ListArchive, HeaderId::ListHelp, HeaderId::ListOwner, HeaderId::ListPost,
                        HeaderId::ListSubscribe, HeaderId::ListUnsubscribe}) {
      set(id, listCommand);
    }
    set(HeaderId::Received, received);
    set(HeaderId::References, references);
    for (HeaderId id : {HeaderId::Bcc, HeaderId::Cc, HeaderId::DispositionNotificationTo, HeaderId::From,
                        HeaderId::ReplyTo, HeaderId::ResentBcc, HeaderId::ResentCc, HeaderId::ResentFrom,
                        HeaderId::ResentReplyTo, HeaderId::ResentSender, HeaderId::ResentTo, HeaderId::Sender,
                        HeaderId::To}) {
      set(id, address);
    }
    set(HeaderId::ContentDisposition, contentDisposition);
    set(HeaderId::ContentType, contentType);
    for (HeaderId id : {HeaderId::ContentId, HeaderId::InReplyTo, HeaderId::MessageId, HeaderId::OriginalMessageId,
                        HeaderId::ResentMessageId}) {
      set(id, messageId);
    }
    return built;
  }();

  const auto number = static_cast<int32_t>(id);
  // Ids outside the table fall back to Unstructured instead of indexing past its end.
  if (number < 0 || number >= HeaderIdExtensions::Count) return unstructured;
  return *table[static_cast<size_t>(number)];
}

std::string_view Header::RawValueEncoderName(HeaderId id) noexcept { return EncoderFor(id).name; }

Platform::Bytes Header::FormatRawValue(const FormatOptions& options,
                                       const std::shared_ptr<const Platform::Encoding>& charset,
                                       std::string_view value) const {
  if (!charset) throw Platform::ArgumentNullException("charset");
  // The encoder is called as a member of this header, because encoders read fieldName_ and
  // options_.
  return (this->*EncoderFor(id_).encode)(options, charset, value);
}

Platform::Bytes Header::EncodeUnstructured(const FormatOptions& options,
                                           const std::shared_ptr<const Platform::Encoding>& charset,
                                           std::string_view value) const {
  // International output uses no encoded-words: the UTF-8 text is folded directly. Otherwise the
  // text is turned into RFC 2047 words first and then folded.
  if (options.International()) return ToBytes(Fold(options, fieldName_, value));
  const Platform::Bytes encoded = Utils::Rfc2047::EncodeText(options, charset, value);
  return Utils::Rfc2047::FoldUnstructuredHeader(options, fieldName_, encoded);
}

Platform::Bytes Header::EncodeAddress(const FormatOptions& options,
                                      const std::shared_ptr<const Platform::Encoding>& charset,
                                      std::string_view value) const {
  std::shared_ptr<InternetAddressList> list;
  // A value that does not parse as an address list is still written, as unstructured text.
  if (!InternetAddressList::TryParse(*options_, value, list)) return EncodeUnstructured(options, charset, value);
  return EncodeAddressList(options, fieldName_, *list);
}

Platform::Bytes Header::EncodeContentType(const FormatOptions& options,
                                          const std::shared_ptr<const Platform::Encoding>& charset,
                                          std::string_view value) const {
  // Unlike the address and authentication-results encoders, this has no fallback to unstructured
  // text.
  return ToBytes(ContentType::Parse(*options_, value)->Encode(options, charset));
}

Platform::Bytes Header::EncodeContentDisposition(const FormatOptions& options,
                                                 const std::shared_ptr<const Platform::Encoding>& charset,
                                                 std::string_view value) const {
  return ToBytes(ContentDisposition::Parse(*options_, value)->Encode(options, charset));
}

Platform::Bytes Header::EncodeMessageId(const FormatOptions& options,
                                        const std::shared_ptr<const Platform::Encoding>& charset,
                                        std::string_view value) const {
  // Message ids are written after one space with no folding, ending in the new line.
  std::string text = " ";
  text.append(value);
  text.append(options.NewLine());
  return charset->GetBytes(text);
}

Platform::Bytes Header::EncodeAuthenticationResults(const FormatOptions& options,
                                                    const std::shared_ptr<const Platform::Encoding>& charset,
                                                    std::string_view value) const {
  // The view's characters are reinterpreted as bytes without copying. Parsing does not throw; a
  // failure falls back to unstructured text.
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(value.data()), value.size());
  int32_t index = 0;
  std::shared_ptr<Cryptography::AuthenticationResults> results;
  if (!Cryptography::AuthenticationResults::TryParse(bytes, index, static_cast<int32_t>(bytes.size()), false,
                                                      results)) {
    return EncodeUnstructured(options, charset, value);
  }
  std::string builder;
  // The start column counts the field name and its colon.
  results->Encode(options, builder, Length16(fieldName_) + 1);
  return charset->GetBytes(builder);
}

// These wrappers give each table entry the same member signature, and they pass fieldName_ to the
// shared free encoders.
Platform::Bytes Header::EncodeReferences(const FormatOptions& options,
                                         const std::shared_ptr<const Platform::Encoding>& charset,
                                         std::string_view value) const {
  return EncodeReferencesHeader(options, charset, fieldName_, value);
}

Platform::Bytes Header::EncodeReceived(const FormatOptions& options,
                                       const std::shared_ptr<const Platform::Encoding>& charset,
                                       std::string_view value) const {
  return EncodeReceivedHeader(options, charset, fieldName_, value);
}

Platform::Bytes Header::EncodeDkimOrArcSignature(const FormatOptions& options,
                                                 const std::shared_ptr<const Platform::Encoding>& charset,
                                                 std::string_view value) const {
  return EncodeDkimOrArcSignatureHeader(options, charset, fieldName_, value);
}

Platform::Bytes Header::EncodeDispositionNotification(const FormatOptions& options,
                                                      const std::shared_ptr<const Platform::Encoding>& charset,
                                                      std::string_view value) const {
  return EncodeDispositionNotificationOptions(options, charset, fieldName_, value);
}

Platform::Bytes Header::EncodeMailingListCommand(const FormatOptions& options,
                                                 const std::shared_ptr<const Platform::Encoding>& charset,
                                                 std::string_view value) const {
  return EncodeMailingListCommandHeader(options, charset, fieldName_, value);
}

Platform::Bytes Header::GetRawValue(const FormatOptions& options) const {
  // Without International the stored bytes are returned unchanged, whatever their kind.
  if (!options.International()) return valueBytes_;
  const std::shared_ptr<const Platform::Encoding>& utf8 = Utils::CharsetUtils::StrictUtf8();
  // The case is chosen by the encoder pointer, so every id sharing an entry (for example the
  // thirteen address ids) gets the same treatment. A parse failure returns the stored bytes.
  const Encoder encode = EncoderFor(id_).encode;
  if (encode == &Header::EncodeContentType) {
    std::shared_ptr<ContentType> type;
    if (!ContentType::TryParse(*options_, valueBytes_, type)) return valueBytes_;
    return ToBytes(type->Encode(options, utf8));
  }
  if (encode == &Header::EncodeContentDisposition) {
    std::shared_ptr<ContentDisposition> disposition;
    if (!ContentDisposition::TryParse(*options_, valueBytes_, disposition)) return valueBytes_;
    return ToBytes(disposition->Encode(options, utf8));
  }
  if (encode == &Header::EncodeAddress) {
    std::shared_ptr<InternetAddressList> list;
    if (!InternetAddressList::TryParse(*options_, valueBytes_, 0, static_cast<int32_t>(valueBytes_.size()), list)) {
      return valueBytes_;
    }
    return EncodeAddressList(options, fieldName_, *list);
  }
  if (encode == &Header::EncodeMailingListCommand) {
    // Mailing-list and unstructured values are re-encoded from the decoded Value(), not from the
    // raw bytes.
    return EncodeMailingListCommandHeader(options, utf8, fieldName_, Value());
  }
  if (encode == &Header::EncodeUnstructured) return EncodeUnstructured(options, utf8, Value());
  // Message ids, Received, References, authentication results, signatures and notification options
  // keep their raw bytes.
  return valueBytes_;
}

// ---- International folding -----------------------------------------------------------------

std::vector<Header::Word> Header::TokenizeText(std::string_view text) {
  std::vector<Word> words;
  size_t index = 0;
  while (index < text.size()) {
    // Words alternate between runs of white space and runs of other characters. "héllo wörld"
    // gives "héllo" (5 units, 6 bytes), " " and "wörld" (5 units, 6 bytes).
    const bool blank = IsWhiteSpace(text[index]);
    Word word{text, index, 0, 0};
    while (index < text.size() && IsWhiteSpace(text[index]) == blank) {
      const Platform::Utf8CodePoint c = Platform::DecodeUtf8At(text, index);
      // A code point above U+FFFF counts as two units, matching a UTF-16 length.
      word.CharCount += c.value > 0xFFFF ? 2 : 1;
      index += c.length;
    }
    word.ByteCount = index - word.StartIndex;
    words.push_back(word);
  }
  return words;
}

std::vector<Header::Word> Header::Break(const FormatOptions& options, const Word& word, int32_t column) {
  std::vector<Word> chunks;
  // The first chunk fills the room left at column, with 0 or less treated as 1. Every later chunk
  // fills a fresh line with room FoldWidth - 1.
  int32_t lineColumn = column <= 0 ? 1 : column;
  size_t position = word.StartIndex;
  const size_t end = word.StartIndex + word.ByteCount;
  while (position < end) {
    int32_t room = options.FoldWidth() - lineColumn;
    const Platform::Utf8CodePoint first = Platform::DecodeUtf8At(word.Source, position);
    // Not even the next character fits on this line: the chunk is cut for a fresh line.
    if (room < (first.value > 0xFFFF ? 2 : 1)) room = options.FoldWidth() - 1;
    Word chunk{word.Source, position, 0, 0};
    while (position < end) {
      const Platform::Utf8CodePoint c = Platform::DecodeUtf8At(word.Source, position);
      const int32_t units = c.value > 0xFFFF ? 2 : 1;
      // A chunk always takes at least one character, so the loop advances even when room is too
      // small. At width 78 and column 70, a 100-unit word splits into 8, 77 and 15.
      if (chunk.CharCount > 0 && chunk.CharCount + units > room) break;
      chunk.CharCount += units;
      position += c.length;
    }
    chunk.ByteCount = position - chunk.StartIndex;
    chunks.push_back(chunk);
    lineColumn = 1;
  }
  return chunks;
}

std::string Header::Fold(const FormatOptions& options, std::string_view field, std::string_view value) {
  const int32_t width = options.FoldWidth();
  std::string output = " ";
  // The first line already holds "<field>: ", so "Subject" starts at column 9.
  int32_t column = Length16(field) + 2;
  size_t lastBlank = std::string::npos;  // where the last white-space run ended in output
  for (const Word& word : TokenizeText(value)) {
    const std::string_view text = word.Text();
    if (IsWhiteSpace(text.front())) {
      if (column + word.CharCount <= width) {
        output.append(text);
        column += word.CharCount;
      } else {
        for (const char c : text) {
          // A white-space run that does not fit is broken wherever the column passes the width.
          // The new line's column restarts at 0.
          if (column > width) {
            output.append(options.NewLine());
            column = 0;
          }
          output.push_back(c);
          ++column;
        }
      }
      // This marks the last byte of the run, which is always directly followed by the next word.
      lastBlank = output.size() - 1;
      continue;
    }
    if (lastBlank != std::string::npos && column + word.CharCount > width) {
      // The new line goes in before that final blank, so the blank starts the continuation line
      // and the column becomes 1. Earlier blanks of the run stay at the end of the previous line.
      output.insert(lastBlank, options.NewLine());
      column = 1;
      lastBlank = std::string::npos;
    }
    // Only a word longer than the whole width is broken. A shorter one is written whole after the
    // wrap above.
    if (word.CharCount > width) {
      for (const Word& chunk : Break(options, word, column)) {
        if (column + chunk.CharCount > width) {
          output.append(options.NewLine());
          // Each broken chunk that overflows starts a continuation line with its own leading
          // space.
          output.push_back(' ');
          column = 1;
        }
        output.append(chunk.Text());
        column += chunk.CharCount;
      }
    } else {
      output.append(text);
      column += word.CharCount;
    }
  }
  output.append(options.NewLine());
  return output;
}

// ---- Parsing --------------------------------------------------------------------------------

bool Header::TryParse(std::shared_ptr<ParserOptions> options, std::span<const uint8_t> text, bool strict,
                      std::shared_ptr<Header>& header) {
  // header is reset first, so a false return always leaves it null.
  header = nullptr;
  size_t index = 0;
  while (index < text.size() && Is(text[index], CharType::IsFieldText)) ++index;
  while (index < text.size() && Utils::ByteExtensions::IsBlank(text[index])) ++index;
  // The name is the run of field-text bytes, and blanks may follow it before the colon. Anything
  // else makes the line malformed.
  if (index >= text.size() || text[index] != ':') {
    // A strict parse rejects the line. Otherwise the whole line becomes a malformed header with an
    // empty value.
    if (strict) return false;
    header = std::make_shared<Header>(std::move(options), Platform::Bytes(text.begin(), text.end()), Platform::Bytes(),
                                      true);
    return true;
  }
  // For "Subject : hi\r\n" the field bytes are "Subject " and the value is " hi\r\n". The
  // constructor then trims the name to "Subject".
  Platform::Bytes field(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(index));
  Platform::Bytes value(text.begin() + static_cast<std::ptrdiff_t>(index) + 1, text.end());
  // A strict value that does not end in LF gets the default new line, CR LF, appended.
  if (strict && (text.empty() || text.back() != '\n')) {
    const std::string_view newLine = FormatOptions::Default().NewLine();
    value.insert(value.end(), newLine.begin(), newLine.end());
  }
  header = std::make_shared<Header>(std::move(options), std::move(field), std::move(value), false);
  return true;
}

}  // namespace Missive
