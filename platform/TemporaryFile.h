// TemporaryFile: new temporary files for data that must not outlive the process's use of it.
//
// Create makes a new, empty file with a unique name in the temporary folder
// (Environment::TempPath(), which honours TMPDIR) and returns its full path. The file is readable
// and writable by its owner only (mode 0600), whatever the umask, because callers keep private data
// in it. Failures: DirectoryNotFoundException when the folder is missing, UnauthorizedAccessException
// when it may not be written, IOException with the system's text otherwise.
//
// Delete removes a file; a file that is already gone is not an error. Other failures raise
// IOException (UnauthorizedAccessException when access is denied).
//
// Example:
//   const std::string path = Platform::TemporaryFile::Create();
//   Platform::FileStream scratch(path, FileMode::Create, FileAccess::ReadWrite, FileShare::None);
//   ...
//   scratch.Dispose();
//   Platform::TemporaryFile::Delete(path);
#pragma once

#include <string>

namespace Platform::TemporaryFile {

std::string Create();
void Delete(const std::string& path);

}  // namespace Platform::TemporaryFile
