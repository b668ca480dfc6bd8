// File: tools/charset_models/eval/Iconv.h
//
// glibc iconv(3), the one byte/character mapping the evaluation shares with the model generator,
// and the table from the detector's charset names to iconv's.
#pragma once

#include <iconv.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace CharsetEval {

// One conversion direction. Not thread-safe: each thread keeps its own converters.
class Iconv {
 public:
  // Opens the conversion from `from` to `to`; throws std::runtime_error when iconv has none.
  Iconv(const std::string& to, const std::string& from);
  ~Iconv();
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Convert gives the converted bytes, or none when the input holds a sequence that is invalid in
  // the source or has no equivalent in the target (no transliteration). The state is reset before
  // and flushed after, so each call stands alone.
  std::optional<std::string> Convert(std::string_view input);

 private:
  iconv_t cd_;
};

// IconvName gives the iconv name of a charset name the detector reports, or none when glibc has
// no such conversion (the UCS-4 orders, "hz-gb-2312").
std::optional<std::string> IconvName(std::string_view detectorName);

// Converters to and from UTF-8 per charset name, opened on first use. One cache per thread.
class IconvCache {
 public:
  // Encode converts UTF-8 text into the detector's charset `name`; none when it cannot.
  std::optional<std::string> Encode(std::string_view name, std::string_view utf8);
  // Decode converts bytes of charset `name` to UTF-8; none when they are invalid or iconv lacks the
  // charset.
  std::optional<std::string> Decode(std::string_view name, std::string_view bytes);

 private:
  Iconv* Find(std::map<std::string, std::unique_ptr<Iconv>, std::less<>>& cache, std::string_view name,
              bool toUtf8);

  std::map<std::string, std::unique_ptr<Iconv>, std::less<>> encoders_;
  std::map<std::string, std::unique_ptr<Iconv>, std::less<>> decoders_;
};

}  // namespace CharsetEval
