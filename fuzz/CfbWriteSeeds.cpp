// Writes the seed files of CfbWriteFuzz with the compound-file fixture writer:
//   build/ci/fuzz/CfbWriteSeeds fuzz/seeds/CfbWrite
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/CompoundFileWriter.h"

namespace {

using TestSupport::CompoundFileWriter;

// Same deterministic filler as the open seeds: values 0 to 250, shifted by `salt`.
Platform::Bytes Pattern(size_t size, unsigned salt) {
  Platform::Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 31 + salt) % 251);
  return bytes;
}

// Overwrites any earlier file of that name and prints its size.
void Save(const std::filesystem::path& folder, const char* name, const CompoundFileWriter& writer) {
  const Platform::Bytes bytes = writer.Build().bytes;
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::printf("%s: %zu bytes\n", name, bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with 2 unless exactly one seed folder is given.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);

  // The first streams: one in the mini stream, one in the FAT, one empty.
  CompoundFileWriter v3(3);
  v3.Root().AddStream("A", Pattern(300, 1));
  v3.Root().AddStream("B", Pattern(5000, 2));
  v3.Root().AddStream("C", {});
  v3.Root().AddStorage("Sub").AddStream("D", Pattern(100, 3));
  Save(folder, "v3-mixed.cfb", v3);

  CompoundFileWriter v4(4);
  v4.SetPlacement(CompoundFileWriter::Placement::Shuffled, 3).SetColouring(CompoundFileWriter::Colouring::RedBlack);
  // 4000 bytes is just under the 4096-byte cut-off the write fuzzer crosses, 9000 is above it, and
  // 64 is far below.
  v4.Root().AddStream("A", Pattern(4000, 4));
  v4.Root().AddStream("B", Pattern(9000, 5));
  v4.Root().AddStream("C", Pattern(64, 6));
  Save(folder, "v4-shuffled.cfb", v4);

  CompoundFileWriter noMini(3);
  // Exactly 4096 bytes, the cut-off itself, next to an empty stream.
  noMini.Root().AddStream("Big", Pattern(4096, 7));
  noMini.Root().AddStream("Empty", {});
  Save(folder, "v3-no-mini-stream.cfb", noMini);

  CompoundFileWriter partial(3);
  partial.SetPartialLastSector(true);
  partial.Root().AddStream("Small", Pattern(200, 8));
  // A small stream and one above the cut-off, in a file built with SetPartialLastSector(true).
  partial.Root().AddStream("Last", Pattern(4700, 9));
  Save(folder, "v3-short-last-sector.cfb", partial);

  CompoundFileWriter padded(3);
  padded.SetMinimumFatSectors(110);
  padded.Root().AddStream("Body", Pattern(100, 10));
  // 6000 bytes next to the 100-byte stream, both in a file built with SetMinimumFatSectors(110).
  padded.Root().AddStream("Data", Pattern(6000, 11));
  Save(folder, "v3-padded-fat.cfb", padded);
  return 0;
}
