#include "platform/AtomicFile.h"

#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "platform/FileStream.h"
#include "platform/FileSystemAccess.h"
#include "platform/RandomSource.h"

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

// One replacement in progress: the temporary exists from Begin until Commit renames it or the
// destructor removes it.
class Replacement {
 public:
  explicit Replacement(const std::string& path) : layer_(FileSystemAccess::Current()), path_(path) {}
  ~Replacement() {
    if (!temporary_.empty()) {
      RetryInterrupted([&] { return layer_->SysUnlink(temporary_); });
    }
  }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  FileSystemAccess& Layer() { return *layer_; }
  const std::string& Temporary() const { return temporary_; }

  // Checks the target and makes the temporary; returns it open for writing.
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
      error = RetryInterrupted(
          [&] { return layer_->SysOpen(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode, descriptor); });
    }
    if (error != 0) {
      FileSystemAccess::ThrowFor(error, path_, true);
    }
    temporary_ = temporary;
    return FileHandle(descriptor, temporary);
  }

  // Renames the temporary over the target.
  void Commit() {
    if (int error = RetryInterrupted([&] { return layer_->SysRename(temporary_, path_); })) {
      FileSystemAccess::ThrowFor(error, path_);
    }
    temporary_.clear();
  }

 private:
  std::shared_ptr<FileSystemAccess> layer_;
  std::string path_;
  std::string temporary_;
};

}  // namespace

void Write(const std::string& path, const std::function<void(Stream&)>& write) {
  Replacement replacement(path);
  {
    FileHandle handle = replacement.Begin();
    replacement.Layer().Close(handle);
  }
  FileStream file(replacement.Temporary(), FileMode::Open, FileAccess::Write, FileShare::None);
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
  replacement.Commit();
}

void WriteAllBytes(const std::string& path, ByteSpan bytes) {
  Replacement replacement(path);
  FileHandle handle = replacement.Begin();
  replacement.Layer().Write(handle, bytes);
  replacement.Layer().Close(handle);
  replacement.Commit();
}

}  // namespace Platform::AtomicFile
