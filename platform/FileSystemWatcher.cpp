/*
 * Lets code watch one folder and have its changes raised as events on a single background thread.
 * The base watcher keeps its enabled and disposed flags under one mutex and checks them once
 * before each raise; the inotify watcher turns Start and Stop into Subscribe and Unsubscribe on a
 * shared Core. Core owns one inotify descriptor, one eventfd and a detached reader thread, all
 * made when a watcher subscribes while no reader runs, and keeps one Folder per kernel watch
 * holding that folder's subscriptions. The reader polls both descriptors, translates the records,
 * builds deliveries under Core's mutex and passes each to its watcher after releasing the lock. It
 * closes the descriptors and exits once no folder is left. A process-wide installed factory, when
 * set, replaces the shared one.
 */
#include "platform/FileSystemWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/Trace.h"
#include "platform/Wordings.h"
#include "platform/internal/FileErrors.h"
#include "platform/internal/InotifyEvents.h"

namespace Platform {

// ---- Event data ---------------------------------------------------------------------------------

std::string FileSystemEventArgs::Combine(const std::string& directory, const std::string& name) {
  // An empty directory yields the bare name, so no leading slash is invented.
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// name_ is declared before fullPath_, so it is built first and Combine reads the moved-into member
// rather than the moved-from parameter.
FileSystemEventArgs::FileSystemEventArgs(WatcherChangeTypes changeType, const std::string& directory,
                                         std::string name)
    : changeType_(changeType), name_(std::move(name)), fullPath_(Combine(directory, name_)) {}

// The base is built first, and oldName_ is declared before oldFullPath_, so both Combine calls
// read filled members.
RenamedEventArgs::RenamedEventArgs(const std::string& directory, std::string name, std::string oldName)
    : FileSystemEventArgs(WatcherChangeTypes::Renamed, directory, std::move(name)),
      oldName_(std::move(oldName)),
      oldFullPath_(Combine(directory, oldName_)) {}

// ---- The watcher --------------------------------------------------------------------------------

namespace {

// Handler cannot be deduced from the arguments, so every caller names it. catch(...) keeps any
// thrown type, not only std::exception, from escaping into the reader loop.
template <typename Handler, typename Args>
void RaiseGuarded(const Event<FileSystemWatcher&, const Args&>& event, FileSystemWatcher& sender, const Args& args) {
  event.RaiseEach([&](const Handler& handler) {
    try {
      handler(sender, args);
    } catch (...) {
      Trace::WriteLine(Format(CultureInfo::InvariantCulture(), Wordings::WatchHandlerFailed,
                              ExceptionToString(std::current_exception())));
    }
  });
}

}  // namespace

FileSystemWatcher::FileSystemWatcher(std::string path, std::string filter, NotifyFilters notifyFilter)
    : path_(std::move(path)), filter_(std::move(filter)), notifyFilter_(notifyFilter) {
  if (path_.empty()) throw ArgumentException(Wordings::EmptyPath, "path");
  // The path later goes to the kernel through c_str(), which would cut it at the first NUL.
  if (path_.find('\0') != std::string::npos) throw ArgumentException(Wordings::NullCharInPath, "path");
  // The explicit length of 2 makes the view hold both '/' and NUL; a plain literal would stop at
  // the NUL and search only '/'.
  if (filter_.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
    throw ArgumentException(Internal::FillFileText(Wordings::WatchFilterInvalid, ToValidUtf8(filter_)), "filter");
  }
}

bool FileSystemWatcher::EnableRaisingEvents() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

bool FileSystemWatcher::IsDisposed() const {
  std::lock_guard lock(mutex_);
  return disposed_;
}

void FileSystemWatcher::SetEnableRaisingEvents(bool enable) {
  std::lock_guard lock(mutex_);
  // Disabling a disposed watcher is allowed and does nothing, so Dispose followed by a stop never
  // throws.
  if (disposed_) {
    if (enable) throw ObjectDisposedException("FileSystemWatcher");
    return;
  }
  if (enable == enabled_) return;
  if (enable) {
    // Start runs before enabled_ is set, so a throwing Start leaves the watcher disabled.
    Start();
    enabled_ = true;
  } else {
    enabled_ = false;
    Stop();
  }
}

void FileSystemWatcher::Dispose() noexcept {
  // Handlers are cleared before the state lock is taken, so a raise that starts after this point
  // finds no handlers even before disposed_ is set.
  created_.Clear();
  changed_.Clear();
  deleted_.Clear();
  renamed_.Clear();
  error_.Clear();
  std::lock_guard lock(mutex_);
  // A second Dispose clears the already empty events again and then stops here.
  if (disposed_) return;
  disposed_ = true;
  if (enabled_) {
    enabled_ = false;
    Stop();
  }
}

// The lock is held only for this check and is released before any handler runs. A handler may
// therefore call SetEnableRaisingEvents or Dispose on its sender without deadlocking on the
// non-recursive mutex.
bool FileSystemWatcher::MayDeliver() const {
  std::lock_guard lock(mutex_);
  return enabled_ && !disposed_;
}

bool FileSystemWatcher::Deliver(const FileSystemEventArgs& change) {
  const auto* renamed = dynamic_cast<const RenamedEventArgs*>(&change);
  // The type check runs before MayDeliver, so a malformed rename throws even on a disabled
  // watcher.
  if (change.ChangeType() == WatcherChangeTypes::Renamed && renamed == nullptr) {
    throw ArgumentException("A rename is reported with RenamedEventArgs.", "change");
  }
  if (!MayDeliver()) return false;
  switch (change.ChangeType()) {
    case WatcherChangeTypes::Created:
      RaiseGuarded<FileSystemEventHandler::Handler>(created_, *this, change);
      break;
    case WatcherChangeTypes::Deleted:
      RaiseGuarded<FileSystemEventHandler::Handler>(deleted_, *this, change);
      break;
    case WatcherChangeTypes::Renamed:
      RaiseGuarded<RenamedEventHandler::Handler>(renamed_, *this, *renamed);
      break;
    // Any other ChangeType, including Changed and All, goes to the Changed event.
    default:
      RaiseGuarded<FileSystemEventHandler::Handler>(changed_, *this, change);
      break;
  }
  return true;
}

bool FileSystemWatcher::DeliverError(const ErrorEventArgs& error) {
  if (!MayDeliver()) return false;
  RaiseGuarded<ErrorEventHandler::Handler>(error_, *this, error);
  return true;
}

// ---- The inotify factory ------------------------------------------------------------------------

namespace {

// Declared early because Core's subscriptions hold weak pointers to it.
class InotifyWatcher;

// How long the reader waits for the partner of a move-from that ended a read.
constexpr int kMovePairWaitMilliseconds = 10;
constexpr size_t kReadBufferBytes = 64 * 1024;

// Resetting to -1 makes a second call close nothing.
void CloseDescriptor(int& fd) noexcept {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// The factory, every watcher and the running reader each hold Core through shared_ptr, so it
// outlives the factory object.
struct FileSystemWatcherFactory::Core : std::enable_shared_from_this<FileSystemWatcherFactory::Core> {
  struct Folder;
  struct Subscription {
    std::weak_ptr<InotifyWatcher> watcher;
    std::string filter;
    NotifyFilters filters = NotifyFilters::None;
    std::shared_ptr<Folder> folder;  // null once unsubscribed
  };
  struct Folder {
    int wd = -1;
    bool alive = true;  // false once its kernel watch is gone (removed, or the folder ended)
    std::vector<std::shared_ptr<Subscription>> subscriptions;
  };
  // One event for one watcher, handed over outside the lock.
  struct Delivery {
    // Weak, so a pending delivery does not keep a watcher alive; one destroyed meanwhile is
    // skipped.
    std::weak_ptr<InotifyWatcher> watcher;
    Internal::InotifyChange change;
    std::exception_ptr failure;  // set: the reader failed; reported as an Error
  };

  std::shared_ptr<Subscription> Subscribe(std::weak_ptr<InotifyWatcher> watcher, const std::string& path,
                                          const std::string& filter, NotifyFilters filters);
  void Unsubscribe(const std::shared_ptr<Subscription>& subscription) noexcept;

  // The reader holds Core by shared_ptr for its whole run. It uses its own copies of the
  // descriptors, while CloseDescriptors resets Core's members to -1.
  static void ReaderLoop(std::shared_ptr<Core> core, int inotifyFd, int wakeFd);
  // With the lock held.
  void Dispatch(const std::vector<Internal::InotifyChange>& changes, std::vector<Delivery>& out);
  void FailAll(std::exception_ptr failure, std::vector<Delivery>& out);
  void EndFolder(const std::shared_ptr<Folder>& folder, bool removeWatch);
  void CloseDescriptors() noexcept {
    CloseDescriptor(inotifyFd);
    CloseDescriptor(wakeFd);
  }

  std::mutex mutex;
  int inotifyFd = -1;  // open while a reader runs (and during Subscribe)
  int wakeFd = -1;
  // True from a successful thread start until the reader finds no folder left. Subscribe opens new
  // descriptors only while it is false.
  bool reading = false;
  std::unordered_map<int, std::shared_ptr<Folder>> folders;  // the live kernel watches by wd
};

namespace {

class InotifyWatcher final : public FileSystemWatcher, public std::enable_shared_from_this<InotifyWatcher> {
 public:
  using Core = FileSystemWatcherFactory::Core;

  InotifyWatcher(std::shared_ptr<Core> core, std::string path, std::string filter, NotifyFilters filters)
      : FileSystemWatcher(std::move(path), std::move(filter), filters), core_(std::move(core)) {}
  // Disposing here lets Dispose's virtual Stop reach this class's override; from the base
  // destructor it would not.
  ~InotifyWatcher() override { Dispose(); }

  void Receive(const Core::Delivery& delivery) {
    using Kind = Internal::InotifyChange::Kind;
    const Internal::InotifyChange& change = delivery.change;
    // A failure delivery carries a default change, so it must be handled before the kind is read.
    if (delivery.failure) {
      DeliverError(ErrorEventArgs(delivery.failure));
      return;
    }
    switch (change.kind) {
      case Kind::Overflow:
        DeliverError(ErrorEventArgs(std::make_exception_ptr(
            IOException(Internal::FillFileText(Wordings::WatchQueueOverflow, Path())))));
        break;
      // The Folder has already been ended in Dispatch, so this watcher gets nothing more until it
      // is started again.
      case Kind::FolderGone:
      case Kind::WatchRemoved:
        DeliverError(ErrorEventArgs(std::make_exception_ptr(
            IOException(Internal::FillFileText(Wordings::WatchedDirectoryGone, Path())))));
        break;
      case Kind::Renamed:
        Deliver(RenamedEventArgs(Path(), change.name, change.oldName));
        break;
      case Kind::Created:
        Deliver(FileSystemEventArgs(WatcherChangeTypes::Created, Path(), change.name));
        break;
      case Kind::Deleted:
        Deliver(FileSystemEventArgs(WatcherChangeTypes::Deleted, Path(), change.name));
        break;
      // Attributes, Content, Access and any other kind become Changed; Wants has already applied
      // the NotifyFilters.
      default:
        Deliver(FileSystemEventArgs(WatcherChangeTypes::Changed, Path(), change.name));
        break;
    }
  }

 protected:
  // Set-up errors from Subscribe propagate through here, leaving subscription_ empty.
  // weak_from_this works because Create always makes the watcher through make_shared.
  void Start() override { subscription_ = core_->Subscribe(weak_from_this(), Path(), Filter(), NotifyFilter()); }
  // Unsubscribe is noexcept; reset then drops the watcher's hold on the subscription.
  void Stop() noexcept override {
    if (subscription_) core_->Unsubscribe(subscription_);
    subscription_.reset();
  }

 private:
  std::shared_ptr<Core> core_;
  std::shared_ptr<Core::Subscription> subscription_;  // under the base's state lock
};

// Created, Deleted, Renamed and the removal and overflow kinds pass the kind check regardless of
// filters. For example, with filter "a.config", a rename "a.tmp" to "a.config" matches by the new
// name and "a.config" to "a.bak" by the old one.
bool Wants(const FileSystemWatcherFactory::Core::Subscription& subscription, const Internal::InotifyChange& change) {
  using Kind = Internal::InotifyChange::Kind;
  const NotifyFilters filters = subscription.filters;
  switch (change.kind) {
    case Kind::Attributes:
      if (!HasAny(filters, NotifyFilters::Attributes | NotifyFilters::CreationTime | NotifyFilters::Security)) {
        return false;
      }
      break;
    case Kind::Content:
      if (!HasAny(filters, NotifyFilters::Size | NotifyFilters::LastWrite)) return false;
      break;
    case Kind::Access:
      if (!HasAny(filters, NotifyFilters::LastAccess)) return false;
      break;
    default:
      break;
  }
  const std::string& filter = subscription.filter;
  return filter.empty() || filter == change.name || (change.kind == Kind::Renamed && filter == change.oldName);
}

}  // namespace

std::shared_ptr<FileSystemWatcherFactory::Core::Subscription> FileSystemWatcherFactory::Core::Subscribe(
    std::weak_ptr<InotifyWatcher> watcher, const std::string& path, const std::string& filter,
    NotifyFilters filters) {
  // Both allocations happen before the lock and before any descriptor opens, so a failing
  // allocation leaves Core unchanged.
  auto subscription = std::make_shared<Subscription>(Subscription{std::move(watcher), filter, filters, nullptr});
  auto fresh = std::make_shared<Folder>();
  std::lock_guard lock(mutex);
  const bool opened = !reading;
  if (opened) {
    inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0) {
      // errno is saved before any close, which could overwrite it.
      const int error = errno;
      inotifyFd = -1;
      std::rethrow_exception(Internal::WatchErrorFor(error, path));
    }
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
      const int error = errno;
      CloseDescriptors();
      std::rethrow_exception(Internal::WatchErrorFor(error, path));
    }
  }
  // For a folder already watched on this descriptor the kernel returns the existing wd, so the
  // lookup below finds the shared Folder.
  const int wd = ::inotify_add_watch(inotifyFd, path.c_str(), Internal::InotifyMaskFor(filters));
  if (wd < 0) {
    const int error = errno;
    // Only descriptors opened by this call are closed; a running reader keeps its own.
    if (opened) CloseDescriptors();
    std::rethrow_exception(Internal::WatchErrorFor(error, path));
  }
  // operator[] inserts an empty pointer for a new wd, which the fresh Folder then fills.
  std::shared_ptr<Folder>& folder = folders[wd];
  if (!folder) {
    folder = std::move(fresh);
    folder->wd = wd;
  }
  folder->subscriptions.push_back(subscription);
  subscription->folder = folder;
  // The thread starts only after the Folder is in the map, so its first check does not see an
  // empty map and exit at once.
  if (opened) {
    try {
      std::thread(&Core::ReaderLoop, shared_from_this(), inotifyFd, wakeFd).detach();
    } catch (const std::system_error& error) {
      folders.clear();
      CloseDescriptors();  // also removes the watch
      throw IOException(std::string(error.what()) + " : '" + path + "'");
    }
    // Set only after the thread was created, so a failed start leaves the next Subscribe to open
    // new descriptors.
    reading = true;
  }
  return subscription;
}

void FileSystemWatcherFactory::Core::Unsubscribe(const std::shared_ptr<Subscription>& subscription) noexcept {
  std::shared_ptr<Folder> folder;  // released outside the lock
  std::lock_guard lock(mutex);
  // Taking the folder out makes a repeated Unsubscribe return at once.
  folder = std::exchange(subscription->folder, nullptr);
  if (!folder) return;
  std::erase(folder->subscriptions, subscription);
  // A folder that is no longer alive has no kernel watch to remove, so only the subscription is
  // erased.
  if (folder->alive && folder->subscriptions.empty()) {
    EndFolder(folder, /*removeWatch=*/true);
    // The eventfd write makes the blocked poll return, so the reader sees the empty map and ends.
    if (folders.empty() && reading) {
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t written = ::write(wakeFd, &one, sizeof one);  // the reader ends
    }
  }
}

void FileSystemWatcherFactory::Core::EndFolder(const std::shared_ptr<Folder>& folder, bool removeWatch) {
  // Because of the alive flag, a second call neither removes the watch again nor erases the map
  // entry again.
  if (!folder->alive) return;
  folder->alive = false;
  if (removeWatch) ::inotify_rm_watch(inotifyFd, folder->wd);  // EINVAL when the kernel ended it first
  folders.erase(folder->wd);
}

void FileSystemWatcherFactory::Core::Dispatch(const std::vector<Internal::InotifyChange>& changes,
                                              std::vector<Delivery>& out) {
  using Kind = Internal::InotifyChange::Kind;
  for (const Internal::InotifyChange& change : changes) {
    // An overflow record names no folder, so it reaches every subscription of every folder,
    // regardless of Wants.
    if (change.kind == Kind::Overflow) {
      for (const auto& [wd, folder] : folders) {
        for (const auto& subscription : folder->subscriptions) out.push_back(Delivery{subscription->watcher, change, {}});
      }
      continue;
    }
    auto found = folders.find(change.wd);
    if (found == folders.end()) continue;  // a watch already ended: its late records mean nothing now
    // A copy is kept because EndFolder erases the map entry, which would otherwise destroy the
    // Folder while it is still in use.
    std::shared_ptr<Folder> folder = found->second;
    if (change.kind == Kind::FolderGone || change.kind == Kind::WatchRemoved) {
      for (const auto& subscription : folder->subscriptions) out.push_back(Delivery{subscription->watcher, change, {}});
      // A moved folder keeps its watch under the new name: end it, so nothing from there is
      // reported under the old path.
      EndFolder(folder, /*removeWatch=*/change.kind == Kind::FolderGone);
      continue;
    }
    for (const auto& subscription : folder->subscriptions) {
      if (Wants(*subscription, change)) out.push_back(Delivery{subscription->watcher, change, {}});
    }
  }
}

void FileSystemWatcherFactory::Core::FailAll(std::exception_ptr failure, std::vector<Delivery>& out) {
  for (const auto& [wd, folder] : folders) {
    // Marking folders dead makes a later Unsubscribe skip inotify_rm_watch on a descriptor being
    // closed.
    folder->alive = false;
    for (const auto& subscription : folder->subscriptions) {
      out.push_back(Delivery{subscription->watcher, Internal::InotifyChange{}, failure});
    }
  }
  folders.clear();  // the reader ends and closes the descriptor, which removes every watch
}

void FileSystemWatcherFactory::Core::ReaderLoop(std::shared_ptr<Core> core, int inotifyFd, int wakeFd) {
  std::vector<uint64_t> buffer(kReadBufferBytes / sizeof(uint64_t));  // aligned for inotify_event
  Internal::InotifyTranslator translator;
  std::vector<Internal::InotifyChange> changes;
  std::vector<Delivery> deliveries;
  for (;;) {
    {
      std::lock_guard lock(core->mutex);
      // This check under the lock is the only point where a running reader closes the descriptors.
      // Subscribe and Unsubscribe see reading and the map change together.
      if (core->folders.empty()) {
        core->CloseDescriptors();
        core->reading = false;
        return;
      }
    }
    std::array<pollfd, 2> polled{pollfd{inotifyFd, POLLIN, 0}, pollfd{wakeFd, POLLIN, 0}};
    // The 10 ms wait applies only while the translator holds an unpaired move-from; otherwise poll
    // blocks until inotify or the wake descriptor is readable.
    const int ready = ::poll(polled.data(), polled.size(), translator.HasPending() ? kMovePairWaitMilliseconds : -1);
    std::exception_ptr failure;
    changes.clear();
    if (ready < 0) {
      if (errno == EINTR) continue;
      failure = std::make_exception_ptr(IOException(std::system_category().message(errno)));
    } else {
      // Draining the counter clears the eventfd's readable state; without it, poll would return at
      // once on every pass.
      if ((polled[1].revents & POLLIN) != 0) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t drained = ::read(wakeFd, &count, sizeof count);
      }
      if ((polled[0].revents & POLLIN) != 0) {
        const ssize_t got = ::read(inotifyFd, buffer.data(), kReadBufferBytes);
        if (got > 0) {
          translator.Translate(std::as_bytes(std::span(buffer)).first(static_cast<size_t>(got)), changes);
        } else if (got < 0 && errno != EAGAIN && errno != EINTR) {
          failure = std::make_exception_ptr(IOException(std::system_category().message(errno)));
        }
      } else if ((polled[0].revents & (POLLERR | POLLNVAL)) != 0) {
        failure = std::make_exception_ptr(IOException(std::system_category().message(EIO)));
      } else if (ready == 0) {
        translator.Flush(changes);
      }
    }
    // A wake-up with nothing read loops back to the folder check.
    if (changes.empty() && !failure) continue;
    {
      std::lock_guard lock(core->mutex);
      core->Dispatch(changes, deliveries);
      // FailAll runs after Dispatch, so changes already read still reach their watchers before the
      // errors.
      if (failure) core->FailAll(failure, deliveries);
    }
    // Outside the lock: handlers may start, stop or destroy watchers (the last reference to a
    // watcher may be dropped here, and its destructor unsubscribes).
    for (Delivery& delivery : deliveries) {
      // lock() skips watchers already destroyed, and the held pointer keeps a watcher alive
      // through Receive even if a handler drops the last outside reference.
      if (std::shared_ptr<InotifyWatcher> watcher = delivery.watcher.lock()) watcher->Receive(delivery);
    }
    deliveries.clear();
  }
}

FileSystemWatcherFactory::FileSystemWatcherFactory() : core_(std::make_shared<Core>()) {}

std::shared_ptr<FileSystemWatcher> FileSystemWatcherFactory::Create(std::string path, std::string filter,
                                                                    NotifyFilters notifyFilter) {
  // Each watcher holds core_, which is why a watcher keeps working after the factory is released.
  return std::make_shared<InotifyWatcher>(core_, std::move(path), std::move(filter), notifyFilter);
}

std::shared_ptr<FileSystemWatcherFactory> FileSystemWatcherFactory::Shared() {
  // A function-local static is initialized once even under concurrent first calls.
  static auto* shared = new std::shared_ptr<FileSystemWatcherFactory>(std::make_shared<FileSystemWatcherFactory>());
  return *shared;
}

// ---- The installed factory ----------------------------------------------------------------------

namespace {

struct InstalledFactory {
  std::mutex mutex;
  // Lets Current skip the mutex while nothing is installed.
  std::atomic<bool> any{false};
  std::shared_ptr<IFileSystemWatcherFactory> factory;
};

InstalledFactory& GetInstalledFactory() {
  static auto* installed = new InstalledFactory();  // never destroyed
  return *installed;
}

}  // namespace

std::shared_ptr<IFileSystemWatcherFactory> IFileSystemWatcherFactory::Current() {
  InstalledFactory& installed = GetInstalledFactory();
  // The acquire load pairs with the release store in Install. The factory is still rechecked under
  // the lock, because an Install(null) may run in between.
  if (installed.any.load(std::memory_order_acquire)) {
    std::lock_guard lock(installed.mutex);
    if (installed.factory) return installed.factory;
  }
  return FileSystemWatcherFactory::Shared();
}

std::shared_ptr<IFileSystemWatcherFactory> IFileSystemWatcherFactory::Install(
    std::shared_ptr<IFileSystemWatcherFactory> factory) {
  InstalledFactory& installed = GetInstalledFactory();
  std::lock_guard lock(installed.mutex);
  // any and factory change under the same mutex, so a reader that sees true and then locks finds a
  // consistent factory.
  installed.any.store(factory != nullptr, std::memory_order_release);
  return std::exchange(installed.factory, std::move(factory));
}

}  // namespace Platform
