// A fault-injecting decorator of the file-system layer (Platform::FileSystemAccess), installed for
// the whole process while the object lives (the previous layer comes back when it is destroyed).
// It wraps the layer installed before it and changes what chosen system calls answer; the layer's
// operations (retries, write loop, error table, moves, listing) run unchanged on top, so an
// injected errno raises exactly what the real one would.
//
//   TestSupport::FailingFileSystem files;
//   files.Fail(TestSupport::FileCall::Write, ENOSPC);          // the next write(2) fails
//   files.ShortWrite(3, ENOSPC);                                // 3 bytes land, then ENOSPC
//   files.SeparateFolders();                                    // moves between folders: EXDEV
//   files.CreateBeforeMove(folder.File("app_01.txt"), bytes);   // the name is taken just in time
//   files.SetBirthTime(path, std::nullopt);                     // no birth time kept
//
// Paths are compared as full paths (FileSystemAccess::FullPath). Safe from any thread; the actions
// a fault runs before a call run outside the decorator's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "platform/Bytes.h"
#include "platform/DateTime.h"
#include "platform/FileSystemAccess.h"

namespace TestSupport {

// The system calls of the layer, one per Sys* member.
enum class FileCall {
  Open,
  Close,
  Read,
  Write,
  Sync,
  Truncate,
  Lock,
  StatDescriptor,
  StatPath,
  RenameNoReplace,
  Rename,
  Link,
  Unlink,
  MakeDirectory,
  ReadDirectory,
};

// What some calls of one kind do. The calls that match (kind and path) are counted from the moment
// the fault is injected; calls nth to nth + times - 1 of them are affected.
struct FileFault {
  FileCall call = FileCall::Open;
  int error = 0;   // the errno an affected call fails with, without reaching the layer below; 0: it runs
  int nth = 1;
  int times = 1;   // std::numeric_limits<int>::max(): every call from nth on
  std::string path;                 // only calls on this path (either path of a move or link); "" any
  std::function<void()> before;     // runs before each affected call
  size_t writeAtMost = std::numeric_limits<size_t>::max();  // affected writes pass at most this many bytes
};

class FailingFileSystem {
 public:
  // Wraps the layer installed now.
  FailingFileSystem();
  // Wraps inner.
  explicit FailingFileSystem(std::shared_ptr<Platform::FileSystemAccess> inner);
  ~FailingFileSystem();
  FailingFileSystem(const FailingFileSystem&) = delete;
  FailingFileSystem& operator=(const FailingFileSystem&) = delete;

  FailingFileSystem& Inject(FileFault fault);
  // The nth next call of the kind (and `times` after it) fails with error.
  FailingFileSystem& Fail(FileCall call, int error, int nth = 1, int times = 1);
  // The same, counting only calls on path (either path of a move or link).
  FailingFileSystem& FailOn(FileCall call, const std::string& path, int error, int nth = 1, int times = 1);
  // Runs action just before the nth next call of the kind (on path, when given); the call then runs.
  FailingFileSystem& Before(FileCall call, std::function<void()> action, int nth = 1, const std::string& path = {});
  // The nth next write(2) passes at most `bytes` bytes; with nextError, the write after it fails
  // with that errno (a disk that fills up inside a buffer).
  FailingFileSystem& ShortWrite(size_t bytes, int nextError = 0, int nth = 1);
  // Stats of path (by path or by a descriptor opened on it) report this size.
  FailingFileSystem& SetSize(const std::string& path, int64_t size);
  // Stats of path by path report this birth time; nullopt: the file system keeps none.
  FailingFileSystem& SetBirthTime(const std::string& path, std::optional<Platform::DateTime> birthTimeUtc);
  // Renames and links between two different folders fail with EXDEV, as between two file systems.
  FailingFileSystem& SeparateFolders(bool separate = true);
  // Just before the first rename or link whose target is path, a file with content appears there
  // (another process taking the name between a check and a move).
  FailingFileSystem& CreateBeforeMove(const std::string& path, Platform::Bytes content = {});

  // Calls of the kind since construction (failed ones included).
  int Calls(FileCall call) const;
  // The decorator itself, as installed.
  const std::shared_ptr<Platform::FileSystemAccess>& Layer() const;

 private:
  class Decorator;
  std::shared_ptr<Decorator> decorator_;
  std::shared_ptr<Platform::FileSystemAccess> layer_;
  std::shared_ptr<Platform::FileSystemAccess> previous_;
};

}  // namespace TestSupport
