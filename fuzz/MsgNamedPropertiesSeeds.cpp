// Writes the seeds of MsgNamedPropertiesFuzz: build/ci/fuzz/MsgNamedPropertiesSeeds fuzz/seeds/MsgNamedProperties
// Each seed is keys, entry table and string table in the target's framing.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes four bytes little-endian: 0x01020304 becomes 04 03 02 01.
void Put32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 4-byte little-endian length, then the name as UTF-16 little-endian with no terminator. The
// length is stored as given, so it need not match the name; Record(u"abc", 6) is 10 bytes.
Bytes Record(const std::u16string& name, uint32_t length) {
  Bytes bytes;
  Put32(bytes, length);
  for (char16_t c : name) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

// The two counts are little-endian 16-bit values that keep only the low 16 bits. Keys go high byte
// first, the order in which the target rebuilds each key.
Bytes Frame(const std::vector<uint16_t>& keys, const Bytes& entries, const Bytes& strings) {
  Bytes out;
  const size_t keyBytes = keys.size() * 2;
  out.push_back(static_cast<uint8_t>(keyBytes));
  out.push_back(static_cast<uint8_t>(keyBytes >> 8));
  out.push_back(static_cast<uint8_t>(entries.size()));
  out.push_back(static_cast<uint8_t>(entries.size() >> 8));
  for (uint16_t key : keys) {
    out.push_back(static_cast<uint8_t>(key >> 8));
    out.push_back(static_cast<uint8_t>(key));
  }
  out.insert(out.end(), entries.begin(), entries.end());
  out.insert(out.end(), strings.begin(), strings.end());
  return out;
}

// Eight bytes per entry: the value as 32 bits little-endian, then four zero bytes.
Bytes Entries(const std::vector<uint16_t>& values) {
  Bytes bytes;
  for (uint16_t value : values) {
    Put32(bytes, value);
    Put32(bytes, 0);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  auto write = [&](const char* name, const Bytes& bytes) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };

  // Two 8-byte entries; the second begins with bytes 80 85, which is 0x8580 read little-endian.
  Bytes numericEntries(16, 0);
  numericEntries[8] = 0x80;
  numericEntries[9] = 0x85;
  write("numeric-name", Frame({0x8001}, numericEntries, Bytes(16, 0)));

  // The 10-byte record plus 2 zero bytes means the next record starts at offset 12, which is kept
  // in second.
  Bytes strings = Record(u"abc", 6);
  strings.insert(strings.end(), {0, 0});
  const uint16_t second = static_cast<uint16_t>(strings.size());
  const Bytes abcd = Record(u"abcd", 8);
  strings.insert(strings.end(), abcd.begin(), abcd.end());
  const Bytes next = Record(u"next", 8);
  strings.insert(strings.end(), next.begin(), next.end());
  // The string table is 36 bytes (three 12-byte pieces), and the third entry, 0xFFFF, lies far
  // past it.
  write("string-names", Frame({0x8000, 0x8001, 0x8002}, Entries({0, second, 0xFFFF}), strings));

  // Keys sit on both sides of 0x8000 and at the top of the 16-bit range. The only entry points to
  // 100 in an 8-byte string table whose record claims length 0xFFFFFFFF.
  write("past-the-tables", Frame({0x7FFF, 0x8000, 0xFFFE, 0xFFFF}, Entries({100}), Record(u"ab", 0xFFFFFFFF)));
  return 0;
}
