/*
 * Orders names first by their length in UTF-16 units and then unit by unit, after upper-casing
 * each unit on its own.
 */
#include "storage/DirectoryEntryComparer.h"

#include "platform/Text.h"

namespace Cfb::DirectoryEntryComparer {

namespace {

char16_t Upper(char16_t unit) noexcept {
  if (unit < 0x80) {
    // ASCII units are upper-cased here without the platform call; all other units use the
    // invariant mapping.
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit & ~0x20) : unit;
  }
  return Platform::ToUpperInvariant(unit);
}

}  // namespace

int Compare(std::u16string_view x, std::u16string_view y) noexcept {
  if (x.size() != y.size()) {
    return x.size() < y.size() ? -1 : 1;
  }
  for (size_t i = 0; i < x.size(); ++i) {
    const char16_t a = Upper(x[i]);
    const char16_t b = Upper(y[i]);
    if (a != b) {
      return a < b ? -1 : 1;
    }
  }
  return 0;
}

}  // namespace Cfb::DirectoryEntryComparer
