// File: msg_reader/rtf/Document.h
//
// Document: recovers the HTML that an Outlook message carries encapsulated in its RTF body. HTML
// tags and text travel in "\*\htmltag" groups and as ordinary text, RTF-only material is fenced by
// "\htmlrtf" and "\htmlrtf0", and the body is marked by "\fromhtml". The extraction follows the
// font, language and code-page keywords to decode the bytes of "\'xx" escapes (a language, from
// "\lang" or from "\plain" with "\deflang", picks the encoding only while the font in use has no
// character set of its own; otherwise the font's encoding is taken, as the bytes are in the font's
// character set); when the fonts disagree on their code pages, a run of such bytes is given to a
// charset detector, and a detection above DetectionThreshold (strictly, in single precision) is
// used when one of the numbered fonts has that code page. Its trace lines go to the reader's Logger.
//
// Failures: keyword numbers and hexadecimal escapes that cannot be read end the extraction with
// FormatException or OverflowException (ExtractedHtml stays absent). A code page that cannot be
// provided ("\ansicpg", "\fcharset", "\lang"), and an impossible date of the information group,
// are passed over.
//
// The message reader's HTML body uses it like this:
//   Platform::Bytes rtf = RivUroraz::Outlook::RtfDecompressor::DecompressRtf(property1009);
//   std::string text = messageEncoding->GetString(rtf);
//   RivUroraz::Rtf::Document document;
//   document.SetDetectionThreshold(0.8f);
//   document.DeEncapsulateHtmlFromRtf(text);
//   if (document.ExtractedHtml() && !document.ExtractedHtml()->empty()) html = *document.ExtractedHtml();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "msg_reader/rtf/ByteBuffer.h"
#include "msg_reader/rtf/DocumentInfo.h"
#include "msg_reader/rtf/FontTable.h"
#include "msg_reader/rtf/Reader.h"
#include "platform/DateTimeOffset.h"
#include "platform/Encoding.h"

namespace RivUroraz::Rtf {

// What a charset detector reports for a byte run: the charset's name, its platform encoding (null
// when the platform has none) and the confidence, 0 to 1.
struct DetectedCharset {
  std::string CharsetName;
  std::shared_ptr<const Platform::Encoding> CharsetEncoding;
  float ConfidenceScore = 0.0f;
};

// A charset detector: the best candidate for the bytes, or none.
using CharsetDetectorFunction = std::function<std::optional<DetectedCharset>(std::span<const uint8_t>)>;

class Document {
 public:
  // Detection through CharsetDetection::CharsetDetector::DetectFromBytes.
  Document();
  // Detection through `detector` (the default one when empty).
  explicit Document(CharsetDetectorFunction detector);

  // The project's charset detector, reporting its Detected candidate.
  static std::optional<DetectedCharset> DetectCharset(std::span<const uint8_t> bytes);

  // The encoding used when nothing better is known: UTF-8 until "\ansicpg" names another.
  const std::shared_ptr<const Platform::Encoding>& RunTimeEncoding() const noexcept { return runTimeEncoding_; }
  void SetRunTimeEncoding(std::shared_ptr<const Platform::Encoding> encoding) { runTimeEncoding_ = std::move(encoding); }
  // The encoding of the last font, language or "\plain" keyword; null when none was selected.
  const std::shared_ptr<const Platform::Encoding>& ActiveEncoding() const noexcept { return activeEncoding_; }
  void SetActiveEncoding(std::shared_ptr<const Platform::Encoding> encoding) { activeEncoding_ = std::move(encoding); }
  FontTable& Fonts() noexcept { return fonts_; }
  const FontTable& Fonts() const noexcept { return fonts_; }
  DocumentInfo& Info() noexcept { return info_; }
  const DocumentInfo& Info() const noexcept { return info_; }
  // The HTML found by the last extraction (UTF-8); absent when the text carries no "\fromhtml".
  const std::optional<std::string>& ExtractedHtml() const noexcept { return extractedHtml_; }
  // Confidence a detection must exceed (0.9 by default).
  float DetectionThreshold() const noexcept { return detectionThreshold_; }
  void SetDetectionThreshold(float threshold) noexcept { detectionThreshold_ = threshold; }
  const std::optional<int32_t>& DefaultFontIndex() const noexcept { return defaultFontIndex_; }
  void SetDefaultFontIndex(std::optional<int32_t> index) noexcept { defaultFontIndex_ = index; }
  const std::optional<int32_t>& DefaultLanguageId() const noexcept { return defaultLanguageId_; }
  void SetDefaultLanguageId(std::optional<int32_t> id) noexcept { defaultLanguageId_ = id; }

  // DeEncapsulateHtmlFromRtf: reads the whole RTF text and sets ExtractedHtml. Raises as told at the
  // top of this file; ExtractedHtml is then absent.
  void DeEncapsulateHtmlFromRtf(std::string_view rtf);

  // TryDecode: the text of a byte run whose code page is in doubt (see the top of this file).
  std::string TryDecode(std::span<const uint8_t> bytes);

  // ReadFontTable: after "\fonttbl", replaces the font table with the fonts of the group and
  // consumes its closing brace. Nested groups inside a font are skipped; "\fnil" and an empty name
  // give "Arial"; names lose trailing semicolons and surrounding double quotes.
  void ReadFontTable(Reader& reader);
  // ReadDocumentInfo: after "\info", clears Info and fills it from the group, up to and including
  // its closing brace.
  void ReadDocumentInfo(Reader& reader);
  // ReadDateTime: reads "\yr", "\mo", "\dy", "\hr", "\min", "\sec" up to and including a closing
  // brace; the local time they give, or none when they give no valid date.
  std::optional<Platform::DateTimeOffset> ReadDateTime(Reader& reader);
  // ReadInnerText: the text of the rest of the current group, starting with `firstToken` (may be
  // null). `deep` takes nested groups too; `paragraphAsLineBreak` turns "\par" into CR LF. Stops
  // before the group's closing brace.
  std::string ReadInnerText(Reader& reader, const Token* firstToken, bool deep, bool paragraphAsLineBreak,
                            std::shared_ptr<const Platform::Encoding> encoding);

 private:
  struct Extraction;

  const std::shared_ptr<const Platform::Encoding>& CurrentEncoding() const noexcept {
    return activeEncoding_ ? activeEncoding_ : runTimeEncoding_;
  }
  void FlushBytes(std::string& output, ByteBuffer& bytes);
  void ApplyControlWord(const Token& token, Reader& reader, Extraction& state);
  void ApplyUnicodeEscape(int32_t value, Reader& reader, std::string& output);
  void SelectFont(int32_t number);
  void SelectLanguage(int32_t localeId);
  // The font in use: the last one selected, else the default font; null when that is no font of
  // the table.
  const Font* CurrentFont() const;

  CharsetDetectorFunction detector_;
  std::shared_ptr<const Platform::Encoding> runTimeEncoding_;
  std::shared_ptr<const Platform::Encoding> activeEncoding_;
  FontTable fonts_;
  DocumentInfo info_;
  std::optional<std::string> extractedHtml_;
  float detectionThreshold_ = 0.9f;
  std::optional<int32_t> defaultFontIndex_;
  std::optional<int32_t> defaultLanguageId_;
  // The font last selected by "\f" or "\af" (none until then and after "\plain").
  std::optional<int32_t> currentFontNumber_;
  // Encodings of the locale ids seen so far (null: none can be provided).
  std::unordered_map<int32_t, std::shared_ptr<const Platform::Encoding>> languageEncodings_;
};

}  // namespace RivUroraz::Rtf
