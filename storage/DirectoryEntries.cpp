/*
 * Reads and writes directory entries by id through a FatChainEnumerator over the directory chain,
 * which starts at the header's FirstDirectorySectorId. An id is split into a chain step and a slot
 * in that sector. The chain is moved to the step, and the entry lies slot × DirectoryEntry::Length
 * bytes into that sector. Only the root entry is kept in memory; Write refreshes that copy when
 * entry 0 is written. TryGetSibling checks the name order and the colour rule on each link it
 * follows.
 */
#include "storage/DirectoryEntries.h"

#include "platform/Text.h"
#include "storage/CfbBinaryWriter.h"
#include "storage/DirectoryEntryComparer.h"
#include "storage/FileFormatException.h"
#include "storage/RootContext.h"

namespace Cfb {

DirectoryEntries::DirectoryEntries(RootContext& context)
    : context_(context), chain_(context, context.FileHeader().FirstDirectorySectorId) {
  // The root is read while the object is built, so opening a file without entry 0 throws here.
  root_ = GetDictionaryEntry(0);
}

std::pair<uint32_t, uint32_t> DirectoryEntries::GetChainIndexAndEntryIndex(uint32_t id) const {
  // With 4 entries per sector, id 9 gives step 2 and slot 1.
  const uint32_t perSector = static_cast<uint32_t>(context_.EntriesPerSector());
  return {id / perSector, id % perSector};
}

bool DirectoryEntries::TryGetDictionaryEntry(uint32_t id, DirectoryEntry& entry) {
  // NoStream is the ordinary "no link" value, so it yields false rather than an error.
  if (id == StreamId::NoStream) {
    return false;
  }
  // Every other id above MaxRegSect is a special marker, and reaching one as an entry id means the
  // file is malformed.
  if (id > SectorType::MaxRegSect) {
    throw FileFormatException("Invalid directory entry stream ID: $" + Platform::ToHex(id, 8) + ".");
  }
  const auto [step, slot] = GetChainIndexAndEntryIndex(id);
  // A step beyond the end of the directory chain means no such entry exists.
  if (!chain_.MoveTo(step)) {
    return false;
  }
  CfbBinaryReader& reader = context_.SectorReader();
  reader.BaseStream().SetPosition(chain_.CurrentSector().Position() +
                                  static_cast<int64_t>(slot) * DirectoryEntry::Length);
  // The id is passed in so the entry read knows its own EntryId; the reader also checks the entry
  // as it reads it.
  entry = reader.ReadDirectoryEntry(context_.Version(), id);
  return true;
}

void DirectoryEntries::Write(const DirectoryEntry& entry) {
  const auto [step, slot] = GetChainIndexAndEntryIndex(entry.EntryId);
  // Both a special id and a chain too short for the step give the same "not found" error.
  if (entry.EntryId > SectorType::MaxRegSect || !chain_.MoveTo(step)) {
    throw FileFormatException("Directory entry " + std::to_string(entry.EntryId) + " was not found.");
  }
  context_.WriteAt(chain_.CurrentSector().Position() + static_cast<int64_t>(slot) * DirectoryEntry::Length,
                   CfbBinaryWriter::EntryBytes(entry));
  // The cached root copy follows what was written, with its colour forced to Black whatever the
  // caller's entry holds.
  if (entry.EntryId == 0) {
    root_ = entry;
    root_.ColorFlag = NodeColor::Black;
  }
}

DirectoryEntry DirectoryEntries::GetDictionaryEntry(uint32_t id) {
  DirectoryEntry entry;
  if (!TryGetDictionaryEntry(id, entry)) {
    throw FileFormatException("Directory entry " + std::to_string(id) + " was not found.");
  }
  return entry;
}

std::optional<DirectoryEntry> DirectoryEntries::TryGetSibling(const DirectoryEntry& entry, bool right,
                                                              bool validate) {
  DirectoryEntry sibling;
  // A NoStream link, or a link past the chain, ends the walk with no sibling.
  if (!TryGetDictionaryEntry(right ? entry.RightSibling : entry.LeftSibling, sibling)) {
    return std::nullopt;
  }
  const int order = DirectoryEntryComparer::Compare(sibling.NameUnits(), entry.NameUnits());
  // A right sibling must compare strictly greater than the entry, and a left one strictly smaller;
  // an equal name counts as unsorted on either side.
  if (right ? order <= 0 : order >= 0) {
    throw FileFormatException("Directory tree is not sorted.");
  }
  // The red-red check runs only when the caller asks for validation; the order check always runs.
  if (validate && entry.ColorFlag == NodeColor::Red && sibling.ColorFlag == NodeColor::Red) {
    throw FileFormatException("Red-black tree red-violation.");
  }
  return sibling;
}

}  // namespace Cfb
