/*
 * Writes one Parameter into a header being built, folding lines at the configured width. Encode
 * asks GetEncodeMethod for a form: a bare token or a quoted string when name=value fits on one
 * line and its bytes allow it; otherwise the parameter's own method, or the options' default,
 * picks RFC 2231 or RFC 2047. GetBestEncoding narrows the charset to ASCII or Latin-1 when the
 * value allows. Each writer appends to builder and advances the shared column; a fold appends the
 * newline and a tab and sets column to 1. SectionCutter hands EncodeRfc2231 one section at a time.
 */
#include "mime/Parameter.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "mime/encodings/HexEncoder.h"
#include "mime/utils/ByteExtensions.h"
#include "mime/utils/CharsetUtils.h"
#include "mime/utils/MimeUtils.h"
#include "mime/utils/Rfc2047.h"
#include "platform/Encoder.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace Missive {

namespace {

using Utils::ByteExtensions::IsAttrChar;
using Utils::ByteExtensions::Is;
using Utils::CharType;

// How one value is written.
enum class EncodeMethod { Token = 0, Quoted = 1, Rfc2047 = 2, Rfc2231 = 3 };

// A character outside the BMP counts 2 here, so "é" is 1 and an emoji is 2.
int32_t Length16(std::string_view text) { return static_cast<int32_t>(Platform::Utf16Length(text)); }

bool IsControl(uint8_t c) { return Is(c, CharType::IsControl); }

// Checks each byte of the UTF-8 name, so any non-ASCII character fails on its lead byte being
// above 127.
void ValidateName(const std::string& name) {
  if (name.empty()) throw Platform::ArgumentException("Parameter names are not allowed to be empty.", "name");
  for (const char c : name) {
    const auto b = static_cast<uint8_t>(c);
    if (b > 127 || !IsAttrChar(b)) throw Platform::ArgumentException("Illegal characters in parameter name.", "name");
  }
}

// numerator / denominator rounded to the nearest integer, halves to the even neighbour; both
// positive. Integer arithmetic, so the result never depends on a floating-point rounding mode.
int64_t RoundHalfToEven(int64_t numerator, int64_t denominator) {
  // Examples: 7/2 gives quotient 3 and twice the remainder 2, which equals the denominator; 3 is
  // odd, so the result is 4. 5/2 stays 2. 8/3 has twice the remainder 4 > 3, so the result is 3.
  // The callers pass a unit count of at least one as the denominator.
  const int64_t quotient = numerator / denominator;
  const int64_t twiceRemainder = 2 * (numerator % denominator);
  if (twiceRemainder > denominator) return quotient + 1;
  if (twiceRemainder == denominator && (quotient % 2) != 0) return quotient + 1;
  return quotient;
}

// The byte encoding of a value: ASCII when every character is printable ASCII (below 127 and not a
// control), Latin-1 when none is above 255, else the given encoding.
std::shared_ptr<const Platform::Encoding> GetBestEncoding(std::string_view value,
                                                          const std::shared_ptr<const Platform::Encoding>& encoding) {
  // Both flags start true and only fall. The scan stops at the first character above 255, since
  // neither form can hold the value then. For "Grüße", ü (252) clears ascii and nothing exceeds
  // 255, so Latin-1 is chosen.
  bool ascii = true;
  bool latin1 = true;
  for (const Platform::Utf8CodePoint c : Platform::CodePoints(value)) {
    if (c.value >= 127 || IsControl(static_cast<uint8_t>(c.value))) ascii = false;
    if (c.value > 255) {
      latin1 = false;
      break;
    }
  }
  if (ascii) return Platform::Encoding::ASCII();
  if (latin1) return Platform::Encoding::Latin1();
  return encoding;
}

EncodeMethod GetEncodeMethod(const Parameter& parameter, const FormatOptions& options) {
  // The encoded form is settled first, so every early return below yields it. An explicit Rfc2231
  // or Rfc2047 on the parameter wins, and Default defers to the options.
  EncodeMethod encoded = EncodeMethod::Rfc2047;
  switch (parameter.EncodingMethod()) {
    case ParameterEncodingMethod::Rfc2231: encoded = EncodeMethod::Rfc2231; break;
    case ParameterEncodingMethod::Rfc2047: encoded = EncodeMethod::Rfc2047; break;
    default:
      encoded = options.ParameterEncoding() == ParameterEncodingMethod::Rfc2231 ? EncodeMethod::Rfc2231
                                                                                : EncodeMethod::Rfc2047;
      break;
  }
  const std::string& value = parameter.Value();
  const int32_t nameLength = Length16(parameter.ParamName());
  // When name, '=' and the raw value already reach the fold width, no plain form fits on a line,
  // so the encoded form is used. Example: with FoldWidth 76, an 8-unit name and a 67-unit value
  // give 76 and go encoded.
  if (nameLength + Length16(value) + 1 >= options.FoldWidth()) return encoded;

  bool quote = options.QuoteAllParameterValues();
  // Scans bytes. An ASCII control forces encoding, and a byte that is not an attribute character
  // needs quotes. A non-ASCII byte may stay raw inside quotes only when the options allow
  // international output; otherwise it forces encoding.
  for (const char ch : value) {
    const auto c = static_cast<uint8_t>(ch);
    if (c < 128) {
      if (IsControl(c)) return encoded;
      if (!IsAttrChar(c)) quote = true;
    } else if (options.International()) {
      quote = true;
    } else {
      return encoded;
    }
  }
  // An empty value is not a token: it is written as "".
  if (value.empty()) quote = true;
  if (!quote) return EncodeMethod::Token;
  // The second width check uses the quoted form, whose quotes and backslash escapes can push past
  // the fold width a value that fit as a token.
  if (nameLength + Length16(Utils::MimeUtils::Quote(value)) + 1 >= options.FoldWidth()) return encoded;
  return EncodeMethod::Quoted;
}

void AppendNewLineAndTab(const FormatOptions& options, std::string& builder, int32_t& column) {
  builder.append(options.NewLine());
  builder.push_back('\t');
  // Column 1 accounts for the tab just written.
  column = 1;
}

// A plain token or a quoted string, after a space or on a new tab-indented line.
void EncodePlain(const std::string& name, std::string_view text, const FormatOptions& options, std::string& builder,
                 int32_t& column) {
  const int32_t nameLength = Length16(name);
  const int32_t textLength = Length16(text);
  const int32_t before = column;
  builder.push_back(';');
  ++column;
  // The 3 covers ';', ' ' and '='. Example: column 31 with "charset" (7) and "utf-8" (5) gives 46,
  // so with FoldWidth 76 the parameter stays on the line and column ends at 46. Otherwise it
  // starts a new line after the ';'.
  if (before + nameLength + textLength + 3 < options.FoldWidth()) {
    builder.push_back(' ');
    ++column;
  } else {
    AppendNewLineAndTab(options, builder, column);
  }
  builder.append(name);
  builder.push_back('=');
  builder.append(text);
  column += nameLength + textLength + 1;
}

// Cuts a value into RFC 2231 sections that fit a budget of characters per line.
class SectionCutter {
 public:
  struct Section {
    std::string text;
    bool encoded = false;
  };

  // The value is held as UTF-16 so that budgets, slices and surrogate checks use the same units as
  // the column. prefix_ is the charset name followed by an empty language, "''". needsEncoding_ is
  // set when any ASCII control appears, or any non-ASCII unit without international output. In
  // that case every section takes the escaped path and the first one carries the prefix.
  SectionCutter(std::string_view value, std::shared_ptr<const Platform::Encoding> encoding, int32_t budget,
                bool international)
      : units_(Platform::ToUtf16(value)),
        encoding_(std::move(encoding)),
        encoder_(encoding_->GetEncoder()),
        prefix_(Utils::CharsetUtils::GetMimeCharset(*encoding_) + "''"),
        budget_(budget),
        international_(international) {
    for (const char16_t unit : units_) {
      if (unit < 128 ? IsControl(static_cast<uint8_t>(unit)) : !international_) {
        needsEncoding_ = true;
        break;
      }
    }
    prefixPending_ = needsEncoding_;
  }

  bool Done() const noexcept { return position_ >= units_.size(); }

  Section Next() {
    // A prefix that alone fills the budget becomes a section of its own and consumes no
    // characters. The next call then has the whole budget for text.
    if (prefixPending_ && static_cast<int64_t>(prefix_.size()) >= budget_) {
      prefixPending_ = false;
      return {prefix_, true};
    }
    // The first guess takes as many UTF-16 units as the budget allows, then shrinks while the
    // encoded bytes exceed it. Example: ten units of 2 bytes each against a budget of 12 give 20
    // bytes. Ratio 2 shrinks the slice by (20-12)/2 = 4 to six units, 12 bytes, which fits.
    const int64_t budget = budget_ - (prefixPending_ ? static_cast<int64_t>(prefix_.size()) : 0);
    const size_t left = units_.size() - position_;
    size_t count = FitCut(std::min<size_t>(left, static_cast<size_t>(budget)));
    std::string text = Slice(count);
    int64_t byteCount = static_cast<int64_t>(encoder_->GetByteCount(text, true));
    while (byteCount > budget && count > FirstCharLength()) {
      const int64_t ratio = RoundHalfToEven(byteCount, static_cast<int64_t>(count));
      Shrink(count, ratio < 2 ? 1 : std::max<int64_t>((byteCount - budget) / ratio, 1));
      text = Slice(count);
      byteCount = static_cast<int64_t>(encoder_->GetByteCount(text, true));
    }

    // The unescaped form is tried first when the value needs no encoding. A control byte in this
    // slice's bytes, or a non-ASCII byte without international output, falls through to escaping.
    for (;;) {
      const Platform::Bytes bytes = encoder_->GetBytes(text, true);
      if (!needsEncoding_) {
        bool control = false;
        bool quote = false;
        for (const uint8_t b : bytes) {
          if (b < 128 ? IsControl(b) : !international_) {
            control = true;
            break;
          }
          if (!IsAttrChar(b)) quote = true;
        }
        if (!control) {
          position_ += count;
          // Read back with the encoding that wrote the bytes, so Latin-1 characters survive.
          std::string plain = encoding_->GetString(bytes);
          // An empty value (with a name too long for one line) is not a token either.
          if (quote || plain.empty()) return {Utils::MimeUtils::Quote(plain), false};
          return {std::move(plain), false};
        }
      }

      const std::string escaped = Escape(bytes);
      const auto escapedLength = static_cast<int64_t>(escaped.size());
      // The escaped slice is accepted when it fits the budget, when it is a single character (so
      // progress is forced even over budget), or when it is under 4 characters. Otherwise the
      // slice shrinks and is retried.
      if (count <= FirstCharLength() || escapedLength < 4 || escapedLength <= budget) {
        position_ += count;
        if (!prefixPending_) return {escaped, true};
        prefixPending_ = false;
        return {prefix_ + escaped, true};
      }
      // Roughly the bytes too many: each escaped byte beyond the budget counts about once.
      int64_t excess = 0;
      // A '%' past the budget counts -1 and every other character +1. So a three-character escape
      // counts 1 and a literal character counts 1, about one per byte past the budget. Dividing by
      // bytes per unit turns this into units to drop.
      for (size_t i = static_cast<size_t>(budget); i < escaped.size(); ++i) excess += escaped[i] == '%' ? -1 : 1;
      const int64_t ratio = RoundHalfToEven(static_cast<int64_t>(bytes.size()), static_cast<int64_t>(count));
      Shrink(count, ratio < 2 ? 1 : std::max<int64_t>(excess / ratio, 1));
      text = Slice(count);
    }
  }

 private:
  // The code units of the character at the current position: 2 for a surrogate pair, else 1.
  size_t FirstCharLength() const noexcept { return CharLengthAt(position_); }

  size_t CharLengthAt(size_t index) const noexcept {
    if (index + 1 < units_.size() && Platform::IsSurrogatePair(units_[index], units_[index + 1])) return 2;
    return 1;
  }

  // A count of code units from the position that never ends between the halves of a surrogate
  // pair and, while units remain, holds at least one whole character.
  size_t FitCut(size_t count) const noexcept {
    // Example: units [a, high, low] at position 0 with count 2 would end inside the pair, so the
    // count drops to 1. A count of 0 is raised to the first character's length, which is 2 when
    // that character is a pair.
    const size_t left = units_.size() - position_;
    if (left == 0) return 0;
    if (count > left) count = left;
    const size_t end = position_ + count;
    if (count > 0 && end < units_.size() && Platform::IsSurrogatePair(units_[end - 1], units_[end])) --count;
    return std::max(count, FirstCharLength());
  }

  void Shrink(size_t& count, int64_t by) const noexcept {
    // A shrink larger than the count yields 0, which FitCut raises back to one whole character, so
    // each retry still leaves something to emit.
    count = by >= static_cast<int64_t>(count) ? 0 : count - static_cast<size_t>(by);
    count = FitCut(count);
  }

  std::string Slice(size_t count) const { return Platform::ToUtf8(std::u16string_view(units_).substr(position_, count)); }

  static std::string Escape(const Platform::Bytes& bytes) {
    Encodings::HexEncoder hex;
    // The buffer is sized by the encoder's estimate, and only the length Flush reports is kept.
    Platform::Bytes output(static_cast<size_t>(hex.EstimateOutputLength(static_cast<int32_t>(bytes.size()))));
    const int32_t written = hex.Flush(bytes, output);
    return std::string(output.begin(), output.begin() + written);
  }

  std::u16string units_;
  std::shared_ptr<const Platform::Encoding> encoding_;
  std::unique_ptr<Platform::Encoder> encoder_;
  std::string prefix_;
  int64_t budget_;
  bool international_;
  bool needsEncoding_ = false;
  bool prefixPending_ = false;
  size_t position_ = 0;
};

void EncodeRfc2231(const Parameter& parameter, std::shared_ptr<const Platform::Encoding> encoding,
                   const FormatOptions& options, std::string& builder, int32_t& column) {
  const std::string& name = parameter.ParamName();
  const int32_t nameLength = Length16(name);
  // Example: FoldWidth 76 and "filename" (8) give a budget of 62. A name of 67 units or more gets
  // the floor of 3.
  const int32_t budget = std::max(options.FoldWidth() - nameLength - 6, 3);
  SectionCutter cutter(parameter.Value(), std::move(encoding), budget, options.International());

  SectionCutter::Section section = cutter.Next();
  // When the first section takes the whole value, the parameter is written unnumbered, as
  // name=text or name*=text. It folds only if it does not fit after a space.
  if (cutter.Done()) {
    const int32_t length = nameLength + (section.encoded ? 1 : 0) + 1 + Length16(section.text);
    builder.push_back(';');
    ++column;
    if (column + length + 1 < options.FoldWidth()) {
      builder.push_back(' ');
      ++column;
    } else {
      AppendNewLineAndTab(options, builder, column);
    }
    builder.append(name);
    if (section.encoded) builder.push_back('*');
    builder.push_back('=');
    builder.append(section.text);
    column += length;
    return;
  }

  // Otherwise every section starts a new line after its ';' and is numbered from 0: name*0*= for
  // an escaped section, name*1= for a plain one. A first section holding only the prefix still
  // counts as section 0.
  for (int32_t number = 0;; ++number) {
    builder.push_back(';');
    ++column;
    AppendNewLineAndTab(options, builder, column);
    const std::string label = std::to_string(number);
    builder.append(name);
    builder.push_back('*');
    builder.append(label);
    if (section.encoded) builder.push_back('*');
    builder.push_back('=');
    builder.append(section.text);
    // The 2 covers the '*' before the number and the '='.
    column += nameLength + 2 + static_cast<int32_t>(label.size()) + (section.encoded ? 1 : 0) +
              Length16(section.text);
    if (cutter.Done()) break;
    section = cutter.Next();
  }
}

void EncodeRfc2047(const Parameter& parameter, const std::shared_ptr<const Platform::Encoding>& encoding,
                   const FormatOptions& options, std::string& builder, int32_t& column) {
  const std::string& name = parameter.ParamName();
  const std::string& value = parameter.Value();
  const int32_t nameLength = Length16(name);
  const int32_t charsetLength = static_cast<int32_t>(Utils::CharsetUtils::GetMimeCharset(*encoding).size());

  const int32_t before = column;
  builder.push_back(';');
  ++column;
  // Folds before the name unless the following fit after the current column: the name, the
  // charset, up to ten characters of the value, and eleven columns of punctuation and encoded-word
  // framing.
  if (before + nameLength + charsetLength + std::min(Length16(value), 10) + 11 < options.FoldWidth()) {
    builder.push_back(' ');
    ++column;
  } else {
    AppendNewLineAndTab(options, builder, column);
  }
  builder.append(name);
  builder.append("=\"");
  column += nameLength + 2;

  size_t position = 0;
  while (position < value.size()) {
    // limit is what remains of the current line, less one column kept free.
    const int32_t limit = options.FoldWidth() - column - 1;
    size_t end = position;
    int32_t n = 0;
    int32_t escaped = 0;
    // Grows the word one character at a time while its estimated encoded length stays under limit.
    // ASCII counts one byte, and one escape only for a control, '"' or '\\'. Characters 127 to 255
    // count one escaped byte. Higher characters count their bytes in the encoding, or 3 when it
    // cannot encode them, all escaped.
    while (end < value.size()) {
      const Platform::Utf8CodePoint c = Platform::DecodeUtf8At(value, end);
      int32_t bytes = 1;
      int32_t escapes = 1;
      if (c.value <= 126) {
        const auto b = static_cast<uint8_t>(c.value);
        escapes = (IsControl(b) || b == '"' || b == '\\') ? 1 : 0;
      } else if (c.value > 255) {
        try {
          bytes = static_cast<int32_t>(encoding->GetByteCount(value.substr(end, c.length)));
        } catch (const Platform::Exception&) {
          bytes = 3;
        }
        escapes = bytes;
      }
      if (Utils::Rfc2047::EstimateEncodedWordLength(charsetLength, n + bytes, escaped + escapes) + 1 >= limit) break;
      n += bytes;
      escaped += escapes;
      end += c.length;
    }
    // When nothing fit on a partly used line, the loop folds and retries at column 1. At column 1
    // it takes one character regardless, so the loop always advances.
    if (end == position) {
      if (column > 1) {
        AppendNewLineAndTab(options, builder, column);
        continue;
      }
      end += Platform::DecodeUtf8At(value, end).length;  // a line holds at least one character
    }
    // The count AppendEncodedWord returns is added to column. Later words go on new lines, all
    // inside one pair of quotes.
    column += Utils::Rfc2047::AppendEncodedWord(builder, *encoding, std::string_view(value).substr(position, end - position),
                                                true);
    position = end;
    if (position < value.size()) AppendNewLineAndTab(options, builder, column);
  }
  builder.push_back('"');
  ++column;
}

}  // namespace

Parameter::Parameter(std::string name, std::string value) : name_(std::move(name)), value_(std::move(value)) {
  ValidateName(name_);
}

Parameter::Parameter(std::shared_ptr<const Platform::Encoding> encoding, std::string name, std::string value)
    : name_(std::move(name)), value_(std::move(value)), valueCharset_(std::move(encoding)) {
  if (!valueCharset_) throw Platform::ArgumentNullException("encoding");
  ValidateName(name_);
}

void Parameter::SetValue(std::string value) {
  if (value == value_) return;
  value_ = std::move(value);
  changed_.Raise();
}

void Parameter::SetValueCharset(std::shared_ptr<const Platform::Encoding> value) {
  // Equal pointers, including two nulls, or equal code pages count as unchanged. Switching between
  // null and a charset always raises Changed.
  const bool same = value == valueCharset_ ||
                    (value && valueCharset_ && value->CodePage() == valueCharset_->CodePage());
  if (same) return;
  valueCharset_ = std::move(value);
  changed_.Raise();
}

void Parameter::SetEncodingMethod(ParameterEncodingMethod value) {
  if (value == encodingMethod_) return;
  const auto number = static_cast<int32_t>(value);
  if (number < 0 || number > 2) throw Platform::ArgumentOutOfRangeException("value");
  encodingMethod_ = value;
  changed_.Raise();
}

void Parameter::Encode(const FormatOptions& options, std::string& builder, int32_t& column,
                       const std::shared_ptr<const Platform::Encoding>& charset) const {
  // The check runs before the form is chosen, so a parameter that would be written as a token
  // still throws when no charset is available.
  if (!charset && !valueCharset_) throw Platform::ArgumentNullException("charset");
  switch (GetEncodeMethod(*this, options)) {
    case EncodeMethod::Token: EncodePlain(name_, value_, options, builder, column); break;
    case EncodeMethod::Quoted: EncodePlain(name_, Utils::MimeUtils::Quote(value_), options, builder, column); break;
    case EncodeMethod::Rfc2047:
      // The parameter's own charset is preferred over the caller's. GetBestEncoding may then
      // narrow either one to ASCII or Latin-1, as when UTF-8 is passed but iso-8859-1 is written.
      EncodeRfc2047(*this, GetBestEncoding(value_, valueCharset_ ? valueCharset_ : charset), options, builder, column);
      break;
    case EncodeMethod::Rfc2231:
      EncodeRfc2231(*this, GetBestEncoding(value_, valueCharset_ ? valueCharset_ : charset), options, builder, column);
      break;
  }
}

void Parameter::WriteTo(std::string& builder) const {
  // Unlike Encode, no leading ';', no folding and no charset encoding.
  builder.append(name_);
  builder.push_back('=');
  Utils::MimeUtils::AppendQuoted(builder, value_);
}

std::string Parameter::ToString() const { return name_ + "=" + Utils::MimeUtils::Quote(value_); }

}  // namespace Missive
