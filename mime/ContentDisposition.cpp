/*
 * Parses, validates and serializes Content-Disposition values and reports their changes. Fail lets
 * one parser routine serve both the throwing Parse and the lenient TryParse.
 * ContentDispositionParser writes the disposition field directly, which bypasses the character
 * check of SetDisposition. A listener on the parameter list reaches the object only through a weak
 * pointer to self_, and the destructor expires that pointer after disconnecting the listener.
 */
#include "mime/ContentDisposition.h"

#include <utility>

#include "mime/ParseException.h"
#include "mime/ParserOptions.h"
#include "mime/utils/ByteExtensions.h"
#include "mime/utils/CharsetUtils.h"
#include "mime/utils/MimeUtils.h"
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

// Strict mode throws with errorIndex formatted into the message. Lenient mode returns false, so
// callers can always write return Fail(...).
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

}  // namespace

// Builds dispositions from parsed text, which the setter's character check would refuse.
class ContentDispositionParser {
 public:
  static bool TryParse(const ParserOptions& options, Text text, int32_t& index, int32_t endIndex, bool throwOnError,
                       std::shared_ptr<ContentDisposition>& disposition) {
    // Cleared first: a failure before the disposition is read leaves null, and a later failure
    // leaves the partly built object.
    disposition = nullptr;
    if (!Skip(text, index, endIndex, throwOnError)) return false;
    if (index >= endIndex) return Fail(throwOnError, "Expected atom token at position {0}", index, index);

    std::string value;
    if (text[static_cast<size_t>(index)] == '"') {
      // Fail with true always throws, so Parse refuses any quoted disposition.
      if (throwOnError) Fail(true, "Unexpected qstring token at position {0}", index, index);
      const int32_t start = index;
      ParseUtils::SkipQuoted(text, index, endIndex, false);  // an unterminated string runs to the end
      // The unquoted text is stored without the setter's check, so it may hold characters
      // SetDisposition would refuse.
      value = Utils::MimeUtils::Unquote(Utils::CharsetUtils::ConvertToUnicode(options, text, start, index - start));
      if (value.empty()) value = ContentDisposition::Attachment;
    } else {
      const int32_t start = index;
      if (ParseUtils::SkipAtom(text, index, endIndex)) {
        for (int32_t i = start; i < index; ++i) {
          const uint8_t c = text[static_cast<size_t>(i)];
          // Bytes of 128 and above become '?', which keeps the stored value ASCII.
          value.push_back(c < 128 ? static_cast<char>(c) : '?');
        }
      } else if (throwOnError) {
        return Fail(true, "Invalid atom token at position {0}", start, index);
      } else if (text[static_cast<size_t>(index)] == ';') {
        value = ContentDisposition::Attachment;
      } else {
        // Any other start, such as '@', fails with disposition still null.
        return false;
      }
    }

    disposition = std::make_shared<ContentDisposition>();
    // Set through friendship without validation or Changed; nothing can be listening to an object
    // created here.
    disposition->disposition_ = std::move(value);

    if (!Skip(text, index, endIndex, throwOnError)) return false;
    if (index >= endIndex) return true;
    if (text[static_cast<size_t>(index)] != ';') {
      return Fail(throwOnError, "Expected ';' at position {0}", index, index);
    }
    ++index;
    if (!Skip(text, index, endIndex, throwOnError)) return false;
    if (index >= endIndex) return true;
    std::shared_ptr<ParameterList> parameters;
    // On failure the object keeps its empty default list and false is returned.
    if (!ParameterList::TryParse(options, text, index, endIndex, throwOnError, parameters)) return false;
    disposition->SetParameters(std::move(parameters));
    return true;
  }
};

ContentDisposition::ContentDisposition()
    : self_(std::make_shared<ContentDisposition*>(this)), disposition_(Attachment) {
  SetParameters(std::make_shared<ParameterList>());
}

ContentDisposition::ContentDisposition(std::string disposition) : ContentDisposition() {
  SetDisposition(std::move(disposition));
}

ContentDisposition::~ContentDisposition() {
  parametersConnection_.Disconnect();
  self_.reset();
}

void ContentDisposition::SetDisposition(std::string value) {
  if (value.empty()) throw Platform::ArgumentException("The disposition is not allowed to be empty.", "value");
  for (const char ch : value) {
    const auto c = static_cast<uint8_t>(ch);
    // Bytes of 127 and above fail before the atom test, so any UTF-8 sequence is refused; the
    // tests also show space, ';' and '"' refused.
    if (c >= 127 || !Utils::ByteExtensions::Is(c, CharType::IsAsciiAtom)) {
      throw Platform::ArgumentException("Illegal characters in disposition value.", "value");
    }
  }
  // The comparison is ordinal, so "Inline" after "inline" still raises Changed.
  if (value == disposition_) return;
  disposition_ = std::move(value);
  changed_.Raise();
}

void ContentDisposition::SetParameters(std::shared_ptr<ParameterList> value) {
  if (!value) throw Platform::ArgumentNullException("value");
  std::weak_ptr<ContentDisposition*> self = self_;
  // Replacing the connection drops the handler on the old list; the handler raises only while the
  // weak pointer still locks.
  parametersConnection_ = value->Changed().Add([self] {
    if (auto disposition = self.lock()) (*disposition)->changed_.Raise();
  });
  parameters_ = std::move(value);
}

void ContentDisposition::SetFileName(const std::optional<std::string>& value) {
  if (value) {
    parameters_->Set("filename", *value);
  } else {
    parameters_->Remove("filename");
  }
}

std::string ContentDisposition::Encode(const FormatOptions& options,
                                       const std::shared_ptr<const Platform::Encoding>& charset) const {
  std::string value;
  value.reserve(128);
  value.push_back(' ');
  value.append(disposition_);
  // 20 is the length of "Content-Disposition:"; for " attachment" (11 units) the parameters fold
  // from column 31.
  int32_t column = 20 + static_cast<int32_t>(Platform::Utf16Length(value));  // "Content-Disposition:"
  parameters_->Encode(options, value, column, charset);
  value.append(options.NewLine());
  return value;
}

std::string ContentDisposition::ToString(const FormatOptions& options,
                                         const std::shared_ptr<const Platform::Encoding>& charset,
                                         bool encode) const {
  if (!charset) throw Platform::ArgumentNullException("charset");
  std::string text = "Content-Disposition: " + disposition_;
  if (encode) {
    // The text already holds the header name, so "Content-Disposition: attachment" also gives
    // column 31.
    int32_t column = static_cast<int32_t>(Platform::Utf16Length(text));
    parameters_->Encode(options, text, column, charset);
  } else {
    parameters_->WriteTo(text);
  }
  return text;
}

std::string ContentDisposition::ToString() const {
  return ToString(FormatOptions::Default(), Platform::Encoding::UTF8(), false);
}

bool ContentDisposition::TryParse(const ParserOptions& options, std::span<const uint8_t> buffer,
                                  std::shared_ptr<ContentDisposition>& disposition) {
  int32_t index = 0;
  return ContentDispositionParser::TryParse(options, buffer, index, static_cast<int32_t>(buffer.size()), false,
                                            disposition);
}

std::shared_ptr<ContentDisposition> ContentDisposition::Parse(const ParserOptions& options, std::string_view text) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  int32_t index = 0;
  std::shared_ptr<ContentDisposition> disposition;
  // The flag is ignored; every Fail in this file throws in strict mode.
  ContentDispositionParser::TryParse(options, bytes, index, static_cast<int32_t>(bytes.size()), true, disposition);
  return disposition;
}

}  // namespace Missive
