/*
 * Maps a 16-bit MAPI property type to its PT_ name for messages, by a linear scan of a fixed
 * table; a type that has no entry comes back as its decimal number.
 */
#include "msg_reader/outlook/PropertyType.h"

#include <utility>

namespace RivUroraz::Outlook {

std::string PropertyTypeName(uint16_t type) {
  // In declaration order, so a value shared by two members gives the first one.
  static constexpr std::pair<uint16_t, const char*> kNames[] = {
      {0x0000, "PT_UNSPECIFIED"}, {0x0001, "PT_NULL"},        {0x0002, "PT_SHORT"},      {0x0003, "PT_LONG"},
      {0x0004, "PT_FLOAT"},       {0x0005, "PT_DOUBLE"},      {0x0007, "PT_APPTIME"},    {0x000A, "PT_ERROR"},
      {0x000B, "PT_BOOLEAN"},     {0x000D, "PT_OBJECT"},      {0x0014, "PT_I8"},         {0x0014, "PT_LONGLONG"},
      {0x001F, "PT_UNICODE"},     {0x001E, "PT_STRING8"},     {0x0040, "PT_SYSTIME"},    {0x0048, "PT_CLSID"},
      {0x0102, "PT_BINARY"},      {0x1002, "PT_MV_SHORT"},    {0x1003, "PT_MV_LONG"},    {0x1004, "PT_MV_FLOAT"},
      {0x1005, "PT_MV_DOUBLE"},   {0x1006, "PT_MV_CURRENCY"}, {0x1007, "PT_MV_APPTIME"}, {0x1014, "PT_MV_LONGLONG"},
      {0x101F, "PT_MV_TSTRING"},  {0x101F, "PT_MV_UNICODE"},  {0x101E, "PT_MV_STRING8"}, {0x1040, "PT_MV_SYSTIME"},
      {0x1048, "PT_MV_CLSID"},    {0x1102, "PT_MV_BINARY"},
  };
  // The first match wins, so 0x0014 gives PT_I8 and 0x101F gives PT_MV_TSTRING.
  for (const auto& [value, name] : kNames) {
    if (value == type) return name;
  }
  // Decimal, not hex: an unknown 0x0101 comes back as "257".
  return std::to_string(type);
}

}  // namespace RivUroraz::Outlook
