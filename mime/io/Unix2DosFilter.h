// File: mime/io/Unix2DosFilter.h
//
// LF to CR LF: a CR goes before every LF that no CR precedes (also across calls); CR LF stays as it
// is. With ensureNewLine, Flush ends content that does not end with LF with CR LF (an empty content
// becomes CR LF).
#pragma once

#include <cstdint>
#include <span>

#include "mime/io/MimeFilterBase.h"

namespace Missive::IO::Filters {

class Unix2DosFilter final : public MimeFilterBase {
 public:
  explicit Unix2DosFilter(bool ensureNewLine = false) noexcept : ensureNewLine_(ensureNewLine) {}

 protected:
  std::span<const uint8_t> FilterCore(std::span<const uint8_t> input, bool flush) override;

 private:
  bool ensureNewLine_;
  uint8_t previous_ = 0;
};

}  // namespace Missive::IO::Filters
