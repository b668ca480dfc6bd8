// File: msg_reader/outlook/MapiTagMapper.h
//
// Storage::MapiTagMapper: the reader of a message's named-property storage "__nameid_version1.0".
// GetMapping turns the ids 0x8000-0xFFFE a message uses into mappings to the names they stand for,
// from the entry stream "__substg1.0_00030102" (8 bytes per id) and the string stream
// "__substg1.0_00040102" (a 32-bit length and UTF-16LE text per name).
//
// Every read is checked against its table; positions are size_t and sums 64-bit, so damaged tables
// give odd names, never reads outside the data.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "msg_reader/outlook/Storage.h"

namespace RivUroraz::Outlook {

class Storage::MapiTagMapper : public Storage {
 public:
  // Create: a reader over the named-property storage (header size 32), taking the code pages of
  // `message` (when given) unless it carries its own.
  static std::unique_ptr<MapiTagMapper> Create(std::shared_ptr<const Cfb::Storage> storage,
                                               const Storage* message = nullptr);

  // GetMapping: for each key (four hexadecimal digits) in order, the mapping of MapKeys from the two
  // streams of this storage. An absent or empty entry stream gives no mappings; an absent string
  // stream counts as empty.
  std::vector<MapiTagMapping> GetMapping(const std::vector<std::string>& keys) const;

  // MapKeys: the mapping's core over the two tables. For key k, the entry at (k - 0x8000) x 8 must
  // hold two bytes, lo and hi; value = hi x 256 + lo, and its text is four upper-case digits (two
  // when hi is 0). When value is below the string table's length and value + L (L the unsigned
  // 32-bit length at value, from the bytes that remain) is too, the name is read as UTF-16LE from
  // value + 4 up to its first 0 unit or the table's end; at a 0 unit its last character is dropped
  // unless the unit 4 bytes further on lies inside the table and is 0. That gives {name, key, true};
  // otherwise {key, value's text, false}. Keys whose entry lies outside the table are skipped;
  // FormatException for a key that is not hexadecimal.
  static std::vector<MapiTagMapping> MapKeys(const std::vector<std::string>& keys, Platform::ByteSpan entryTable,
                                             Platform::ByteSpan stringTable);

  static constexpr const char* EntryStreamName = "__substg1.0_00030102";
  static constexpr const char* StringStreamName = "__substg1.0_00040102";

 protected:
  MapiTagMapper() = default;
};

}  // namespace RivUroraz::Outlook
