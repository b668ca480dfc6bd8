// File: storage/DirectoryTree.h
//
// Name lookup in one storage's children tree: from the storage's ChildRoot, go left or right by the
// directory name order until the name matches. Every sibling step checks the order ("Directory tree
// is not sorted."), so a misordered tree fails even when the wanted name exists elsewhere in it. A
// path that meets an entry a second time (a cycle in damaged links) raises FileFormatException
// "Directory tree contains a loop.".
#pragma once

#include <cstdint>
#include <string_view>

#include "storage/DirectoryEntry.h"

namespace Cfb {

class RootContext;

class DirectoryTree {
 public:
  DirectoryTree(RootContext& context, const DirectoryEntry& storageEntry);

  // True with the entry when a child has `name` (UTF-16 units, compared as the name order does).
  // `validate` adds the red-black colour check.
  bool TryGetDirectoryEntry(std::u16string_view name, DirectoryEntry& entry, bool validate);

 private:
  RootContext& context_;
  uint32_t childRoot_;
};

}  // namespace Cfb
