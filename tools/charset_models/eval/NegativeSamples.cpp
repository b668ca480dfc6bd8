// File: tools/charset_models/eval/NegativeSamples.cpp
#include "tools/charset_models/eval/NegativeSamples.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

namespace CharsetEval {

namespace {

// The chunks come from the file's start: chunk k begins at k times the sample size.
constexpr size_t kChunksPerFile = 4;

// substr clamps to the input, so a head shorter than the magic compares unequal.
bool StartsWith(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

std::optional<BinaryKind> KindOf(std::string_view head) {
  using namespace std::string_view_literals;
  // The xz magic is split into two literals so that the hex escape ends before '7'. The sv suffix
  // keeps the trailing NUL as part of the magic.
  if (StartsWith(head, "\x1F\x8B"sv) || StartsWith(head, "BZh"sv) || StartsWith(head, "\xFD" "7zXZ\0"sv) ||
      StartsWith(head, "PK\x03\x04"sv)) {
    return BinaryKind::Compressed;
  }
  if (StartsWith(head, "\x89PNG\r\n\x1A\n"sv) || StartsWith(head, "GIF87a"sv) || StartsWith(head, "GIF89a"sv) ||
      StartsWith(head, "\xFF\xD8\xFF"sv)) {
    return BinaryKind::Image;
  }
  return std::nullopt;
}

}  // namespace

// The chunks do not overlap, and a remainder shorter than `size` is neither a sample nor counted
// as dropped. For example, 1000 bytes at size 256 give 3 samples, and 232 bytes are left over.
NegativeSet EnglishAsciiSamples(const std::string& text, size_t size) {
  NegativeSet set;
  for (size_t start = 0; start + size <= text.size(); start += size) {
    std::string sample = text.substr(start, size);
    if (sample.find('\x1B') != std::string::npos || sample.find("~{") != std::string::npos) {
      ++set.dropped;
    } else {
      set.samples.push_back(std::move(sample));
    }
  }
  return set;
}

// Each 64-bit draw fills eight bytes, lowest byte first. When `size` is not a multiple of 8, the
// high bytes of the last draw are discarded.
NegativeSet RandomSamples(size_t size, size_t count, uint64_t seed) {
  NegativeSet set;
  std::mt19937_64 engine(seed);
  for (size_t n = 0; n < count; ++n) {
    std::string sample(size, '\0');
    for (size_t i = 0; i < size; i += 8) {
      uint64_t word = engine();
      for (size_t k = 0; k < 8 && i + k < size; ++k, word >>= 8) sample[i + k] = static_cast<char>(word & 0xFF);
    }
    set.samples.push_back(std::move(sample));
  }
  return set;
}

std::vector<BinaryFile> FindBinaryFiles(const std::string& root) {
  namespace fs = std::filesystem;
  std::vector<BinaryFile> files;
  // Symlinks are skipped, so no file is reached twice through a link.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    if (path.find(".part/") != std::string::npos) continue;  // an unpacking the generator left unfinished
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    // gcount gives the bytes actually read, so a file shorter than eight bytes is judged only on
    // what it holds.
    in.read(head, sizeof head);
    if (std::optional<BinaryKind> kind = KindOf(std::string_view(head, static_cast<size_t>(in.gcount())))) {
      files.push_back({path, *kind, static_cast<size_t>(entry.file_size())});
    }
  }
  // Sorting by path makes the list, and so the chunks BinarySamples picks, independent of the
  // order the directory walk returns.
  std::sort(files.begin(), files.end(), [](const BinaryFile& a, const BinaryFile& b) { return a.path < b.path; });
  return files;
}

// A file yields at most four whole chunks. For example, 1000 bytes at size 256 give offsets 0, 256
// and 512, because a fourth chunk would end at 1024. When there are more chunks than `count`,
// index i·n/taken spreads the picks: 5000 chunks and a count of 2000 take indices 0, 2, 5, 7 and
// so on.
NegativeSet BinarySamples(const std::vector<BinaryFile>& files, BinaryKind kind, size_t size, size_t count) {
  std::vector<std::pair<const BinaryFile*, size_t>> chunks;
  for (const BinaryFile& file : files) {
    if (file.kind != kind) continue;
    for (size_t k = 0; k < kChunksPerFile && (k + 1) * size <= file.size; ++k) chunks.emplace_back(&file, k * size);
  }
  NegativeSet set;
  // With no candidates, `taken` is 0 and the loop never runs, so the division is never reached.
  const size_t taken = std::min(count, chunks.size());
  for (size_t i = 0; i < taken; ++i) {
    const auto& [file, offset] = chunks[i * chunks.size() / taken];
    std::ifstream in(file->path, std::ios::binary);
    std::string sample(size, '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(sample.data(), static_cast<std::streamsize>(size));
    // A short read drops the sample without adding to `dropped`.
    if (static_cast<size_t>(in.gcount()) == size) set.samples.push_back(std::move(sample));
  }
  return set;
}

}  // namespace CharsetEval
