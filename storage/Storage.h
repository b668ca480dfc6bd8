// File: storage/Storage.h
//
// Storage: a folder of a compound file. It lists its children as EntryInfo records and opens child
// storages and streams by name; every open makes a new object and nothing is cached. Storages live
// in shared_ptr: each holds its parent (ParentStorage) and the file's shared site, so a storage or
// stream kept after the file was closed stays a valid object whose operations raise
// ObjectDisposedException ("Cfb.Storage", "Cfb.RootStorage").
//
// Names are UTF-8. A name is checked first (no "\", "/", ":" or "!", at most 31 UTF-16 units:
// ArgumentException for "value"), then looked up in the children tree by the directory name order.
//
// Example:
//   for (const Cfb::EntryInfo& info : storage->EnumerateEntries()) {
//     if (info.Type() == Cfb::EntryType::Stream) streams.push_back(storage->OpenStream(info.Name()));
//   }
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "storage/CfbStream.h"
#include "storage/DirectoryEntry.h"
#include "storage/DirectoryTree.h"
#include "storage/EntryInfo.h"

namespace Cfb {

class DirectoryTreeEnumerator;
class RootContext;
class RootContextSite;
class Storage;

// The lazy sequence EnumerateEntries returns. Each begin() starts a new in-order walk of the
// storage's children tree; format errors surface while iterating, and iterating after the file
// was closed raises ObjectDisposedException. Iterators are single-pass (input iterators).
class EntryRange {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = EntryInfo;
    using difference_type = std::ptrdiff_t;
    using pointer = const EntryInfo*;
    using reference = const EntryInfo&;

    Iterator() = default;
    const EntryInfo& operator*() const;
    const EntryInfo* operator->() const { return &**this; }
    Iterator& operator++();
    void operator++(int) { ++*this; }
    friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.AtEnd() == b.AtEnd(); }

   private:
    friend class EntryRange;
    struct Walk;
    explicit Iterator(std::shared_ptr<Walk> walk) : walk_(std::move(walk)) {}
    bool AtEnd() const noexcept;

    std::shared_ptr<Walk> walk_;
  };

  Iterator begin() const;
  Iterator end() const { return Iterator(); }

 private:
  friend class Storage;
  EntryRange(std::shared_ptr<const Storage> storage, std::string prefix)
      : storage_(std::move(storage)), prefix_(std::move(prefix)) {}

  std::shared_ptr<const Storage> storage_;
  std::string prefix_;
};

class Storage : public std::enable_shared_from_this<Storage> {
 public:
  // `entry` must be a storage or the root (ArgumentException "DirectoryEntry must be a Storage or
  // Root." for "directoryEntry"); `parent` is null for the root. Create storages with make_shared.
  Storage(std::shared_ptr<RootContextSite> site, DirectoryEntry entry, std::shared_ptr<const Storage> parent);
  virtual ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // The children in tree order (for a well-formed file the directory name order). The disposed
  // check runs here; the walk runs while iterating.
  EntryRange EnumerateEntries() const;

  // DirectoryNotFoundException "Storage not found: <name>." when there is no child storage of that
  // name. A child that is this storage or one of its ancestors raises FileFormatException "Storage
  // tree contains a loop.".
  std::shared_ptr<Storage> OpenStorage(std::string_view name) const;
  [[nodiscard]] bool TryOpenStorage(std::string_view name, std::shared_ptr<Storage>& storage) const;
  // FileNotFoundException "Stream not found: <name>." (with the name as its file name).
  std::shared_ptr<CfbStream> OpenStream(std::string_view name) const;
  [[nodiscard]] bool TryOpenStream(std::string_view name, std::shared_ptr<CfbStream>& stream) const;

  const DirectoryEntry& Entry() const noexcept { return entry_; }
  std::string Name() const { return entry_.NameString(); }
  // "/" for the root; otherwise the parent's ContainerPath + the parent's name + "/".
  const std::string& ContainerPath() const noexcept { return containerPath_; }
  // The path children report: ContainerPath + Name ("/Root Entry/Sub").
  std::string Path() const { return containerPath_ + Name(); }
  const std::shared_ptr<const Storage>& ParentStorage() const noexcept { return parent_; }

  // The file's state, for the library's own classes and tests.
  RootContext& Context() const;
  const std::shared_ptr<RootContextSite>& Site() const noexcept { return site_; }

  // The full type name used in ObjectDisposedException.
  virtual std::string TypeName() const { return "Cfb.Storage"; }
  // ObjectDisposedException when the file is closed.
  void ThrowIfDisposed() const;

 private:
  // The entry of child `name` with exactly `type`, or false.
  bool TryFindChild(std::string_view name, StorageType type, DirectoryEntry& entry) const;

  std::shared_ptr<RootContextSite> site_;
  DirectoryEntry entry_;
  std::shared_ptr<const Storage> parent_;
  std::string containerPath_;
  mutable DirectoryTree tree_;
};

}  // namespace Cfb
