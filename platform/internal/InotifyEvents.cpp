/*
 * Turns notify filters into an inotify watch mask, maps watch set-up errors to exceptions, and
 * converts raw inotify records into InotifyChange values. InotifyTranslator holds at most one
 * move-from record, across records and across calls, and pairs it by cookie with the record that
 * follows. Callers call Flush when no partner is coming; until then that move is not reported.
 */
#include "platform/internal/InotifyEvents.h"

#include <sys/inotify.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/Exception.h"
#include "platform/Wordings.h"
#include "platform/internal/FileErrors.h"

namespace Platform::Internal {

uint32_t InotifyMaskFor(NotifyFilters filters) noexcept {
  uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                  IN_MASK_ADD | IN_ONLYDIR | IN_EXCL_UNLINK;
  // Three different filters share IN_ATTRIB. Example: LastWrite alone gives the always-on bits
  // plus IN_MODIFY | IN_CLOSE_WRITE.
  if (HasAny(filters, NotifyFilters::Attributes | NotifyFilters::CreationTime | NotifyFilters::Security)) {
    mask |= IN_ATTRIB;
  }
  if (HasAny(filters, NotifyFilters::Size | NotifyFilters::LastWrite)) mask |= IN_MODIFY | IN_CLOSE_WRITE;
  if (HasAny(filters, NotifyFilters::LastAccess)) mask |= IN_ACCESS;
  return mask;
}

std::exception_ptr WatchErrorFor(int error, const std::string& path) {
  // ENOSPC gets its own text. Every other errno goes to the file table with creating set, so
  // ENOENT never leads to a check of the parent folder.
  if (error == ENOSPC) {
    return std::make_exception_ptr(IOException(FillFileText(Wordings::WatchLimitReached, path)));
  }
  // ENOENT and ENOTDIR read as a missing folder (the path names the folder itself).
  return FileErrorFor(error, path, /*creating=*/true);
}

namespace {

using Kind = InotifyChange::Kind;

}  // namespace

void InotifyTranslator::Flush(std::vector<InotifyChange>& out) {
  if (!pending_) return;
  // The name is moved out and pending_ is cleared, so a second Flush adds nothing.
  out.push_back(InotifyChange{Kind::Deleted, pending_->wd, std::move(pending_->name), {}});
  pending_.reset();
}

void InotifyTranslator::Translate(std::span<const std::byte> records, std::vector<InotifyChange>& out) {
  size_t offset = 0;
  // The loop stops when less than a header remains; a partial record at the end is dropped, not
  // kept for the next call.
  while (records.size() - offset >= sizeof(inotify_event)) {
    inotify_event header;
    // Copying the header out avoids reading an inotify_event at an unaligned position in the span.
    std::memcpy(&header, records.data() + offset, sizeof header);
    size_t nameBytes = header.len;
    if (nameBytes > records.size() - offset - sizeof header) break;  // a cut record: never from read(2)
    const char* nameStart = reinterpret_cast<const char*>(records.data() + offset + sizeof header);
    // len includes the NUL padding after the name, which strnlen trims; a record without a name
    // gives an empty name.
    std::string name(nameStart, strnlen(nameStart, nameBytes));
    offset += sizeof header + nameBytes;
    const uint32_t mask = header.mask;

    // A move-to pairs only with the move-from held just before it, and only when the cookie
    // matches.
    if ((mask & IN_MOVED_TO) != 0 && pending_ && pending_->cookie == header.cookie) {
      MoveFrom from = std::move(*pending_);
      pending_.reset();
      if (from.wd == header.wd) {
        out.push_back(InotifyChange{Kind::Renamed, header.wd, std::move(name), std::move(from.name)});
      } else {
        out.push_back(InotifyChange{Kind::Deleted, from.wd, std::move(from.name), {}});
        out.push_back(InotifyChange{Kind::Created, header.wd, std::move(name), {}});
      }
      continue;
    }
    Flush(out);  // any other record: a move-from without its partner went elsewhere

    if ((mask & IN_Q_OVERFLOW) != 0) out.push_back(InotifyChange{Kind::Overflow, -1, {}, {}});
    // A move-from emits nothing yet. If two move-froms come in a row, the second one's Flush above
    // releases the first as Deleted, and the second is then held.
    if ((mask & IN_MOVED_FROM) != 0) {
      pending_ = MoveFrom{header.wd, header.cookie, std::move(name)};
      continue;
    }
    // A move-to with no matching move-from is reported as Created.
    if ((mask & IN_MOVED_TO) != 0) out.push_back(InotifyChange{Kind::Created, header.wd, name, {}});
    if ((mask & IN_CREATE) != 0) out.push_back(InotifyChange{Kind::Created, header.wd, name, {}});
    if ((mask & IN_ATTRIB) != 0) out.push_back(InotifyChange{Kind::Attributes, header.wd, name, {}});
    if ((mask & (IN_MODIFY | IN_CLOSE_WRITE)) != 0) out.push_back(InotifyChange{Kind::Content, header.wd, name, {}});
    if ((mask & IN_ACCESS) != 0) out.push_back(InotifyChange{Kind::Access, header.wd, name, {}});
    if ((mask & IN_DELETE) != 0) out.push_back(InotifyChange{Kind::Deleted, header.wd, name, {}});
    // These events carry no name: the change concerns the watched folder itself.
    if ((mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
      out.push_back(InotifyChange{Kind::FolderGone, header.wd, {}, {}});
    }
    if ((mask & IN_IGNORED) != 0) out.push_back(InotifyChange{Kind::WatchRemoved, header.wd, {}, {}});
  }
}

}  // namespace Platform::Internal
