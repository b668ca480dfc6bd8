// File: storage/DirectoryEntries.h
//
// Access to directory entries by id. Entry k lies at byte (k mod EntriesPerSector) x 128 of step
// k / EntriesPerSector of the directory chain. Entries are read anew on every request; only the
// root entry (entry 0, read when the file is opened) is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "storage/DirectoryEntry.h"
#include "storage/FatChainEnumerator.h"

namespace Cfb {

class RootContext;

class DirectoryEntries {
 public:
  // Reads entry 0 (FileFormatException "Directory entry 0 was not found." without one).
  explicit DirectoryEntries(RootContext& context);

  // False for NoStream and for an id beyond the directory chain; FileFormatException "Invalid
  // directory entry stream ID: $FFFFFFFB." for the other special ids. The entry is checked as it is
  // read (CfbBinaryReader::ReadDirectoryEntry).
  bool TryGetDictionaryEntry(uint32_t id, DirectoryEntry& entry);
  // FileFormatException "Directory entry <id> was not found." when there is none.
  DirectoryEntry GetDictionaryEntry(uint32_t id);
  // The left or right sibling of `entry`, or nothing. A sibling on the wrong side of the entry's
  // name raises FileFormatException "Directory tree is not sorted."; with `validate`, two red
  // entries in a row raise "Red-black tree red-violation.".
  std::optional<DirectoryEntry> TryGetSibling(const DirectoryEntry& entry, bool right, bool validate);
  // (step of the directory chain, slot in that sector) of entry `id`.
  std::pair<uint32_t, uint32_t> GetChainIndexAndEntryIndex(uint32_t id) const;
  // Writes `entry` back at its EntryId (colour Black, 8-byte size): FileFormatException "Directory
  // entry <id> was not found." when the directory is shorter; InvalidOperationException "Stream is
  // not writable" for a file without a writer.
  void Write(const DirectoryEntry& entry);

  const DirectoryEntry& RootDirectoryEntry() const noexcept { return root_; }

 private:
  RootContext& context_;
  FatChainEnumerator chain_;
  DirectoryEntry root_;
};

}  // namespace Cfb
