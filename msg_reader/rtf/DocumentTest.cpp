/*
 * Tests Document's HTML extraction end to end. Most cases pass RTF text through Extract, which
 * builds a fresh Document with a chosen detector and a threshold of 0.8, and compare
 * ExtractedHtml. Other tests inspect the font table, the information group and the exceptions.
 * LogCapture redirects the Logger so that the charset-detection trace can be compared line by
 * line. The stub detectors keep the detection path predictable, a counting lambda checks when
 * detection is skipped, and the last test reads a corpus file.
 */
#include "msg_reader/rtf/Document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "msg_reader/support/Logger.h"
#include "platform/DateTime.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "testing/CorpusLocator.h"

namespace {

using namespace RivUroraz::Rtf;
using Html = std::optional<std::string>;

// Never reports a candidate, so a run in doubt keeps the active font's reading and the trace ends
// with "No encoding detected".
std::optional<DetectedCharset> NoDetection(std::span<const uint8_t>) { return std::nullopt; }

// Ignores the bytes and always reports the encoding of `codePage`, named by its WebName, at
// `confidence`; a case thus chooses both the name seen in the log and which side of the threshold
// it falls on.
CharsetDetectorFunction Detecting(int codePage, float confidence) {
  return [=](std::span<const uint8_t>) -> std::optional<DetectedCharset> {
    auto encoding = Platform::Encoding::GetEncoding(codePage);
    return DetectedCharset{encoding->WebName(), encoding, confidence};
  };
}

// A new Document per call, so fonts, languages and encodings never carry over between cases; the
// result is absent when the text has no "\fromhtml".
Html Extract(std::string_view rtf, CharsetDetectorFunction detector = NoDetection) {
  Document document(std::move(detector));
  document.SetDetectionThreshold(0.8f);
  document.DeEncapsulateHtmlFromRtf(rtf);
  return document.ExtractedHtml();
}

// Collects the reader's trace lines (without their time stamps) while it lives.
class LogCapture {
 public:
  // While the capture lives, the Logger writes to memory; the destructor sets the stream back to
  // null, so a loop iteration's capture is gone before the next one is made.
  LogCapture() : stream_(std::make_shared<Platform::MemoryStream>()) { RivUroraz::Helpers::Logger::SetLogStream(stream_); }
  ~LogCapture() { RivUroraz::Helpers::Logger::SetLogStream(nullptr); }

  // Expects each line to end in CR LF and to hold " - " after its time stamp; only the text after
  // that separator is kept.
  std::vector<std::string> Lines() const {
    const Platform::Bytes bytes = stream_->ToArray();
    const std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find("\r\n", start);
      const std::string line = text.substr(start, end - start);
      lines.push_back(line.substr(line.find(" - ") + 3));
      start = end + 2;
    }
    return lines;
  }

 private:
  std::shared_ptr<Platform::MemoryStream> stream_;
};

TEST(Document, ExtractsHtml) {
  struct Case {
    std::string_view rtf;
    Html html;
  };
  const std::vector<Case> cases{
      {R"({\rtf1\ansi {\*\htmltag64 <p>}hi})", std::nullopt},
      {R"({\rtf1\fromhtml1 {\*\htmltag64 <p>}{\htmlrtf x}\htmlrtf0 y})", "<p>y"},
      {R"({\rtf1\fromhtml1 dropped{\*\htmltag64 <p>}})", "<p>"},
      {R"({\rtf1\fromhtml1 \htmlrtf a\tab b\line c\htmlrtf0 d})", "\t\r\nd"},
      {R"({\rtf1\fromhtml1 \htmlrtf0 \emdash\endash\lquote\rquote\ldblquote\rdblquote\bullet})",
       "&mdash;&ndash;&lsquo;&rsquo;&ldquo;&rdquo;&bull;"},
      {R"({\rtf1\fromhtml1 \htmlrtf0 \u8217?})", "&#8217;"},
      {R"({\rtf1\fromhtml1 \htmlrtf0 \u-10179?\u-8704?})", "&#128512;"},
      {R"({\rtf1\fromhtml1 \htmlrtf0 a\u-10179?b})", "ab"},
      {R"({\rtf1\fromhtml1 \htmlrtf0 \u-10179?\u65?\u-8704?})", "&#65;&#128512;"},
      {R"({\rtf1\fromhtml1 \htmlrtf0 \u-4064?})", "&#61472;"},
      {R"({\rtf1\fromhtml1 \htmlrtf0 a\~b\_c\htmlrtf \~\_})", "a&nbsp;b&#8209;c"},
      {R"({\rtf1\fromhtml1 \htmlrtf0 a{\pntext\'b7\tab}b})", "ab"},
      {R"({\rtf1\fromhtml1 \htmlrtf {\pntext x\tab}\htmlrtf0 b})", "\tb"},
      {R"({\rtf1\fromhtml1 {\*\htmltag0 \par }{\*\htmltag4 a{\b b}\{c\}\\})", "\r\nab{c}\\"},
      {R"({\rtf1\fromhtml1 {\*\htmltag84   x}})", " x"},  // the keyword's space and one more go
      {R"({\rtf1\fromhtml1 {\*\htmltag84}{\*\mhtmltag84 y}})", "y"},
      // Encodings of hexadecimal escapes.
      {R"({\rtf1\ansi\ansicpg1252\fromhtml1 \htmlrtf0 \'e4\'f6 x})", "äö x"},
      {R"({\rtf1\ansi\ansicpg1251\fromhtml1 \htmlrtf0 \'c0})", "А"},
      {R"({\rtf1\fromhtml1{\fonttbl{\f0\fswiss\fcharset0 Arial;}{\f1\froman\fcharset204 Times;}}\htmlrtf0 \f1\'c0})",
       "А"},
      {R"({\rtf1\fromhtml1{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset78 Osaka;}}\htmlrtf0 \f1\'82\'a0})", "あ"},
      {R"({\rtf1\ansicpg1251\fromhtml1{\fonttbl{\f0\fcharset0 A;}}\f5\htmlrtf0 \'c0})", "А"},  // no font 5
      {R"({\rtf1\fromhtml1 \lang1049\htmlrtf0 \'c0})", "А"},
      {R"({\rtf1\ansicpg1252\fromhtml1 \deflang1049\plain\htmlrtf0 \'c0})", "А"},
      {R"({\rtf1\ansicpg1252\fromhtml1 \lang12345\htmlrtf0 \'c0})", "À"},  // no such locale
      {R"({\rtf1\ansicpg1252\fromhtml1 \htmlrtf0 a\'e9)", "a"},  // bytes left at the very end are dropped
      // Failures that are passed over.
      {R"({\rtf1\ansi\ansicpg99999\fromhtml1 {\*\htmltag64 <p>}hi})", "<p>hi"},
      {R"({\rtf1\ansi\ansicpg20000\fromhtml1 {\*\htmltag64 <p>}hi})", "<p>hi"},
      {R"({\rtf1\fromhtml1{\info{\creatim\yr2019\mo13}}{\*\htmltag64 <p>}hi})", "<p>hi"},
      {R"({\rtf1\fromhtml1{\info{\title T}{\creatim\yr2019\mo5\dy3}{\author A}}{\*\htmltag64 <p>}})", "<p>"},
      {R"({\rtf1\fromhtml1{\fonttbl{\f0{}Empty;}{\f1 B;}}{\*\htmltag64 <p>}})", "<p>"},
  };
  // The encoding cases check that "\fcharset" overrides "\ansicpg", that a missing font (5) falls
  // back to "\ansicpg", that an unknown locale keeps 1252, and that a pending byte at the end is
  // lost. SCOPED_TRACE labels each failure with its RTF text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    EXPECT_EQ(Extract(c.rtf), c.html);
  }
}

// "\lang" names the language of the text; the bytes of "\'hh" are in the character set of the font
// in use, so a font with one keeps its encoding and the language changes it only for fonts without.
TEST(Document, LanguageKeepsTheCharacterSetOfTheFont) {
  struct Case {
    std::string_view rtf;
    Html html;
  };
  // "\deff0" makes font 0 the font in use with no "\f". Under Arial (fcharset0) byte 0x81 comes
  // out as U+0081, UTF-8 C2 81, followed by "g" for 0x67. "\f0\f7" leaves font 7 selected; it is
  // absent from the table, so CurrentFont is null and "\lang1049" decides.
  const std::vector<Case> cases{
      // A Japanese body: the default font is Shift_JIS, a run marked as English holds Shift_JIS quotes.
      {R"({\rtf1\ansi\ansicpg932\deff0\fromhtml1{\fonttbl{\f0\fswiss\fcharset128 MS PGothic;}})"
       R"(\htmlrtf0 {\lang1033 \'81\'67 text \'81\'68}})",
       "\u201C text \u201D"},
      {R"({\rtf1\ansi\ansicpg932\fromhtml1{\fonttbl{\f0\fcharset128 MS PGothic;}}\f0\htmlrtf0 {\lang1033 \'81\'67}})",
       "\u201C"},
      // Under a Western font the same bytes keep their windows-1252 reading.
      {R"({\rtf1\ansi\ansicpg932\deff0\fromhtml1{\fonttbl{\f0\fcharset0 Arial;}}\htmlrtf0 {\lang1033 \'81\'67}})",
       "\xC2\x81g"},
      // A Cyrillic font stays Cyrillic inside a run marked as English.
      {R"({\rtf1\ansi\ansicpg1252\deff0\fromhtml1{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset204 Times;}})"
       R"(\f1\lang1033\htmlrtf0 \'c0})",
       "\u0410"},
      // A font without a character set, or no font at all, takes the language's code page.
      {R"({\rtf1\ansi\ansicpg1252\fromhtml1{\fonttbl{\f0 Arial;}}\f0\lang1049\htmlrtf0 \'c0})", "\u0410"},
      {R"({\rtf1\ansi\ansicpg1252\fromhtml1{\fonttbl{\f0\fcharset0 Arial;}}\f0\f7\lang1049\htmlrtf0 \'c0})",
       "\u0410"},
      // "\plain" returns to the default font (none here), so the default language applies.
      {R"({\rtf1\ansi\ansicpg1252\deflang1049\fromhtml1{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset204 Times;}})"
       R"(\f0\plain\htmlrtf0 \'c0})",
       "\u0410"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    EXPECT_EQ(Extract(c.rtf), c.html);
  }
}

TEST(Document, LexerFailuresEndTheExtraction) {
  // One Document serves both throws. The unreadable escape raises FormatException and leaves
  // ExtractedHtml absent. 99999999999 is above the int32 maximum of 2147483647, so it raises
  // OverflowException.
  Document document(NoDetection);
  EXPECT_THROW(document.DeEncapsulateHtmlFromRtf(R"({\rtf1\fromhtml1 \htmlrtf0 a\'zz})"), Platform::FormatException);
  EXPECT_FALSE(document.ExtractedHtml());
  EXPECT_THROW(document.DeEncapsulateHtmlFromRtf(R"({\rtf1\fromhtml1 \fs99999999999})"), Platform::OverflowException);
}

TEST(Document, DetectsTheCodePageOfMixedFonts) {
  // Font 0 is windows-1252, font 1 windows-1251; the run is "При" in windows-1251.
  const std::string_view rtf =
      R"({\rtf1\fromhtml1{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset204 Times;}}\f0\htmlrtf0 \'cf\'f0\'e8})";
  // The same three bytes read as windows-1252, the encoding of font 0, which is active through
  // "\f0".
  const std::string asWestern = "Ïðè";
  struct Case {
    const char* name;
    CharsetDetectorFunction detector;
    std::string html;
    std::vector<std::string> log;
  };
  // 0.95 is above 0.8, and font 1 has 1251, so the detection wins. 0.8 equals the threshold and is
  // rejected because the test is strictly greater. koi8-r is above the threshold but no numbered
  // font has code page 20866.
  const std::vector<Case> cases{
      {"above the threshold", Detecting(1251, 0.95f), "При",
       {"Trying to detect encoding for 3 bytes", "Detected encoding 'windows-1251' with a confidence of 0.95",
        "Found the detected encoding in the font table so using this one"}},
      {"at the threshold", Detecting(1251, 0.8f), asWestern,
       {"Trying to detect encoding for 3 bytes", "Detected encoding 'windows-1251' with a confidence of 0.8",
        "Ignored detected encoding because it was not above the threshold of '0.8 using encoding 'windows-1252' "
        "instead"}},
      {"no font has it", Detecting(20866, 0.99f), asWestern,
       {"Trying to detect encoding for 3 bytes", "Detected encoding 'koi8-r' with a confidence of 0.99",
        "Could not find the detected encoding in the font table, falling back to the RunTimeEncoding"}},
      {"nothing detected", NoDetection, asWestern, {"Trying to detect encoding for 3 bytes", "No encoding detected"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made inside the loop, so each case's lines hold only its own extraction's trace.
    LogCapture log;
    EXPECT_EQ(Extract(rtf, c.detector), c.html);
    EXPECT_EQ(log.Lines(), c.log);
  }

  // One byte, a first byte below 0x80, a double-byte active encoding, or fonts that agree: no detection.
  int calls = 0;
  // Captures `calls` by reference; any call at all during the five extractions below fails the
  // test.
  auto counting = [&](std::span<const uint8_t>) -> std::optional<DetectedCharset> {
    ++calls;
    return std::nullopt;
  };
  // The texts cover, in order, a single byte, a run starting with 0x41, an active Shift_JIS font
  // (fcharset128), fcharset2 beside fcharset0 (counted as agreeing fonts), and no "\f" or "\deff",
  // so no active font.
  const char* const undetected[] = {
      R"({\rtf1\fromhtml1{\fonttbl{\f0\fcharset0 A;}{\f1\fcharset204 B;}}\f0\htmlrtf0 \'cf x})",
      R"({\rtf1\fromhtml1{\fonttbl{\f0\fcharset0 A;}{\f1\fcharset204 B;}}\f0\htmlrtf0 \'41\'f0 x})",
      R"({\rtf1\fromhtml1{\fonttbl{\f0\fcharset0 A;}{\f1\fcharset128 B;}}\f1\htmlrtf0 \'82\'a0 x})",
      R"({\rtf1\fromhtml1{\fonttbl{\f0\fcharset0 A;}{\f1\fcharset2 B;}}\f0\htmlrtf0 \'cf\'f0 x})",
      R"({\rtf1\fromhtml1{\fonttbl{\f0\fcharset0 A;}{\f1\fcharset204 B;}}\htmlrtf0 \'cf\'f0 x})",  // none active
  };
  // The extracted HTML is not checked; only the number of detector calls matters.
  for (const char* text : undetected) Extract(text, counting);
  EXPECT_EQ(calls, 0);
}

TEST(Document, DefaultDetectorIsTheCharsetDetector) {
  // Five two-byte UTF-8 characters ("éèêëà") in a body whose fonts disagree.
  const std::string_view rtf =
      R"({\rtf1\fromhtml1{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset204 Times;}}\f0\htmlrtf0 )"
      R"(\'c3\'a9\'c3\'a8\'c3\'aa\'c3\'ab\'c3\'a0 x})";
  LogCapture log;
  // The default constructor uses DetectCharset; the expected log line depends on that detector
  // scoring these ten bytes as UTF-8 with confidence 1.
  Document document;
  document.SetDetectionThreshold(0.8f);
  document.DeEncapsulateHtmlFromRtf(rtf);
  const std::vector<std::string> lines = log.Lines();
  // Guards the lines[1] access; lines[0] is the "Trying to detect" line.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "Detected encoding 'utf-8' with a confidence of 1");
  // No font has UTF-8, so the active font's encoding decodes the run.
  EXPECT_EQ(document.ExtractedHtml(), "Ã©Ã¨ÃªÃ«Ã\xC2\xA0 x");
}

TEST(Document, FontTable) {
  Document document(NoDetection);
  document.DeEncapsulateHtmlFromRtf(
      R"({\rtf1{\fonttbl{\f0\fnil\fcharset0 ;}{\f1\froman "Segoe UI";}{\f2 Times{\*\falt TNR};})"
      R"({\f3{\*\panose 02020603050405020304}Courier New;}{\f4\fcharset238 ;}{\f5{}Empty;}{\f6\fcharset1 X;}}})");
  const FontTable& fonts = document.Fonts();
  std::vector<std::string> described;
  for (const Font& font : fonts) {
    // A code page is appended only when FontEncoding is non-null. Here that holds just for fonts
    // carrying "\fcharset": font 1 has none and shows "Charset:0" with no number.
    described.push_back(font.ToString() + (font.FontEncoding() ? " " + std::to_string(font.FontEncoding()->CodePage()) : ""));
  }
  // Font 0: "\fnil" with an empty name gives Arial. Quotes around Segoe UI are stripped. The
  // "\*\falt" and panose groups and the empty "{}" are skipped. fcharset238 maps to 1250, and
  // fcharset1 to 1252.
  EXPECT_EQ(described, (std::vector<std::string>{"0:Arial Charset:0 1252", "1:Segoe UI Charset:0", "2:Times Charset:0",
                                                 "3:Courier New Charset:0", "4:Arial Charset:238 1250",
                                                 "5:Empty Charset:0", "6:X Charset:1 1252"}));

  // A text that ends inside the table keeps what was read.
  Document truncated(NoDetection);
  // The text ends right after "\f0": the font is kept with the empty-name default, Arial.
  truncated.DeEncapsulateHtmlFromRtf(R"({\rtf1{\fonttbl{\f0)");
  ASSERT_EQ(truncated.Fonts().Count(), 1u);
  EXPECT_EQ(truncated.Fonts().Item(0)->FaceName(), "Arial");
  Document named(NoDetection);
  // With no semicolon before the end, the name "Cyr" and the fcharset204 code page (1251) are
  // still stored.
  named.DeEncapsulateHtmlFromRtf(R"({\rtf1{\fonttbl{\f0\fcharset204 Cyr)");
  ASSERT_EQ(named.Fonts().Count(), 1u);
  EXPECT_EQ(named.Fonts().Item(0)->FaceName(), "Cyr");
  EXPECT_EQ(named.Fonts().Item(0)->FontEncoding()->CodePage(), 1251);
}

TEST(Document, DocumentInformation) {
  Document document(NoDetection);
  // "\'e9" is read under "\ansicpg1252", giving "été". "\version2" stores its number as the text
  // "2". creatim has no "\sec", so seconds are 0. revtim's month 13 makes the date impossible, so
  // it is passed over.
  document.DeEncapsulateHtmlFromRtf(
      R"({\rtf1\ansicpg1252{\info{\title My \'e9t\'e9}{\author Ann}{\version2}{\creatim\yr2019\mo5\dy3\hr10\min2}})"
      R"({\revtim\yr2020\mo13}}\fromhtml1{\*\htmltag64 <p>}})");
  const DocumentInfo& info = document.Info();
  EXPECT_EQ(info.Items().at("title"), "My été");
  EXPECT_EQ(info.Items().at("author"), "Ann");
  EXPECT_EQ(info.Items().at("version"), "2");
  EXPECT_EQ(info.CreationTime().DateTime(), Platform::DateTime(2019, 5, 3, 10, 2, 0));
  // Equal because Clear gave every time the same captured `now`, and neither revtim nor a print
  // time replaced it.
  EXPECT_EQ(info.RevisionTime(), info.PrintTime());  // no 13th month: the default stays
  EXPECT_EQ(document.ExtractedHtml(), "<p>");

  Document truncated(NoDetection);
  // Only the year is read before the text ends; month and day default to 1 and the time to
  // midnight.
  truncated.DeEncapsulateHtmlFromRtf(R"({\rtf1{\info{\creatim\yr2019)");
  EXPECT_EQ(truncated.Info().CreationTime().DateTime(), Platform::DateTime(2019, 1, 1, 0, 0, 0));
}

TEST(Document, MailClientBody) {
  const std::string_view rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl\r\n"
      "{\\f0\\fswiss\\fcharset0 Arial;}\r\n"
      "{\\f1\\fmodern Courier New;}\r\n"
      "{\\f2\\fnil\\fcharset2 Symbol;}\r\n"
      "{\\f3\\fmodern\\fcharset0 Courier New;}}\r\n"
      "{\\colortbl\\red0\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
      "\\uc1\\pard\\plain\\deftab360 \\f0\\fs24 \r\n"
      "{\\*\\htmltag19 <html>}\r\n"
      "{\\*\\htmltag34 <head>}\r\n"
      "{\\*\\htmltag161 <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">}\r\n"
      "{\\*\\htmltag241 <style>p \\{margin:0\\}</style>}\r\n"
      "{\\*\\htmltag41 </head>}\r\n"
      "{\\*\\htmltag50 <body lang=\"fr\">}\\htmlrtf \\lang1036 \\htmlrtf0 \r\n"
      "{\\*\\htmltag64 <p>}\\htmlrtf {\\htmlrtf0 Caf\\'e9 au lait\r\n"
      "{\\*\\htmltag84 &nbsp;}\\htmlrtf \\'a0\\htmlrtf0 pour {\\*\\htmltag84 <b>}\\htmlrtf {\\b \\htmlrtf0 deux"
      "{\\*\\htmltag92 </b>}\\htmlrtf }\\htmlrtf0 \\htmlrtf }\\htmlrtf0 \r\n"
      "{\\*\\htmltag72 </p>}\r\n"
      "{\\*\\htmltag0 \\par }\\htmlrtf \\par\\htmlrtf0 \r\n"
      "{\\*\\htmltag58 </body>}\r\n"
      "{\\*\\htmltag27 </html>}}\r\n";
  // The CR LF breaks in the RTF source do not reach the output; only "\par" inside htmltag0 gives
  // CR LF. The "\htmlrtf" spans drop the RTF-only "\'a0" and group braces. "\{" and "\}" inside
  // the style tag give literal braces. "\'e9" is read under font 0 (fcharset0) as é.
  EXPECT_EQ(Extract(rtf),
            "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
            "<style>p {margin:0}</style></head><body lang=\"fr\"><p>Café au lait&nbsp;pour <b>deux</b></p>\r\n"
            "</body></html>");
}

TEST(Document, RealRtfWithoutHtml) {
  QUILLON_REQUIRE_CORPUS(corpus);
  std::ifstream in(corpus / "tnef" / "quick-contents" / "message.rtf", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Decodes the file's bytes as windows-1252 before extraction, as the message reader does with
  // its message encoding.
  const std::string text = Platform::Encoding::GetEncoding(1252)->GetString(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  Document document(NoDetection);
  document.SetDetectionThreshold(0.8f);
  EXPECT_NO_THROW(document.DeEncapsulateHtmlFromRtf(text));
  // The file has no "\fromhtml", so nothing is extracted; its font table is still read and must
  // hold more than ten fonts.
  EXPECT_FALSE(document.ExtractedHtml());
  EXPECT_GT(document.Fonts().Count(), 10u);
}

}  // namespace
