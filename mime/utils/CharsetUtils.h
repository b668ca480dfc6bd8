// File: mime/utils/CharsetUtils.h
//
// Between MIME charset names and the platform's encodings (identified by Windows code page), the
// charset names written in MIME output, and the best-guess decoding of header bytes whose charset
// is unknown or wrong. Every conversion, name lookup and web name comes from the one platform
// encoding registry; the application registers the platform's code-page provider at start, before
// the first lookup.
//
// Names are looked up through an alias table that compares them without regard to case and
// remembers the names of the platform's encoding registry once they were asked for (with the web
// name of every encoding found); unknown names and parsed forms ("cp01252") are worked out anew on
// each lookup, so made-up names never grow it. One lock guards it, held across the calls into the
// platform.
//
// Example:
//   int codePage = CharsetUtils::GetCodePage("windows_1252");  // 1252
//   auto encoding = CharsetUtils::GetEncoding("latin1", "?");
//   std::string text = CharsetUtils::ConvertToUnicode(options, bytes, 0, size);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/DecoderFallback.h"
#include "platform/Encoding.h"

namespace Missive {
class ParserOptions;
}  // namespace Missive

namespace Missive::Utils {

class CharsetUtils {
 public:
  // The decoder fallback that counts invalid sequences, one "?" for each.
  using InvalidByteCountFallback = Platform::DecoderCountingFallback;

  // ISO-8859-1 (US-ASCII if the platform refused it) and UTF-8, both raising on invalid input.
  static const std::shared_ptr<const Platform::Encoding>& StrictLatin1();
  static const std::shared_ptr<const Platform::Encoding>& StrictUtf8();

  // The code page of a charset name, or -1 when neither the alias table, the parsed name forms nor
  // the platform know it. Never raises for an unknown name.
  static int GetCodePage(std::string_view charset);
  // The code page written in the name's own form ("windows-1252", "ibm866", "iso-8859-15",
  // "cp850", "latin1"), or -1.
  static int ParseCodePage(std::string_view name);
  // The same for the part of an "iso" name from index on (after the prefix and its separator).
  static int ParseIsoCodePage(std::string_view name, size_t index);

  // The encoding of a charset name whose encoder and decoder replace invalid input by fallback.
  // NotSupportedException "The '<charset>' encoding is not supported." for an unknown name.
  static std::shared_ptr<const Platform::Encoding> GetEncoding(std::string_view charset, std::string_view fallback);
  // The same by code page; the platform's errors for an unknown page pass through.
  static std::shared_ptr<const Platform::Encoding> GetEncoding(int codePage, std::string_view fallback);
  // The platform's encoding of codePage, or defaultEncoding when the platform refuses it.
  static std::shared_ptr<const Platform::Encoding> GetEncodingOrDefault(
      int codePage, std::shared_ptr<const Platform::Encoding> defaultEncoding);

  // The charset name to write in MIME: "shift_jis" for 932, "euc-kr" for 949, "iso-2022-kr" for
  // 50225, "iso-2022-jp" for 50220 and 50221, else the web name in lower case.
  static std::string GetMimeCharset(const Platform::Encoding& encoding);
  // ArgumentNullException ("encoding") for null.
  static std::string GetMimeCharset(const std::shared_ptr<const Platform::Encoding>& encoding);

  // Best-guess decoding of buffer[startIndex, startIndex + length): UTF-8 when it is valid, else
  // the options' header charset when it decodes without errors, else ISO-8859-1. UTF-8 text.
  // ArgumentOutOfRangeException ("startIndex", "length") for a range outside buffer.
  static std::string ConvertToUnicode(const ParserOptions& options, std::span<const uint8_t> buffer,
                                      int32_t startIndex, int32_t length);
  // With the given encoding's decoder; "" when the decoder fails.
  static std::string ConvertToUnicode(const Platform::Encoding& encoding, std::span<const uint8_t> buffer,
                                      int32_t startIndex, int32_t length);
  // With the encoding of codePage when it is not -1 and the platform has it; otherwise the best
  // guess.
  static std::string ConvertToUnicode(const ParserOptions& options, int codePage, std::span<const uint8_t> buffer,
                                      int32_t startIndex, int32_t length);

  // Whether the platform can make the encoding of codePage.
  static bool ProbeCharset(int codePage);

 private:
  friend class CharsetUtilsTestPeer;
  // The value the alias table holds for name, or -2 when it holds none.
  static int CachedCodePage(std::string_view name);
};

}  // namespace Missive::Utils
