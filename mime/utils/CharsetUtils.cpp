/*
 * Maps charset names to code pages and encodings through a process-wide alias table guarded by a
 * mutex, and converts bytes to text. GetCodePage first looks a name up in the table. Next it tries
 * to read a number out of names such as windows-1252 or iso-8859-1 via ParseCodePage and
 * ParseIsoCodePage. Failing that, it asks the platform and caches what it finds. GetEncoding
 * builds encodings whose fallbacks replace with a given string. The ConvertToUnicode forms slice
 * the buffer through ArgumentValidator and fall back to BestGuess when no usable code page is
 * given.
 */
#include "mime/utils/CharsetUtils.h"

#include <climits>
#include <initializer_list>
#include <mutex>
#include <unordered_map>

#include "mime/ParserOptions.h"
#include "mime/utils/ArgumentValidator.h"
#include "platform/Decoder.h"
#include "platform/EncoderFallback.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace Missive::Utils {

namespace {

using AliasMap = std::unordered_map<std::string, int, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual>;

// Adds every name with codePage when the platform has it, else with fallback; returns that value.
int AddAliases(AliasMap& map, int codePage, int fallback, std::initializer_list<const char*> names) {
  // Names of a page the platform lacks map to fallback, so their lookups give -1 or a substitute
  // page.
  const int value = CharsetUtils::ProbeCharset(codePage) ? codePage : fallback;
  for (const char* name : names) {
    map.emplace(name, value);
  }
  return value;
}

struct AliasTable {
  std::mutex mutex;
  AliasMap map;

  AliasTable() {
    AddAliases(map, 65001, -1, {"utf-8", "utf8", "unicode"});
    AddAliases(map, 20127, -1, {"ansi_x3.4-1968"});
    AddAliases(map, 28591, -1, {"ansi_x3.110-1983", "latin1"});
    AddAliases(map, 10000, -1, {"macintosh"});
    AddAliases(map, 10079, -1, {"x-mac-icelandic"});
    AddAliases(map, 51949, -1,
               {"ks_c_5601-1987", "ksc-5601-1987", "ksc-5601_1987", "ksc-5601", "5601", "ks_c_5861-1992",
                "ksc-5861-1992", "ksc-5861_1992", "euckr-0", "euc-kr"});
    AddAliases(map, 950, -1, {"big5", "big5-0", "big5-hkscs", "big5.eten-0", "big5hkscs-0"});
    const int gb2312 = AddAliases(map, 936, -1, {"gb2312", "gb-2312", "gb2312-0", "gb2312-80", "gb2312.1980-0"});
    // When 51936 is missing, the EUC-CN and GBK names take whatever gb2312 received: 936 or -1.
    AddAliases(map, 51936, gb2312, {"euc-cn", "gbk-0", "x-gbk", "gbk"});
    AddAliases(map, 52936, gb2312, {"hz-gb-2312", "hz-gb2312"});
    AddAliases(map, 54936, -1, {"gb18030-0", "gb18030"});
    AddAliases(map, 51932, -1, {"eucjp-0", "euc-jp", "ujis-0", "ujis"});
    AddAliases(map, 932, -1, {"shift_jis", "jisx0208.1983-0", "jisx0212.1990-0", "pck"});
    AddAliases(map, 50220, -1, {"iso-2022-jp"});
  }
};

AliasTable& Aliases() {
  // Built on first call under thread-safe static initialization and never deleted, so the table is
  // not destroyed at exit.
  static auto* table = new AliasTable();
  return *table;
}

// Plain decimal digits, all of text, within the int range; else -1.
int ParseNumber(std::string_view text) {
  if (text.empty()) return -1;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    // value is 64-bit and checked after every digit, so it cannot wrap; "2147483648" returns -1.
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return -1;
  }
  return static_cast<int>(value);
}

bool IsSeparator(char c) { return c == '-' || c == '_'; }

std::string BestGuess(const ParserOptions& options, std::span<const uint8_t> bytes) {
  int candidates[3];
  int count = 0;
  // Candidates in order are UTF-8, then the header charset's page unless it repeats one of the
  // other two, then ISO-8859-1. That makes at most three, which fits the array.
  candidates[count++] = 65001;
  if (const auto& charset = options.HeaderCharset()) {
    const int codePage = charset->CodePage();
    if (codePage != 65001 && codePage != 28591) candidates[count++] = codePage;
  }
  candidates[count++] = 28591;

  // The candidate with the fewest invalid sequences wins; the first one without any stops the
  // search (ISO-8859-1 has none, so the search always ends). The counting fallback writes one "?"
  // per invalid sequence, as a "?" replacement would, so its text is the result.
  std::string best;
  int fewest = INT_MAX;
  for (int i = 0; i < count; ++i) {
    auto counter = std::make_shared<CharsetUtils::InvalidByteCountFallback>();
    auto encoding =
        Platform::Encoding::TryGetEncoding(candidates[i], Platform::EncoderFallback::ReplacementFallback(), counter);
    if (!encoding) continue;
    std::string text;
    try {
      text = encoding->GetString(bytes);
    } catch (const Platform::ArgumentException&) {
      continue;
    }
    const int invalid = counter->InvalidCount();
    // Strict < keeps the earlier candidate on ties: if UTF-8 and the header page both have 2
    // invalid sequences, UTF-8's text is returned.
    if (invalid < fewest) {
      fewest = invalid;
      best = std::move(text);
      if (invalid == 0) break;
    }
  }
  return best;
}

}  // namespace

const std::shared_ptr<const Platform::Encoding>& CharsetUtils::StrictLatin1() {
  // Built once; if the platform lacks 28591, Encoding::ASCII() is used instead.
  static const auto* encoding = new std::shared_ptr<const Platform::Encoding>([] {
    auto latin1 = Platform::Encoding::TryGetEncoding(28591, Platform::EncoderFallback::ExceptionFallback(),
                                                     Platform::DecoderFallback::ExceptionFallback());
    return latin1 ? latin1 : Platform::Encoding::ASCII();
  }());
  return *encoding;
}

const std::shared_ptr<const Platform::Encoding>& CharsetUtils::StrictUtf8() {
  static const auto* encoding = new std::shared_ptr<const Platform::Encoding>(Platform::Encoding::GetEncoding(
      65001, Platform::EncoderFallback::ExceptionFallback(), Platform::DecoderFallback::ExceptionFallback()));
  return *encoding;
}

bool CharsetUtils::ProbeCharset(int codePage) { return Platform::Encoding::TryGetEncoding(codePage) != nullptr; }

int CharsetUtils::GetCodePage(std::string_view charset) {
  AliasTable& table = Aliases();
  std::lock_guard<std::mutex> lock(table.mutex);
  // The map's hash and equality ignore case, so "UTF-8" finds "utf-8".
  if (auto found = table.map.find(charset); found != table.map.end()) {
    return found->second;
  }

  // Only names of the platform's registry join the table, so it stays bounded by that registry
  // whatever names the input makes up: unknown names and the endless spellings of a parsed number
  // ("cp01252", "windows_1252") are worked out again on every lookup.
  const int parsed = ParseCodePage(charset);
  if (parsed == -1) {
    // For names that carry no number, the platform registry decides. Both its web name and the
    // spelling asked for are cached, so the next lookup of this spelling hits the table.
    std::shared_ptr<const Platform::Encoding> encoding = Platform::Encoding::TryGetEncoding(charset);
    if (!encoding) return -1;
    const int result = encoding->CodePage();
    // emplace leaves an existing entry untouched, so the aliases set up at start keep their
    // values.
    table.map.emplace(encoding->WebName(), result);
    table.map.emplace(std::string(charset), result);
    return result;
  }
  std::shared_ptr<const Platform::Encoding> encoding;
  try {
    encoding = Platform::Encoding::GetEncoding(parsed);
  } catch (const Platform::NotSupportedException&) {
    return -1;
  } catch (const Platform::ArgumentOutOfRangeException&) {
    return -1;  // beyond 0..65535
  }
  const int result = encoding->CodePage();
  table.map.emplace(encoding->WebName(), result);
  return result;
}

int CharsetUtils::CachedCodePage(std::string_view name) {
  AliasTable& table = Aliases();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.map.find(name);
  // -2 means not cached, which keeps it apart from a cached -1 for an alias whose page the
  // platform lacks.
  return found == table.map.end() ? -2 : found->second;
}

int CharsetUtils::ParseCodePage(std::string_view name) {
  if (Platform::StartsWithIgnoreCase(name, "windows")) {
    // i skips "windows". "windows-cp1252" and "windowscp1252" both reach "1252", "windows-" alone
    // gives -1, and only a lower-case "cp" is skipped.
    size_t i = 7;
    if (i == name.size()) return -1;
    if (IsSeparator(name[i]) && ++i == name.size()) return -1;
    if (name.size() - i >= 3 && name.substr(i, 2) == "cp") i += 2;
    return ParseNumber(name.substr(i));
  }
  if (Platform::StartsWithIgnoreCase(name, "ibm")) {
    size_t i = 3;
    if (i == name.size()) return -1;
    if (IsSeparator(name[i])) ++i;
    return ParseNumber(name.substr(i));
  }
  if (Platform::StartsWithIgnoreCase(name, "iso")) {
    size_t i = 3;
    if (i == name.size()) return -1;
    // The ISO branch passes the whole name and an index, because ParseIsoCodePage splits the
    // number from its suffix itself.
    if (IsSeparator(name[i])) ++i;
    return ParseIsoCodePage(name, i);
  }
  if (Platform::StartsWithIgnoreCase(name, "cp")) {
    size_t i = 2;
    if (i == name.size()) return -1;
    if (IsSeparator(name[i])) ++i;
    return ParseNumber(name.substr(i));
  }
  if (Platform::EqualsOrdinalIgnoreCase(name, "latin1")) {
    return 28591;
  }
  return -1;
}

int CharsetUtils::ParseIsoCodePage(std::string_view name, size_t index) {
  // At least five characters must follow the prefix, so "iso-2022" alone is rejected here.
  if (index > name.size() || name.size() - index < 5) return -1;
  size_t separator = index;
  while (separator < name.size() && !IsSeparator(name[separator])) ++separator;
  const int first = ParseNumber(name.substr(index, separator - index));
  // 10646 maps to 1201 whatever follows: "iso-10646-ucs-2" gives 1201.
  if (first == 10646) return 1201;
  if (separator + 1 >= name.size()) return -1;
  const std::string_view rest = name.substr(separator + 1);
  if (first == 2022) {
    if (rest.size() != 2) return -1;
    if (Platform::EqualsOrdinalIgnoreCase(rest, "jp")) return 50220;
    if (Platform::EqualsOrdinalIgnoreCase(rest, "kr")) return 50225;
    return -1;
  }
  if (first == 8859) {
    const int part = ParseNumber(rest);
    // Parts 1-9 and 13-15 become 28590 + part, so "iso-8859-15" gives 28605; parts 10-12 or 16
    // give -1.
    if ((part >= 1 && part <= 9) || (part >= 13 && part <= 15)) return 28590 + part;
    return -1;
  }
  return -1;
}

std::shared_ptr<const Platform::Encoding> CharsetUtils::GetEncoding(std::string_view charset,
                                                                    std::string_view fallback) {
  const int codePage = GetCodePage(charset);
  if (codePage == -1) {
    throw Platform::NotSupportedException("The '" + std::string(charset) + "' encoding is not supported.");
  }
  return GetEncoding(codePage, fallback);
}

std::shared_ptr<const Platform::Encoding> CharsetUtils::GetEncoding(int codePage, std::string_view fallback) {
  // Both directions use the same replacement string, so undecodable bytes and unencodable
  // characters both become fallback.
  return Platform::Encoding::GetEncoding(
      codePage, std::make_shared<Platform::EncoderReplacementFallback>(std::string(fallback)),
      std::make_shared<Platform::DecoderReplacementFallback>(std::string(fallback)));
}

std::shared_ptr<const Platform::Encoding> CharsetUtils::GetEncodingOrDefault(
    int codePage, std::shared_ptr<const Platform::Encoding> defaultEncoding) {
  auto encoding = Platform::Encoding::TryGetEncoding(codePage);
  return encoding ? encoding : defaultEncoding;
}

std::string CharsetUtils::GetMimeCharset(const Platform::Encoding& encoding) {
  switch (encoding.CodePage()) {
    // These pages get fixed MIME names instead of the platform web name; 50221 shares the
    // iso-2022-jp label with 50220.
    case 932:
      return "shift_jis";
    case 949:
      return "euc-kr";
    case 50225:
      // ISO-2022-KR bytes labelled EUC-KR would decode as garbage.
      return "iso-2022-kr";
    case 50220:
    case 50221:
      return "iso-2022-jp";
    default:
      return Platform::ToLowerInvariant(encoding.WebName());
  }
}

std::string CharsetUtils::GetMimeCharset(const std::shared_ptr<const Platform::Encoding>& encoding) {
  if (!encoding) {
    throw Platform::ArgumentNullException("encoding");
  }
  return GetMimeCharset(*encoding);
}

std::string CharsetUtils::ConvertToUnicode(const ParserOptions& options, std::span<const uint8_t> buffer,
                                           int32_t startIndex, int32_t length) {
  // Slice throws for a bad range before any decoding is tried.
  return BestGuess(options, ArgumentValidator::Slice(buffer, startIndex, length));
}

std::string CharsetUtils::ConvertToUnicode(const Platform::Encoding& encoding, std::span<const uint8_t> buffer,
                                           int32_t startIndex, int32_t length) {
  const auto bytes = ArgumentValidator::Slice(buffer, startIndex, length);
  try {
    return encoding.GetDecoder()->GetChars(bytes, true);
  } catch (const Platform::ArgumentException&) {
    return std::string();  // the decoder's fallback refused the bytes
  }
}

std::string CharsetUtils::ConvertToUnicode(const ParserOptions& options, int codePage,
                                           std::span<const uint8_t> buffer, int32_t startIndex, int32_t length) {
  const auto bytes = ArgumentValidator::Slice(buffer, startIndex, length);
  // A -1, or a page the platform lacks, falls through to BestGuess over the same slice.
  if (codePage != -1) {
    if (auto encoding = Platform::Encoding::TryGetEncoding(codePage)) {
      // The slice is already validated, so the inner Slice over (0, size) always passes.
      return ConvertToUnicode(*encoding, bytes, 0, static_cast<int32_t>(bytes.size()));
    }
  }
  return BestGuess(options, bytes);
}

}  // namespace Missive::Utils
