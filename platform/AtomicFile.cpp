#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/BufferedStream.h"
#include "platform/Exception.h"
#include "platform/FileSystemAccess.h"
#include "platform/RandomSource.h"
#include "platform/Wordings.h"

namespace Platform::AtomicFile {

namespace {

// Tries of a new random name before giving up on a folder where every name seems taken.
constexpr int kNameAttempts = 100;

template <typename Call>
int RetryInterrupted(Call&& call) {
  int error = 0;
  do {
    error = call();
  } while (error == EINTR);
  return error;
}

// ".quillon-" and 16 random hexadecimal digits, ".tmp", in path's folder.
std::string TemporaryNameBeside(const std::string& path) {
  static constexpr char kHex[] = "0123456789abcdef";
  uint8_t random[8];
  FillRandomBytes(MutableByteSpan(random, sizeof random));
  std::string name = ".quillon-";
  for (uint8_t b : random) {
    name.push_back(kHex[b >> 4]);
    name.push_back(kHex[b & 15]);
  }
  name += ".tmp";
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

// ---- Temporaries an interrupting signal removes ------------------------------------------------
//
// A fixed table of slots, so the signal handler touches only memory that exists before any signal
// and makes only async-signal-safe calls. A slot is Filling while its owner copies a name in,
// Held while that name may be an existing temporary of this process, and Removing once the handler
// has taken it (the process is ending then, so its owner never gets it back).
constexpr int kSlotCount = 8;
constexpr size_t kSlotPathCapacity = 4096;
enum SlotState : int { kFree = 0, kFilling = 1, kHeld = 2, kRemoving = 3 };

struct TemporarySlot {
  std::atomic<int> state{kFree};
  char path[kSlotPathCapacity];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slot states");

TemporarySlot gSlots[kSlotCount];
constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

using RemovalHook = void (*)(const char*);
std::atomic<RemovalHook> gBeforeRemoval{nullptr};
static_assert(std::atomic<RemovalHook>::is_always_lock_free, "the signal handler reads the hook");

// Takes a free slot for path and holds it: the index, or -1 when the name does not fit or every
// slot is taken (that temporary then stays behind after an interruption, as before).
int HoldTemporary(const std::string& path) {
  if (path.size() >= kSlotPathCapacity) return -1;
  for (int i = 0; i < kSlotCount; ++i) {
    int expected = kFree;
    if (gSlots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
      std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
      gSlots[i].state.store(kHeld, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void ReleaseTemporary(int slot) {
  if (slot < 0) return;
  int expected = kHeld;
  gSlots[slot].state.compare_exchange_strong(expected, kFree, std::memory_order_acq_rel);
}

// Set by the first interrupt handler to run: that one removes the temporaries and ends the process.
std::atomic<bool> gEnding{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free ending flag");

// Removes every held temporary, then ends the process the way the signal would have. The handler's
// own thread blocks the three signals while it runs, but another thread may take a later one (a
// thread that blocks nothing, such as a library's resolver thread): that handler finds the ending
// taken and waits for the first one to end the process, rather than ending it before the
// temporaries are gone.
extern "C" void RemoveTemporariesAndReraise(int signalNumber) {
  if (gEnding.exchange(true, std::memory_order_acq_rel)) {
    for (;;) ::pause();
  }
  for (TemporarySlot& slot : gSlots) {
    int expected = kHeld;
    if (slot.state.compare_exchange_strong(expected, kRemoving, std::memory_order_acq_rel)) {
      if (RemovalHook hook = gBeforeRemoval.load(std::memory_order_acquire)) hook(slot.path);
      ::unlink(slot.path);
    }
  }
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(signalNumber, &defaultAction, nullptr);
  ::raise(signalNumber);  // pending while this handler runs with the signal blocked
  sigset_t signalOnly;
  sigemptyset(&signalOnly);
  sigaddset(&signalOnly, signalNumber);
  ::pthread_sigmask(SIG_UNBLOCK, &signalOnly, nullptr);
  ::_exit(128 + signalNumber);  // only if the default action did not end the process
}

// A write-only stream over the temporary's descriptor, writing through the file-system layer; the
// handle carries the target's name, so a failure names the file the caller asked for.
class TemporaryStream final : public Stream {
 public:
  TemporaryStream(FileSystemAccess& layer, const FileHandle& file) : layer_(layer), file_(file) {}
  ~TemporaryStream() override { DisposeFromDestructor(); }

  using Stream::Dispose;
  using Stream::Read;
  using Stream::Write;

  bool CanRead() const override { return false; }
  bool CanSeek() const override { return false; }
  bool CanWrite() const override { return open_; }
  int64_t Length() const override { throw NotSupportedException(Wordings::StreamNoSeek); }
  int64_t Position() const override { throw NotSupportedException(Wordings::StreamNoSeek); }
  void SetPosition(int64_t) override { throw NotSupportedException(Wordings::StreamNoSeek); }
  int32_t Read(std::span<uint8_t>) override { throw NotSupportedException(Wordings::StreamNoRead); }
  void Write(std::span<const uint8_t> buffer) override {
    if (!open_) throw ObjectDisposedException({}, Wordings::StreamClosed);
    layer_.Write(file_, buffer);
  }
  int64_t Seek(int64_t, SeekOrigin) override { throw NotSupportedException(Wordings::StreamNoSeek); }
  void SetLength(int64_t) override { throw NotSupportedException(Wordings::StreamNoSeek); }
  void Flush() override {}

 protected:
  void Dispose(bool) override { open_ = false; }

 private:
  FileSystemAccess& layer_;
  const FileHandle& file_;
  bool open_ = true;
};

// One replacement in progress: the temporary exists from Begin until Commit renames it or the
// destructor removes it.
class Replacement {
 public:
  explicit Replacement(const std::string& path) : layer_(FileSystemAccess::Current()), path_(path) {}
  ~Replacement() {
    if (!temporary_.empty()) {
      RetryInterrupted([&] { return layer_->SysUnlink(temporary_); });
    }
    ReleaseTemporary(slot_);
  }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  FileSystemAccess& Layer() { return *layer_; }
  const std::string& Temporary() const { return temporary_; }

  // Checks the target and makes the temporary; returns it open for writing, under the target's
  // name (so that every failure of a write or of the close names the target).
  FileHandle Begin() {
    uint32_t mode = 0666;
    if (std::optional<FileStatus> status = layer_->Stat(path_)) {
      // Renaming needs only the folder's permission: refuse what an ordinary write would refuse.
      FileHandle probe = layer_->Open(path_, O_WRONLY | O_NONBLOCK);
      layer_->Close(probe);
      mode = status->permissions & 0777;
    }
    int error = EEXIST;
    int descriptor = -1;
    std::string temporary;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
      temporary = TemporaryNameBeside(path_);
      // Held before it exists, so an interruption at any moment from here on removes it.
      slot_ = HoldTemporary(temporary);
      error = RetryInterrupted(
          [&] { return layer_->SysOpen(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode, descriptor); });
      if (error != 0) {
        ReleaseTemporary(slot_);
        slot_ = -1;
      }
    }
    if (error != 0) {
      FileSystemAccess::ThrowFor(error, path_, true);
    }
    temporary_ = temporary;
    return FileHandle(descriptor, path_);
  }

  // Renames the temporary over the target.
  void Commit() {
    if (int error = RetryInterrupted([&] { return layer_->SysRename(temporary_, path_); })) {
      FileSystemAccess::ThrowFor(error, path_);
    }
    temporary_.clear();
    ReleaseTemporary(slot_);
    slot_ = -1;
  }

 private:
  std::shared_ptr<FileSystemAccess> layer_;
  std::string path_;
  std::string temporary_;
  int slot_ = -1;
};

}  // namespace

void Write(const std::string& path, const std::function<void(Stream&)>& write) {
  Replacement replacement(path);
  FileHandle handle = replacement.Begin();
  {
    BufferedStream file(std::make_shared<TemporaryStream>(replacement.Layer(), handle));
    try {
      write(file);
      file.Flush();
    } catch (...) {
      try {
        file.Dispose();
      } catch (...) {
      }
      throw;
    }
    file.Dispose();
  }
  replacement.Layer().Close(handle);
  replacement.Commit();
}

void WriteAllBytes(const std::string& path, ByteSpan bytes) {
  Replacement replacement(path);
  FileHandle handle = replacement.Begin();
  replacement.Layer().Write(handle, bytes);
  replacement.Layer().Close(handle);
  replacement.Commit();
}

void RemoveTemporariesOnInterrupt() {
  for (int signalNumber : kInterruptSignals) {
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) != 0) continue;
    // Only signals left at their default: one the process was told to ignore (nohup, a background
    // job) stays ignored, and a handler of someone else's stays in place.
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndReraise;
    sigemptyset(&action.sa_mask);
    for (int other : kInterruptSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(signalNumber, &action, nullptr);
  }
}

void SetBeforeInterruptRemovalForTesting(void (*hook)(const char* temporary)) {
  gBeforeRemoval.store(hook, std::memory_order_release);
}

}  // namespace Platform::AtomicFile
