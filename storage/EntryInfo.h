// File: storage/EntryInfo.h
//
// EntryInfo: an immutable record describing one child of a storage, as Storage::EnumerateEntries
// yields it. Path is the full path of the storage holding the entry ("/Root Entry/Sub"), without a
// trailing "/"; Name and Path are UTF-8. Value equality over all members; the text form is
//   EntryInfo { Type = Stream, Path = /Root Entry, Name = Body, Length = 12, CLSID = 00000000-...,
//   CreationTime = 01/01/1601 00:00:00, ModifiedTime = 01/01/1601 00:00:00 }
// (on one line; times in the invariant general date-time form).
#pragma once

#include <cstdint>
#include <string>

#include "platform/DateTime.h"
#include "platform/Guid.h"
#include "storage/StorageType.h"

namespace Cfb {

class EntryInfo {
 public:
  EntryInfo(Cfb::EntryType type, std::string path, std::string name, int64_t length, Platform::Guid clsid,
            Platform::DateTime creationTime, Platform::DateTime modifiedTime);

  Cfb::EntryType Type() const noexcept { return type_; }
  const std::string& Path() const noexcept { return path_; }
  const std::string& Name() const noexcept { return name_; }
  // The stream size as stored (for storages whatever the entry holds, normally 0).
  int64_t Length() const noexcept { return length_; }
  const Platform::Guid& CLSID() const noexcept { return clsid_; }
  Platform::DateTime CreationTime() const noexcept { return creationTime_; }
  Platform::DateTime ModifiedTime() const noexcept { return modifiedTime_; }

  std::string ToString() const;
  friend bool operator==(const EntryInfo&, const EntryInfo&) = default;

 private:
  Cfb::EntryType type_;
  std::string path_;
  std::string name_;
  int64_t length_;
  Platform::Guid clsid_;
  Platform::DateTime creationTime_;
  Platform::DateTime modifiedTime_;
};

}  // namespace Cfb
