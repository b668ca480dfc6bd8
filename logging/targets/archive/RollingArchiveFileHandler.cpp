/*
 * Chooses the sequence number the target opens next, and deletes old files first. Cleanup runs
 * when a file-count or age limit is set, or on a first open with DeleteOldFileOnStartup. With
 * MaxArchiveFiles 0 or 1, or after that startup delete, writing restarts at number 0. Otherwise a
 * later open keeps the number it was given, and a first open with an archiving setting resumes at
 * the number FileTarget::RollToInitialSequenceNumber finds.
 */
#include "logging/targets/archive/RollingArchiveFileHandler.h"

#include <optional>
#include <string_view>

#include "logging/targets/FileTarget.h"
#include "logging/targets/archive/ArchivePathParts.h"

namespace Inkwell::Targets {

int RollingArchiveFileHandler::ArchiveBeforeOpenFile(const std::string& newFileName, const LogEventInfo& firstLogEvent,
                                                     std::optional<Platform::DateTime>, int newSequenceNumber) {
  // Number 0 marks the first open of this file name.
  const bool initialFileOpen = newSequenceNumber == 0;
  const int maxArchiveFiles = target_.MaxArchiveFiles();
  const bool deleteOldFileOnStartup = target_.DeleteOldFileOnStartup();
  std::optional<std::string> filePath;
  // A negative MaxArchiveFiles sets no count limit, so cleanup then runs only for an age limit or
  // a startup delete.
  if (maxArchiveFiles >= 0 || target_.MaxArchiveDays() > 0 || (initialFileOpen && deleteOldFileOnStartup)) {
    filePath = FileTarget::CleanFullFilePath(newFileName);
    const ArchivePathParts parts = ArchivePathParts::Of(*filePath);
    const CleanupWildcard cleanup = GetCleanupWildcard(*filePath, newFileName, target_.FileName().get(), firstLogEvent);
    // With one archive kept the plain file is the one written, and the one a roll deletes.
    const bool deleted = DeleteOldFilesBeforeArchive(
        parts.directory, cleanup.wildcard, initialFileOpen, !cleanup.varies, std::nullopt,
        OwnNames(*filePath, cleanup, false),
        maxArchiveFiles == 1 ? std::optional<std::string_view>(parts.fileName) : std::nullopt);
    if (maxArchiveFiles == 0 || maxArchiveFiles == 1 || (initialFileOpen && deleteOldFileOnStartup)) {
      // The tunneling workaround runs only when cleanup actually removed something.
      if (deleted) FixWindowsFileSystemTunneling(*filePath);
      return 0;
    }
  }
  if (!initialFileOpen) return newSequenceNumber;
  if (target_.ArchiveOldFileOnStartup() || target_.ArchiveAboveSize() > 0 ||
      target_.ArchiveEvery() != FileArchivePeriod::None) {
    // Reuses the cleaned path when the cleanup branch already computed it.
    if (!filePath) filePath = FileTarget::CleanFullFilePath(newFileName);
    return target_.RollToInitialSequenceNumber(*filePath);
  }
  return 0;
}

}  // namespace Inkwell::Targets
