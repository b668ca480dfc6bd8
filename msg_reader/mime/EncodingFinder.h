// File: msg_reader/mime/EncodingFinder.h
//
// EncodingFinder: the text encoding of a MIME charset name, through the platform's one registry,
// with a table of extra names ("utf8", "binary") and an optional fallback for names the platform
// does not know. Process-wide and thread-safe.
//
// Example:
//   auto encoding = EncodingFinder::FindEncoding("windows-1252");   // code page 1252
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Encoding.h"

namespace RivUroraz::Mime::Decode {

class EncodingFinder {
 public:
  using EncodingPtr = std::shared_ptr<const Platform::Encoding>;
  // Given the charset name the platform refused; null means "no answer".
  using FallbackDecoderFunction = std::function<EncodingPtr(const std::string& characterSet)>;

  // FindEncoding: the table's entry for the upper-cased name; else a name without "WINDOWS" and "CP"
  // is looked up by name, and one with either is read as a decimal code page once "CP", "WINDOWS"
  // and "-" are removed ("cp1252", "windows-1252"). When the platform refuses the name or page with
  // an argument error, the fallback decoder answers (no answer rethrows that error), or, without
  // one, the result is UTF-8. Other errors pass on: a page the platform cannot provide
  // (NotSupportedException) or a number that does not parse (FormatException, OverflowException).
  static EncodingPtr FindEncoding(std::string_view characterSet);

  // AddMapping: stores an encoding under the upper-cased name (ArgumentNullException "encoding").
  static void AddMapping(std::string_view characterSet, EncodingPtr encoding);
  // Reset: the table back to "UTF8" (UTF-8) and "BINARY" (US-ASCII); the fallback is kept.
  static void Reset();

  static FallbackDecoderFunction FallbackDecoder();
  static void SetFallbackDecoder(FallbackDecoderFunction fallback);
};

}  // namespace RivUroraz::Mime::Decode
