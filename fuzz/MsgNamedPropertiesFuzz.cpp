// The named-property mapping's core on arbitrary tables. The input is cut in three: a 2-byte count
// of key bytes and a 2-byte count of entry-table bytes, then the key bytes (two per key, any value
// 0000-FFFF), the entry table and, for the rest, the string table. Every mapping must name one of
// the keys, no read may leave the tables (the sanitizers watch), and nothing may raise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "msg_reader/outlook/MapiTagMapper.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Mapper = RivUroraz::Outlook::Storage::MapiTagMapper;
  if (size < 4) return 0;
  const size_t keyBytes = static_cast<size_t>(data[0] | (data[1] << 8));
  const size_t entryBytes = static_cast<size_t>(data[2] | (data[3] << 8));
  std::span<const uint8_t> rest(data + 4, size - 4);
  const std::span<const uint8_t> keyPart = rest.first(std::min(keyBytes, rest.size()));
  rest = rest.subspan(keyPart.size());
  const std::span<const uint8_t> entryTable = rest.first(std::min(entryBytes, rest.size()));
  const std::span<const uint8_t> stringTable = rest.subspan(entryTable.size());

  std::vector<std::string> keys;
  for (size_t i = 0; i + 1 < keyPart.size(); i += 2) keys.push_back(Platform::ToHex(keyPart[i] << 8 | keyPart[i + 1], 4));

  const auto mappings = Mapper::MapKeys(keys, entryTable, stringTable);
  if (mappings.size() > keys.size()) std::abort();
  for (const auto& mapping : mappings) {
    const std::string& key = mapping.IsStringName ? mapping.RightTag : mapping.LeftTag;
    bool known = false;
    for (const std::string& k : keys) known = known || k == key;
    if (!known || !Platform::IsValidUtf8(mapping.LeftTag)) std::abort();
  }
  return 0;
}
