/*
 * Turns a parameter-list header value into name and value pairs in two stages. Decode rewrites and
 * splits the text, and DecodePairs walks the resulting list once, folding each numbered run of
 * continuation sections into a single pair. Encoded bytes wait in a pending buffer and are decoded
 * through EncodingFinder only when a plain section or the end of the run is reached, so a
 * multi-byte character split across sections decodes whole.
 */
#include "msg_reader/mime/Rfc2231Decoder.h"

#include <optional>

#include "msg_reader/mime/EncodingFinder.h"
#include "msg_reader/mime/Utility.h"
#include "msg_reader/support/HexDigits.h"
#include "msg_reader/support/StaticRegex.h"
#include "platform/Text.h"

namespace RivUroraz::Mime::Decode {

namespace {

constexpr const char* kTypeName = "RivUroraz.Mime.Decode.Rfc2231Decoder";

// A "%" needs two more characters to be an escape; "%2" at the end or "%zz" is copied as is, so
// "%E9t%E9%2" gives 0xE9 't' 0xE9 '%' '2'.
void AppendPercentDecoded(Platform::Bytes& out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = Helpers::HexDigitValue(text[i + 1]);
      const int low = Helpers::HexDigitValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<uint8_t>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(static_cast<uint8_t>(text[i]));
  }
}

// An encoded value split into its charset and its text (the part after the last apostrophe).
struct EncodedValue {
  std::string charset;
  std::string_view text;
};

// The charset is everything before the first apostrophe and the text everything after the last
// one, so the language between them is dropped. For example, "iso-8859-1'en'%E9" gives the charset
// "iso-8859-1" and the text "%E9".
std::optional<EncodedValue> SplitEncoded(std::string_view value) {
  const size_t first = value.find('\'');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t last = value.rfind('\'');
  return EncodedValue{std::string(value.substr(0, first)), value.substr(last + 1)};
}

std::string DecodeBytes(const std::string& charset, const Platform::Bytes& bytes) {
  return EncodingFinder::FindEncoding(charset)->GetString(bytes);
}

bool EndsWithAsciiIgnoreCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && Platform::EqualsOrdinalIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

std::string Rfc2231Decoder::DecodeSingleValue(std::string_view value) {
  const std::optional<EncodedValue> encoded = SplitEncoded(value);
  if (!encoded) return std::string(value);
  Platform::Bytes bytes;
  AppendPercentDecoded(bytes, encoded->text);
  return DecodeBytes(encoded->charset, bytes);
}

std::vector<Rfc2231Decoder::Pair> Rfc2231Decoder::DecodePairs(const std::vector<Pair>& pairs) {
  std::vector<Pair> result;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const std::string& name = pairs[i].first;
    // The suffix checks ignore ASCII case, so "NAME*0*" also starts a run, and the base name keeps
    // its original case.
    const bool encodedStart = EndsWithAsciiIgnoreCase(name, "*0*");
    if (encodedStart || EndsWithAsciiIgnoreCase(name, "*0")) {
      const std::string baseName = name.substr(0, name.size() - (encodedStart ? 3 : 2));
      std::string value;
      // Defaults to UTF-8 so that encoded continuations after a plain first section can still be
      // decoded.
      std::string charset = "utf-8";
      Platform::Bytes pending;  // encoded sections not yet decoded
      // Quotes are removed from the first section and from plain continuations only; encoded
      // continuations are percent-decoded exactly as given.
      const std::string first = Utility::RemoveQuotesIfAny(pairs[i].second);
      if (encodedStart) {
        if (const std::optional<EncodedValue> encoded = SplitEncoded(first)) {
          charset = encoded->charset;
          AppendPercentDecoded(pending, encoded->text);
        } else {
          value = first;
        }
      } else {
        value = first;
      }
      // Flushing before each plain section keeps the order: bytes gathered so far are decoded and
      // appended before the plain text that follows them.
      auto flush = [&] {
        if (pending.empty()) return;
        value += DecodeBytes(charset, pending);
        pending.clear();
      };
      // Sections must follow directly and in sequence, and i advances past each one used so the
      // outer loop resumes after the run. With name*0, name*1, name*3, the gap ends the run and
      // "name*3" stays as its own pair.
      for (size_t section = 1; i + 1 < pairs.size(); ++section) {
        const std::string plainName = baseName + "*" + std::to_string(section);
        const std::string& next = pairs[i + 1].first;
        if (next == plainName) {
          flush();
          value += Utility::RemoveQuotesIfAny(pairs[i + 1].second);
        } else if (next == plainName + "*") {
          AppendPercentDecoded(pending, pairs[i + 1].second);
        } else {
          break;
        }
        ++i;
      }
      flush();
      result.emplace_back(baseName, std::move(value));
    } else if (!name.empty() && name.back() == '*') {
      result.emplace_back(name.substr(0, name.size() - 1), DecodeSingleValue(pairs[i].second));
    } else {
      result.push_back(pairs[i]);
    }
  }
  return result;
}

std::vector<Rfc2231Decoder::Pair> Rfc2231Decoder::Decode(std::string_view toDecode) {
  static const Platform::Regex quotedFollowedBySpace =
      Helpers::MakeStaticRegex(kTypeName, R"(=\s*(?<value>"[^"]*")\s)");
  static const Platform::Regex twoLeadingTokens =
      Helpers::MakeStaticRegex(kTypeName, R"(^(?<first>[^;\s]+)\s(?<second>[^;\s]+))");
  // These rewrites add separators for the split: "name=\"x\" size=1" becomes "name=\"x\"; size=1",
  // and "text/plain charset=utf-8" becomes "text/plain; charset=utf-8".
  std::string text = quotedFollowedBySpace.Replace(toDecode, "=${value}; ");
  text = twoLeadingTokens.Replace(text, "${first}; ${second}");

  std::vector<Pair> pairs;
  // Semicolons inside double quotes do not split, so "filename=\"a;b.pdf\"" stays one piece and
  // keeps its quotes.
  for (const std::string& piece : Utility::SplitStringWithCharNotInsideQuotes(text, ';')) {
    const std::string_view trimmed = Platform::Trim(piece);
    if (trimmed.empty()) continue;
    const size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) {
      // A piece without "=" becomes a pair with an empty name, which DecodePairs passes through
      // unchanged.
      pairs.emplace_back(std::string(), std::string(trimmed));
    } else {
      pairs.emplace_back(std::string(Platform::Trim(trimmed.substr(0, equals))),
                         std::string(Platform::Trim(trimmed.substr(equals + 1))));
    }
  }
  return DecodePairs(pairs);
}

}  // namespace RivUroraz::Mime::Decode
