// File: storage/StorageModeFlags.h
//
// How a compound file is opened: the public StorageModeFlags and the per-file IOContextFlags derived
// from them ((flags AND 3) x 2, so LeaveOpen and Transacted keep their meaning).
#pragma once

#include <cstdint>

namespace Cfb {

enum class StorageModeFlags : int32_t { None = 0, LeaveOpen = 1, Transacted = 2 };

enum class IOContextFlags : int32_t { None = 0, Create = 1, LeaveOpen = 2, Transacted = 4 };

constexpr StorageModeFlags operator|(StorageModeFlags a, StorageModeFlags b) noexcept {
  return static_cast<StorageModeFlags>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr IOContextFlags operator|(IOContextFlags a, IOContextFlags b) noexcept {
  return static_cast<IOContextFlags>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}
constexpr bool HasFlag(StorageModeFlags flags, StorageModeFlags flag) noexcept {
  return (static_cast<int32_t>(flags) & static_cast<int32_t>(flag)) != 0;
}
constexpr bool HasFlag(IOContextFlags flags, IOContextFlags flag) noexcept {
  return (static_cast<int32_t>(flags) & static_cast<int32_t>(flag)) != 0;
}

// ToIOContextFlags: the context flags an opener passes on (Create is never produced).
constexpr IOContextFlags ToIOContextFlags(StorageModeFlags flags) noexcept {
  return static_cast<IOContextFlags>((static_cast<int32_t>(flags) & 3) * 2);
}

}  // namespace Cfb
