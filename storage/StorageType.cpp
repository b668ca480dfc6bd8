/*
 * Gives display names for the entry type, storage type and node color enums. A value outside the
 * named cases falls past the switch and prints as its number.
 */
#include "storage/StorageType.h"

namespace Cfb {

std::string ToString(EntryType type) {
  switch (type) {
    case EntryType::Storage: return "Storage";
    case EntryType::Stream: return "Stream";
  }
  // For example, an EntryType holding 7 prints "7".
  return std::to_string(static_cast<int32_t>(type));
}

std::string ToString(StorageType type) {
  switch (type) {
    case StorageType::Unallocated: return "Unallocated";
    case StorageType::Storage: return "Storage";
    case StorageType::Stream: return "Stream";
    case StorageType::Root: return "Root";
  }
  return std::to_string(static_cast<int32_t>(type));
}

std::string ToString(NodeColor color) {
  switch (color) {
    case NodeColor::Red: return "Red";
    case NodeColor::Black: return "Black";
  }
  return std::to_string(static_cast<int32_t>(color));
}

}  // namespace Cfb
