/*
 * Encodes header text as RFC 2047 encoded words, decodes such words back to UTF-8, and refolds
 * unstructured header values. For encoding, Encode converts the text to UTF-16. GetRfc822Words
 * splits it into atoms, quoted strings and encoded words, each sized to fit a line. MergeWords
 * then joins neighbours while they still fit, and WriteWords emits them, using AppendEncodedWord
 * to pick Q or B per word. For decoding and folding, TokenizeText and TokenizePhrase cut bytes
 * into white-space, plain and encoded-word tokens and pass them through TokenStream to an
 * ITokenWriter: TokenDecoder decodes them, TokenFolder rewrites them with line breaks. Each run
 * ends with the writer's Flush.
 */
#include "mime/utils/Rfc2047.h"

#include <algorithm>

#include "mime/encodings/Rfc2047Base64Encoder.h"
#include "mime/encodings/Rfc2047QuotedPrintableEncoder.h"
#include "mime/utils/ByteExtensions.h"
#include "mime/utils/CharsetUtils.h"
#include "platform/EncoderFallback.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace Missive::Utils {

namespace {

using ByteExtensions::Is;

// ---- Encoding: words, estimates, merging, writing ---------------------------------------------

enum class WordType : int32_t { Atom = 0, QuotedString = 1, EncodedWord = 2 };

// One word of the text being encoded. Indexes and counts of characters are UTF-16 units of the
// text; ByteCount is what the word's characters take in bytes (one per character up to U+00FF).
struct Word {
  // The enum order matters: Merge takes the larger type, so merging an atom with a quoted string
  // yields a quoted string, and anything merged with an encoded word yields an encoded word.
  WordType Type = WordType::Atom;
  int32_t StartIndex = 0;
  int32_t CharCount = 0;
  // Ordered the same way, so merging keeps the widest charset the words need.
  int32_t Encoding = 0;  // 0 US-ASCII, 1 ISO-8859-1, 2 the caller's charset
  int32_t ByteCount = 0;
  // Bytes that must be escaped or encoded (controls, U+0080 to U+00FF, and every byte of a
  // character needing the caller's charset); it drives the Q-or-B choice in
  // EstimateEncodedWordLength.
  int32_t EncodeCount = 0;
  // Backslashes and double quotes seen in phrase mode; each costs one escape byte when the word is
  // written as a quoted string.
  int32_t QuotedPairs = 0;
  // These four flags mark the word where a quoted string or comment opens or closes, so
  // EncodeBackTo knows where to stop.
  bool StartsQuote = false;
  bool EndsQuote = false;
  bool StartsComment = false;
  bool EndsComment = false;

  // Plain assignment; GetRfc822Words uses it to snapshot a word before adding a character so the
  // character can be undone.
  void CopyTo(Word& word) const { word = *this; }
  // Index one past the word's last UTF-16 unit; the gap to the next word's StartIndex is the white
  // space between them.
  int32_t End() const noexcept { return StartIndex + CharCount; }
};

// What one encode call needs to know about its charset.
class EncodeContext {
 public:
  // The MIME name of the caller's charset is looked up once here; only its length is used, for
  // encoding 2.
  EncodeContext(const FormatOptions& options, const Platform::Encoding& charset)
      : options_(options), charset_(charset), charsetName_(CharsetUtils::GetMimeCharset(charset)) {}

  const FormatOptions& Options() const noexcept { return options_; }
  const Platform::Encoding& Charset() const noexcept { return charset_; }

  // Feeds EstimateEncodedWordLength, so the size guessed for a word matches the charset name
  // AppendEncodedWord will write for it.
  int32_t CharsetNameLength(int32_t encoding) const noexcept {
    switch (encoding) {
      case 0:
        return 8;  // "us-ascii"
      case 1:
        return 10;  // "iso-8859-1"
      default:
        return static_cast<int32_t>(charsetName_.size());
    }
  }

  // The bytes the caller's charset needs for one character (units: 1, or 2 for a surrogate pair);
  // three per unit when it cannot encode it.
  int32_t ByteCount(std::u16string_view character) {
    // For this code page the UTF-8 length is computed directly: 4 for a surrogate pair, 2 below
    // U+0800, otherwise 3. Callers only pass characters above U+00FF, so the one-byte case cannot
    // occur.
    if (charset_.CodePage() == 65001) {
      if (character.size() == 2) return 4;
      return character[0] < 0x800 ? 2 : 3;
    }
    // A copy of the charset whose encoder throws instead of substituting is built on first use and
    // kept, so unencodable characters surface as an exception.
    if (!strict_) {
      strict_ = charset_.WithFallbacks(Platform::EncoderFallback::ExceptionFallback(), charset_.DecoderFallback());
    }
    try {
      return static_cast<int32_t>(strict_->GetByteCount(Platform::ToUtf8(character)));
    } catch (const Platform::ArgumentException&) {
      // Example: an unencodable surrogate pair (two units) is counted as 6 bytes.
      return 3 * static_cast<int32_t>(character.size());
    }
  }

 private:
  const FormatOptions& options_;
  const Platform::Encoding& charset_;
  std::string charsetName_;
  std::shared_ptr<const Platform::Encoding> strict_;
};

// Atoms are written as is; a quoted string adds its escapes and two quotes, so "a b" with no pairs
// is 3 + 0 + 2 = 5; encoded words use the estimate.
int32_t WordLength(const EncodeContext& context, WordType type, int32_t encoding, int32_t byteCount,
                   int32_t encodeCount, int32_t quotedPairs) {
  switch (type) {
    case WordType::Atom:
      return byteCount;
    case WordType::QuotedString:
      return byteCount + quotedPairs + 2;
    default:
      return Rfc2047::EstimateEncodedWordLength(context.CharsetNameLength(encoding), byteCount, encodeCount);
  }
}

// The extra one reserves room for the separating space: with a fold width of 78, a word of length
// 77 already counts as too long.
bool ExceedsMaxLineLength(const EncodeContext& context, const Word& word) {
  const int32_t length =
      WordLength(context, word.Type, word.Encoding, word.ByteCount, word.EncodeCount, word.QuotedPairs);
  return length + 1 >= context.Options().FoldWidth();
}

// Only ASCII can be an atom character; the byte table is consulted below 128 only.
bool IsAtomCharacter(char16_t c) { return c < 128 && Is(static_cast<uint8_t>(c), CharType::IsAtom); }

// Marks the words back to the one that opened the quoted string or comment as encoded words.
void EncodeBackTo(std::vector<Word>& words, bool Word::*opens) {
  // Walks back from the newest word, making each an encoded word and stopping after the one that
  // opened the construct; if none opened it, every earlier word is converted.
  for (size_t j = words.size(); j > 0; --j) {
    Word& earlier = words[j - 1];
    earlier.Type = WordType::EncodedWord;
    if (earlier.*opens) break;
  }
}

// White space outside quotes and comments separates words. In Text and Comment modes only control
// and non-ASCII characters change a word's type; phrase mode also tracks specials, quotes, escapes
// and comment depth.
std::vector<Word> GetRfc822Words(EncodeContext& context, std::u16string_view text, Rfc2047::EncodeMode mode) {
  const bool phrase = mode == Rfc2047::EncodeMode::Phrase;
  const auto count = static_cast<int32_t>(text.size());
  std::vector<Word> words;
  Word word;
  Word saved;
  bool escaped = false;
  bool quoted = false;
  int32_t depth = 0;

  int32_t i = 0;
  while (i < count) {
    const char16_t c = text[static_cast<size_t>(i)];
    // Leading or repeated white space produces no empty word because only words with bytes are
    // pushed; StartIndex just moves past the blank.
    if ((c == ' ' || c == '\t') && !quoted && depth == 0) {
      if (word.ByteCount > 0) {
        words.push_back(word);
        word = Word();
      }
      word.StartIndex = i + 1;
      ++i;
      continue;
    }

    // The word and the quote/escape/comment state are saved so the character below can be taken
    // back if the word grows too long.
    word.CopyTo(saved);
    const bool savedEscaped = escaped;
    const bool savedQuoted = quoted;
    const int32_t savedDepth = depth;
    int32_t units = 1;
    bool closedQuote = false;
    bool closedComment = false;

    // Control characters can only travel inside an encoded word, and need at least ISO-8859-1.
    if (c < 32) {
      word.Encoding = std::max(word.Encoding, 1);
      word.Type = WordType::EncodedWord;
      word.EncodeCount++;
      word.ByteCount++;
      word.CharCount++;
    } else if (c < 127) {
      if (phrase) {
        // Any non-atom ASCII character turns an atom into a quoted string; it never downgrades an
        // encoded word.
        if (!IsAtomCharacter(c) && word.Type == WordType::Atom) word.Type = WordType::QuotedString;
        // Toggling lets "\\" cancel itself, so a quote after an odd number of backslashes does not
        // open or close quoting.
        if (c == '\\') {
          word.QuotedPairs++;
          escaped = !escaped;
        } else if (c == '"') {
          if (!escaped) {
            if (quoted) {
              word.EndsQuote = true;
              closedQuote = true;
            } else {
              word.StartsQuote = true;
            }
            quoted = !quoted;
          }
          // Counted whether escaped or not, since WriteWords escapes every double quote inside a
          // quoted string.
          word.QuotedPairs++;
          escaped = false;
        } else if (quoted) {
          escaped = false;
        } else if (c == '(') {
          if (depth == 0) word.StartsComment = true;
          depth++;
        } else if (c == ')' && depth > 0) {
          if (depth == 1) {
            word.EndsComment = true;
            closedComment = true;
          }
          depth--;
        }
      }
      word.ByteCount++;
      word.CharCount++;
    } else if (c <= 255) {
      word.Encoding = std::max(word.Encoding, 1);
      word.Type = WordType::EncodedWord;
      word.EncodeCount++;
      word.ByteCount++;
      word.CharCount++;
    } else {
      // A surrogate pair is measured and consumed as one character; a lone surrogate counts as one
      // unit.
      if (Platform::IsHighSurrogate(c) && i + 1 < count &&
          Platform::IsLowSurrogate(text[static_cast<size_t>(i) + 1])) {
        units = 2;
      }
      const int32_t bytes = context.ByteCount(text.substr(static_cast<size_t>(i), static_cast<size_t>(units)));
      word.Encoding = 2;
      word.Type = WordType::EncodedWord;
      word.EncodeCount += bytes;
      word.ByteCount += bytes;
      word.CharCount += units;
    }

    // A word that no longer fits on a line ends before this character, which starts the next
    // word. A long atom becomes an encoded word and hands its last characters over, so that the
    // next word is not a lone short piece. A single character that alone exceeds the line stays.
    if (ExceedsMaxLineLength(context, word) && saved.CharCount > 0) {
      // State reverts to before this character, and the character is processed again as the start
      // of the next word.
      saved.CopyTo(word);
      escaped = savedEscaped;
      quoted = savedQuoted;
      depth = savedDepth;
      int32_t next = i;
      if (word.Type == WordType::Atom) {
        word.Type = WordType::EncodedWord;
        // Atoms hold only ASCII, so one byte per character holds. Example: a 40-character atom
        // ends as a 25-character encoded word and the next word starts 15 characters back; a
        // 5-character atom gives back 4 and keeps 1.
        const int32_t back = std::min(15, word.CharCount - 1);
        word.CharCount -= back;
        word.ByteCount -= back;
        next -= back;
      }
      words.push_back(word);
      const WordType type = word.Type;
      word = Word();
      word.StartIndex = next;
      // The next word inherits the type, so a long encoded run or quoted string continues as
      // pieces of the same kind.
      word.Type = type;
      i = next;
      continue;
    }

    i += units;
    // A closing quote or comment parenthesis ends the current word right after it, so the
    // construct never shares a word with what follows.
    if (closedQuote || closedComment) {
      if (word.Type == WordType::EncodedWord) {
        // If the word holding the close is encoded but the open lay in an earlier word, those
        // earlier words are encoded too, keeping the construct from being split between encoded
        // and plain text.
        if (closedQuote && !word.StartsQuote) EncodeBackTo(words, &Word::StartsQuote);
        if (closedComment && !word.StartsComment) EncodeBackTo(words, &Word::StartsComment);
      }
      words.push_back(word);
      word = Word();
      word.StartIndex = i;
    }
  }
  // The last word has no trailing white space to end it.
  if (word.ByteCount > 0) words.push_back(word);
  return words;
}

// The merged word spans from its own start to the end of the absorbed word, taking in the white
// space between them; byteCount must come from MergedByteCount.
void Merge(Word& into, const Word& word, int32_t byteCount) {
  into.Type = std::max(into.Type, word.Type);
  into.Encoding = std::max(into.Encoding, word.Encoding);
  into.ByteCount = byteCount;
  into.CharCount = word.End() - into.StartIndex;
  into.EncodeCount += word.EncodeCount;
  into.QuotedPairs += word.QuotedPairs;
}

// The gap counts one byte per unit. Example: a word at 0 of 3 bytes and one at 5 of 2 bytes give 3
// + (5 - 3) + 2 = 7.
int32_t MergedByteCount(const Word& first, const Word& second) {
  return first.ByteCount + (second.StartIndex - first.End()) + second.ByteCount;
}

// Looks at most three words ahead of index.
bool NonAtomAmongNextThree(const std::vector<Word>& words, size_t index) {
  for (size_t j = index + 1; j < words.size() && j <= index + 3; ++j) {
    if (words[j].Type != WordType::Atom) return true;
  }
  return false;
}

std::vector<Word> MergeWords(const EncodeContext& context, std::vector<Word> words) {
  // With fewer than two words nothing can merge, and the second pass reads words[0] unguarded.
  if (words.size() < 2) return words;
  const int32_t foldWidth = context.Options().FoldWidth();

  // Neighbours of the same kind (quoted strings, encoded words) while the result fits.
  size_t i = 1;
  while (i < words.size()) {
    Word& previous = words[i - 1];
    const Word& word = words[i];
    // First pass: only neighbours of the same non-atom type merge, and only while the result still
    // fits a line with its separating space.
    if (previous.Type == word.Type && previous.Type != WordType::Atom) {
      const int32_t byteCount = MergedByteCount(previous, word);
      const int32_t length =
          WordLength(context, previous.Type, std::max(previous.Encoding, word.Encoding), byteCount,
                     previous.EncodeCount + word.EncodeCount, previous.QuotedPairs + word.QuotedPairs);
      if (length + 1 < foldWidth) {
        Merge(previous, word, byteCount);
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
        // i is not advanced, so the grown word can absorb the following one as well.
        continue;
      }
    }
    ++i;
  }

  // Each word against the last one kept.
  std::vector<Word> merged;
  merged.reserve(words.size());
  merged.push_back(words[0]);
  for (i = 1; i < words.size(); ++i) {
    Word& last = merged.back();
    const Word& word = words[i];
    const int32_t byteCount = MergedByteCount(last, word);
    bool merge = false;
    // An atom absorbs a following atom or quoted string if the total fits; the result takes the
    // quoted-string type if either was quoted.
    if (last.Type == WordType::Atom) {
      merge = word.Type != WordType::EncodedWord && byteCount + 1 < foldWidth;
    } else if (last.Type == WordType::QuotedString) {
      // A quoted string absorbs any non-encoded word with no length check.
      merge = word.Type != WordType::EncodedWord;
    } else if (word.Type == WordType::QuotedString) {
      merge = false;
    } else if (word.Type == WordType::Atom && !NonAtomAmongNextThree(words, i)) {
      merge = false;
    } else {
      // Otherwise two encoded words (or an encoded word and an atom) merge when the estimated
      // encoded length fits.
      const int32_t length = Rfc2047::EstimateEncodedWordLength(
          context.CharsetNameLength(std::max(last.Encoding, word.Encoding)), byteCount,
          last.EncodeCount + word.EncodeCount);
      merge = length + 1 < foldWidth;
    }
    if (merge) {
      Merge(last, word, byteCount);
    } else {
      merged.push_back(word);
    }
  }
  return merged;
}

std::string Utf8Of(std::u16string_view text, int32_t start, int32_t length) {
  return Platform::ToUtf8(text.substr(static_cast<size_t>(start), static_cast<size_t>(length)));
}

void WriteWords(std::string& builder, const EncodeContext& context, std::u16string_view text,
                std::vector<Word>& words, Rfc2047::EncodeMode mode) {
  // Unless mixed charsets are allowed, every encoded word is written in the caller's charset
  // instead of US-ASCII or ISO-8859-1.
  if (!context.Options().MixedHeaderCharsets()) {
    for (Word& word : words) {
      if (word.Type == WordType::EncodedWord) word.Encoding = 2;
    }
  }
  const bool textMode = mode != Rfc2047::EncodeMode::Phrase;
  if (mode == Rfc2047::EncodeMode::Comment) builder.push_back('(');

  const Word* previous = nullptr;
  for (const Word& word : words) {
    // Between two encoded words the original white space is moved into the second word's payload
    // and a fresh space or tab is written, since white space between adjacent encoded words is
    // dropped when decoding.
    const bool bothEncoded =
        previous != nullptr && previous->Type == WordType::EncodedWord && word.Type == WordType::EncodedWord;
    if (previous != nullptr && !bothEncoded) {
      // Otherwise the white space between words is copied verbatim.
      builder.append(Utf8Of(text, previous->End(), word.StartIndex - previous->End()));
    }
    switch (word.Type) {
      case WordType::Atom:
        builder.append(Utf8Of(text, word.StartIndex, word.CharCount));
        break;
      case WordType::QuotedString:
        builder.push_back('"');
        // Escapes work on the UTF-8 bytes; UTF-8 continuation bytes never equal '\\' or '"', so
        // only real backslashes and quotes are escaped.
        for (const char c : Utf8Of(text, word.StartIndex, word.CharCount)) {
          if (c == '\\' || c == '"') builder.push_back('\\');
          builder.push_back(c);
        }
        builder.push_back('"');
        break;
      case WordType::EncodedWord: {
        int32_t start = word.StartIndex;
        if (bothEncoded) {
          builder.push_back(textMode ? ' ' : '\t');
          start = previous->End();
        }
        // Encoding 0 maps to US-ASCII, 1 to strict ISO-8859-1, 2 to the caller's charset.
        const Platform::Encoding& charset = word.Encoding == 0   ? *Platform::Encoding::ASCII()
                                            : word.Encoding == 1 ? *CharsetUtils::StrictLatin1()
                                                                 : context.Charset();
        Rfc2047::AppendEncodedWord(builder, charset, Utf8Of(text, start, word.End() - start), textMode);
        break;
      }
    }
    previous = &word;
  }
  if (mode == Rfc2047::EncodeMode::Comment) builder.push_back(')');
}

// Each encoder is created on first use and lives for the rest of the program; none is ever
// deleted.
const Encodings::IRfc2047Encoder& PhraseQEncoder() {
  static const auto* encoder = new Encodings::Rfc2047QuotedPrintableEncoder(Encodings::QEncodeMode::ForPhrase);
  return *encoder;
}

const Encodings::IRfc2047Encoder& TextQEncoder() {
  static const auto* encoder = new Encodings::Rfc2047QuotedPrintableEncoder(Encodings::QEncodeMode::ForText);
  return *encoder;
}

const Encodings::IRfc2047Encoder& BEncoder() {
  static const auto* encoder = new Encodings::Rfc2047Base64Encoder();
  return *encoder;
}

// Throws ArgumentNullException on a null charset pointer, before anything is encoded.
const std::shared_ptr<const Platform::Encoding>& CheckCharset(const std::shared_ptr<const Platform::Encoding>& c) {
  if (!c) throw Platform::ArgumentNullException("charset");
  return c;
}

// ---- Decoding: tokenizers ---------------------------------------------------------------------

constexpr bool IsWhite(uint8_t c) noexcept { return ByteExtensions::IsWhitespace(c); }
// The encoding letter is matched case-insensitively.
constexpr bool IsEncodingLetter(uint8_t c) noexcept { return c == 'B' || c == 'Q' || c == 'b' || c == 'q'; }

// Needs both bytes before end, so "=" as the last byte does not start one.
bool StartsEncodedWord(std::span<const uint8_t> text, int32_t index, int32_t end) {
  return index + 1 < end && text[static_cast<size_t>(index)] == '=' && text[static_cast<size_t>(index) + 1] == '?';
}

// From "=?" at wordStart: true with next after the closing "?=" when the bytes form an encoded-word
// candidate; otherwise false with next where a plain word resumes.
bool ScanEncodedWordCandidate(std::span<const uint8_t> text, int32_t wordStart, int32_t end, int32_t& next) {
  // The scan for the '?' after the charset does not stop at white space, so in tolerant mode a
  // candidate may span spaces.
  int32_t p = wordStart + 2;
  while (p < end && text[static_cast<size_t>(p)] != '?') ++p;
  if (p + 2 < end && IsEncodingLetter(text[static_cast<size_t>(p) + 1]) && text[static_cast<size_t>(p) + 2] == '?') {
    p += 3;
    while (p + 1 < end) {
      if (text[static_cast<size_t>(p)] == '?' && text[static_cast<size_t>(p) + 1] == '=') {
        next = p + 2;
        return true;
      }
      ++p;
    }
    // Without a closing "?=" the plain scan resumes just after "=?"; when the charset has no
    // letter-and-'?' after it, it resumes at that '?' or at end.
    next = wordStart + 2;
    return false;
  }
  next = p;
  return false;
}

// A plain word of tolerant text: to the next white space or the next "=?" after its first byte.
int32_t ScanPlainTextWord(std::span<const uint8_t> text, int32_t from, int32_t wordStart, int32_t end) {
  // Stopping at "=?" only after the first byte guarantees at least one byte of progress when the
  // word itself starts with "=?".
  int32_t i = from;
  while (i < end && !IsWhite(text[static_cast<size_t>(i)])) {
    if (i > wordStart && StartsEncodedWord(text, i, end)) break;
    ++i;
  }
  return i;
}

// A plain word of a tolerant phrase: atom characters up to the next "=?" after its first byte.
int32_t ScanPlainPhraseWord(std::span<const uint8_t> text, int32_t from, int32_t wordStart, int32_t end) {
  int32_t i = from;
  while (i < end && Is(text[static_cast<size_t>(i)], CharType::IsAtom)) {
    if (i > wordStart && StartsEncodedWord(text, i, end)) break;
    ++i;
  }
  return i;
}

// The shared state of one tokenizer run: the pending white space and what came last.
class TokenStream {
 public:
  TokenStream(std::span<const uint8_t> text, std::string& builder, Rfc2047::ITokenWriter& writer)
      : text_(text), builder_(builder), writer_(writer) {}

  // White space is held back rather than written, so Word can drop it between two encoded words; a
  // newer run replaces any pending one.
  void WhiteSpace(int32_t start, int32_t end) {
    pending_ = Rfc2047::Token{};
    pending_.StartIndex = start;
    pending_.Length = end - start;
    pending_.Encoding = '7';
    havePending_ = true;
  }

  void Word(int32_t start, int32_t end) {
    Rfc2047::Token token;
    if (Rfc2047::TryGetEncodedWordToken(text_, start, end - start, token)) {
      // Pending white space is written unless it sits between two encoded words and the writer
      // asks to ignore that.
      if (havePending_ && !(lastWasEncoded_ && writer_.IgnoreWhitespaceBetweenEncodedWords())) {
        writer_.Write(builder_, pending_);
      }
      havePending_ = false;
      writer_.Write(builder_, token);
      lastWasEncoded_ = true;
      return;
    }
    // A span that does not parse as an encoded word is passed on as plain text.
    Plain(start, end);
  }

  void Plain(int32_t start, int32_t end) {
    WritePending();
    Rfc2047::Token token;
    token.StartIndex = start;
    token.Length = end - start;
    token.Encoding = '7';
    for (int32_t i = start; i < end; ++i) {
      // Any byte of 128 or more marks the token '8', so the writer converts it by charset instead
      // of copying it.
      if (text_[static_cast<size_t>(i)] >= 128) {
        token.Encoding = '8';
        break;
      }
    }
    writer_.Write(builder_, token);
    lastWasEncoded_ = false;
  }

  // Must be called last: it writes trailing white space and lets the writer emit what it buffered,
  // such as TokenDecoder's decoded bytes.
  void Finish() {
    WritePending();
    writer_.Flush(builder_);
  }

 private:
  void WritePending() {
    if (havePending_) writer_.Write(builder_, pending_);
    havePending_ = false;
  }

  std::span<const uint8_t> text_;
  std::string& builder_;
  Rfc2047::ITokenWriter& writer_;
  Rfc2047::Token pending_;
  bool havePending_ = false;
  bool lastWasEncoded_ = false;
};

void CheckRange(std::span<const uint8_t> buffer, int32_t startIndex, int32_t count) {
  // The first check makes the subtraction in the second one unable to wrap.
  if (startIndex < 0 || static_cast<size_t>(startIndex) > buffer.size()) {
    throw Platform::ArgumentOutOfRangeException("startIndex");
  }
  if (count < 0 || static_cast<size_t>(count) > buffer.size() - static_cast<size_t>(startIndex)) {
    throw Platform::ArgumentOutOfRangeException("count");
  }
}

}  // namespace

// ---- Encoding -----------------------------------------------------------------------------------

std::string Rfc2047::EncodePhraseAsString(const FormatOptions& options,
                                          const std::shared_ptr<const Platform::Encoding>& charset,
                                          std::string_view phrase) {
  // Null charsets are rejected before any work is done.
  const Platform::Encoding& encoding = *CheckCharset(charset);
  std::string builder;
  Encode(builder, options, encoding, phrase, EncodeMode::Phrase);
  return builder;
}

Platform::Bytes Rfc2047::EncodeText(const FormatOptions& options,
                                    const std::shared_ptr<const Platform::Encoding>& charset, std::string_view text) {
  const Platform::Encoding& encoding = *CheckCharset(charset);
  std::string builder;
  Encode(builder, options, encoding, text, EncodeMode::Text);
  return Platform::Bytes(builder.begin(), builder.end());
}

void Rfc2047::Encode(std::string& builder, const FormatOptions& options, const Platform::Encoding& charset,
                     std::string_view text, EncodeMode mode) {
  const std::u16string units = Platform::ToUtf16(text);
  // Four output bytes per UTF-16 unit is a reservation guess, not a limit.
  builder.reserve(builder.size() + units.size() * 4);
  EncodeContext context(options, charset);
  // The order is fixed: split, then merge, then write; MergeWords relies on the start indexes and
  // sizes GetRfc822Words filled in.
  std::vector<Word> words = MergeWords(context, GetRfc822Words(context, units, mode));
  WriteWords(builder, context, units, words, mode);
}

int32_t Rfc2047::AppendEncodedWord(std::string& builder, const Platform::Encoding& charset, std::string_view text,
                                   bool textMode) {
  // Tracks the charset really used, since a fall back to UTF-8 changes the charset name written in
  // the header.
  const Platform::Encoding* used = &charset;
  Platform::Bytes bytes;
  auto utf8Bytes = [&] {
    used = Platform::Encoding::UTF8().get();
    // Input that is not valid UTF-8 is repaired before it is used as UTF-8 bytes.
    const std::string valid = Platform::IsValidUtf8(text) ? std::string(text) : Platform::ToValidUtf8(text);
    bytes.assign(valid.begin(), valid.end());
  };
  // For this code page the input is already UTF-8, so its bytes are used directly and the caller's
  // charset name is kept.
  if (charset.CodePage() == 65001) {
    utf8Bytes();
    used = &charset;
  } else {
    // The strict encoder throws on any unencodable character, and then the whole word goes out as
    // UTF-8 instead.
    try {
      bytes = charset.WithFallbacks(Platform::EncoderFallback::ExceptionFallback(), charset.DecoderFallback())
                  ->GetBytes(text);
    } catch (const Platform::ArgumentException&) {
      utf8Bytes();
    }
  }

  const auto highBytes = std::count_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b >= 128; });
  // Two code pages always get B; otherwise B is chosen unless high bytes are under 17%. Example:
  // 10 bytes with 1 high byte gives 1.7 > 1, so Q; with 2 high bytes 1.7 > 2 fails, so B.
  const bool base64 = used->CodePage() == 50220 || used->CodePage() == 50222 ||
                      !(static_cast<double>(bytes.size()) * 0.17 > static_cast<double>(highBytes));
  const Encodings::IRfc2047Encoder& encoder = base64 ? BEncoder() : textMode ? TextQEncoder() : PhraseQEncoder();
  // The buffer is sized by the encoder's estimate; only the written count is copied out.
  Platform::Bytes encoded(static_cast<size_t>(encoder.EstimateOutputLength(static_cast<int32_t>(bytes.size()))));
  const int32_t written = encoder.Encode(bytes, encoded);

  const size_t before = builder.size();
  builder.append("=?");
  builder.append(CharsetUtils::GetMimeCharset(*used));
  builder.push_back('?');
  builder.push_back(encoder.Encoding());
  builder.push_back('?');
  builder.append(reinterpret_cast<const char*>(encoded.data()), static_cast<size_t>(written));
  builder.append("?=");
  // Returns the number of bytes appended, wrapper included.
  return static_cast<int32_t>(builder.size() - before);
}

int32_t Rfc2047::EstimateEncodedWordLength(int32_t charsetNameLength, int32_t byteCount,
                                           int32_t encodeCount) noexcept {
  // Q costs two extra bytes per encoded byte, B four per three bytes rounded up; 7 covers "=?",
  // "?", the letter, "?" and "?=". Example: name length 5, 10 bytes: with 1 encoded byte Q gives
  // 10 + 5 + 2 + 7 = 24; with 3, B gives 5 + 16 + 7 = 28.
  if (static_cast<double>(byteCount) * 0.17 > static_cast<double>(encodeCount)) {
    return byteCount + charsetNameLength + 2 * encodeCount + 7;  // Q
  }
  return charsetNameLength + ((byteCount + 2) / 3) * 4 + 7;  // B
}

// ---- Decoding -----------------------------------------------------------------------------------

bool Rfc2047::Token::IsEncodedWord() const noexcept { return IsEncodingLetter(static_cast<uint8_t>(Encoding)); }

bool Rfc2047::TryGetEncodedWordToken(std::span<const uint8_t> input, int32_t startIndex, int32_t length,
                                     Token& token) {
  // Anything of six bytes or fewer cannot hold "=?", a charset, "?", a letter, "?" and "?=".
  if (length <= 6) return false;
  const int32_t end = startIndex + length;
  auto at = [&](int32_t i) { return input[static_cast<size_t>(i)]; };
  if (at(startIndex) != '=' || at(startIndex + 1) != '?' || at(end - 2) != '?' || at(end - 1) != '=') return false;

  int32_t index = startIndex + 2;
  // The charset must be non-empty.
  if (at(index) == '?' || at(index) == '*') return false;
  const int32_t charsetStart = index;
  // The charset is ASCII atom bytes up to '?' or '*'; a '*' starts a language part that must also
  // be atom bytes.
  while (index < end && at(index) != '?' && at(index) != '*') {
    if (!Is(at(index), CharType::IsAsciiAtom)) return false;
    ++index;
  }
  if (index >= end) return false;
  const int32_t charsetEnd = index;
  int32_t languageEnd = index;
  if (at(index) == '*') {
    ++index;
    while (index < end && at(index) != '?') {
      if (!Is(at(index), CharType::IsAsciiAtom)) return false;
      ++index;
    }
    if (index >= end) return false;
    languageEnd = index;
  }
  ++index;  // the '?' after the charset
  if (index >= end || !IsEncodingLetter(at(index))) return false;
  const uint8_t letter = at(index++);
  if (index >= end || at(index) != '?' || index == end - 2) return false;
  ++index;

  const std::string_view bytes(reinterpret_cast<const char*>(input.data()), input.size());
  const std::string_view charset = bytes.substr(static_cast<size_t>(charsetStart),
                                                static_cast<size_t>(charsetEnd - charsetStart));
  token = Token{};
  // CharsetName keeps the language part so TokenFolder can rewrite the word unchanged, but the
  // code page is looked up from the charset alone.
  token.CharsetName = std::string(bytes.substr(static_cast<size_t>(charsetStart),
                                               static_cast<size_t>(languageEnd - charsetStart)));
  token.CodePage = CharsetUtils::GetCodePage(charset);
  token.Encoding = static_cast<char>(letter);
  // The payload runs from after the third '?' to before the closing "?=".
  token.StartIndex = index;
  token.Length = end - 2 - index;
  return true;
}

void Rfc2047::TokenizeText(const ParserOptions& options, std::span<const uint8_t> text, int32_t startIndex,
                           int32_t count, std::string& builder, ITokenWriter& writer) {
  // In strict mode words break only at white space, so an encoded word must stand alone; tolerant
  // mode also finds "=?" ... "?=" inside runs of text.
  const bool tolerant = options.EncodedWordConformance() == RfcComplianceMode::Tolerant;
  const int32_t end = startIndex + count;
  TokenStream stream(text, builder, writer);
  int32_t index = startIndex;
  while (index < end) {
    if (IsWhite(text[static_cast<size_t>(index)])) {
      const int32_t start = index;
      while (index < end && IsWhite(text[static_cast<size_t>(index)])) ++index;
      stream.WhiteSpace(start, index);
      continue;
    }
    const int32_t wordStart = index;
    if (!tolerant) {
      while (index < end && !IsWhite(text[static_cast<size_t>(index)])) ++index;
    } else if (StartsEncodedWord(text, index, end)) {
      int32_t next = 0;
      // A candidate runs to its "?=", which may lie past white space; otherwise plain scanning
      // resumes where the candidate scan gave up.
      if (ScanEncodedWordCandidate(text, wordStart, end, next)) {
        index = next;
      } else {
        index = ScanPlainTextWord(text, next, wordStart, end);
      }
    } else {
      index = ScanPlainTextWord(text, index, wordStart, end);
    }
    // Word decides whether the span really is an encoded word.
    stream.Word(wordStart, index);
  }
  stream.Finish();
}

void Rfc2047::TokenizePhrase(const ParserOptions& options, std::span<const uint8_t> text, int32_t startIndex,
                             int32_t count, std::string& builder, ITokenWriter& writer) {
  const bool tolerant = options.EncodedWordConformance() == RfcComplianceMode::Tolerant;
  const int32_t end = startIndex + count;
  TokenStream stream(text, builder, writer);
  int32_t index = startIndex;
  while (index < end) {
    const uint8_t c = text[static_cast<size_t>(index)];
    if (IsWhite(c)) {
      const int32_t start = index;
      while (index < end && IsWhite(text[static_cast<size_t>(index)])) ++index;
      stream.WhiteSpace(start, index);
      continue;
    }
    const int32_t wordStart = index;
    // A run of non-atom bytes (specials or 8-bit bytes) goes out directly as plain text and is
    // never tested as an encoded word.
    if (!Is(c, CharType::IsAsciiAtom)) {
      ++index;
      while (index < end && !IsWhite(text[static_cast<size_t>(index)]) &&
             !Is(text[static_cast<size_t>(index)], CharType::IsAsciiAtom)) {
        ++index;
      }
      stream.Plain(wordStart, index);
      continue;
    }
    if (!tolerant) {
      while (index < end && Is(text[static_cast<size_t>(index)], CharType::IsAsciiAtom)) ++index;
    } else if (StartsEncodedWord(text, index, end)) {
      int32_t next = 0;
      if (ScanEncodedWordCandidate(text, wordStart, end, next)) {
        index = next;
      } else {
        index = ScanPlainPhraseWord(text, next, wordStart, end);
      }
    } else {
      index = ScanPlainPhraseWord(text, index, wordStart, end);
    }
    stream.Word(wordStart, index);
  }
  stream.Finish();
}

Rfc2047::TokenDecoder::TokenDecoder(const ParserOptions& options, std::span<const uint8_t> input)
    : options_(options), input_(input) {}

// Consecutive encoded words with the same code page and the same letter, ignoring case, decode
// into one buffer, so a multibyte character split across words joins up; any other token flushes
// the run first.
void Rfc2047::TokenDecoder::Write(std::string& builder, const Token& token) {
  const auto upper = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
  if (decoder_ != nullptr &&
      !(token.IsEncodedWord() && token.CodePage == codePage_ && upper(token.Encoding) == upper(encoding_))) {
    Flush(builder);
  }

  if (token.IsEncodedWord()) {
    if (decoder_ == nullptr) {
      decoder_ = upper(token.Encoding) == 'Q' ? static_cast<Encodings::IMimeDecoder*>(&qp_) : &base64_;
      codePage_ = token.CodePage;
      encoding_ = token.Encoding;
    }
    // Each encoded word adds one vote for its code page, read back by GetMostCommonCodePage.
    auto vote = std::find_if(codePageCounts_.begin(), codePageCounts_.end(),
                             [&](const auto& entry) { return entry.first == token.CodePage; });
    if (vote == codePageCounts_.end()) {
      codePageCounts_.emplace_back(token.CodePage, 1);
    } else {
      vote->second++;
    }

    const auto encoded = input_.subspan(static_cast<size_t>(token.StartIndex), static_cast<size_t>(token.Length));
    const size_t room = static_cast<size_t>(scratchLength_) + static_cast<size_t>(
                                                                decoder_->EstimateOutputLength(token.Length));
    // The buffer at least doubles when it grows, so long runs of words do not reallocate on every
    // word.
    if (scratch_.size() < room) scratch_.resize(std::max(room, scratch_.size() * 2));
    // The decoder keeps its state across the words of a run until Flush resets it.
    scratchLength_ += decoder_->Decode(encoded, std::span<uint8_t>(scratch_).subspan(static_cast<size_t>(scratchLength_)));
  } else if (token.Is8bit()) {
    // 8-bit plain text is converted through the parser options; 7-bit text is copied byte for
    // byte.
    builder.append(CharsetUtils::ConvertToUnicode(options_, input_, token.StartIndex, token.Length));
  } else {
    builder.append(reinterpret_cast<const char*>(input_.data()) + token.StartIndex, static_cast<size_t>(token.Length));
  }
}

// Resets the decoder and converts the run's decoded bytes using the run's code page.
void Rfc2047::TokenDecoder::Flush(std::string& builder) {
  if (decoder_ != nullptr) {
    decoder_->Reset();
    decoder_ = nullptr;
  }
  if (scratchLength_ > 0) {
    builder.append(CharsetUtils::ConvertToUnicode(options_, codePage_, scratch_, 0, scratchLength_));
    scratchLength_ = 0;
  }
}

int32_t Rfc2047::TokenDecoder::GetMostCommonCodePage() const noexcept {
  // With no encoded words this stays at 65001; ties go to the code page seen first because the
  // comparison is strict.
  int32_t codePage = 65001;
  int32_t most = 0;
  for (const auto& [page, count] : codePageCounts_) {
    if (count > most) {
      most = count;
      codePage = page;
    }
  }
  return codePage;
}

std::string Rfc2047::DecodePhrase(const ParserOptions& options, std::span<const uint8_t> phrase, int32_t startIndex,
                                  int32_t count) {
  int32_t codePage = 0;
  return DecodePhrase(options, phrase, startIndex, count, codePage);
}

std::string Rfc2047::DecodePhrase(const ParserOptions& options, std::span<const uint8_t> phrase, int32_t startIndex,
                                  int32_t count, int32_t& codePage) {
  CheckRange(phrase, startIndex, count);
  // codePage is set before the early return, so a count of zero yields an empty string and this
  // default.
  codePage = 65001;
  if (count == 0) return {};
  TokenDecoder decoder(options, phrase);
  std::string builder;
  // Reserving count bytes is a guess; decoded text can be shorter or longer.
  builder.reserve(static_cast<size_t>(count));
  TokenizePhrase(options, phrase, startIndex, count, builder, decoder);
  codePage = decoder.GetMostCommonCodePage();
  return builder;
}

std::string Rfc2047::DecodeText(const ParserOptions& options, std::span<const uint8_t> text, int32_t startIndex,
                                int32_t count) {
  int32_t codePage = 0;
  return DecodeText(options, text, startIndex, count, codePage);
}

std::string Rfc2047::DecodeText(const ParserOptions& options, std::span<const uint8_t> text, int32_t startIndex,
                                int32_t count, int32_t& codePage) {
  CheckRange(text, startIndex, count);
  codePage = 65001;
  if (count == 0) return {};
  TokenDecoder decoder(options, text);
  std::string builder;
  builder.reserve(static_cast<size_t>(count));
  TokenizeText(options, text, startIndex, count, builder, decoder);
  codePage = decoder.GetMostCommonCodePage();
  return builder;
}

std::string Rfc2047::DecodeText(const ParserOptions& options, std::span<const uint8_t> text) {
  // Indexes are int32, so larger inputs are rejected.
  if (text.size() > static_cast<size_t>(INT32_MAX)) throw Platform::ArgumentOutOfRangeException("count");
  return DecodeText(options, text, 0, static_cast<int32_t>(text.size()));
}

// ---- Folding ------------------------------------------------------------------------------------

Rfc2047::TokenFolder::TokenFolder(const FormatOptions& options, std::span<const uint8_t> input, int32_t fieldLength)
    : options_(options), input_(input), lineLength_(fieldLength + 1) {}

void Rfc2047::TokenFolder::Write(std::string& builder, const Token& token) {
  const int32_t foldWidth = options_.FoldWidth();
  // The first token always gets a leading space, and a token after a newline starts a continuation
  // line with one space.
  if (firstToken_) {
    builder.push_back(' ');
    lineLength_++;
  } else if (lineLength_ == 0) {
    builder.push_back(' ');
    lineLength_ = 1;
  }

  const char* bytes = reinterpret_cast<const char*>(input_.data()) + token.StartIndex;
  // White-space tokens are copied with CR dropped and LF replaced by the configured newline; the
  // last white space and last tab are remembered as fold points.
  const bool whiteSpace = !token.IsEncodedWord() && token.Length > 0 && IsWhite(static_cast<uint8_t>(bytes[0]));
  if (whiteSpace) {
    for (int32_t i = 0; i < token.Length; ++i) {
      const char c = bytes[i];
      if (c == '\r') continue;
      if (c == '\n') {
        builder.append(options_.NewLine());
        lineLength_ = 0;
        lastWhiteSpace_ = 0;
        lastTab_ = 0;
        continue;
      }
      lastWhiteSpace_ = builder.size();
      if (c == '\t') lastTab_ = builder.size();
      builder.push_back(c);
      lineLength_++;
    }
    return;
  }

  if (token.IsEncodedWord()) {
    // Encoded words are rewritten, never split: their payload plus charset name plus 7 wrapper
    // bytes.
    const auto length = static_cast<int32_t>(token.Length + token.CharsetName.size() + 7);
    if (lineLength_ + length > foldWidth) Fold(builder);
    builder.append("=?");
    builder.append(token.CharsetName);
    builder.push_back('?');
    builder.push_back(token.Encoding);
    builder.push_back('?');
    builder.append(bytes, static_cast<size_t>(token.Length));
    builder.append("?=");
    lineLength_ += length;
  } else {
    if (lineLength_ + token.Length > foldWidth) Fold(builder);
    // A plain token shorter than the fold width goes out whole; a longer one is cut hard at the
    // fold width with newline and space.
    if (token.Length < foldWidth) {
      builder.append(bytes, static_cast<size_t>(token.Length));
      lineLength_ += token.Length;
    } else {
      for (int32_t i = 0; i < token.Length; ++i) {
        if (lineLength_ >= foldWidth) {
          builder.append(options_.NewLine());
          builder.push_back(' ');
          lineLength_ = 1;
        }
        builder.push_back(bytes[i]);
        lineLength_++;
      }
    }
  }
  // Fold points are cleared, so only white space directly before the current token can be used for
  // a fold.
  firstToken_ = false;
  lastWhiteSpace_ = 0;
  lastTab_ = 0;
}

void Rfc2047::TokenFolder::Fold(std::string& builder) {
  const std::string_view newLine = options_.NewLine();
  // A tab is preferred, then other white space; the newline goes before it so it begins the
  // continuation line. Example: tab at 40 and last white space at 42 give a new line length of 3.
  if (lastTab_ != 0) {
    builder.insert(lastTab_, newLine);
    lineLength_ = static_cast<int32_t>(lastWhiteSpace_ - lastTab_) + 1;
  } else if (lastWhiteSpace_ != 0) {
    builder.insert(lastWhiteSpace_, newLine);
    lineLength_ = 1;
  } else if (lineLength_ > 1 && !firstToken_) {
    builder.append(newLine);
    builder.push_back(' ');
    lineLength_ = 1;
  }
}

void Rfc2047::TokenFolder::Flush(std::string& builder) {
  // Only a trailing LF counts as already terminated.
  if (builder.empty() || builder.back() != '\n') builder.append(options_.NewLine());
}

Platform::Bytes Rfc2047::FoldUnstructuredHeader(const FormatOptions& options, std::string_view field,
                                                std::span<const uint8_t> text) {
  // Lengths are int32, so larger inputs are rejected.
  if (text.size() > static_cast<size_t>(INT32_MAX)) throw Platform::ArgumentOutOfRangeException("text");
  const auto length = static_cast<int32_t>(text.size());
  std::string builder;
  // Two extra bytes are reserved for each expected fold.
  builder.reserve(static_cast<size_t>(length + (length / options.FoldWidth()) * 2 + 2));
  TokenFolder folder(options, text, static_cast<int32_t>(Platform::Utf16Length(field)));
  // Default parser options decide strict or tolerant tokenizing here, whatever the format options
  // are.
  TokenizeText(*ParserOptions::Default(), text, 0, length, builder, folder);
  return Platform::Bytes(builder.begin(), builder.end());
}

}  // namespace Missive::Utils
