/*
 * Turns quoted-printable text into bytes in three passes. The input is read as UTF-8 into UTF-16,
 * stray CR or LF and other ASCII control characters are filtered out, and the cleaned text is
 * walked once. Each "=" is handed to DecodeEqualSign or, near the end of the text, to
 * DecodeEqualSignNotLongEnough. The two public entry points differ only in the flag that makes "_"
 * a space, and DecodeEncodedWord then turns the bytes into a string through the given encoding.
 * The walk only passes arguments those two helpers accept, so their ArgumentExceptions come only
 * from direct calls.
 */
#include "msg_reader/mime/QuotedPrintable.h"

#include "msg_reader/support/HexDigits.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace RivUroraz::Mime::Decode {

namespace {

// Units at or above 0x80 become '?', one byte per UTF-16 unit, so a malformed escape such as "=é1"
// gives the bytes '=', '?', '1'.
void AppendAscii(Platform::Bytes& out, std::u16string_view text) {
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<uint8_t>(c) : static_cast<uint8_t>('?'));
}

}  // namespace

std::u16string QuotedPrintable::RemoveCarriageReturnAndNewLineIfNotInPair(std::u16string_view input) {
  std::u16string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    const char16_t c = input[i];
    // A CR is kept only when the next unit is LF, and an LF only when the previous unit is CR.
    // Both tests look at the input, not at the output, so "\r\r\n" keeps just the second CR and
    // the LF.
    if (c == u'\r' && (i + 1 >= input.size() || input[i + 1] != u'\n')) continue;
    if (c == u'\n' && (i == 0 || input[i - 1] != u'\r')) continue;
    out.push_back(c);
  }
  return out;
}

std::u16string QuotedPrintable::RemoveIllegalControlCharacters(std::u16string_view input) {
  // Pair cleanup runs first, so the filter below can keep CR and LF knowing that each one left
  // belongs to a CRLF.
  std::u16string cleaned = RemoveCarriageReturnAndNewLineIfNotInPair(input);
  std::u16string out;
  out.reserve(cleaned.size());
  for (char16_t c : cleaned) {
    // Only the ASCII range is filtered; units above 0x7F, including C1 controls, pass through.
    const bool illegal = c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
    if (!illegal) out.push_back(c);
  }
  return out;
}

Platform::Bytes QuotedPrintable::DecodeEqualSign(std::u16string_view decode) {
  if (decode.size() != 3) throw Platform::ArgumentException("decode must have length 3", "decode");
  if (decode[0] != u'=') throw Platform::ArgumentException("decode must start with an equal sign", "decode");
  // A soft line break: "=" at the end of a line joins the two lines, so "soft=\r\nbreak" gives
  // "softbreak".
  if (decode[1] == u'\r' && decode[2] == u'\n') return {};
  const int high = Helpers::HexDigitValue(decode[1]);
  const int low = Helpers::HexDigitValue(decode[2]);
  // For example, "=3D" gives high 3 and low 13, so the byte is 3*16+13 = 61 ('='). A negative
  // digit value sends the escape to the literal path instead.
  if (high >= 0 && low >= 0) return {static_cast<uint8_t>(high * 16 + low)};
  Platform::Bytes out;
  AppendAscii(out, decode);
  return out;
}

Platform::Bytes QuotedPrintable::DecodeEqualSignNotLongEnough(std::u16string_view decode) {
  if (decode.size() >= 3) throw Platform::ArgumentException("decode must have length lower than 3", "decode");
  if (decode.empty()) throw Platform::ArgumentException("decode must have length lower at least 1", "decode");
  if (decode[0] != u'=') throw Platform::ArgumentException("First part of decode must be an equal sign", "decode");
  Platform::Bytes out;
  AppendAscii(out, decode);
  return out;
}

Platform::Bytes QuotedPrintable::Rfc2047QuotedPrintableDecode(std::string_view toDecode, bool encodedWordVariant) {
  // Non-ASCII input becomes single UTF-16 units here, so further down "é" (U+00E9) keeps only its
  // low byte, 0xE9.
  const std::u16string text = RemoveIllegalControlCharacters(Platform::ToUtf16(toDecode));
  Platform::Bytes out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'=') {
      // With at least two characters after "=", the three-character escape is decoded and its last
      // two characters are skipped. Otherwise the remainder, "=" plus at most one character, is
      // copied as ASCII and the walk stops, so "end=4" stays "end=4".
      if (text.size() - i > 2) {
        const Platform::Bytes decoded = DecodeEqualSign(std::u16string_view(text).substr(i, 3));
        out.insert(out.end(), decoded.begin(), decoded.end());
        i += 2;
        continue;
      }
      const Platform::Bytes rest = DecodeEqualSignNotLongEnough(std::u16string_view(text).substr(i));
      out.insert(out.end(), rest.begin(), rest.end());
      break;
    }
    if (c == u'_' && encodedWordVariant) {
      out.push_back(' ');
    } else {
      // Only the low byte of the UTF-16 unit is kept, so a character above U+00FF loses its high
      // byte; U+20AC gives 0xAC.
      out.push_back(static_cast<uint8_t>(c & 0xFF));
    }
  }
  return out;
}

Platform::Bytes QuotedPrintable::DecodeContentTransferEncoding(std::string_view toDecode) {
  return Rfc2047QuotedPrintableDecode(toDecode, false);
}

std::string QuotedPrintable::DecodeEncodedWord(std::string_view toDecode,
                                               const std::shared_ptr<const Platform::Encoding>& encoding) {
  // The null check comes first, so a null encoding throws even when the input is empty.
  if (!encoding) throw Platform::ArgumentNullException("encoding");
  return encoding->GetString(Rfc2047QuotedPrintableDecode(toDecode, true));
}

}  // namespace RivUroraz::Mime::Decode
