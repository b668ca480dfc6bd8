// AppendBuilderCreator: the one process-wide StringBuilderPool that layouts and layout renderers
// render into: 2 x the processor count slots, builders of 1024 bytes that shrink back when they
// grew past 40960. Created on first use and never destroyed (holders may be given back while the
// process exits).
//
// Example:
//   auto holder = AppendBuilderCreator::Pool().Acquire();
#pragma once

#include <cstdint>

#include "logging/internal/StringBuilderPool.h"

namespace Inkwell::Internal {

class AppendBuilderCreator {
 public:
  AppendBuilderCreator() = delete;

  static constexpr int32_t InitialBuilderCapacity = 1024;
  static constexpr int32_t MaxBuilderCapacity = 40960;

  // The shared pool.
  static StringBuilderPool& Pool();
  // The shared pool's size: 2 x the processor count (at least 2).
  static int32_t PoolCapacity() noexcept;
  // Tests only: the next Pool() call makes a new pool. The old one stays alive, so holders lent
  // from it can still be given back.
  static void ResetForTesting();
};

}  // namespace Inkwell::Internal
