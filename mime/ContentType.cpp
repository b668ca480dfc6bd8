/*
 * Parses, matches and serializes Content-Type values. TryParseContentType reads a type token, then
 * '/', a subtype and finally the parameters. It builds the ContentType as soon as the subtype is
 * read, so a later failure returns false with a type that lacks parameters. Fail lets Parse throw
 * and TryParse return false through the same routine. Each object forwards its list's Changed
 * through a handler that reaches it only via the weak pointer to self_.
 */
#include "mime/ContentType.h"

#include <utility>

#include "mime/ParseException.h"
#include "mime/ParserOptions.h"
#include "mime/utils/ByteExtensions.h"
#include "mime/utils/ParseUtils.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace Missive {

namespace {

using Text = std::span<const uint8_t>;
using Utils::CharType;
using Utils::ParseUtils;
using Utils::ByteExtensions::Is;

bool Fail(bool throwOnError, const char* format, int32_t tokenIndex, int32_t errorIndex) {
  if (throwOnError) {
    throw ParseException(Platform::Format(Platform::CultureInfo::InvariantCulture(), format, errorIndex), tokenIndex,
                         errorIndex);
  }
  return false;
}

bool Skip(Text text, int32_t& index, int32_t endIndex, bool throwOnError) {
  return ParseUtils::SkipCommentsAndWhiteSpace(text, index, endIndex, throwOnError);
}

std::string Ascii(Text bytes) { return std::string(bytes.begin(), bytes.end()); }

bool TryParseContentType(const ParserOptions& options, Text text, int32_t& index, int32_t endIndex,
                         bool throwOnError, std::shared_ptr<ContentType>& type) {
  // Cleared so that a failure before the subtype, as for "text", leaves null.
  type = nullptr;
  if (!Skip(text, index, endIndex, throwOnError)) return false;
  const int32_t typeStart = index;
  while (index < endIndex) {
    const uint8_t c = text[static_cast<size_t>(index)];
    // The type stops at '/' or at a non-atom byte; whitespace is then skipped, so " Text / HTML"
    // parses.
    if (c == '/' || !Is(c, CharType::IsAsciiAtom)) break;
    ++index;
  }
  if (index == typeStart) return Fail(throwOnError, "Invalid type token at position {0}", typeStart, typeStart);
  const int32_t typeEnd = index;

  if (!Skip(text, index, endIndex, throwOnError)) return false;
  // The token index is typeStart and the position is the current index, so "text" fails at 4.
  if (index >= endIndex || text[static_cast<size_t>(index)] != '/') {
    return Fail(throwOnError, "Expected '/' at position {0}", typeStart, index);
  }
  ++index;
  if (!Skip(text, index, endIndex, throwOnError)) return false;
  const int32_t subtypeStart = index;
  while (index < endIndex) {
    const uint8_t c = text[static_cast<size_t>(index)];
    // The subtype may contain '/', so "vnd.ms-excel/x.y" stays one subtype. It ends at a control,
    // special or whitespace byte, such as the '=' at 8 in "text/sub=x".
    if (c != '/' && Is(c, CharType::IsControl | CharType::IsTokenSpecial | CharType::IsWhitespace)) break;
    ++index;
  }
  // An empty subtype, as in "text/", fails at 5, the byte after '/'.
  if (index == subtypeStart) {
    return Fail(throwOnError, "Invalid atom token at position {0}", subtypeStart, subtypeStart);
  }

  // Built before the parameters so TryParse can hand back this partial type.
  type = std::make_shared<ContentType>(
      Ascii(text.subspan(static_cast<size_t>(typeStart), static_cast<size_t>(typeEnd - typeStart))),
      Ascii(text.subspan(static_cast<size_t>(subtypeStart), static_cast<size_t>(index - subtypeStart))));

  if (!Skip(text, index, endIndex, throwOnError)) return false;
  if (index >= endIndex) return true;
  if (text[static_cast<size_t>(index)] != ';') return Fail(throwOnError, "Expected ';' at position {0}", index, index);
  ++index;
  if (!Skip(text, index, endIndex, throwOnError)) return false;
  // A ';' with nothing after it, as in "text/plain;", leaves no parameters.
  if (index >= endIndex) return true;
  std::shared_ptr<ParameterList> parameters;
  // On failure the type keeps its empty list, and the error text comes from the parameter list.
  if (!ParameterList::TryParse(options, text, index, endIndex, throwOnError, parameters)) return false;
  type->SetParameters(std::move(parameters));
  return true;
}

}  // namespace

ContentType::ContentType(std::string mediaType, std::string mediaSubtype)
    : self_(std::make_shared<ContentType*>(this)), topType_(std::move(mediaType)), subType_(std::move(mediaSubtype)) {
  SetParameters(std::make_shared<ParameterList>());
}

ContentType::~ContentType() {
  parametersConnection_.Disconnect();
  self_.reset();
}

void ContentType::SetParameters(std::shared_ptr<ParameterList> value) {
  if (!value) throw Platform::ArgumentNullException("value");
  std::weak_ptr<ContentType*> self = self_;
  // Replacing the connection drops the handler on the old list; the handler raises only while the
  // weak pointer still locks.
  parametersConnection_ = value->Changed().Add([self] {
    if (auto type = self.lock()) (*type)->changed_.Raise();
  });
  // Stored after the handler is attached, so a throwing Add leaves the old list in place.
  parameters_ = std::move(value);
}

void ContentType::SetParameter(std::string_view name, const std::optional<std::string>& value) {
  // Set and Remove both reach Changed through the handler, and the test counts each.
  if (value) {
    parameters_->Set(name, *value);
  } else {
    parameters_->Remove(name);
  }
}

bool ContentType::IsMimeType(std::string_view mediaType, std::string_view mediaSubtype) const {
  // Only an argument of exactly "*" is a wildcard; a stored "*" is compared as text.
  const bool typeMatches = mediaType == "*" || Platform::EqualsOrdinalIgnoreCase(mediaType, topType_);
  const bool subtypeMatches = mediaSubtype == "*" || Platform::EqualsOrdinalIgnoreCase(mediaSubtype, subType_);
  return typeMatches && subtypeMatches;
}

std::string ContentType::Encode(const FormatOptions& options,
                                const std::shared_ptr<const Platform::Encoding>& charset) const {
  std::string value;
  value.reserve(128);
  value.push_back(' ');
  value.append(topType_);
  value.push_back('/');
  value.append(subType_);
  // 13 is the length of "Content-Type:"; for " text/plain" (11 units) folding starts from column
  // 24.
  int32_t column = 13 + static_cast<int32_t>(Platform::Utf16Length(value));  // "Content-Type:"
  parameters_->Encode(options, value, column, charset);
  value.append(options.NewLine());
  return value;
}

std::string ContentType::ToString(const FormatOptions& options,
                                  const std::shared_ptr<const Platform::Encoding>& charset, bool encode) const {
  if (!charset) throw Platform::ArgumentNullException("charset");
  std::string text = "Content-Type: " + MimeType();
  if (encode) {
    // The text already holds the header name, so "Content-Type: text/plain" also gives 24.
    int32_t column = static_cast<int32_t>(Platform::Utf16Length(text));
    parameters_->Encode(options, text, column, charset);
  } else {
    parameters_->WriteTo(text);
  }
  return text;
}

std::string ContentType::ToString() const { return ToString(FormatOptions::Default(), Platform::Encoding::UTF8(), false); }

bool ContentType::TryParse(const ParserOptions& options, std::span<const uint8_t> buffer,
                           std::shared_ptr<ContentType>& type) {
  int32_t index = 0;
  return TryParseContentType(options, buffer, index, static_cast<int32_t>(buffer.size()), false, type);
}

std::shared_ptr<ContentType> ContentType::Parse(const ParserOptions& options, std::string_view text) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  int32_t index = 0;
  std::shared_ptr<ContentType> type;
  // The flag is ignored; each Fail here throws in strict mode.
  TryParseContentType(options, bytes, index, static_cast<int32_t>(bytes.size()), true, type);
  return type;
}

}  // namespace Missive
