// File: msg_reader/support/LanguageConsts.h
//
// LanguageConsts: the reader's localised texts (namespace RivUroraz::Localization). The one text
// the program reads is NameLessFileName, the name given to an attachment without one.
#pragma once

#include <string>
#include <string_view>

namespace RivUroraz::Localization {

class LanguageConsts {
 public:
  // NameLessFileName: the text for the platform's user-interface culture, looked up for the culture
  // itself, then each parent in turn ("pt-PT" -> "pt"), then the neutral "Nameless".
  static std::string NameLessFileName();

  // The same lookup for a given culture name ("da-DK", "" for the neutral text).
  static std::string NameLessFileName(std::string_view cultureName);
};

}  // namespace RivUroraz::Localization
