/*
 * Finds one child of a storage by walking its sibling tree down from the child root. At each entry
 * it compares the wanted name with the entry's name and asks the directory for the left or right
 * sibling. A set of visited ids turns a damaged, cyclic path into an error instead of an endless
 * loop.
 */
#include "storage/DirectoryTree.h"

#include <optional>
#include <unordered_set>

#include "storage/DirectoryEntries.h"
#include "storage/DirectoryEntryComparer.h"
#include "storage/FileFormatException.h"
#include "storage/RootContext.h"

namespace Cfb {

DirectoryTree::DirectoryTree(RootContext& context, const DirectoryEntry& storageEntry)
    : context_(context), childRoot_(storageEntry.ChildRoot) {}

bool DirectoryTree::TryGetDirectoryEntry(std::u16string_view name, DirectoryEntry& entry, bool validate) {
  DirectoryEntries& directory = context_.Directory();
  DirectoryEntry current;
  if (!directory.TryGetDictionaryEntry(childRoot_, current)) {
    return false;
  }
  // A search path in a tree never meets an entry twice.
  std::unordered_set<uint32_t> visited{current.EntryId};
  for (;;) {
    const int order = DirectoryEntryComparer::Compare(name, current.NameUnits());
    if (order == 0) {
      entry = std::move(current);
      return true;
    }
    // A positive order means the wanted name sorts after this entry, so the walk takes the right
    // sibling. `validate` is passed through to the directory's sibling step.
    std::optional<DirectoryEntry> sibling = directory.TryGetSibling(current, order > 0, validate);
    if (!sibling) {
      return false;
    }
    if (!visited.insert(sibling->EntryId).second) {
      throw FileFormatException("Directory tree contains a loop.");
    }
    current = std::move(*sibling);
  }
}

}  // namespace Cfb
