// File: tools/charset_models/eval/Iconv.cpp
#include "tools/charset_models/eval/Iconv.h"

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace CharsetEval {

namespace {

// A detector name missing from this table gets no converter, and Encode and Decode then give none
// for it.
constexpr std::pair<std::string_view, std::string_view> kIconvNames[] = {
    {"ascii", "ANSI_X3.4-1968"},
    {"utf-8", "UTF-8"},
    {"utf-16be", "UTF-16BE"},
    {"utf-16le", "UTF-16LE"},
    {"utf-32be", "UTF-32BE"},
    {"utf-32le", "UTF-32LE"},
    {"utf-7", "UTF-7"},
    {"gb18030", "GB18030"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"iso-2022-kr", "ISO-2022-KR"},
    {"iso-2022-cn", "ISO-2022-CN"},
    {"shift-jis", "SHIFT_JIS"},
    {"euc-jp", "EUC-JP"},
    {"euc-kr", "EUC-KR"},
    {"cp949", "CP949"},
    {"big5", "BIG5"},
    {"euc-tw", "EUC-TW"},
    {"windows-1250", "CP1250"},
    {"windows-1251", "CP1251"},
    {"windows-1252", "CP1252"},
    {"windows-1253", "CP1253"},
    {"windows-1255", "CP1255"},
    {"windows-1256", "CP1256"},
    {"windows-1257", "CP1257"},
    {"windows-1258", "CP1258"},
    {"iso-8859-1", "ISO-8859-1"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-9", "ISO-8859-9"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-8859-11", "ISO-8859-11"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"koi8-r", "KOI8-R"},
    {"x-mac-cyrillic", "CP10007"},
    {"x-mac-ce", "MAC-CENTRALEUROPE"},
    {"ibm850", "IBM850"},
    {"ibm852", "IBM852"},
    {"ibm855", "IBM855"},
    {"ibm866", "IBM866"},
    {"tis-620", "TIS-620"},
    {"viscii", "VISCII"},
};

// iconv_open fails with (iconv_t)-1.
const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

}  // namespace

// iconv_open's failure value is checked here, so every constructed object holds an open
// descriptor.
Iconv::Iconv(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {
  if (cd_ == kInvalid) throw std::runtime_error("iconv cannot convert from " + from + " to " + to);
}

// Copying is deleted, so each descriptor is closed exactly once.
Iconv::~Iconv() { iconv_close(cd_); }

// The first buffer holds four output bytes per input byte plus 64. When iconv reports E2BIG the
// buffer is doubled and the whole input is converted again from a reset state: 100 input bytes try
// 464 bytes, then 928. Any other error, such as an invalid or unconvertible sequence, gives none.
std::optional<std::string> Iconv::Convert(std::string_view input) {
  std::string out(4 * input.size() + 64, '\0');
  for (;;) {
    // The reset clears any shift state left from an earlier call or from an attempt cut short by
    // E2BIG.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input.data());  // iconv's prototype; the input is only read
    size_t inLeft = input.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    bool grow = false;
    if (iconv(cd_, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      if (errno != E2BIG) return std::nullopt;
      grow = true;
    } else if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      // Flushing what a stateful or composing converter still holds.
      if (errno != E2BIG) return std::nullopt;
      grow = true;
    }
    if (!grow) {
      // The buffer is cut to the bytes actually written.
      out.resize(out.size() - outLeft);
      return out;
    }
    // The partial output is discarded; the next pass starts again from the first input byte.
    out.assign(2 * out.size(), '\0');
  }
}

std::optional<std::string> IconvName(std::string_view detectorName) {
  for (const auto& [name, iconvName] : kIconvNames) {
    if (name == detectorName) return std::string(iconvName);
  }
  return std::nullopt;
}

// An unknown name is cached as a null converter, so the table is searched only once per name. The
// std::less<> comparator lets a string_view look the map up without building a string. If the
// Iconv constructor throws, nothing is cached and the next call tries again.
Iconv* IconvCache::Find(std::map<std::string, std::unique_ptr<Iconv>, std::less<>>& cache, std::string_view name,
                        bool toUtf8) {
  auto it = cache.find(name);
  if (it == cache.end()) {
    std::unique_ptr<Iconv> converter;
    if (std::optional<std::string> iconvName = IconvName(name)) {
      converter = toUtf8 ? std::make_unique<Iconv>("UTF-8", *iconvName) : std::make_unique<Iconv>(*iconvName, "UTF-8");
    }
    it = cache.emplace(std::string(name), std::move(converter)).first;
  }
  return it->second.get();
}

std::optional<std::string> IconvCache::Encode(std::string_view name, std::string_view utf8) {
  Iconv* converter = Find(encoders_, name, false);
  if (converter == nullptr) return std::nullopt;
  return converter->Convert(utf8);
}

std::optional<std::string> IconvCache::Decode(std::string_view name, std::string_view bytes) {
  Iconv* converter = Find(decoders_, name, true);
  if (converter == nullptr) return std::nullopt;
  return converter->Convert(bytes);
}

}  // namespace CharsetEval
