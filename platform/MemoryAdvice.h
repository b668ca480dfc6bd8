// File: platform/MemoryAdvice.h
//
// MemoryAdvice: hints to the system about memory that is about to be filled. PreferLargePages asks
// for large pages over the part of a range that whole large pages cover: a buffer of a hundred MiB
// then costs some fifty page faults when it is first written instead of some twenty-five thousand,
// which on a virtual machine is most of the time it takes to fill it. Only a hint: where the
// system has no large pages or refuses, nothing changes; the bytes never change.
//
// Example:
//   bytes.reserve(length);
//   Platform::MemoryAdvice::PreferLargePages(bytes.data(), bytes.capacity());
#pragma once

#include <cstddef>

namespace Platform::MemoryAdvice {

// The large page size that the advice aims at; ranges shorter than two of them are left alone.
inline constexpr size_t LargePageSize = size_t{2} << 20;

// PreferLargePages: advises large pages for the whole large pages inside [data, data + size) of
// memory the caller owns. Never fails.
void PreferLargePages(const void* data, size_t size) noexcept;

}  // namespace Platform::MemoryAdvice
