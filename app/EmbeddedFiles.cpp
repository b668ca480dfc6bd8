/*
 * Finds a built-in file's bytes by exact name, scanning the generated table in order.
 */
#include "app/EmbeddedFiles.h"

namespace Quillon {

std::optional<std::span<const uint8_t>> FindEmbeddedFile(std::string_view name) {
  for (const EmbeddedFile& file : EmbeddedFiles()) {
    if (file.name == name) return file.bytes;
  }
  return std::nullopt;
}

}  // namespace Quillon
