// File: tools/charset_models/eval/EvalCorpus.cpp
#include "tools/charset_models/eval/EvalCorpus.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "charset_detection/models/SingleByteLanguages.h"

namespace CharsetEval {

namespace {

// Thin corpora: Debian carries little text in these languages (catalogues, fortunes, a word list).
constexpr std::string_view kThin[] = {"Maltese", "Irish", "Esperanto", "Lithuanian", "Latvian"};

// The match is exact and case-sensitive.
bool IsThin(std::string_view name) {
  for (std::string_view thin : kThin) {
    if (thin == name) return true;
  }
  return false;
}

}  // namespace

// Each single-byte model language gets its charsets with "utf-8" appended last. The four CJK
// entries are added afterwards with cjk set, and thin is never set for them.
std::vector<EvalLanguage> EvalLanguages() {
  std::vector<EvalLanguage> languages;
  for (const auto& member : CharsetDetection::Core::Models::SingleByteLanguages()) {
    EvalLanguage language;
    language.name = member.language;
    for (std::string_view charset : member.charsets) language.charsets.emplace_back(charset);
    language.charsets.emplace_back("utf-8");
    language.thin = IsThin(language.name);
    // Only Romanian gets interchangeable pairs.
    if (language.name == "Romanian") {
      // s and t with comma below, and with cedilla (lower and upper case).
      language.interchangeable = {{U'\u0219', U'\u015F'}, {U'\u0218', U'\u015E'},
                                  {U'\u021B', U'\u0163'}, {U'\u021A', U'\u0162'}};
    }
    languages.push_back(std::move(language));
  }
  const std::pair<std::string, std::vector<std::string>> cjk[] = {
      {"Chinese-Simplified", {"gb18030", "utf-8"}},
      {"Chinese-Traditional", {"big5", "euc-tw", "utf-8"}},
      {"Japanese", {"shift-jis", "euc-jp", "utf-8"}},
      {"Korean", {"euc-kr", "cp949", "utf-8"}},
  };
  for (const auto& [name, charsets] : cjk) {
    EvalLanguage language;
    language.name = name;
    language.charsets = charsets;
    language.cjk = true;
    languages.push_back(std::move(language));
  }
  return languages;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened throws; otherwise every byte is read in binary mode.
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return std::move(content).str();
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte sets the sequence length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3
    // and 11110xxx gives 4. Continuation bytes and F8 to FF give 0. For example, 0xC3 >> 5 == 6,
    // which gives 2.
    size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // A bad lead byte or a sequence cut off at the end yields one U+FFFD for that one byte.
    // Decoding resumes at the next byte.
    if (length == 0 || i + length > text.size()) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    bool valid = true;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (next & 0x3F);
    }
    // Only the lead byte is skipped, so the following bytes are read again as possible lead bytes.
    if (!valid) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

// U+00E9 becomes 0xC0|3 = C3, then 0x80|0x29 = A9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

CharsetText::CharsetText(std::u32string text, std::string charset, const EvalLanguage* language, IconvCache& iconv)
    : text_(std::move(text)), charset_(std::move(charset)), iconv_(iconv) {
  // UTF-8 can encode every character, and a null language has no pairs, so no substitution is
  // needed.
  if (language == nullptr || charset_ == "utf-8") return;
  for (const auto& [kept, other] : language->interchangeable) {
    for (const auto& [from, to] : {std::pair{kept, other}, std::pair{other, kept}}) {
      // The substitution applies only when the charset lacks one form and has the other. For
      // Romanian, if the charset has s with cedilla but not s with comma below, every comma-below
      // s becomes cedilla.
      if (!Encoded(from) && Encoded(to)) {
        for (char32_t& c : text_) {
          if (c == from) c = to;
        }
      }
    }
  }
}

const std::optional<std::string>& CharsetText::Encoded(char32_t c) {
  auto it = encoded_.find(c);
  if (it == encoded_.end()) {
    std::string utf8;
    AppendUtf8(utf8, c);
    // The result for each code point is cached, including a failed encoding, which is stored as
    // nullopt.
    std::optional<std::string> bytes = charset_ == "utf-8" ? std::optional(utf8) : iconv_.Encode(charset_, utf8);
    it = encoded_.emplace(c, std::move(bytes)).first;
  }
  return it->second;
}

SampleSet CharsetText::Cut(size_t size) {
  SampleSet set;
  Sample current;
  bool encodable = true;
  auto finish = [&] {
    // A sample is kept only if every character encoded and decoding its bytes gives back its UTF-8
    // text; otherwise it is counted as dropped.
    if (encodable && (charset_ == "utf-8" || iconv_.Decode(charset_, current.bytes) == current.text)) {
      set.samples.push_back(std::move(current));
    } else {
      ++set.dropped;
    }
    current = Sample{};
    encodable = true;
  };
  for (char32_t c : text_) {
    const std::optional<std::string>& bytes = Encoded(c);
    std::string utf8;
    AppendUtf8(utf8, c);
    // A character the charset lacks still takes room (its UTF-8 length), so cuts stay comparable.
    const size_t length = bytes ? bytes->size() : utf8.size();
    // A character that would push the sample past size starts a new one. With size 4, two 2-byte
    // characters fit, and a third finishes the sample.
    if (current.bytes.size() + length > size) finish();
    if (bytes) {
      current.bytes += *bytes;
    } else {
      current.bytes += utf8;
      encodable = false;
    }
    current.text += utf8;
  }
  return set;
}

// Returns the text in the target charset's bytes, keeping only lines whose characters all encode.
// Lines are joined by '\n' and nothing is added after the last one.
std::string CharsetText::EncodableLines() {
  std::string out;
  std::string line;
  bool encodable = true;
  bool first = true;
  auto finish = [&] {
    if (encodable) {
      // first prevents a leading newline. Empty lines in the middle are kept.
      if (!first) out.push_back('\n');
      out += line;
      first = false;
    }
    line.clear();
    encodable = true;
  };
  for (char32_t c : text_) {
    if (c == U'\n') {
      finish();
      continue;
    }
    const std::optional<std::string>& bytes = Encoded(c);
    if (bytes) {
      line += *bytes;
    } else {
      encodable = false;
    }
  }
  // This handles a last line with no newline after it.
  if (!line.empty()) finish();
  return out;
}

}  // namespace CharsetEval
