/*
 * Makes a uniquely named folder with mkdtemp and removes its whole tree on destruction; the
 * helpers build paths by joining strings, and reads and listings that fail give empty results
 * instead of raising.
 */
#include "testing/ScratchFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <system_error>

namespace TestSupport {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillon-test-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so pattern holds the created path afterwards;
  // errno carries the reason on failure.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::filesystem::filesystem_error("cannot create a scratch folder", pattern,
                                            std::error_code(errno, std::generic_category()));
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::File(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string ScratchFolder::WriteFile(std::string_view name, std::span<const uint8_t> bytes) const {
  std::string path = File(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a file that could not be opened and a short write both end up
  // here.
  if (!out) {
    throw std::filesystem::filesystem_error("cannot write a scratch file", path,
                                            std::make_error_code(std::errc::io_error));
  }
  return path;
}

Platform::Bytes ScratchFolder::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Platform::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ScratchFolder::FileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // On error the iterator equals the end iterator, so a missing folder gives an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace TestSupport
