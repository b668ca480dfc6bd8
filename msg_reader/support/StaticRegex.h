// File: msg_reader/support/StaticRegex.h
//
// MakeStaticRegex: compiles a pattern for a function-local static of the reader, reporting a
// failure as TypeInitializationException of the owning type (with the failure inside).
//
// Example:
//   static const Platform::Regex pattern = MakeStaticRegex("RivUroraz.Mime.Decode.EncodedWord", "=\\?");
#pragma once

#include <exception>
#include <string_view>

#include "platform/Exception.h"
#include "platform/Regex.h"

namespace RivUroraz::Helpers {

inline Platform::Regex MakeStaticRegex(const char* owningType, std::string_view pattern,
                                       Platform::RegexOptions options = Platform::RegexOptions::None) {
  try {
    return Platform::Regex(pattern, options);
  } catch (...) {
    throw Platform::TypeInitializationException(owningType, std::current_exception());
  }
}

}  // namespace RivUroraz::Helpers
