// File: tools/charset_models/eval/NegativeSamples.h
//
// Input that is not text of a modelled language: ASCII-only English text, pseudo-random bytes and
// chunks of compressed and image files from the downloaded packages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/charset_models/eval/EvalCorpus.h"

namespace CharsetEval {

// Samples of one negative kind at one size.
struct NegativeSet {
  std::vector<std::string> samples;
  size_t dropped = 0;  // ASCII samples holding ESC or "~{" (the detector's escaped input)
};

// EnglishAsciiSamples cuts the ASCII-only English text into samples of `size` bytes, dropping
// those that hold ESC or "~{".
NegativeSet EnglishAsciiSamples(const std::string& text, size_t size);

// RandomSamples gives `count` samples of pseudo-random bytes (std::mt19937_64 from `seed`).
NegativeSet RandomSamples(size_t size, size_t count, uint64_t seed);

enum class BinaryKind { Compressed, Image };

// A file of the unpacked packages whose first bytes mark it as compressed (gzip, bzip2, xz, zip)
// or as an image (PNG, GIF, JPEG).
struct BinaryFile {
  std::string path;
  BinaryKind kind;
  size_t size;
};

// FindBinaryFiles lists such files under `root`, sorted by path.
std::vector<BinaryFile> FindBinaryFiles(const std::string& root);

// BinarySamples takes chunks of `size` bytes from the files of `kind` (at most four consecutive
// chunks per file, from its start), at most `count` of them spread evenly over all candidates.
NegativeSet BinarySamples(const std::vector<BinaryFile>& files, BinaryKind kind, size_t size, size_t count);

}  // namespace CharsetEval
