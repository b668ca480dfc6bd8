// File: msg_reader/mime/HeaderParameters.h
//
// HeaderParameters: the parameters of a Content-Type or Content-Disposition value: names compared
// ignoring case (the first spelling is kept), insertion order, setting a name again replaces its
// value. Also the token and quoting rules both records write with.
#pragma once

#include <string>
#include <string_view>

#include "platform/OrderedMap.h"
#include "platform/Text.h"

namespace RivUroraz::Mime {

using HeaderParameters =
    Platform::OrderedMap<std::string, std::string, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual>;

namespace HeaderGrammar {

// IsTokenChar: a character of an RFC 2045 token: printable ASCII except the tspecials
// ( ) < > @ , ; : \ " / [ ] ? = ; characters above U+007F are accepted too (lenient).
bool IsTokenChar(char c) noexcept;
bool IsToken(std::string_view text) noexcept;
// The parameter as written in a header: name=value, the value quoted (with \ before " and \) unless
// it is a token.
void AppendParameter(std::string& out, std::string_view name, std::string_view value);

}  // namespace HeaderGrammar

}  // namespace RivUroraz::Mime

namespace RivUroraz::Mime::HeaderGrammar {

// ParseValue: splits "leading; name=value; ..." (semicolons inside quoted strings do not split) into
// the trimmed leading text and the parameters (quoted values unescaped). False when a parameter has
// no "=", a name that is not a token, or an unterminated quoted value.
[[nodiscard]] bool ParseValue(std::string_view text, std::string& leading, HeaderParameters& parameters);

}  // namespace RivUroraz::Mime::HeaderGrammar
