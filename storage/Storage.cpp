/*
 * Implements navigation within a storage. EnumerateEntries returns an EntryRange whose begin()
 * builds a Walk that drives a DirectoryTreeEnumerator over the children and turns each entry into
 * an EntryInfo under the storage's path. Opening by name goes through TryFindChild, which checks
 * the name, checks disposal, flushes the open streams' entries and searches the children tree. The
 * Open methods wrap the Try forms and throw when nothing is found. Each new child shares the site
 * and holds this storage as its parent.
 */
#include "storage/Storage.h"

#include <optional>

#include "platform/Exception.h"
#include "platform/Text.h"
#include "storage/CfbStream.h"
#include "storage/DirectoryTreeEnumerator.h"
#include "storage/FileFormatException.h"
#include "storage/RootContext.h"
#include "storage/ThrowHelper.h"

namespace Cfb {

namespace {

// Runs in the constructor's initializer list, so a stream or unallocated entry is rejected before
// tree_ is built from entry_.
const DirectoryEntry& CheckedStorageEntry(const DirectoryEntry& entry) {
  if (entry.ObjectType != StorageType::Storage && entry.ObjectType != StorageType::Root) {
    throw Platform::ArgumentException("DirectoryEntry must be a Storage or Root.", "directoryEntry");
  }
  return entry;
}

}  // namespace

// ---- EntryRange ---------------------------------------------------------------------------------

struct EntryRange::Iterator::Walk {
  // The enumerator is built through the storage member after the move, which works because storage
  // is declared before enumerator.
  Walk(std::shared_ptr<const Storage> storageIn, std::string prefixIn)
      : storage(std::move(storageIn)),
        prefix(std::move(prefixIn)),
        enumerator(storage->Context(), storage->Entry()) {}

  // Checks disposal on every step, so iterating after the file closes throws. An exhausted
  // enumerator empties current, which makes the iterator compare equal to end().
  void Advance() {
    storage->ThrowIfDisposed();
    if (enumerator.MoveNext()) {
      current.emplace(enumerator.Current().ToEntryInfo(prefix));
    } else {
      current.reset();
    }
  }

  std::shared_ptr<const Storage> storage;  // keeps the file's context alive
  std::string prefix;
  DirectoryTreeEnumerator enumerator;
  std::optional<EntryInfo> current;
};

// A default iterator has no walk and serves as end(). Equality compares only whether each side is
// at the end, so any two live iterators compare equal.
bool EntryRange::Iterator::AtEnd() const noexcept { return !walk_ || !walk_->current; }

const EntryInfo& EntryRange::Iterator::operator*() const {
  if (AtEnd()) {
    throw Platform::InvalidOperationException("Enumeration has not started. Call MoveNext.");
  }
  return *walk_->current;
}

// Incrementing at the end does nothing. Copies share one Walk, so advancing one copy advances them
// all.
EntryRange::Iterator& EntryRange::Iterator::operator++() {
  if (!AtEnd()) {
    walk_->Advance();
  }
  return *this;
}

EntryRange::Iterator EntryRange::begin() const {
  storage_->ThrowIfDisposed();
  // Sizes as the open streams changed them.
  storage_->Context().FlushStreamEntries();
  // The first Advance runs here, so an empty storage yields an iterator already at end.
  auto walk = std::make_shared<Iterator::Walk>(storage_, prefix_);
  walk->Advance();
  return Iterator(std::move(walk));
}

// ---- Storage ------------------------------------------------------------------------------------

Storage::Storage(std::shared_ptr<RootContextSite> site, DirectoryEntry entry, std::shared_ptr<const Storage> parent)
    : site_(std::move(site)),
      entry_(CheckedStorageEntry(entry)),
      parent_(std::move(parent)),
      containerPath_(parent_ ? parent_->ContainerPath() + parent_->Name() + "/" : "/"),
      tree_(site_->Context(), entry_) {}

Storage::~Storage() = default;

RootContext& Storage::Context() const { return site_->Context(); }

void Storage::ThrowIfDisposed() const { ThrowHelper::ThrowIfDisposed(TypeName(), Context().IsClosed()); }

EntryRange Storage::EnumerateEntries() const {
  ThrowIfDisposed();
  // shared_from_this needs this storage to be owned by a shared_ptr, and the range keeps it alive
  // while iterating.
  return EntryRange(shared_from_this(), Path());
}

bool Storage::TryFindChild(std::string_view name, StorageType type, DirectoryEntry& entry) const {
  ThrowHelper::ThrowIfNameIsInvalid(name);
  ThrowIfDisposed();
  // A stream opened now starts from the entry as the open streams changed it.
  Context().FlushStreamEntries();
  DirectoryEntry found;
  // A child of the wrong type, such as a stream when a storage was asked for, counts as not found.
  if (!tree_.TryGetDirectoryEntry(Platform::ToUtf16(name), found, /*validate=*/false) || found.ObjectType != type) {
    return false;
  }
  // The out parameter is written only on success.
  entry = std::move(found);
  return true;
}

bool Storage::TryOpenStorage(std::string_view name, std::shared_ptr<Storage>& storage) const {
  DirectoryEntry entry;
  if (!TryFindChild(name, StorageType::Storage, entry)) {
    storage.reset();
    return false;
  }
  // Opening a storage inside itself would let a recursive reader descend for ever.
  for (const Storage* ancestor = this; ancestor != nullptr; ancestor = ancestor->parent_.get()) {
    // Walks the parent links comparing entry ids. For example, if storage A lists a child storage
    // carrying A's own id, opening it from A throws.
    if (ancestor->entry_.EntryId == entry.EntryId) {
      throw FileFormatException("Storage tree contains a loop.");
    }
  }
  // The child shares the site and keeps this storage alive as its parent, which is what the loop
  // check walks.
  storage = std::make_shared<Storage>(site_, std::move(entry), shared_from_this());
  return true;
}

bool Storage::TryOpenStream(std::string_view name, std::shared_ptr<CfbStream>& stream) const {
  DirectoryEntry entry;
  if (!TryFindChild(name, StorageType::Stream, entry)) {
    stream.reset();
    return false;
  }
  stream = std::make_shared<CfbStream>(site_, std::move(entry), shared_from_this());
  return true;
}

std::shared_ptr<Storage> Storage::OpenStorage(std::string_view name) const {
  std::shared_ptr<Storage> storage;
  if (!TryOpenStorage(name, storage)) {
    throw Platform::DirectoryNotFoundException("Storage not found: " + std::string(name) + ".");
  }
  return storage;
}

std::shared_ptr<CfbStream> Storage::OpenStream(std::string_view name) const {
  std::shared_ptr<CfbStream> stream;
  if (!TryOpenStream(name, stream)) {
    throw Platform::FileNotFoundException("Stream not found: " + std::string(name) + ".", std::string(name));
  }
  return stream;
}

}  // namespace Cfb
