// Internal to platform/: do not include from other folders; use FileSystemWatcher.h.
//
// The pieces of the inotify watcher that need no descriptor: the kernel mask for a set of notify
// filters, the set-up error table, and the translation of the records read from an inotify
// descriptor into changes (moves paired by cookie).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/FileSystemWatcher.h"

namespace Platform::Internal {

// The inotify_add_watch mask for a watcher of these kinds: entries created, deleted and moved and
// the folder's own end always; IN_ATTRIB, IN_MODIFY | IN_CLOSE_WRITE and IN_ACCESS as the kinds
// ask. IN_MASK_ADD (the watch of a folder is shared: bits are only ever added), IN_ONLYDIR and
// IN_EXCL_UNLINK always.
uint32_t InotifyMaskFor(NotifyFilters filters) noexcept;

// The exception for a failed inotify_init1, eventfd or inotify_add_watch on path: ENOSPC (the
// watch limit) and the file table's IOException texts, a missing or non-folder path
// DirectoryNotFoundException, EACCES (and EPERM) UnauthorizedAccessException.
std::exception_ptr WatchErrorFor(int error, const std::string& path);

struct InotifyChange {
  enum class Kind {
    Attributes,   // IN_ATTRIB
    Content,      // IN_MODIFY, IN_CLOSE_WRITE
    Access,       // IN_ACCESS
    Created,      // IN_CREATE, or moved in from elsewhere
    Deleted,      // IN_DELETE, or moved out to elsewhere
    Renamed,      // moved inside one folder: name the new name, oldName the old one
    Overflow,     // IN_Q_OVERFLOW (wd -1): changes were lost
    FolderGone,   // IN_DELETE_SELF, IN_MOVE_SELF, IN_UNMOUNT
    WatchRemoved, // IN_IGNORED
  };
  Kind kind;
  int wd = -1;
  std::string name;
  std::string oldName;

  bool operator==(const InotifyChange&) const = default;
};

// Reads records in the layout read(2) gives them (struct inotify_event and its padded name). An
// IN_MOVED_FROM waits for the record after it: an IN_MOVED_TO with its cookie in the same folder
// makes one Renamed; with the cookie in another folder a Deleted and a Created; anything else
// first releases it as Deleted. A move-from that ends a read stays pending until the next read or
// Flush (the reader waits a little for its partner).
class InotifyTranslator {
 public:
  // Translate: the records of one read, appended to out as changes in order.
  void Translate(std::span<const std::byte> records, std::vector<InotifyChange>& out);
  bool HasPending() const noexcept { return pending_.has_value(); }
  // Flush: a pending move-from becomes Deleted.
  void Flush(std::vector<InotifyChange>& out);

 private:
  struct MoveFrom {
    int wd;
    uint32_t cookie;
    std::string name;
  };
  std::optional<MoveFrom> pending_;
};

}  // namespace Platform::Internal
