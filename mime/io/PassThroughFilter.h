// File: mime/io/PassThroughFilter.h
//
// The filter that changes nothing: Filter and Flush return their input.
#pragma once

#include <cstdint>
#include <span>

#include "mime/io/IMimeFilter.h"

namespace Missive::IO::Filters {

class PassThroughFilter final : public IMimeFilter {
 public:
  using IMimeFilter::Filter;
  using IMimeFilter::Flush;

  std::span<const uint8_t> Filter(std::span<const uint8_t> input) override { return input; }
  std::span<const uint8_t> Flush(std::span<const uint8_t> input) override { return input; }
};

}  // namespace Missive::IO::Filters
