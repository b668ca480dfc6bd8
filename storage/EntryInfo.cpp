#include "storage/EntryInfo.h"

#include <cstdio>

namespace Cfb {

namespace {

// The invariant general date-time form, "MM/dd/yyyy HH:mm:ss".
std::string GeneralDateTime(Platform::DateTime value) {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  value.GetDate(year, month, day);
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", month, day, year, value.Hour(), value.Minute(),
                value.Second());
  return text;
}

}  // namespace

EntryInfo::EntryInfo(Cfb::EntryType type, std::string path, std::string name, int64_t length, Platform::Guid clsid,
                     Platform::DateTime creationTime, Platform::DateTime modifiedTime)
    : type_(type),
      path_(std::move(path)),
      name_(std::move(name)),
      length_(length),
      clsid_(clsid),
      creationTime_(creationTime),
      modifiedTime_(modifiedTime) {}

std::string EntryInfo::ToString() const {
  return "EntryInfo { Type = " + Cfb::ToString(type_) + ", Path = " + path_ + ", Name = " + name_ +
         ", Length = " + std::to_string(length_) + ", CLSID = " + clsid_.ToString() +
         ", CreationTime = " + GeneralDateTime(creationTime_) + ", ModifiedTime = " + GeneralDateTime(modifiedTime_) +
         " }";
}

}  // namespace Cfb
