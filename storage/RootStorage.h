// File: storage/RootStorage.h
//
// RootStorage: opens a compound file (a named file or an injected seekable stream, versions 3 and
// 4) and is its root storage. Dispose closes the file; storages and streams opened from it stay
// valid objects that raise ObjectDisposedException afterwards. Destroying the last reference to an
// undisposed root disposes it.
//
// A file opened with read-write access (or an injected stream that can write) can have the contents
// and lengths of its streams changed; the changes reach the file as they are made, and Dispose
// writes the rest (entries, tables, the header) and cuts the file after its last used sector when
// anything was written. With StorageModeFlags::Transacted every change goes to a private overlay
// (in memory for a MemoryStream source, else a temporary file) that Dispose throws away: the file
// stays as it was. No open creates, empties or renames a file.
//
// Example:
//   auto root = Cfb::RootStorage::OpenRead("message.msg");
//   for (const Cfb::EntryInfo& info : root->EnumerateEntries()) ...
//   root->Dispose();
#pragma once

#include <memory>
#include <string>

#include "platform/FileStream.h"
#include "platform/Stream.h"
#include "storage/StorageModeFlags.h"
#include "storage/Storage.h"

namespace Cfb {

class RootStorage : public Storage {
  struct Private {};

 public:
  // Opens an existing file for reading, shared with other readers, with a 4096-byte buffer.
  // ArgumentException "LeaveOpen is only valid for injected streams." for LeaveOpen.
  static std::shared_ptr<RootStorage> OpenRead(const std::string& fileName,
                                               StorageModeFlags flags = StorageModeFlags::None);
  // Opens a file with the platform's mode and access, not shared. Checks in order, before any file
  // is touched: Append mode ("Append mode is not valid for compound files.", "mode"), write-only
  // access ("Write-only access is not valid for compound files.", "access"), Create, CreateNew or
  // Truncate with read-write access ("Create and truncate modes are not valid for compound files.",
  // "mode"), LeaveOpen. OpenOrCreate opens an existing file only (a missing one fails as Open does).
  // The platform's file errors pass through; a mode the platform refuses with read access (Create,
  // CreateNew, Truncate) raises its ArgumentException. A failed open closes the file it opened.
  static std::shared_ptr<RootStorage> Open(const std::string& fileName, Platform::FileMode mode,
                                           Platform::FileAccess access,
                                           StorageModeFlags flags = StorageModeFlags::None);
  // Opens an injected stream, read from position 0. ArgumentNullException ("stream") for null,
  // ArgumentException "Stream must be seekable" ("stream") when it cannot seek. The stream is shared
  // with the file; Dispose closes it unless `flags` contain LeaveOpen. A failed open leaves it open.
  static std::shared_ptr<RootStorage> Open(std::shared_ptr<Platform::Stream> stream,
                                           StorageModeFlags flags = StorageModeFlags::None);
  // The same over a stream the caller owns and keeps alive until the root is disposed.
  static std::shared_ptr<RootStorage> Open(Platform::Stream& stream, StorageModeFlags flags = StorageModeFlags::None);

  RootStorage(Private, std::shared_ptr<RootContextSite> site, DirectoryEntry entry, StorageModeFlags flags);
  ~RootStorage() override;

  StorageModeFlags Flags() const noexcept { return flags_; }
  // Closes the file (RootContext::Dispose). A second call does nothing.
  void Dispose();

  std::string TypeName() const override { return "Cfb.RootStorage"; }

 private:
  StorageModeFlags flags_;
};

}  // namespace Cfb
