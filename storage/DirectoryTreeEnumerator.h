// File: storage/DirectoryTreeEnumerator.h
//
// The in-order walk of one storage's children tree, as EnumerateEntries yields it. It tests neither
// order nor colours, and a sibling id beyond the directory ends that branch. It remembers every id
// it has pushed and raises FileFormatException "Directory tree contains a loop." when one comes
// again: a cycle (also one met while descending left before the first entry) or a subtree linked
// from two places, which would list the same children twice.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "storage/DirectoryEntry.h"

namespace Cfb {

class RootContext;

class DirectoryTreeEnumerator {
 public:
  // Starts the walk (Reset): reads the child root and descends left from it. A child root beyond
  // the directory raises "Directory entry <id> was not found.".
  DirectoryTreeEnumerator(RootContext& context, const DirectoryEntry& storageEntry);

  bool MoveNext();
  // The current entry (InvalidOperationException before a successful MoveNext).
  const DirectoryEntry& Current() const;
  void Reset();

 private:
  void PushLeft(std::optional<DirectoryEntry> entry);
  void Push(DirectoryEntry entry);

  RootContext& context_;
  uint32_t childRoot_;
  std::vector<DirectoryEntry> pending_;
  std::unordered_set<uint32_t> pushed_;
  std::optional<DirectoryEntry> current_;
};

}  // namespace Cfb
