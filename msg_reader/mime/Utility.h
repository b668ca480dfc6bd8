// File: msg_reader/mime/Utility.h
//
// Utility: two string helpers of the small MIME reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace RivUroraz::Mime::Decode {

class Utility {
 public:
  // RemoveQuotesIfAny: a text of at least two characters that starts and ends with a double quote
  // loses both; any other text is returned as it is.
  static std::string RemoveQuotesIfAny(std::string_view text);

  // SplitStringWithCharNotInsideQuotes: splits at every separator preceded by an even number of
  // double quotes. The last piece is always returned, even when empty.
  static std::vector<std::string> SplitStringWithCharNotInsideQuotes(std::string_view input, char separator);
};

}  // namespace RivUroraz::Mime::Decode
