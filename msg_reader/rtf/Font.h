// File: msg_reader/rtf/Font.h
//
// Font: one entry of an RTF font table: FaceName, FontEncoding (null when absent), CharsetId (the
// "\fcharset" value) and Number (the "\f" value). The static GetCodePage maps an RTF character
// set to a Windows code page, and EncodingFromCodePage maps a code page to the platform encoding
// of its name in a fixed table of 140 names (0, 42 and 1252 give "Windows-1252").
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/Encoding.h"

namespace RivUroraz::Rtf {

class Font {
 public:
  // One row of the code page to encoding-name table.
  struct CodePageName {
    int codePage;
    std::string_view name;
  };

  const std::string& FaceName() const noexcept { return faceName_; }
  void SetFaceName(std::string faceName) { faceName_ = std::move(faceName); }
  const std::shared_ptr<const Platform::Encoding>& FontEncoding() const noexcept { return fontEncoding_; }
  void SetFontEncoding(std::shared_ptr<const Platform::Encoding> encoding) { fontEncoding_ = std::move(encoding); }
  int32_t CharsetId() const noexcept { return charsetId_; }
  void SetCharsetId(int32_t charsetId) noexcept { charsetId_ = charsetId; }
  int32_t Number() const noexcept { return number_; }
  void SetNumber(int32_t number) noexcept { number_ = number; }

  // "<Number>:<FaceName> Charset:<CharsetId>".
  std::string ToString() const;

  // GetCodePage: the code page of an RTF character set (0 gives 1252, 128 932, 204 1251, ...);
  // 0 for a character set outside the table.
  static int GetCodePage(int32_t charset) noexcept;
  // EncodingFromCodePage: the platform encoding named for the code page. A code page outside the
  // table raises KeyNotFoundException; a name the platform does not provide raises the platform's
  // ArgumentException ("name").
  static std::shared_ptr<const Platform::Encoding> EncodingFromCodePage(int codePage);
  // TryEncodingFromCodePage: as EncodingFromCodePage, but null where it raises.
  static std::shared_ptr<const Platform::Encoding> TryEncodingFromCodePage(int codePage);
  // The table behind EncodingFromCodePage, ordered by code page.
  static std::span<const CodePageName> CodePageNames() noexcept;

 private:
  std::string faceName_;
  std::shared_ptr<const Platform::Encoding> fontEncoding_;
  int32_t charsetId_ = 0;
  int32_t number_ = 0;
};

}  // namespace RivUroraz::Rtf
