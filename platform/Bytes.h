// Raw bytes: owned (Bytes), shared without copying (SharedBytes).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Platform {

using Bytes = std::vector<uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;
using ByteSpan = std::span<const uint8_t>;
using MutableByteSpan = std::span<uint8_t>;

}  // namespace Platform
