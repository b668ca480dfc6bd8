/*
 * Maps the errno of a failed file system call to the exception to raise, and provides the hole
 * filling and path normalising that the messages use. FileErrorFor returns an exception_ptr so
 * that callers can keep the error or rethrow it later; ThrowFileError throws it at once.
 */
#include "platform/internal/FileErrors.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Platform::Internal {

namespace {

// Any error while checking gives false rather than an exception.
bool FolderOfExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::path(path).parent_path(), error);
}

}  // namespace

// Each hole is replaced at its first occurrence only, {0} before {1}.
std::string FillFileText(std::string_view text, std::string_view first, std::string_view second) {
  std::string result(text);
  for (auto [hole, value] : {std::pair{std::string_view("{0}"), first}, std::pair{std::string_view("{1}"), second}}) {
    if (size_t at = result.find(hole); at != std::string::npos) {
      result.replace(at, hole.size(), value);
    }
  }
  return result;
}

std::string FullFilePath(std::string_view path) {
  std::error_code error;
  // If an absolute path cannot be formed, the path is normalised as given; for example, a/./b/../c
  // becomes a/c.
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
  if (error) {
    absolute = std::filesystem::path(path);
  }
  return absolute.lexically_normal().string();
}

std::exception_ptr FileErrorFor(int error, const std::string& path, bool creating) {
  switch (error) {
    case ENOENT:
      // When creating, a missing entry can only be a missing folder; otherwise the parent folder
      // decides between a missing folder and a missing file.
      if (creating || !FolderOfExists(path)) {
        return std::make_exception_ptr(DirectoryNotFoundException(FillFileText(Wordings::PathNotFound, path)));
      }
      return std::make_exception_ptr(FileNotFoundException(FillFileText(Wordings::FileNotFound, path), path));
    case ENOTDIR:
      return std::make_exception_ptr(DirectoryNotFoundException(FillFileText(Wordings::PathNotFound, path)));
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBADF:
      return std::make_exception_ptr(UnauthorizedAccessException(FillFileText(Wordings::AccessDenied, path)));
    case ENAMETOOLONG:
      return std::make_exception_ptr(IOException(FillFileText(Wordings::PathTooLong, path)));
    case EEXIST:
      return std::make_exception_ptr(IOException(FillFileText(Wordings::FileExists, path)));
    case EWOULDBLOCK:
      return std::make_exception_ptr(IOException(FillFileText(Wordings::SharingViolation, path)));
    default:
      // The message is the system's text for the errno, then " : " and the path in single quotes.
      return std::make_exception_ptr(IOException(std::system_category().message(error) + " : '" + path + "'"));
  }
}

void ThrowFileError(int error, const std::string& path, bool creating) {
  // This throws the concrete exception type that FileErrorFor built, so catch clauses for the
  // derived types match.
  std::rethrow_exception(FileErrorFor(error, path, creating));
}

}  // namespace Platform::Internal
