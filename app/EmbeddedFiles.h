// File: app/EmbeddedFiles.h
//
// The documents the program carries, built into it from app/resources/ by the build
// (cmake/QuillonEmbed.cmake generates the table): "Quillon.README.html", "Quillon.LEGGIMI.html",
// "Quillon.license.txt" and "Quillon.licenza.txt".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Quillon {

struct EmbeddedFile {
  std::string_view name;
  std::span<const uint8_t> bytes;
};

// EmbeddedFiles: every embedded file (generated source).
std::span<const EmbeddedFile> EmbeddedFiles();

// FindEmbeddedFile: the bytes of the file of that name (exact, case-sensitive), or none.
std::optional<std::span<const uint8_t>> FindEmbeddedFile(std::string_view name);

}  // namespace Quillon
