/*
 * Creates and removes temporary files with POSIX calls, and ThrowFor turns errno into the
 * platform's exception types. Create fills a mkstemp pattern under Environment::TempPath(), closes
 * the descriptor it gets back and returns the name. Delete unlinks a path and treats a file that
 * is already gone as success.
 */
#include "platform/TemporaryFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Wordings.h"

namespace Platform::TemporaryFile {

namespace {

[[noreturn]] void ThrowFor(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      throw DirectoryNotFoundException(Format(Wordings::PathNotFound, path));
    case EACCES:
    case EPERM:
    case EROFS:
      throw UnauthorizedAccessException(Format(Wordings::AccessDenied, path));
    default:
      throw IOException(std::system_category().message(error) + " : '" + path + "'");
  }
}

}  // namespace

std::string Create() {
  const std::string folder = Environment::TempPath();
  // The folder is joined without adding a separator, so TempPath's value must already end in one.
  std::string pattern = folder + "tmp-XXXXXX";
  // mkstemp rewrites the XXXXXX in place, so it needs a writable, null-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp makes the file with mode 0600 and O_EXCL, so the name is ours alone.
  int fd = -1;
  do {
    fd = ::mkstemp(name.data());
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // The error names the folder rather than the pattern.
    ThrowFor(errno, folder);
  }
  ::close(fd);
  return std::string(name.data());
}

void Delete(const std::string& path) {
  // ENOENT is ignored, so deleting twice is not an error.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    ThrowFor(errno, path);
  }
}

}  // namespace Platform::TemporaryFile
