// Internal to platform/: do not include from other folders; use FileSystemAccess.h.
//
// The one table from a failed file system call's errno to the exception FileStream and
// FileSystemAccess raise for it, and the full-path rule both use.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace Platform::Internal {

// text with "{0}" replaced by first and "{1}" by second (each once).
std::string FillFileText(std::string_view text, std::string_view first, std::string_view second = {});

// The absolute, lexically normalised path (no symbolic link resolved; the file need not exist).
std::string FullFilePath(std::string_view path);

// The exception for a failed system call on path. ENOENT is a missing folder when creating or when
// the path's folder does not exist, else a missing file; ENOTDIR a missing folder; EACCES, EPERM,
// EISDIR and EBADF denied access; ENAMETOOLONG, EEXIST and EWOULDBLOCK their own IOException texts;
// anything else an IOException with the system's text and the path.
std::exception_ptr FileErrorFor(int error, const std::string& path, bool creating = false);
[[noreturn]] void ThrowFileError(int error, const std::string& path, bool creating = false);

}  // namespace Platform::Internal
