// File: msg_reader/mime/SizeParser.h
//
// SizeParser: reads sizes such as "1.5 KB" or "1,024" to a byte count.
#pragma once

#include <cstdint>
#include <string_view>

namespace RivUroraz::Mime::Decode {

class SizeParser {
 public:
  // Parse: the trailing run of characters that are neither digits nor spaces is the unit ("", "B",
  // "KB", "MB", "GB", "TB", any case; factors 1, 1024, ... 2^40); the trimmed rest is an invariant
  // decimal number (leading sign, "," group separators in the integer part, one "."). The result is
  // number x factor in exact decimal arithmetic, truncated toward zero. ArgumentException for
  // parameter "unit" ("illegal or unknown unit: "XB"") for another unit; FormatException for a
  // number that does not read; OverflowException when the result leaves the 64-bit range.
  static int64_t Parse(std::string_view text);
};

}  // namespace RivUroraz::Mime::Decode
