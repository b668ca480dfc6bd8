// File: mime/utils/Rfc2047.h
//
// RFC 2047 encoded words, both ways, and the folder of unstructured header values.
//
// Encoding cuts a phrase (display name), an unstructured text (subject) or a comment into words,
// keeps plain ASCII words as they are, quotes or encodes the rest, merges neighbouring words while
// the result still fits on a line, and writes each encoded word as "=?charset?b|q?data?=".
// Decoding splits header bytes into tokens, recognises encoded words (with an optional language
// after the charset), decodes runs of encoded words of one charset together (so a character split
// across two words comes out whole) and converts bytes to UTF-8 text. Decoding never fails.
//
// Text is UTF-8; every count of characters (word lengths, line lengths) is in UTF-16 code units.
//
// Example:
//   auto utf8 = Platform::Encoding::UTF8();
//   Rfc2047::EncodePhraseAsString(FormatOptions::Default(), utf8, "Jürgen Müller");
//   // "=?utf-8?b?SsO8cmdlbiBNw7xsbGVy?="
//   Rfc2047::DecodeText(*ParserOptions::Default(), bytes);  // "Jürgen Müller"
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mime/FormatOptions.h"
#include "mime/ParserOptions.h"
#include "mime/encodings/Base64Decoder.h"
#include "mime/encodings/QuotedPrintableDecoder.h"
#include "platform/Bytes.h"
#include "platform/Encoding.h"

namespace Missive::Utils {

class Rfc2047 {
 public:
  // What the encoder is writing: a display name, unstructured text, or the inside of a comment
  // (written with its parentheses).
  enum class EncodeMode : int32_t { Phrase = 0, Text = 1, Comment = 2 };

  // One piece of the input bytes as the tokenizers see it.
  struct Token {
    // For an encoded word: its charset name, with "*" and the language when one was given.
    std::string CharsetName;
    // For an encoded word: the range of the encoded text; otherwise the range of the token.
    int32_t StartIndex = 0;
    int32_t Length = 0;
    // For an encoded word: the charset's code page (-1 when unknown); 0 for other tokens.
    int32_t CodePage = 0;
    // 'B', 'Q', 'b' or 'q' for an encoded word; '7' for a plain token of bytes below 128, '8' for a
    // plain token with bytes of 128 or more.
    char Encoding = '7';

    bool IsEncodedWord() const noexcept;
    bool Is8bit() const noexcept { return CodePage == 0 && Encoding == '8'; }
  };

  // What the tokenizers feed.
  class ITokenWriter {
   public:
    virtual ~ITokenWriter() = default;
    virtual bool IgnoreWhitespaceBetweenEncodedWords() const noexcept = 0;
    virtual void Write(std::string& builder, const Token& token) = 0;
    virtual void Flush(std::string& builder) = 0;
  };

  // Decodes tokens: runs of encoded words of one code page and letter are decoded into one buffer
  // and converted together; plain 8-bit tokens are converted by the best-guess rules of
  // CharsetUtils. Counts the code page of every encoded word.
  class TokenDecoder final : public ITokenWriter {
   public:
    TokenDecoder(const ParserOptions& options, std::span<const uint8_t> input);

    bool IgnoreWhitespaceBetweenEncodedWords() const noexcept override { return true; }
    void Write(std::string& builder, const Token& token) override;
    void Flush(std::string& builder) override;
    // The code page that most encoded words named (the first one on ties); 65001 when there was none.
    int32_t GetMostCommonCodePage() const noexcept;

   private:
    const ParserOptions& options_;
    std::span<const uint8_t> input_;
    Platform::Bytes scratch_;
    int32_t scratchLength_ = 0;
    Encodings::QuotedPrintableDecoder qp_{true};
    Encodings::Base64Decoder base64_;
    Encodings::IMimeDecoder* decoder_ = nullptr;
    int32_t codePage_ = 0;
    char encoding_ = 0;
    std::vector<std::pair<int32_t, int32_t>> codePageCounts_;
  };

  // Folds an already encoded unstructured value: breaks lines at white space where it can, never
  // inside an encoded word, and breaks only plain tokens longer than a line at the limit.
  class TokenFolder final : public ITokenWriter {
   public:
    TokenFolder(const FormatOptions& options, std::span<const uint8_t> input, int32_t fieldLength);

    bool IgnoreWhitespaceBetweenEncodedWords() const noexcept override { return false; }
    void Write(std::string& builder, const Token& token) override;
    void Flush(std::string& builder) override;

   private:
    void Fold(std::string& builder);

    const FormatOptions& options_;
    std::span<const uint8_t> input_;
    int32_t lineLength_;
    size_t lastWhiteSpace_ = 0;  // output positions; 0 when none
    size_t lastTab_ = 0;
    bool firstToken_ = true;
  };

  // ---- Encoding ---------------------------------------------------------------------------

  // EncodePhraseAsString: the display name as header text: plain ASCII words unchanged, others
  // quoted or encoded. ArgumentNullException ("charset") for a null charset.
  static std::string EncodePhraseAsString(const FormatOptions& options,
                                          const std::shared_ptr<const Platform::Encoding>& charset,
                                          std::string_view phrase);
  // EncodeText: unstructured text (a subject) as US-ASCII bytes. ArgumentNullException ("charset").
  static Platform::Bytes EncodeText(const FormatOptions& options,
                                    const std::shared_ptr<const Platform::Encoding>& charset, std::string_view text);
  // Encode: appends text encoded in the given mode (the comment mode writes the parentheses).
  static void Encode(std::string& builder, const FormatOptions& options, const Platform::Encoding& charset,
                     std::string_view text, EncodeMode mode);

  // AppendEncodedWord: appends text as one encoded word and returns the characters appended. The
  // charset is charset, or UTF-8 when charset cannot encode the text; 'b' for ISO-2022-JP or when
  // at least 17 % of the bytes are 128 or more, else 'q' (phrase or text rules by textMode).
  static int32_t AppendEncodedWord(std::string& builder, const Platform::Encoding& charset, std::string_view text,
                                   bool textMode);

  // EstimateEncodedWordLength: the length of one encoded word holding byteCount bytes, of which
  // encodeCount need escaping, in a charset whose name has charsetNameLength characters: the Q form
  // when fewer than 17 % of the bytes need escaping, else the B form.
  static int32_t EstimateEncodedWordLength(int32_t charsetNameLength, int32_t byteCount,
                                           int32_t encodeCount) noexcept;

  // ---- Decoding ---------------------------------------------------------------------------

  // DecodePhrase, DecodeText: the decoded text of phrase[startIndex, startIndex + count).
  // ArgumentOutOfRangeException ("startIndex", "count") for a range outside the buffer.
  static std::string DecodePhrase(const ParserOptions& options, std::span<const uint8_t> phrase, int32_t startIndex,
                                  int32_t count);
  static std::string DecodePhrase(const ParserOptions& options, std::span<const uint8_t> phrase, int32_t startIndex,
                                  int32_t count, int32_t& codePage);
  static std::string DecodeText(const ParserOptions& options, std::span<const uint8_t> text, int32_t startIndex,
                                int32_t count);
  static std::string DecodeText(const ParserOptions& options, std::span<const uint8_t> text, int32_t startIndex,
                                int32_t count, int32_t& codePage);
  static std::string DecodeText(const ParserOptions& options, std::span<const uint8_t> text);

  // FoldUnstructuredHeader: the folded value, starting after "<field>:" and ending in the options'
  // new line, as US-ASCII bytes.
  static Platform::Bytes FoldUnstructuredHeader(const FormatOptions& options, std::string_view field,
                                                std::span<const uint8_t> text);

  // TryGetEncodedWordToken: whether input[startIndex, startIndex + length) is one encoded word
  // ("=?" charset ["*" language] "?" B|Q "?" text "?="); fills token when it is.
  static bool TryGetEncodedWordToken(std::span<const uint8_t> input, int32_t startIndex, int32_t length,
                                     Token& token);

  // The tokenizers: feed the tokens of text[startIndex, startIndex + count) to writer, then flush it.
  static void TokenizePhrase(const ParserOptions& options, std::span<const uint8_t> text, int32_t startIndex,
                             int32_t count, std::string& builder, ITokenWriter& writer);
  static void TokenizeText(const ParserOptions& options, std::span<const uint8_t> text, int32_t startIndex,
                           int32_t count, std::string& builder, ITokenWriter& writer);
};

}  // namespace Missive::Utils
