/*
 * Walks a storage's children in name order using an explicit stack. The constructor and Reset push
 * the child root and its chain of left siblings. Each MoveNext pops the top entry, makes it
 * current, and pushes the left chain of that entry's right sibling.
 */
#include "storage/DirectoryTreeEnumerator.h"

#include "platform/Exception.h"
#include "storage/DirectoryEntries.h"
#include "storage/FileFormatException.h"
#include "storage/RootContext.h"

namespace Cfb {

DirectoryTreeEnumerator::DirectoryTreeEnumerator(RootContext& context, const DirectoryEntry& storageEntry)
    : context_(context), childRoot_(storageEntry.ChildRoot) {
  Reset();
}

void DirectoryTreeEnumerator::Reset() {
  current_.reset();
  pending_.clear();
  pushed_.clear();
  if (childRoot_ != StreamId::NoStream) {
    // The root uses the throwing lookup. The sibling lookups in PushLeft and MoveNext use the Try
    // form, which only ends a branch.
    PushLeft(context_.Directory().GetDictionaryEntry(childRoot_));
  }
}

void DirectoryTreeEnumerator::Push(DirectoryEntry entry) {
  // Ids are recorded when pushed, not when yielded. A cycle met during the first left descent
  // therefore fails before any entry is returned.
  if (!pushed_.insert(entry.EntryId).second) {
    throw FileFormatException("Directory tree contains a loop.");
  }
  pending_.push_back(std::move(entry));
}

void DirectoryTreeEnumerator::PushLeft(std::optional<DirectoryEntry> entry) {
  DirectoryEntries& directory = context_.Directory();
  while (entry) {
    const uint32_t left = entry->LeftSibling;
    Push(std::move(*entry));
    DirectoryEntry next;
    if (directory.TryGetDictionaryEntry(left, next)) {
      entry = std::move(next);
    } else {
      entry.reset();
    }
  }
}

bool DirectoryTreeEnumerator::MoveNext() {
  if (pending_.empty()) {
    current_.reset();
    return false;
  }
  current_ = std::move(pending_.back());
  pending_.pop_back();
  DirectoryEntry right;
  if (context_.Directory().TryGetDictionaryEntry(current_->RightSibling, right)) {
    PushLeft(std::move(right));
  }
  return true;
}

const DirectoryEntry& DirectoryTreeEnumerator::Current() const {
  if (!current_) {
    throw Platform::InvalidOperationException("Enumeration has not started. Call MoveNext.");
  }
  return *current_;
}

}  // namespace Cfb
