/*
 * Maps named-property keys to names using two byte tables: an entry table indexed by (key −
 * 0x8000) × 8, and a string table of records that each hold a 32-bit length followed by UTF-16LE
 * text. Create builds a reader over a storage. GetMapping fetches the two streams and passes them
 * to the static MapKeys, which can also be called directly on raw tables. Each key yields either a
 * string-name mapping or a numeric fallback built from the first two bytes of its entry.
 */
#include "msg_reader/outlook/MapiTagMapper.h"

#include "msg_reader/support/HexDigits.h"
#include "msg_reader/support/LittleEndian.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace RivUroraz::Outlook {

namespace {

// Keys longer than eight digits are refused before parsing, so the value fits 32 bits. The result
// is widened to int64_t so the caller's subtraction of 0x8000 goes negative instead of wrapping:
// "7FFF" gives position -8.
int64_t ParseKey(const std::string& key) {
  uint32_t value;
  if (key.size() > 8 || !Helpers::TryParseHexDigits(key, value))
    throw Platform::FormatException("The named-property key '" + key + "' is not hexadecimal.");
  return value;
}

// The caller must keep position + 1 inside the table.
uint16_t UnitAt(Platform::ByteSpan table, size_t position) {
  return Helpers::LoadLittleEndian<uint16_t>(table.data() + position);
}

std::string ReadName(Platform::ByteSpan table, size_t start) {
  std::u16string name;
  const size_t length = table.size();
  // The bound length - 1 keeps both bytes of each unit inside the table, and the length > 0 test
  // stops that subtraction from wrapping on an empty table. A trailing odd byte is never read, and
  // without a 0 unit every unit up to the end is kept.
  for (size_t position = start; length > 0 && position < length - 1; position += 2) {
    const uint16_t unit = UnitAt(table, position);
    if (unit == 0) {
      // A name that runs straight into the next record has read the low half of its length as a
      // last character: drop it unless the unit after that half is 0 too.
      const size_t after = position + 4;
      // Traced: "abc" at 4–9, two 0 bytes, then a record of length 8 at 12. The 0 unit at 10 gives
      // after = 14, the high half of that length, which is 0, so "abc" stays. A unit past the
      // table counts as nonzero.
      const bool followedByZero = after < length - 1 && UnitAt(table, after) == 0;
      // An empty name has nothing to drop.
      if (!followedByZero && !name.empty()) name.pop_back();
      break;
    }
    name.push_back(static_cast<char16_t>(unit));
  }
  return Platform::ToUtf8(name);
}

}  // namespace

std::unique_ptr<Storage::MapiTagMapper> Storage::MapiTagMapper::Create(std::shared_ptr<const Cfb::Storage> storage,
                                                                       const Storage* message) {
  // The header size and code-page owner are both set before InitializeFromStorage runs.
  std::unique_ptr<MapiTagMapper> mapper(new MapiTagMapper());
  mapper->SetPropertyHeaderSize(32);
  mapper->SetCodePageOwner(message);
  mapper->InitializeFromStorage(std::move(storage));
  return mapper;
}

std::vector<Storage::MapiTagMapping> Storage::MapiTagMapper::GetMapping(const std::vector<std::string>& keys) const {
  const Platform::SharedBytes entries = GetStreamBytes(EntryStreamName);
  // The string stream is not fetched when there is no entry to point into it.
  if (!entries || entries->empty()) return {};
  const Platform::SharedBytes strings = GetStreamBytes(StringStreamName);
  // An absent string stream becomes an empty span, so every key falls to the numeric name.
  return MapKeys(keys, *entries, strings ? Platform::ByteSpan(*strings) : Platform::ByteSpan());
}

std::vector<Storage::MapiTagMapping> Storage::MapiTagMapper::MapKeys(const std::vector<std::string>& keys,
                                                                     Platform::ByteSpan entryTable,
                                                                     Platform::ByteSpan stringTable) {
  std::vector<MapiTagMapping> mappings;
  if (entryTable.empty()) return mappings;
  for (const std::string& key : keys) {
    const int64_t id = ParseKey(key);
    // Key "8001" gives position 8, and "FFFE" gives 262128, which needs at least 262130 entry
    // bytes; the 64-bit sum on the next line cannot overflow.
    const int64_t position = (id - 0x8000) * 8;
    if (position < 0 || static_cast<uint64_t>(position) + 2 > entryTable.size()) continue;
    const uint8_t lo = entryTable[static_cast<size_t>(position)];
    const uint8_t hi = entryTable[static_cast<size_t>(position) + 1];
    // lo 0x80 with hi 0x85 gives "8580"; hi 0 with lo 0x42 gives "42".
    const std::string hexName = hi != 0 ? Platform::ToHex(hi * 256u + lo, 4) : Platform::ToHex(lo, 2);
    const size_t value = hi * 256u + lo;

    // The value, at most 65535, is the record's byte offset in the string table.
    if (value < stringTable.size()) {
      uint32_t length = 0;
      // The length is assembled little-endian; bytes past the table's end count as 0.
      for (size_t b = 0; b < 4 && value + b < stringTable.size(); ++b) length |= uint32_t{stringTable[value + b]} << (8 * b);
      // The 64-bit sum keeps a length of 0xFFFFFFFF from wrapping, so such a record falls to the
      // numeric name.
      if (static_cast<uint64_t>(value) + length < stringTable.size()) {
        // A string mapping puts the name first and the key second, the reverse of the fallback
        // below.
        mappings.push_back(MapiTagMapping{ReadName(stringTable, value + 4), key, true});
        continue;
      }
    }
    mappings.push_back(MapiTagMapping{key, hexName, false});
  }
  return mappings;
}

}  // namespace RivUroraz::Outlook
