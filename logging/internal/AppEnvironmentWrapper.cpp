/*
 * Supplies facts about the running process and its entry module, and reads configuration text
 * files. Most lookups run inside Guarded or GuardedWithException. A failing platform call then
 * becomes a Debug line in the internal log plus a fallback value (empty text, 0 or "[unknown]"),
 * while exceptions that ExceptionHelper marks as fatal propagate. The name lookups fall back on
 * each other: the process base name uses the process file path, then the entry file name. File
 * reading checks the opened handle, caps bytes against kMaxConfigFileLength across calls, and
 * returns a reader over an in-memory copy.
 */
#include "logging/internal/AppEnvironmentWrapper.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string>

#include "logging/InternalLogger.h"
#include "logging/internal/ExceptionHelper.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/FileSystemAccess.h"
#include "platform/MemoryStream.h"
#include "platform/ProcessExit.h"
#include "platform/StreamReader.h"
#include "platform/Text.h"
#include "platform/TypeRegistry.h"

namespace Inkwell::Internal {

namespace {

// Last resort for both name lookups when every other source gives empty text.
constexpr std::string_view kUnknown = "[unknown]";

// Runs lookup; a failure (other than a fatal kind) is written at Debug as text with the
// exception's message for {0}, and gives nullopt.
template <typename Lookup>
auto Guarded(std::string_view text, Lookup lookup) -> std::optional<decltype(lookup())> {
  try {
    return lookup();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Fatal exceptions leave through this rethrow; every other exception becomes a log line and
    // nullopt.
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Debug(text, Platform::ExceptionMessage(error));
    return std::nullopt;
  }
}

// Runs lookup; a failure is written at Debug with the exception and gives nullopt.
template <typename Lookup>
auto GuardedWithException(std::string_view text, Lookup lookup) -> std::optional<decltype(lookup())> {
  try {
    return lookup();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    // Same rule as Guarded, but the exception object itself goes to the logger instead of its
    // message text.
    InternalLogger::Debug(error, text);
    return std::nullopt;
  }
}

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // With no slash the whole path is the file name: "app" stays "app", and "/usr/bin/app" gives
  // "app".
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // A slash at position 0 keeps the root: "/app" gives "/" and "/usr/bin/app" gives "/usr/bin"; a
  // path with no slash gives empty text.
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string_view WithoutExtension(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  // Only the last dot counts: "tool.tar.gz" gives "tool.tar"; a name without a dot is kept whole.
  return dot == std::string_view::npos ? fileName : fileName.substr(0, dot);
}

}  // namespace

// A bytesReadBefore of 0 means this file alone passed the limit; otherwise earlier files of the
// same configuration used part of it, and the message reports how much. An empty name refers to
// the configuration text instead of a file.
ConfigFileTooLargeException::ConfigFileTooLargeException(const std::string& fileName, std::size_t bytesReadBefore)
    : Platform::IOException(
          (fileName.empty() ? std::string("The configuration text") : "The configuration file '" + fileName + "'") +
          (bytesReadBefore == 0
               ? " holds more than " + std::to_string(AppEnvironmentWrapper::kMaxConfigFileLength) + " bytes."
               : " takes its configuration past " + std::to_string(AppEnvironmentWrapper::kMaxConfigFileLength) +
                     " bytes (" + std::to_string(bytesReadBefore) + " bytes were read before it).")),
      fileName_(fileName) {}

const Platform::ModuleInfo* AppEnvironmentWrapper::EntryModule() const {
  // An entry module set on this wrapper takes precedence over the one the type registry reports.
  if (entryModule_) return *entryModule_;
  return Platform::TypeRegistry::Instance().EntryModule();
}

std::string AppEnvironmentWrapper::EntryAssemblyLocation() const {
  return entryAssemblyLocation_.Get([this] {
    const Platform::ModuleInfo* entry = EntryModule();
    // No entry module gives empty text instead of a folder.
    if (entry == nullptr) return std::string();
    return std::string(FolderOf(entry->Location()));
  });
}

std::string AppEnvironmentWrapper::EntryAssemblyFileName() const {
  return entryAssemblyFileName_.Get([this] {
    return Guarded("LookupEntryAssemblyFileName Failed - {0}",
                   [this] {
                     const Platform::ModuleInfo* entry = EntryModule();
                     if (entry == nullptr) return std::string();
                     // A module with no location is named from its module name plus ".dll"; only
                     // an entry with a location yields the last path segment.
                     if (entry->Location().empty()) return entry->Name() + ".dll";
                     return std::string(FileNameOf(entry->Location()));
                   })
        .value_or(std::string());
  });
}

std::string AppEnvironmentWrapper::CurrentProcessFilePath() const {
  return currentProcessFilePath_.Get([] {
    return Guarded("LookupCurrentProcessFilePath Managed Failed - {0}", [] { return Platform::Environment::ProcessPath(); })
        .value_or(std::string());
  });
}

int32_t AppEnvironmentWrapper::CurrentProcessId() const {
  return currentProcessId_.Get([] {
    return Guarded("LookupCurrentProcessId Managed Failed - {0}",
                   [] { return static_cast<int32_t>(Platform::Environment::ProcessId()); })
        .value_or(0);
  });
}

std::string AppEnvironmentWrapper::CurrentProcessBaseName() const {
  return currentProcessBaseName_.Get([this] {
    std::string name = Guarded("LookupCurrentProcessName Managed Failed - {0}",
                               [] { return Platform::Environment::ProcessName(); })
                           .value_or(std::string());
    // Only an empty name from the environment falls through to the derived names.
    if (!name.empty()) return name;
    return Guarded("LookupCurrentProcessName Failed - {0}",
                   [this] {
                     // Derived in order: the process file's name without extension, then the entry
                     // file's name without extension, then "[unknown]". For example, the path
                     // "/opt/svc/worker.bin" gives "worker".
                     std::string fallback(WithoutExtension(FileNameOf(CurrentProcessFilePath())));
                     if (fallback.empty()) fallback = WithoutExtension(EntryAssemblyFileName());
                     if (fallback.empty()) fallback = kUnknown;
                     return fallback;
                   })
        .value_or(std::string(kUnknown));
  });
}

std::string AppEnvironmentWrapper::AppDomainBaseDirectory() const {
  return appDomainBaseDirectory_.Get([] {
    return GuardedWithException("AppDomain.BaseDirectory Failed", [] { return Platform::Environment::BaseDirectory(); })
        .value_or(std::string());
  });
}

std::string AppEnvironmentWrapper::AppDomainFriendlyName() const {
  return appDomainFriendlyName_.Get([this] {
    std::string name = GuardedWithException("AppDomain.FriendlyName Failed", [] {
                         return Platform::Environment::ProcessName();
                       }).value_or(std::string());
    if (!name.empty()) return name;
    const Platform::ModuleInfo* entry = EntryModule();
    // The friendly name falls back on the entry module's name, not on file paths as the base name
    // does.
    if (entry != nullptr && !entry->Name().empty()) return entry->Name();
    return std::string(kUnknown);
  });
}

std::string AppEnvironmentWrapper::UserTempFilePath() const { return Platform::Environment::TempPath(); }

std::vector<const Platform::ModuleInfo*> AppEnvironmentWrapper::GetAppDomainRuntimeAssemblies() const {
  return Platform::TypeRegistry::Instance().Modules();
}

Platform::Event<>& AppEnvironmentWrapper::ProcessExit() const { return Platform::ProcessExit(); }

bool AppEnvironmentWrapper::FileExists(const std::string& path) const {
  try {
    const std::optional<Platform::FileStatus> status = Platform::FileSystemAccess::Current()->Stat(path);
    // A missing path, a directory or a special file gives false, as does a nonfatal exception from
    // the stat call.
    return status && status->isRegularFile;
  } catch (...) {
    if (ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
    return false;
  }
}

std::unique_ptr<Platform::TextReader> AppEnvironmentWrapper::ReadRegularTextFile(const std::string& path) {
  // A fresh counter, so this file alone is measured against the whole limit.
  std::size_t bytesRead = 0;
  return ReadRegularTextFile(path, bytesRead);
}

std::unique_ptr<Platform::TextReader> AppEnvironmentWrapper::ReadRegularTextFile(const std::string& path,
                                                                                 std::size_t& bytesRead) {
  // Opened without waiting (a FIFO without a writer would block open) and read only once it is
  // known to be a regular file: a name checked a moment ago may since name something else.
  const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
  Platform::FileHandle file = files->Open(path, O_RDONLY | O_NONBLOCK);
  // Anything other than a regular file, such as a directory or FIFO, is reported as ENOENT, the
  // same as a missing file.
  if (!files->Stat(file).isRegularFile) Platform::FileSystemAccess::ThrowFor(ENOENT, path);
  // Read in whole blocks (some files of /proc take only reads of whole entries) until past the
  // limit: a file that holds more, or keeps growing, or never ends is given up there instead of
  // filling the memory.
  const std::size_t limit = kMaxConfigFileLength - std::min(bytesRead, kMaxConfigFileLength);
  auto bytes = std::make_shared<Platform::Bytes>();
  std::array<uint8_t, 64 * 1024> buffer{};
  // Reading stops as soon as the collected size passes the limit, so at most one 64 KiB block
  // beyond it is held before the exception is thrown.
  while (bytes->size() <= limit) {
    const size_t count = files->Read(file, buffer);
    if (count == 0) break;
    bytes->insert(bytes->end(), buffer.begin(), buffer.begin() + count);
  }
  if (bytes->size() > limit) throw ConfigFileTooLargeException(path, bytesRead);
  files->Close(file);
  // bytesRead grows by this file's size, so a caller reading several files with the same counter
  // spends one budget across all of them.
  bytesRead += bytes->size();
  // The bytes are decoded as UTF-8 from memory through a 1024-byte reader buffer, after the file
  // handle has been closed.
  return std::make_unique<Platform::StreamReader>(std::make_shared<Platform::MemoryStream>(std::move(bytes)),
                                                  Platform::Encoding::UTF8(), true, 1024);
}

std::unique_ptr<Platform::TextReader> AppEnvironmentWrapper::LoadTextFile(const std::string& path) const {
  return ReadRegularTextFile(path);
}

std::string AppEnvironmentWrapper::FixFilePathWithLongUNC(std::string_view path) {
  constexpr std::string_view kLongUncPrefix = "\\\\?\\UNC\\";
  const std::size_t length = Platform::Utf16Length(path);
  // Lengths count UTF-16 units, and only paths under 260 units are rewritten:
  // "\\?\UNC\srv\share\a.txt" becomes "\\srv\share\a.txt"; any other path is returned unchanged.
  if (length > 7 && length < 260 && path.starts_with(kLongUncPrefix)) {
    return "\\\\" + std::string(path.substr(kLongUncPrefix.size()));
  }
  return std::string(path);
}

}  // namespace Inkwell::Internal
