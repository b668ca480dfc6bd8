/*
 * Puts a decorator in front of a file system access object and installs it as the current one for
 * this object's lifetime, then restores the previous one on destruction. Each Sys call first asks
 * Decide, which counts the call by kind and checks the injected faults for that kind and path. A
 * matching fault can return an error, cap a write's length or run an action first. Moves can also
 * consume a pending file creation and fail with EXDEV across folders, and stat results can get
 * overridden sizes and birth times; all of this state is kept behind one mutex.
 */
#include "testing/FailingFileSystem.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace TestSupport {

namespace {

// One counter per FileCall value, with ReadDirectory taken as the last of them.
constexpr size_t kCallKinds = static_cast<size_t>(FileCall::ReadDirectory) + 1;

// Faults and overrides are keyed and compared by full path, so a relative path given to a test
// matches calls that name the same file by its full path.
std::string Full(const std::string& path) { return Platform::FileSystemAccess::FullPath(path); }

std::string FolderOf(const std::string& fullPath) { return std::filesystem::path(fullPath).parent_path().string(); }

}  // namespace

class FailingFileSystem::Decorator final : public Platform::FileSystemAccess {
 public:
  explicit Decorator(std::shared_ptr<Platform::FileSystemAccess> inner) : inner_(std::move(inner)) {}

  // An empty path stays empty and matches calls on any path.
  void Inject(FileFault fault) {
    std::lock_guard lock(mutex_);
    if (!fault.path.empty()) {
      fault.path = Full(fault.path);
    }
    faults_.push_back({std::move(fault), 0});
  }
  void SetSize(const std::string& path, int64_t size) {
    std::lock_guard lock(mutex_);
    sizes_[Full(path)] = size;
  }
  void SetBirthTime(const std::string& path, std::optional<Platform::DateTime> birthTime) {
    std::lock_guard lock(mutex_);
    birthTimes_[Full(path)] = birthTime;
  }
  void SeparateFolders(bool separate) {
    std::lock_guard lock(mutex_);
    separateFolders_ = separate;
  }
  void CreateBeforeMove(const std::string& path, Platform::Bytes content) {
    std::lock_guard lock(mutex_);
    creations_[Full(path)] = std::move(content);
  }
  int Calls(FileCall call) const {
    std::lock_guard lock(mutex_);
    return calls_[static_cast<size_t>(call)];
  }

  // An injected error is returned in place of the inner call, and the inner layer is never
  // reached.
  int SysOpen(const std::string& path, int flags, uint32_t mode, int& descriptor) override {
    Decision decision = Decide(FileCall::Open, path);
    return decision.error != 0 ? decision.error : inner_->SysOpen(path, flags, mode, descriptor);
  }
  int SysClose(int descriptor, const std::string& path) override {
    Decision decision = Decide(FileCall::Close, path);
    if (decision.error != 0) {
      // close(2) releases the descriptor whatever it reports.
      inner_->SysClose(descriptor, path);
      return decision.error;
    }
    return inner_->SysClose(descriptor, path);
  }
  int SysRead(const Platform::FileHandle& file, std::span<uint8_t> buffer, size_t& read) override {
    Decision decision = Decide(FileCall::Read, file.Path());
    return decision.error != 0 ? decision.error : inner_->SysRead(file, buffer, read);
  }
  int SysWrite(const Platform::FileHandle& file, std::span<const uint8_t> bytes, size_t& written) override {
    Decision decision = Decide(FileCall::Write, file.Path());
    if (decision.error != 0) {
      return decision.error;
    }
    // Passes on at most writeAtMost bytes, so the caller sees a short count in written and must
    // write the rest itself.
    return inner_->SysWrite(file, bytes.first(std::min(bytes.size(), decision.writeAtMost)), written);
  }
  int SysSync(const Platform::FileHandle& file) override {
    Decision decision = Decide(FileCall::Sync, file.Path());
    return decision.error != 0 ? decision.error : inner_->SysSync(file);
  }
  int SysTruncate(const Platform::FileHandle& file, int64_t length) override {
    Decision decision = Decide(FileCall::Truncate, file.Path());
    return decision.error != 0 ? decision.error : inner_->SysTruncate(file, length);
  }
  int SysLock(const Platform::FileHandle& file, int operation) override {
    Decision decision = Decide(FileCall::Lock, file.Path());
    return decision.error != 0 ? decision.error : inner_->SysLock(file, operation);
  }
  int SysStatDescriptor(const Platform::FileHandle& file, Platform::FileStatus& status) override {
    Decision decision = Decide(FileCall::StatDescriptor, file.Path());
    if (decision.error != 0) {
      return decision.error;
    }
    int error = inner_->SysStatDescriptor(file, status);
    if (error == 0) {
      // Stats by descriptor get only the size override; birth-time overrides apply only to stats
      // by path.
      Override(file.Path(), status, false);
    }
    return error;
  }
  int SysStatPath(const std::string& path, bool followLinks, Platform::FileStatus& status) override {
    Decision decision = Decide(FileCall::StatPath, path);
    if (decision.error != 0) {
      return decision.error;
    }
    int error = inner_->SysStatPath(path, followLinks, status);
    if (error == 0) {
      Override(path, status, true);
    }
    return error;
  }
  // DecideMove may first create the target, and may report EXDEV for a move between folders.
  int SysRenameNoReplace(const std::string& source, const std::string& target) override {
    Decision decision = DecideMove(FileCall::RenameNoReplace, source, target);
    return decision.error != 0 ? decision.error : inner_->SysRenameNoReplace(source, target);
  }
  int SysRename(const std::string& source, const std::string& target) override {
    Decision decision = DecideMove(FileCall::Rename, source, target);
    return decision.error != 0 ? decision.error : inner_->SysRename(source, target);
  }
  int SysLink(const std::string& source, const std::string& target) override {
    Decision decision = DecideMove(FileCall::Link, source, target);
    return decision.error != 0 ? decision.error : inner_->SysLink(source, target);
  }
  int SysUnlink(const std::string& path) override {
    Decision decision = Decide(FileCall::Unlink, path);
    return decision.error != 0 ? decision.error : inner_->SysUnlink(path);
  }
  int SysMakeDirectory(const std::string& path, uint32_t mode) override {
    Decision decision = Decide(FileCall::MakeDirectory, path);
    return decision.error != 0 ? decision.error : inner_->SysMakeDirectory(path, mode);
  }
  int SysReadDirectory(const std::string& path, std::vector<Platform::DirectoryEntry>& entries) override {
    Decision decision = Decide(FileCall::ReadDirectory, path);
    return decision.error != 0 ? decision.error : inner_->SysReadDirectory(path, entries);
  }

 private:
  struct Active {
    FileFault fault;
    int seen;  // matching calls since injection
  };
  struct Decision {
    int error = 0;
    // No limit unless a firing fault sets one.
    size_t writeAtMost = std::numeric_limits<size_t>::max();
  };

  // Counts the call, finds the faults it meets and runs their actions (outside the lock).
  Decision Decide(FileCall call, const std::string& path, const std::string& second = {}) {
    Decision decision;
    std::vector<std::function<void()>> actions;
    {
      std::lock_guard lock(mutex_);
      // Counted before any matching, so Calls includes the calls that were made to fail.
      ++calls_[static_cast<size_t>(call)];
      std::string full;
      std::string fullSecond;
      bool haveFull = false;
      for (Active& active : faults_) {
        const FileFault& fault = active.fault;
        if (fault.call != call) {
          continue;
        }
        if (!fault.path.empty()) {
          // The full paths are computed at most once per call, and only when a path-bound fault of
          // this kind exists.
          if (!haveFull) {
            full = Full(path);
            fullSecond = second.empty() ? std::string() : Full(second);
            haveFull = true;
          }
          // On a move, a path-bound fault matches either the source or the target.
          if (fault.path != full && fault.path != fullSecond) {
            continue;
          }
        }
        // seen counts every matching call, whether the fault fires or not. The fault fires while
        // nth <= seen < nth + times; with nth 2 and times 1 it fires on the second matching call
        // only.
        ++active.seen;
        if (active.seen < fault.nth || active.seen - fault.nth >= fault.times) {
          continue;
        }
        // Actions are collected here and run after the lock is released, so an action may itself
        // use the file system through this decorator without locking mutex_ a second time.
        if (fault.before) {
          actions.push_back(fault.before);
        }
        // The first firing fault's error wins; later firing faults still add their actions and may
        // lower the write limit.
        if (decision.error == 0) {
          decision.error = fault.error;
        }
        decision.writeAtMost = std::min(decision.writeAtMost, fault.writeAtMost);
      }
    }
    // Actions run before the caller performs the real operation, so they can change what that call
    // meets.
    for (const auto& action : actions) {
      action();
    }
    return decision;
  }

  Decision DecideMove(FileCall call, const std::string& source, const std::string& target) {
    std::string fullSource = Full(source);
    std::string fullTarget = Full(target);
    std::optional<Platform::Bytes> creation;
    bool separate = false;
    {
      std::lock_guard lock(mutex_);
      // A pending creation is used up by the first move to its target, whether or not that move
      // then fails.
      if (auto found = creations_.find(fullTarget); found != creations_.end()) {
        creation = std::move(found->second);
        creations_.erase(found);
      }
      separate = separateFolders_;
    }
    if (creation) {
      // Written directly through an ofstream, bypassing both this decorator and the inner layer,
      // so it is neither counted nor subject to faults.
      std::ofstream out(fullTarget, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(creation->data()), static_cast<std::streamsize>(creation->size()));
    }
    // Decide gets the paths as given and converts them itself when a path-bound fault needs them.
    Decision decision = Decide(call, source, target);
    // EXDEV applies only when no injected fault has already chosen an error, and it compares the
    // parent folders of the full paths.
    if (decision.error == 0 && separate && FolderOf(fullSource) != FolderOf(fullTarget)) {
      decision.error = EXDEV;
    }
    return decision;
  }

  void Override(const std::string& path, Platform::FileStatus& status, bool byPath) {
    std::lock_guard lock(mutex_);
    // Skips the path conversion when there are no overrides at all.
    if (sizes_.empty() && birthTimes_.empty()) {
      return;
    }
    std::string full = Full(path);
    if (auto size = sizes_.find(full); size != sizes_.end()) {
      status.size = size->second;
    }
    if (byPath) {
      if (auto birth = birthTimes_.find(full); birth != birthTimes_.end()) {
        status.birthTimeUtc = birth->second;
      }
    }
  }

  std::shared_ptr<Platform::FileSystemAccess> inner_;
  mutable std::mutex mutex_;
  std::vector<Active> faults_;
  std::map<std::string, int64_t> sizes_;
  std::map<std::string, std::optional<Platform::DateTime>> birthTimes_;
  std::map<std::string, Platform::Bytes> creations_;
  bool separateFolders_ = false;
  int calls_[kCallKinds] = {};
};

FailingFileSystem::FailingFileSystem() : FailingFileSystem(Platform::FileSystemAccess::Current()) {}

// Members initialize in declaration order: the decorator, then layer_ sharing it, then previous_
// from Install of layer_, which returns the access object it replaces.
FailingFileSystem::FailingFileSystem(std::shared_ptr<Platform::FileSystemAccess> inner)
    : decorator_(std::make_shared<Decorator>(std::move(inner))),
      layer_(decorator_),
      previous_(Platform::FileSystemAccess::Install(layer_)) {}

FailingFileSystem::~FailingFileSystem() { Platform::FileSystemAccess::Install(previous_); }

FailingFileSystem& FailingFileSystem::Inject(FileFault fault) {
  decorator_->Inject(std::move(fault));
  return *this;
}

// Without a path, the fault matches this kind of call on any path.
FailingFileSystem& FailingFileSystem::Fail(FileCall call, int error, int nth, int times) {
  FileFault fault;
  fault.call = call;
  fault.error = error;
  fault.nth = nth;
  fault.times = times;
  return Inject(std::move(fault));
}

FailingFileSystem& FailingFileSystem::FailOn(FileCall call, const std::string& path, int error, int nth, int times) {
  FileFault fault;
  fault.call = call;
  fault.error = error;
  fault.nth = nth;
  fault.times = times;
  fault.path = path;
  return Inject(std::move(fault));
}

// Sets only the action, nth and path; error and times stay at their FileFault defaults.
FailingFileSystem& FailingFileSystem::Before(FileCall call, std::function<void()> action, int nth,
                                             const std::string& path) {
  FileFault fault;
  fault.call = call;
  fault.nth = nth;
  fault.path = path;
  fault.before = std::move(action);
  return Inject(std::move(fault));
}

// Adds two Write faults. The nth matching write is cut to bytes, and with a nextError the
// following write (nth + 1) fails; each fault keeps its own seen counter over all writes.
FailingFileSystem& FailingFileSystem::ShortWrite(size_t bytes, int nextError, int nth) {
  FileFault shortWrite;
  shortWrite.call = FileCall::Write;
  shortWrite.nth = nth;
  shortWrite.writeAtMost = bytes;
  Inject(std::move(shortWrite));
  if (nextError != 0) {
    Fail(FileCall::Write, nextError, nth + 1);
  }
  return *this;
}

FailingFileSystem& FailingFileSystem::SetSize(const std::string& path, int64_t size) {
  decorator_->SetSize(path, size);
  return *this;
}

FailingFileSystem& FailingFileSystem::SetBirthTime(const std::string& path,
                                                   std::optional<Platform::DateTime> birthTimeUtc) {
  decorator_->SetBirthTime(path, birthTimeUtc);
  return *this;
}

FailingFileSystem& FailingFileSystem::SeparateFolders(bool separate) {
  decorator_->SeparateFolders(separate);
  return *this;
}

FailingFileSystem& FailingFileSystem::CreateBeforeMove(const std::string& path, Platform::Bytes content) {
  decorator_->CreateBeforeMove(path, std::move(content));
  return *this;
}

int FailingFileSystem::Calls(FileCall call) const { return decorator_->Calls(call); }

// The installed decorator, for code that must hold or pass on the access object itself.
const std::shared_ptr<Platform::FileSystemAccess>& FailingFileSystem::Layer() const { return layer_; }

}  // namespace TestSupport
