// A new, empty folder under the system's temporary folder, removed with everything in it when the
// object is destroyed (errors while removing are ignored). File helpers use the standard library, not
// the platform's streams, so tests can check those independently.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bytes.h"

namespace TestSupport {

class ScratchFolder {
 public:
  // Raises std::filesystem::filesystem_error when the folder cannot be made.
  ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  // The folder's absolute path, without a trailing "/".
  const std::string& Path() const noexcept { return path_; }
  // Path() + "/" + name; nothing is created.
  std::string File(std::string_view name) const;
  // Writes bytes to File(name), replacing it, and returns that path.
  std::string WriteFile(std::string_view name, std::span<const uint8_t> bytes) const;
  // The whole content of a file (empty when it cannot be read).
  static Platform::Bytes ReadFile(const std::string& path);
  // The names of the regular files directly in a folder, sorted (empty when the folder is missing).
  static std::vector<std::string> FileNames(const std::string& folder);

 private:
  std::string path_;
};

}  // namespace TestSupport
