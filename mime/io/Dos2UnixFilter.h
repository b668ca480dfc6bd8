// File: mime/io/Dos2UnixFilter.h
//
// CR LF to LF: a CR is held back until the next byte shows whether an LF follows; CR LF becomes LF
// and any other CR stays. With ensureNewLine, Flush ends content that does not end with LF with an
// LF (a held final CR becomes that LF); without it a held final CR is dropped.
#pragma once

#include <cstdint>
#include <span>

#include "mime/io/MimeFilterBase.h"

namespace Missive::IO::Filters {

class Dos2UnixFilter final : public MimeFilterBase {
 public:
  explicit Dos2UnixFilter(bool ensureNewLine = false) noexcept : ensureNewLine_(ensureNewLine) {}

 protected:
  std::span<const uint8_t> FilterCore(std::span<const uint8_t> input, bool flush) override;

 private:
  bool ensureNewLine_;
  uint8_t previous_ = 0;
};

}  // namespace Missive::IO::Filters
