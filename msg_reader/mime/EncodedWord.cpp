/*
 * Decodes RFC 2047 header text in three steps. AdjacentWords removes the white space between
 * neighbouring encoded words. Pieces cuts the text into encoded words and runs without "=". The
 * loop then decodes each word's content to bytes, joining the bytes of consecutive words that
 * share charset and letter before EncodingFinder's encoding turns them into text. Both patterns
 * are built once as function statics.
 */
#include "msg_reader/mime/EncodedWord.h"

#include <optional>

#include "msg_reader/mime/Base64.h"
#include "msg_reader/mime/EncodingFinder.h"
#include "msg_reader/mime/QuotedPrintable.h"
#include "msg_reader/support/StaticRegex.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace RivUroraz::Mime::Decode {

namespace {

constexpr const char* kTypeName = "RivUroraz.Mime.Decode.EncodedWord";

const Platform::Regex& AdjacentWords() {
  static const Platform::Regex pattern = Helpers::MakeStaticRegex(
      kTypeName,
      R"((?<first>=\?(?<Charset>[\w]+[^\r\n\t\f\v\?]+?)\?(?<Encoding>\w)\?(?<Content>.*?)\?\=)\s+(?<second>=\?(?<Charset>[\w]+[^\r\n\t\f\v\?]+?)\?(?<Encoding>\w)\?(?<Content>.*?)\?\=))");
  return pattern;
}

const Platform::Regex& Pieces() {
  static const Platform::Regex pattern = Helpers::MakeStaticRegex(
      kTypeName, R"((=\?(?<Charset>[\w]+[^\r\n\t\f\v\?]+?)\?(?<Encoding>\w)\?(?<Content>.*?)\?\=)|(?<Unencoded>[^=]+))");
  return pattern;
}

Platform::Bytes DecodeWordBytes(const std::string& letter, std::string_view content) {
  if (letter == "B") return Base64::Decode(content);
  if (letter == "Q") return QuotedPrintable::Rfc2047QuotedPrintableDecode(content, true);
  throw Platform::ArgumentException("The encoding " + letter + " was not recognized");
}

}  // namespace

std::string EncodedWord::Decode(std::string_view encodedWords) {
  std::string text(encodedWords);
  // Two passes are needed. For "w1 w2 w3", the first pass joins w1 and w2 and resumes after w2, so
  // the gap before w3 is removed only by the second pass.
  for (int pass = 0; pass < 2; ++pass) text = AdjacentWords().Replace(text, "${first}${second}");

  const std::vector<Platform::Match> matches = Pieces().Matches(text);
  // Nothing matches only when the text is empty or all "=", and then it comes back unchanged.
  if (matches.empty()) return text;

  std::string result;
  // The run of adjacent encoded words being joined: their charset, letter and bytes.
  std::optional<std::string> runCharset;
  std::string runLetter;
  Platform::Bytes runBytes;
  // The collected bytes are decoded once with the run's charset. A character split over "4oI=" and
  // "rA==" is therefore rebuilt from all its bytes.
  auto flush = [&] {
    if (!runCharset) return;
    result += EncodingFinder::FindEncoding(*runCharset)->GetString(runBytes);
    runCharset.reset();
    runBytes.clear();
  };

  for (const Platform::Match& match : matches) {
    const Platform::Group unencoded = match.Groups()["Unencoded"];
    if (unencoded.Success()) {
      flush();
      // A lone "=" fits neither alternative of Pieces, so it is never matched and never copied; "a
      // = b" becomes "a  b".
      result += unencoded.ValueView();
      continue;
    }
    std::string charset = match.Groups()["Charset"].Value();
    const std::string encoding = match.Groups()["Encoding"].Value();
    const std::string letter = Platform::ToUpperInvariant(encoding);
    // The charset and the letter are compared exactly as written, case included, while decoding
    // uses the upper-cased letter. A change such as "iso-8859-1" to "utf-8" ends the run.
    if (runCharset && (*runCharset != charset || runLetter != encoding)) flush();
    const Platform::Bytes bytes = DecodeWordBytes(letter, match.Groups()["Content"].ValueView());
    if (!runCharset) {
      runCharset = std::move(charset);
      runLetter = encoding;
    }
    runBytes.insert(runBytes.end(), bytes.begin(), bytes.end());
  }
  // Emits the last run; without this, text ending in an encoded word would lose it.
  flush();
  return result;
}

}  // namespace RivUroraz::Mime::Decode
