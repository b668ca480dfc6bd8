// Writes the seed files of CfbOpenFuzz with the compound-file fixture writer:
//   build/ci/fuzz/CfbOpenSeeds fuzz/seeds/CfbOpen
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/CompoundFileWriter.h"

namespace {

using TestSupport::CompoundFileWriter;

// Deterministic filler: bytes cycle through 0 to 250 in steps of 31, and `salt` shifts the start
// so streams of equal size differ.
Platform::Bytes Pattern(size_t size, unsigned salt) {
  Platform::Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 31 + salt) % 251);
  return bytes;
}

// The same tree goes into each header version: 300-byte and empty streams at the root, a 4600-byte
// stream one storage down, and a 70-byte stream two storages down.
void Basic(CompoundFileWriter& writer) {
  writer.Root().AddStream("Body", Pattern(300, 1));
  writer.Root().AddStream("Empty", {});
  auto& sub = writer.Root().AddStorage("Sub");
  sub.AddStream("Big", Pattern(4600, 2));
  sub.AddStorage("Deeper").AddStream("x", Pattern(70, 3));
}

// Overwrites any earlier seed of the same name and prints its size on stdout.
void Save(const std::filesystem::path& folder, const char* name, const CompoundFileWriter& writer) {
  const Platform::Bytes bytes = writer.Build().bytes;
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::printf("%s: %zu bytes\n", name, bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Exits with 2 and a usage line unless exactly one folder is given.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // Creates missing parent folders too; an existing folder is reused.
  std::filesystem::create_directories(folder);

  CompoundFileWriter v3(3);
  Basic(v3);
  Save(folder, "v3-basic.cfb", v3);

  CompoundFileWriter v4(4);
  Basic(v4);
  v4.SetColouring(CompoundFileWriter::Colouring::RedBlack);
  Save(folder, "v4-basic.cfb", v4);

  CompoundFileWriter mini(3);
  mini.SetPlacement(CompoundFileWriter::Placement::Shuffled, 9).SetColouring(CompoundFileWriter::Colouring::RedBlack);
  // Forty 300-byte streams under the root, each with its own salt.
  for (unsigned i = 0; i < 40; ++i) {
    mini.Root().AddStream("S" + std::to_string(i), Pattern(300, i));
  }
  Save(folder, "v3-mini-stream.cfb", mini);

  CompoundFileWriter padded(3);
  padded.SetMinimumFatSectors(110);
  padded.Root().AddStream("Body", Pattern(100, 4));
  Save(folder, "v3-padded-fat.cfb", padded);

  CompoundFileWriter msg(3);
  msg.SetPartialLastSector(true);
  auto& root = msg.Root();
  // The names come from the MsgNames helpers, with a 5000-byte attachment stream and an empty
  // stream under the name-id storage.
  root.AddStream(TestSupport::MsgNames::Properties, Pattern(32, 5));
  root.AddStream(TestSupport::MsgNames::Substg(0x0037, 0x001F), TestSupport::Utf16Bytes("Subject"));
  auto& recipient = root.AddStorage(TestSupport::MsgNames::Recipient(0));
  recipient.AddStream(TestSupport::MsgNames::Properties, Pattern(24, 6));
  recipient.AddStream(TestSupport::MsgNames::Substg(0x3001, 0x001F), TestSupport::Utf16Bytes("Bob"));
  auto& attachment = root.AddStorage(TestSupport::MsgNames::Attachment(0));
  attachment.AddStream(TestSupport::MsgNames::Substg(0x3701, 0x0102), Pattern(5000, 7));
  root.AddStorage(TestSupport::MsgNames::NameId).AddStream(TestSupport::MsgNames::Substg(0x0002, 0x0102), {});
  Save(folder, "v3-msg-shaped.cfb", msg);
  return 0;
}
