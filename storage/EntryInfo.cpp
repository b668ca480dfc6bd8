/*
 * Stores the seven values as given, without checking them, and formats them into the one-line text
 * form. Both times use the invariant culture's general format, so the text does not depend on the
 * current locale.
 */
#include "storage/EntryInfo.h"

#include "platform/CultureInfo.h"

namespace Cfb {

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
         ", CreationTime = " + creationTime_.ToString("G", Platform::CultureInfo::InvariantCulture()) +
         ", ModifiedTime = " + modifiedTime_.ToString("G", Platform::CultureInfo::InvariantCulture()) + " }";
}

}  // namespace Cfb
