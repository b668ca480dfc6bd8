// Writes the seed files of RtfDecompressFuzz with the test compressor:
//   build/ci/fuzz/RtfDecompressSeeds fuzz/seeds/RtfDecompress
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/LzfuCompressor.h"

namespace {

using TestSupport::LzfuCompressor;
using TestSupport::LzfuOptions;
using TestSupport::LzfuToken;

// Opening with trunc makes a rerun overwrite a seed of the same name in place, so regenerating the
// folder replaces each seed rather than appending to it; the printed size lets a run be checked at
// a glance.
void Save(const std::filesystem::path& folder, const char* name, const Platform::Bytes& bytes) {
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::printf("%s: %zu bytes\n", name, bytes.size());
}

// Builds an RTF picture group with `size` hex digits. It starts from a fixed state, so every run
// writes the same bytes and the committed seeds stay reproducible; four bits of each state pick
// one digit. The text is the 25-character prefix, then `size` digits, then "}}".
std::string HexPicture(size_t size) {
  std::string text = "{\\rtf1\\ansi{\\pict\\pngblip ";
  unsigned state = 12345;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    text += "0123456789abcdef"[(state >> 16) & 15];
  }
  return text + "}}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);

  // The same body is compressed several ways below, so the seeds differ in encoding and header
  // rather than in content.
  const std::string body =
      "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}"
      "{\\*\\htmltag64 <p>}\\htmlrtf {\\htmlrtf0 Caf\\'e9 au lait}\\htmlrtf0 {\\*\\htmltag72 </p>}}";
  Save(folder, "html-body.lzfu", LzfuCompressor::Compress(body));
  // The stored form is not under the fuzz target's eight-bytes-per-payload-byte bound, which it
  // checks only for the compressed magic.
  Save(folder, "html-body.mela", LzfuCompressor::Compress(body, LzfuOptions().Stored()));
  Save(folder, "hello-world.lzfu", LzfuCompressor::Compress("{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n"));
  Save(folder, "wxyz.lzfu", LzfuCompressor::Compress("{\\rtf1 WXYZWXYZWXYZWXYZWXYZ}"));
  // A single repeated byte over 3000 bytes gives the encoder long back-references.
  Save(folder, "run.lzfu", LzfuCompressor::Compress(std::string(3000, 'x')));
  Save(folder, "window-wrap.lzfu", LzfuCompressor::Compress(HexPicture(9000)));
  Save(folder, "empty.lzfu", LzfuCompressor::Compress(""));
  // The fuzz target requires any result to be exactly RawSize long, so this seed passes only if
  // the decoder raises one of its own failures.
  Save(folder, "raw-size-too-large.lzfu", LzfuCompressor::Compress(body, LzfuOptions().RawSize(100000)));
  // The tokens give 4 + 1 + 17 = 22 output bytes, the count passed to Encode, assuming a
  // reference's second argument is its length. The "reference-past-raw-size" seed below bears this
  // reading out: 1 + 1 + 5 = 7 bytes against 4.
  Save(folder, "self-feeding.lzfu",
       LzfuCompressor::Encode({LzfuToken::Reference(2, 4), LzfuToken::Literal('-'), LzfuToken::Reference(207, 17)}, 22));
  // Failures past the header checks: a wrong CRC, a stored body shorter than it claims, a
  // reference to the write position as the first token, a reference that writes past RawSize.
  Save(folder, "wrong-crc.lzfu", LzfuCompressor::Compress(body, LzfuOptions().Crc(1)));
  Save(folder, "stored-short.mela", LzfuCompressor::Compress(body, LzfuOptions().Stored().RawSize(4000)));
  Save(folder, "reference-before-output.lzfu", LzfuCompressor::Encode({LzfuToken::Reference(207, 2)}, 2));
  Save(folder, "reference-past-raw-size.lzfu",
       LzfuCompressor::Encode({LzfuToken::Literal('a'), LzfuToken::Literal('b'), LzfuToken::Reference(207, 5)}, 4));
  return 0;
}
