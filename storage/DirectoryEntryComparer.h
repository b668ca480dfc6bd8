// File: storage/DirectoryEntryComparer.h
//
// The order of names in a storage's children tree: a shorter name (in UTF-16 units) is smaller;
// names of equal length compare unit by unit after upper-casing each unit on its own ("a".."z" by
// clearing bit 0x20, units of 0x80 and above by the invariant simple upper-case mapping; surrogates
// unchanged).
#pragma once

#include <string_view>

namespace Cfb::DirectoryEntryComparer {

// Negative, 0 or positive.
int Compare(std::u16string_view x, std::u16string_view y) noexcept;

}  // namespace Cfb::DirectoryEntryComparer
