/*
 * Two string helpers: one strips surrounding quotes, the other splits at a separator while a
 * double-quote toggle tracks whether the scan is inside quotes.
 */
#include "msg_reader/mime/Utility.h"

namespace RivUroraz::Mime::Decode {

std::string Utility::RemoveQuotesIfAny(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return std::string(text.substr(1, text.size() - 2));
  return std::string(text);
}

std::vector<std::string> Utility::SplitStringWithCharNotInsideQuotes(std::string_view input, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  bool insideQuotes = false;
  for (size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '"') {
      // Quotes are neither escaped nor removed. Each one flips the state and stays in the piece,
      // so "\"B, A\" <a>, c" splits into two pieces.
      insideQuotes = !insideQuotes;
    } else if (input[i] == separator && !insideQuotes) {
      pieces.emplace_back(input.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.emplace_back(input.substr(start));
  return pieces;
}

}  // namespace RivUroraz::Mime::Decode
