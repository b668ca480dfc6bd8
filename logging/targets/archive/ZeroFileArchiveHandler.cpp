/*
 * Deletes the target's file before each open, so writing always restarts in a fresh plain file
 * numbered 0. On a first open with DeleteOldFileOnStartup and a name that varies, every file
 * matching the naming's wildcard is removed instead. Otherwise only the file itself is deleted,
 * with a logged reason. The Windows tunneling workaround runs only when a delete succeeded, and
 * any failure is logged and treated as nothing deleted.
 */
#include "logging/targets/archive/ZeroFileArchiveHandler.h"

#include <exception>

#include "logging/InternalLogger.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/targets/FileTarget.h"
#include "logging/targets/archive/ArchivePathParts.h"
#include "platform/CultureInfo.h"
#include "platform/FileSystemAccess.h"
#include "platform/Format.h"

namespace Inkwell::Targets {

int ZeroFileArchiveHandler::ArchiveBeforeOpenFile(const std::string& newFileName, const LogEventInfo& firstLogEvent,
                                                  std::optional<Platform::DateTime>, int newSequenceNumber) {
  const std::string filePath = FileTarget::CleanFullFilePath(newFileName);
  if (DeleteOldArchiveFiles(filePath, newFileName, firstLogEvent, newSequenceNumber == 0)) {
    FixWindowsFileSystemTunneling(filePath);
  }
  // Always 0, whatever number was asked for: no numbered files are kept.
  return 0;
}

bool ZeroFileArchiveHandler::DeleteOldArchiveFiles(const std::string& filePath, const std::string& renderedName,
                                                   const LogEventInfo& logEvent, bool initialFileOpen) {
  try {
    if (initialFileOpen && target_.DeleteOldFileOnStartup()) {
      const CleanupWildcard cleanup = GetCleanupWildcard(filePath, renderedName, target_.FileName().get(), logEvent);
      // The wildcard delete replaces the single-file delete, and its result alone decides the
      // return.
      if (cleanup.varies) {
        return DeleteOldFilesBeforeArchive(ArchivePathParts::Of(filePath).directory, cleanup.wildcard, true, false,
                                           std::nullopt, OwnNames(filePath, cleanup, false));
      }
    }
    const std::optional<Platform::FileStatus> status = Platform::FileSystemAccess::Current()->Stat(filePath);
    // A missing path, or one that is a directory, deletes nothing, so the tunneling workaround is
    // skipped.
    if (!status || status->isDirectory) return false;
    const int maxArchiveFiles = target_.MaxArchiveFiles();
    // The reason only labels the delete. It names ArchiveOldFileOnStartup when no file limit is
    // set; otherwise it names the limit, for example "MaxArchiveFiles=0".
    const std::string reason =
        maxArchiveFiles < 0 && target_.ArchiveOldFileOnStartup()
            ? std::string("ArchiveOldFileOnStartup=true")
            : Platform::Format(Platform::CultureInfo::InvariantCulture(), "MaxArchiveFiles={0}", maxArchiveFiles);
    return DeleteOldArchiveFile(filePath, reason, !initialFileOpen);
  } catch (...) {
    Internal::ExceptionHelper::HandleCaught(&target_, [&](const std::exception_ptr& error) {
      InternalLogger::Debug(error, "{0}: Failed to archive file: '{1}'", target_, filePath);
    });
    return false;
  }
}

}  // namespace Inkwell::Targets
