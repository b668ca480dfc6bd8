// LegacyArchiveFileNameHandler: used when ArchiveFileName is set or the archive suffix holds a
// date or no number. The target keeps writing to the plain file name; when archiving is due the
// file is moved to a numbered or dated archive name, never over an existing file: a name taken
// meanwhile makes the next number be used, and with number 0 the file is appended to the existing
// archive. A name without the number is the one archive: under ArchiveAboveSize, or when the name
// holds no date either (".bak"), the file replaces it instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "logging/targets/archive/RollingArchiveFileHandler.h"

namespace Inkwell::Targets {

class LegacyArchiveFileNameHandler final : public RollingArchiveFileHandler {
 public:
  using RollingArchiveFileHandler::RollingArchiveFileHandler;

  int ArchiveBeforeOpenFile(const std::string& newFileName, const LogEventInfo& firstLogEvent,
                            std::optional<Platform::DateTime> previousFileLastModified, int newSequenceNumber) override;

  // Archives filePath under archiveFileName, up to three attempts. True when the file was archived
  // (or is gone after a first attempt).
  bool ArchiveOldFileWithRetry(const std::string& archiveFileName, const std::string& filePath,
                               const LogEventInfo& firstLogEvent, std::optional<Platform::DateTime> previousFileLastModified);
  // One attempt: false when the archive name chosen was taken (try again). True, moving nothing,
  // once the name no longer names the file the roll closed (FileTarget::NamesRolledFile).
  bool ArchiveOldFile(const std::string& archiveFileName, const std::string& filePath, const LogEventInfo& firstLogEvent,
                      std::optional<Platform::DateTime> previousFileLastModified);
  // The number the next archive gets: the highest found + 1 (creating a missing archive folder
  // under CreateDirs).
  int ResolveNextArchiveSequenceNo(const std::string& archiveFileName, const std::string& filePath,
                                   Platform::DateTime archiveDate);
  // Appends the file to an existing archive and deletes it. On a failed copy the archive is cut back
  // to its length before and the file is left as it was; the archive reaches the disk before the
  // file is emptied. With WriteBom the file's BOM is skipped when the file really starts with it.
  // A file that is not the one the roll closed is left alone.
  void ArchiveFileAppendExisting(const std::string& filePath, const std::string& archiveFilePath);
};

}  // namespace Inkwell::Targets
