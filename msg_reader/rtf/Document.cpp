/*
 * Extracts the HTML that an RTF body carries. DeEncapsulateHtmlFromRtf pulls tokens from a Reader,
 * sends control words through a keyword table that updates font, language and code-page state, and
 * copies \htmltag groups and text to the output while \htmlrtf suppression is off. \'hh bytes
 * collect in a ByteBuffer until FlushBytes decodes them together. The font table and the \info
 * group are consumed in place from the same Reader by their own loops. The result is kept only
 * when \fromhtml appeared.
 */
#include "msg_reader/rtf/Document.h"

#include <string>
#include <unordered_map>

#include "charset_detection/CharsetDetector.h"
#include "msg_reader/rtf/TextContainer.h"
#include "msg_reader/support/Logger.h"
#include "platform/CultureInfo.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Number.h"

namespace RivUroraz::Rtf {

namespace {

using Helpers::Logger;

// The control words the extraction acts on; Keywords maps RTF words to these, and several words
// can share one value, such as f and af.
enum class Keyword {
  Font,
  Language,
  DefaultFont,
  DefaultLanguage,
  Plain,
  AnsiCodePage,
  FontTable,
  Info,
  HtmlRtf,
  FromHtml,
  ParagraphNumberText,
  Tab,
  Line,
  EmDash,
  EnDash,
  LeftQuote,
  RightQuote,
  LeftDoubleQuote,
  RightDoubleQuote,
  Bullet,
};

// A function-local static built on first use; words missing from it are ignored by
// ApplyControlWord.
const std::unordered_map<std::string_view, Keyword>& Keywords() {
  static const std::unordered_map<std::string_view, Keyword> keywords{
      {"f", Keyword::Font},
      {"af", Keyword::Font},
      {"lang", Keyword::Language},
      {"deff", Keyword::DefaultFont},
      {"deflang", Keyword::DefaultLanguage},
      {"plain", Keyword::Plain},
      {"ansicpg", Keyword::AnsiCodePage},
      {"fonttbl", Keyword::FontTable},
      {"info", Keyword::Info},
      {"htmlrtf", Keyword::HtmlRtf},
      {"fromhtml", Keyword::FromHtml},
      {"pntxtb", Keyword::ParagraphNumberText},
      {"pntext", Keyword::ParagraphNumberText},
      {"tab", Keyword::Tab},
      {"line", Keyword::Line},
      {"emdash", Keyword::EmDash},
      {"endash", Keyword::EnDash},
      {"lquote", Keyword::LeftQuote},
      {"rquote", Keyword::RightQuote},
      {"ldblquote", Keyword::LeftDoubleQuote},
      {"rdblquote", Keyword::RightDoubleQuote},
      {"bullet", Keyword::Bullet},
  };
  return keywords;
}

// Writes a decimal numeric character reference, e.g. 8212 becomes "&#8212;".
void AppendCharacterReference(std::string& output, int64_t value) {
  output += "&#";
  output += std::to_string(value);
  output += ';';
}

bool IsControlWord(const Token& token, std::string_view word) {
  return token.Kind() == TokenType::ControlWord && token.WordIs(word);
}

// Trailing semicolons go; then, when the name begins or ends with a double quote, all leading and
// trailing double quotes go; an empty name is "Arial".
std::string TidyFaceName(std::string name) {
  while (!name.empty() && name.back() == ';') name.pop_back();
  if (!name.empty() && (name.front() == '"' || name.back() == '"')) {
    const size_t first = name.find_first_not_of('"');
    // For "\"Times\";" the semicolon goes first, then the quotes, leaving Times; a name made only
    // of quotes ends up empty and so becomes Arial.
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of('"') - first + 1);
  }
  return name.empty() ? std::string("Arial") : name;
}

std::string EncodingText(const std::shared_ptr<const Platform::Encoding>& encoding) {
  return encoding ? encoding->WebName() : std::string();
}

// Formats with the invariant culture so the log text does not depend on the process locale.
std::string SingleText(float value) { return Platform::ToString(value, "", Platform::CultureInfo::InvariantCulture()); }

}  // namespace

// The state of one extraction besides the document's own.
struct Document::Extraction {
  // The extracted HTML, built up while suppression is off.
  std::string output;
  ByteBuffer bytes;
  // Starts true, so nothing reaches the output until \htmltag or \htmlrtf0 turns suppression off.
  bool suppressed = true;
  // Set by \fromhtml; without it the output is discarded at the end.
  bool fromHtml = false;
};

Document::Document() : Document(CharsetDetectorFunction()) {}

// A null detector is replaced by DetectCharset; the run-time encoding is UTF-8 until \ansicpg
// supplies a code page that can be provided.
Document::Document(CharsetDetectorFunction detector)
    : detector_(detector ? std::move(detector) : CharsetDetectorFunction(&Document::DetectCharset)),
      runTimeEncoding_(Platform::Encoding::UTF8()) {}

// Returns the detector's best match with its name, encoding and confidence, or nothing when it has
// no match.
std::optional<DetectedCharset> Document::DetectCharset(std::span<const uint8_t> bytes) {
  const CharsetDetection::DetectionResult result = CharsetDetection::CharsetDetector::DetectFromBytes(bytes);
  const CharsetDetection::DetectionDetail* detected = result.Detected();
  if (detected == nullptr) return std::nullopt;
  return DetectedCharset{detected->CharsetName(), detected->CharsetEncoding(), detected->ConfidenceScore()};
}

void Document::DeEncapsulateHtmlFromRtf(std::string_view rtf) {
  // Cleared first so a document without \fromhtml leaves no earlier result behind.
  extractedHtml_.reset();
  Extraction state;
  Reader reader(rtf);
  // Closes the reader on every way out of the method, including an exception raised by a token
  // handler.
  struct CloseAtExit {
    Reader& reader;
    ~CloseAtExit() { reader.Close(); }
  } closeAtExit{reader};

  while (const Token* token = reader.ReadToken()) {
    if (state.bytes.Count() != 0 && token->Kind() != TokenType::ControlSymbol) FlushBytes(state.output, state.bytes);

    switch (token->Kind()) {
      case TokenType::ControlWord:
        ApplyControlWord(*token, reader, state);
        break;
      case TokenType::StarredWord:
        if (token->WordIs("htmltag")) {
          state.suppressed = false;
          // The single space after the starred word is a delimiter, not text.
          if (reader.PeekCharacter() == ' ') reader.ReadCharacter();
          // The whole group's text goes to the output, nested groups included, with \par turned
          // into line breaks.
          state.output += ReadInnerText(reader, nullptr, true, true, CurrentEncoding());
        }
        break;
      case TokenType::ControlSymbol:
        if (state.suppressed) break;
        if (token->WordIs("'")) {
          // Only the low byte of the argument is kept.
          state.bytes.Add(static_cast<uint8_t>(token->Argument() & 0xFF));
        } else if (token->WordIs("u")) {
          if (token->HasArgument()) ApplyUnicodeEscape(token->Argument(), reader, state.output);
        } else if (token->WordIs("~")) {
          state.output += "&nbsp;";
        } else if (token->WordIs("_")) {
          state.output += "&#8209;";  // the non-breaking hyphen, shown as a hyphen
        }
        break;
      case TokenType::TextRun:
        if (!state.suppressed) state.output += *token->Word();
        break;
      default:
        break;
    }
  }
  // Bytes still pending at the very end are dropped.
  if (state.fromHtml) extractedHtml_ = std::move(state.output);
}

void Document::FlushBytes(std::string& output, ByteBuffer& bytes) {
  // Detection is tried only when the font table mixes encodings, the active encoding is
  // single-byte, at least two bytes are pending and the first is non-ASCII. A lone 0xE9, for
  // example, decodes directly with the current encoding.
  if (fonts_.MixedEncodings() && activeEncoding_ && activeEncoding_->IsSingleByte() && bytes.Count() >= 2 &&
      bytes.Bytes()[0] >= 0x80) {
    output += TryDecode(bytes.Bytes());
  } else {
    output += bytes.GetString(CurrentEncoding());
  }
  bytes.Clear();
}

void Document::ApplyControlWord(const Token& token, Reader& reader, Extraction& state) {
  const auto& keywords = Keywords();
  const auto found = keywords.find(*token.Word());
  if (found == keywords.end()) return;
  const int32_t n = token.Argument();
  switch (found->second) {
    case Keyword::Font:
      SelectFont(n);
      break;
    case Keyword::Language:
      SelectLanguage(n);
      break;
    case Keyword::DefaultFont:
      // \deff only records the index; it takes effect through CurrentFont and \plain.
      defaultFontIndex_ = n;
      break;
    case Keyword::DefaultLanguage:
      defaultLanguageId_ = n;
      break;
    case Keyword::Plain:
      // "\plain" returns to the default font before it applies the default language.
      currentFontNumber_.reset();
      if (defaultLanguageId_) SelectLanguage(*defaultLanguageId_);
      if (defaultFontIndex_) SelectFont(*defaultFontIndex_);
      break;
    case Keyword::AnsiCodePage:
      // A code page that cannot be provided leaves the encoding as it is.
      if (auto encoding = Font::TryEncodingFromCodePage(n)) runTimeEncoding_ = std::move(encoding);
      break;
    case Keyword::FontTable:
      ReadFontTable(reader);
      break;
    case Keyword::Info:
      ReadDocumentInfo(reader);
      break;
    case Keyword::HtmlRtf:
      // Both \htmlrtf and \htmlrtf1 suppress output; only \htmlrtf0 lifts suppression.
      state.suppressed = !(token.HasArgument() && n == 0);
      break;
    case Keyword::FromHtml:
      state.fromHtml = true;
      break;
    case Keyword::ParagraphNumberText:
      // Paragraph-number text is skipped only when it would otherwise reach the output.
      if (!state.suppressed) reader.ReadToEndOfGroup();
      break;
    case Keyword::Tab:
      state.output += '\t';
      break;
    case Keyword::Line:
      state.output += "\r\n";
      break;
    case Keyword::EmDash:
      state.output += "&mdash;";
      break;
    case Keyword::EnDash:
      state.output += "&ndash;";
      break;
    case Keyword::LeftQuote:
      state.output += "&lsquo;";
      break;
    case Keyword::RightQuote:
      state.output += "&rsquo;";
      break;
    case Keyword::LeftDoubleQuote:
      state.output += "&ldquo;";
      break;
    case Keyword::RightDoubleQuote:
      state.output += "&rdquo;";
      break;
    case Keyword::Bullet:
      state.output += "&bull;";
      break;
  }
}

void Document::ApplyUnicodeEscape(int32_t value, Reader& reader, std::string& output) {
  if (value >= 0) {
    AppendCharacterReference(output, value);
    return;
  }
  // Negative values are 16-bit units written signed: -10179 + 65536 = 55357, which is 0xD83D.
  const int32_t unit = value + 65536;
  // The first surrogate seen is stored and the next one combines with it. For 0xD83D then 0xDE00:
  // (0x3D × 1024) + 0x200 + 0x10000 = 0x1F600.
  if (unit >= 0xD800 && unit <= 0xDFFF) {
    if (!reader.HighSurrogatePending()) {
      reader.SetPendingHighSurrogate(unit);
      reader.SetHighSurrogatePending(true);
      return;
    }
    // With value_or(0xD800), a missing stored unit contributes zero to the high part.
    const int64_t high = reader.PendingHighSurrogate().value_or(0xD800);
    AppendCharacterReference(output, (high - 0xD800) * 1024 + (unit - 0xDC00) + 0x10000);
    reader.SetHighSurrogatePending(false);
    reader.SetPendingHighSurrogate(std::nullopt);
    return;
  }
  // A unit that is not a surrogate clears the pending flag before it is written.
  reader.SetHighSurrogatePending(false);
  AppendCharacterReference(output, unit);
}

void Document::SelectFont(int32_t number) {
  currentFontNumber_ = number;
  const Font* font = fonts_.Item(number);
  // A number not in the table, or a font without an encoding, falls back to the run-time encoding.
  activeEncoding_ = font != nullptr && font->FontEncoding() ? font->FontEncoding() : runTimeEncoding_;
}

const Font* Document::CurrentFont() const {
  // Before any \f the \deff font counts as current.
  const std::optional<int32_t> number = currentFontNumber_ ? currentFontNumber_ : defaultFontIndex_;
  return number ? fonts_.Item(*number) : nullptr;
}

void Document::SelectLanguage(int32_t localeId) {
  // A language names the text's language, not its bytes: the bytes of "\'hh" are in the character
  // set of the font in use, so a font with one keeps its encoding.
  if (const Font* font = CurrentFont(); font != nullptr && font->FontEncoding()) {
    activeEncoding_ = font->FontEncoding();
    return;
  }
  // Each locale id is looked up once; an id that yields no encoding stays cached as empty.
  auto [entry, added] = languageEncodings_.try_emplace(localeId);
  if (added) {
    if (const std::optional<int> codePage = Platform::AnsiCodePageFromLcid(static_cast<uint32_t>(localeId))) {
      entry->second = Platform::Encoding::TryGetEncoding(*codePage);
    }
  }
  // A locale without an ANSI code page, or one the platform cannot provide, changes nothing.
  if (entry->second) activeEncoding_ = entry->second;
}

std::string Document::TryDecode(std::span<const uint8_t> bytes) {
  Logger::WriteToLog([&] { return "Trying to detect encoding for " + std::to_string(bytes.size()) + " bytes"; });
  const std::optional<DetectedCharset> detected = detector_(bytes);
  if (!detected) {
    Logger::WriteToLog("No encoding detected");
    return CurrentEncoding()->GetString(bytes);
  }
  Logger::WriteToLog([&] {
    return "Detected encoding '" + detected->CharsetName + "' with a confidence of " +
           SingleText(detected->ConfidenceScore);
  });
  // Detection is used only above the threshold and only when some numbered font in the table uses
  // the detected code page; otherwise the current encoding decodes the bytes.
  if (detected->ConfidenceScore > detectionThreshold_) {
    if (detected->CharsetEncoding && fonts_.NumberedFontUsesCodePage(detected->CharsetEncoding->CodePage())) {
      Logger::WriteToLog("Found the detected encoding in the font table so using this one");
      return detected->CharsetEncoding->GetString(bytes);
    }
    Logger::WriteToLog("Could not find the detected encoding in the font table, falling back to the RunTimeEncoding");
    return CurrentEncoding()->GetString(bytes);
  }
  Logger::WriteToLog([&] {
    return "Ignored detected encoding because it was not above the threshold of '" + SingleText(detectionThreshold_) +
           " using encoding '" + EncodingText(CurrentEncoding()) + "' instead";
  });
  return CurrentEncoding()->GetString(bytes);
}

void Document::ReadFontTable(Reader& reader) {
  // The new table replaces any earlier one. Each brace group inside it becomes one font, and the
  // loop ends at the table's closing brace or at the end of input.
  fonts_.Clear();
  for (;;) {
    const Token* token = reader.ReadToken();
    if (token == nullptr || token->Kind() == TokenType::GroupClose) return;
    if (token->Kind() != TokenType::GroupOpen) continue;

    Font font;
    std::string faceName;
    for (token = reader.ReadToken(); token != nullptr && token->Kind() != TokenType::GroupClose;
         token = reader.ReadToken()) {
      if (token->Kind() == TokenType::GroupOpen) {
        // A nested group ("\*\panose", "\falt") is skipped up to and including its closing brace.
        const Token* first = reader.ReadToken();
        // An empty nested group is already closed by first; otherwise ReadToEndOfGroup and one
        // more ReadToken consume the rest of the group.
        if (first != nullptr && first->Kind() != TokenType::GroupClose) {
          reader.ReadToEndOfGroup();
          reader.ReadToken();
        }
      } else if (token->Kind() == TokenType::TextRun) {
        // The face name decodes with the font's own encoding when \fcharset came before the name.
        const auto& encoding = font.FontEncoding() ? font.FontEncoding() : CurrentEncoding();
        faceName = ReadInnerText(reader, token, false, false, encoding);
      } else if (IsControlWord(*token, "f") && token->HasArgument()) {
        font.SetNumber(token->Argument());
      } else if (IsControlWord(*token, "fnil")) {
        faceName = "Arial";
      } else if (IsControlWord(*token, "fcharset")) {
        font.SetCharsetId(token->Argument());
        // Every page a character set names is provided; should one not be, the font has none.
        font.SetFontEncoding(Font::TryEncodingFromCodePage(Font::GetCodePage(token->Argument())));
      }
    }
    font.SetFaceName(TidyFaceName(std::move(faceName)));
    fonts_.Add(std::move(font));
    // A font cut off by the end of input has still been added.
    if (token == nullptr) return;  // the text ended inside the font: keep what was read
  }
}

void Document::ReadDocumentInfo(Reader& reader) {
  info_.Clear();
  // Counts nested groups inside \info; the first closing brace with no matching opening brace ends
  // the group.
  int64_t depth = 0;
  for (;;) {
    const Token* token = reader.ReadToken();
    if (token == nullptr) return;
    if (token->Kind() == TokenType::GroupOpen) {
      ++depth;
      continue;
    }
    if (token->Kind() == TokenType::GroupClose) {
      if (--depth < 0) return;
      continue;
    }
    if (!token->Word()) continue;
    const std::string word = *token->Word();
    if (word == "creatim" || word == "revtim" || word == "printim" || word == "buptim") {
      if (const std::optional<Platform::DateTimeOffset> time = ReadDateTime(reader)) {
        if (word == "creatim") {
          info_.SetCreationTime(*time);
        } else if (word == "revtim") {
          info_.SetRevisionTime(*time);
        } else if (word == "printim") {
          info_.SetPrintTime(*time);
        } else {
          info_.SetBackupTime(*time);
        }
      }
      // The date's closing brace closes a group of the information group too.
      const Token* last = reader.ActiveToken();
      if (last != nullptr && last->Kind() == TokenType::GroupClose && --depth < 0) return;
      continue;
    }
    if (token->HasArgument()) {
      // A word with a numeric argument stores the number as text, e.g. \nofpages3 stores "3";
      // otherwise the text that follows becomes the value.
      info_.Set(word, std::to_string(token->Argument()));
    } else {
      info_.Set(word, ReadInnerText(reader, nullptr, true, false, CurrentEncoding()));
    }
  }
}

// Reads until the date group's closing brace, which stays the reader's active token for
// ReadDocumentInfo. Fields that are not given keep year 1900, month 1, day 1 and a time of zero.
std::optional<Platform::DateTimeOffset> Document::ReadDateTime(Reader& reader) {
  int32_t year = 1900;
  int32_t month = 1;
  int32_t day = 1;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  for (const Token* token = reader.ReadToken(); token != nullptr && token->Kind() != TokenType::GroupClose;
       token = reader.ReadToken()) {
    if (token->WordIs("yr")) {
      year = token->Argument();
    } else if (token->WordIs("mo")) {
      month = token->Argument();
    } else if (token->WordIs("dy")) {
      day = token->Argument();
    } else if (token->WordIs("hr")) {
      hour = token->Argument();
    } else if (token->WordIs("min")) {
      minute = token->Argument();
    } else if (token->WordIs("sec")) {
      second = token->Argument();
    }
  }
  try {
    // DateTimeKind::Local gives the value the local zone's offset.
    return Platform::DateTimeOffset(
        Platform::DateTime(year, month, day, hour, minute, second, Platform::DateTimeKind::Local));
  } catch (const Platform::ArgumentException&) {
    return std::nullopt;  // no such date: the time keeps its default
  }
}

// Collects text until the enclosing group closes. The depth is tracked by peeking, so the brace
// that ends the text is never consumed. Tokens inside nested groups are passed on only when deep
// is set.
std::string Document::ReadInnerText(Reader& reader, const Token* firstToken, bool deep, bool paragraphAsLineBreak,
                                    std::shared_ptr<const Platform::Encoding> encoding) {
  TextContainer container(std::move(encoding));
  // The token the caller has already read, or nullptr, is handed over first.
  container.Accept(firstToken, reader);
  int64_t depth = 0;
  for (;;) {
    const TokenType next = reader.PeekTokenType();
    if (next == TokenType::EndOfInput) break;
    if (next == TokenType::GroupOpen) {
      ++depth;
    } else if (next == TokenType::GroupClose && --depth < 0) {
      break;
    }
    const Token* token = reader.ReadToken();
    if (token == nullptr) break;
    if (!deep && depth != 0) continue;
    if (paragraphAsLineBreak && IsControlWord(*token, "par")) {
      container.AppendLineBreak();
      continue;
    }
    container.Accept(token, reader);
  }
  return container.Text();
}

}  // namespace RivUroraz::Rtf
