/*
 * Before a file target opens its log file, deletes old archives by count or age and then moves the
 * current file to the archive path rendered from the event, or appends it to an archive that
 * already stands there. When the archive name renders blank, the rolling handler does the whole
 * job instead. ArchiveBeforeOpenFile runs the cleanup, then ArchiveOldFileWithRetry, which calls
 * ArchiveOldFile; that picks a number with ResolveNextArchiveSequenceNo and falls back to
 * ArchiveFileAppendExisting. All file access goes through FileSystemAccess::Current().
 */
#include "logging/targets/archive/LegacyArchiveFileNameHandler.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "logging/InternalLogger.h"
#include "logging/LogFactoryExceptionSettings.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/targets/FileTarget.h"
#include "logging/targets/archive/ArchivePathParts.h"
#include "logging/time/TimeSource.h"
#include "platform/CultureInfo.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/FileSystemAccess.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace Inkwell::Targets {

namespace {

// The decimal text of INT32_MAX. Archive names are built with INT32_MAX as the sequence number so
// that this text can be found and turned into the wildcard star.
constexpr std::string_view kMaxSequenceText = "2147483647";
// The size in bytes of each block that ArchiveFileAppendExisting copies.
constexpr std::size_t kCopyBlockSize = 4096;

// Missing global settings count as not throwing.
bool GlobalThrowExceptions() {
  const ILogFactoryExceptionSettings* settings = GlobalLogFactorySettings();
  return settings != nullptr && settings->ThrowExceptions();
}

// Only the first occurrence is replaced, and text without it comes back unchanged. For example,
// "app_2147483647.txt" becomes "app_*.txt".
std::string ReplaceMaxSequence(const std::string& text) {
  const std::size_t at = text.find(kMaxSequenceText);
  if (at == std::string::npos) return text;
  return text.substr(0, at) + "*" + text.substr(at + kMaxSequenceText.size());
}

// Only a SimpleLayout whose original text holds "${date" or "${shortdate" (case ignored) counts as
// dated. Any other layout type counts as undated.
bool IsDateLayout(const std::shared_ptr<Layouts::Layout>& layout) {
  const auto* simple = dynamic_cast<const Layouts::SimpleLayout*>(layout.get());
  return simple != nullptr && (Platform::IndexOfIgnoreCase(simple->OriginalText(), "${date") != std::string::npos ||
                               Platform::IndexOfIgnoreCase(simple->OriginalText(), "${shortdate") != std::string::npos);
}

// Reads until buffer is full or the file ends; returns the bytes read.
size_t ReadFull(Platform::FileSystemAccess& files, const Platform::FileHandle& file, std::span<uint8_t> buffer) {
  size_t total = 0;
  // A single Read may return fewer bytes than asked, so the loop keeps reading. A zero return
  // means the file has ended.
  while (total < buffer.size()) {
    const size_t read = files.Read(file, buffer.subspan(total));
    if (read == 0) break;
    total += read;
  }
  return total;
}

void LockOrThrow(Platform::FileSystemAccess& files, const Platform::FileHandle& file, Platform::FileLockKind kind) {
  // Only a Conflict result throws, as EWOULDBLOCK for the file's path. Other lock results pass
  // silently.
  if (files.Lock(file, kind) == Platform::LockResult::Conflict) Platform::FileSystemAccess::ThrowFor(EWOULDBLOCK, file.Path());
}

}  // namespace

int LegacyArchiveFileNameHandler::ArchiveBeforeOpenFile(const std::string& newFileName, const LogEventInfo& firstLogEvent,
                                                        std::optional<Platform::DateTime> previousFileLastModified,
                                                        int newSequenceNumber) {
  // Without an archive layout the name is empty, which takes the rolling path below. That path
  // returns its own sequence number.
  const std::shared_ptr<Layouts::Layout> archiveLayout = target_.ArchiveFileName();
  const std::string archiveFileName = archiveLayout ? archiveLayout->Render(firstLogEvent) : std::string();
  if (Platform::IsNullOrWhiteSpace(archiveFileName)) {
    return RollingArchiveFileHandler::ArchiveBeforeOpenFile(newFileName, firstLogEvent, previousFileLastModified,
                                                            newSequenceNumber);
  }

  const std::string filePath = FileTarget::CleanFullFilePath(newFileName);
  // A sequence number of 0 marks the first open, as the interface defines.
  const bool initialFileOpen = newSequenceNumber == 0;
  bool deletedOldFiles = false;
  // Cleanup runs when a count limit is set (0 included), when a day limit is positive, or on the
  // first open with delete-on-startup.
  if (target_.MaxArchiveFiles() >= 0 || target_.MaxArchiveDays() > 0 ||
      (initialFileOpen && target_.DeleteOldFileOnStartup())) {
    // The live file's own name is passed as excluded so that cleanup never deletes it.
    const std::string excluded = ArchivePathParts::Of(filePath).fileName;
    const std::string suffix = target_.ArchiveSuffixFormat();
    // A name counts as numbered when the suffix has a sequence hole {0 but no date hole {1, and
    // the layout is not dated. Its wildcard then comes from the INT32_MAX probe; otherwise the
    // cleanup wildcard is used.
    const bool numbered = suffix.find("{0") != std::string::npos && suffix.find("{1") == std::string::npos &&
                          !IsDateLayout(archiveLayout);
    const std::string archivePath = FileTarget::CleanFullFilePath(archiveFileName);
    const CleanupWildcard cleanup =
        GetCleanupWildcard(archivePath, archiveFileName, archiveLayout.get(), firstLogEvent);
    const ArchiveNamePattern ownNames = OwnNames(archivePath, cleanup, true);
    if (numbered) {
      const ArchivePathParts probe = ArchivePathParts::Of(target_.BuildFullFilePath(archiveFileName, INT32_MAX, std::nullopt));
      deletedOldFiles = DeleteOldFilesBeforeArchive(probe.directory, ReplaceMaxSequence(probe.fileName), initialFileOpen,
                                                    true, excluded, ownNames);
    } else {
      deletedOldFiles = DeleteOldFilesBeforeArchive(ArchivePathParts::Of(archivePath).directory, cleanup.wildcard,
                                                    initialFileOpen, false, excluded, ownNames);
    }
  }

  // Is true when anything was archived or deleted, which triggers the tunneling fix on the live
  // path.
  bool result = deletedOldFiles;
  if (!initialFileOpen || target_.ArchiveOldFileOnStartup()) {
    result = ArchiveOldFileWithRetry(archiveFileName, filePath, firstLogEvent, previousFileLastModified) || deletedOldFiles;
  }
  if (result) FixWindowsFileSystemTunneling(filePath);
  // The file is always reopened with sequence number 0 here.
  return 0;
}

bool LegacyArchiveFileNameHandler::ArchiveOldFileWithRetry(const std::string& archiveFileName, const std::string& filePath,
                                                           const LogEventInfo& firstLogEvent,
                                                           std::optional<Platform::DateTime> previousFileLastModified) {
  const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
  std::optional<Platform::FileStatus> firstSeen;
  // Tries up to three times. The first status seen is kept, and a later change in size or write
  // time means a different file now stands at the path.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    try {
      const std::optional<Platform::FileStatus> status = files->Stat(filePath);
      // A missing file on the first attempt means nothing was archived. On a later attempt it
      // means an earlier attempt or another process moved it.
      if (!status) return attempt > 1;
      if (!firstSeen) {
        firstSeen = status;
      } else if (status->lastWriteTimeUtc != firstSeen->lastWriteTimeUtc || status->size != firstSeen->size) {
        return false;  // another process archived it and a new file stands there
      }
      if (ArchiveOldFile(archiveFileName, filePath, firstLogEvent, previousFileLastModified)) return true;
    } catch (const Platform::IOException&) {
      const std::exception_ptr error = std::current_exception();
      InternalLogger::Debug(error, "{0}: Failed to archive file, maybe file is locked: '{1}'", target_, filePath);
      std::optional<Platform::FileStatus> stillThere;
      try {
        stillThere = files->Stat(filePath);
      } catch (const Platform::Exception&) {
      }
      if (!stillThere) return true;
      if (attempt == 3 && GlobalThrowExceptions()) throw;
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      // Fatal errors are rethrown at once. Any other error waits attempt × 10 (10, 20, then 30)
      // through RetrySleep before the next attempt.
      if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
      InternalLogger::Debug(error, "{0}: Failed to archive file: '{1}'", target_, filePath);
      if (GlobalThrowExceptions()) throw;
      target_.RetrySleep(attempt * 10);
    }
  }
  return false;
}

bool LegacyArchiveFileNameHandler::ArchiveOldFile(const std::string& archiveFileName, const std::string& filePath,
                                                  const LogEventInfo& firstLogEvent,
                                                  std::optional<Platform::DateTime> previousFileLastModified) {
  const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
  const std::optional<Platform::FileStatus> status = files->Stat(filePath);
  // Archived by someone else meanwhile, perhaps with a new file there already (which stays).
  if (!status || !target_.IsRolledFile(*status)) return true;
  const Platform::DateTime lastWrite = Time::TimeSource::Current()->FromSystemTime(status->lastWriteTimeUtc);
  Platform::DateTime archiveDate = lastWrite;
  // The roll's own view of the last write wins over the file system's when that is older, or made
  // after the event that rolls the file was stamped, or past the period of the roll's view: lines
  // of the old period written late.
  if (previousFileLastModified &&
      (lastWrite.Ticks() < previousFileLastModified->Ticks() || lastWrite.Ticks() >= firstLogEvent.TimeStamp().Ticks() ||
       lastWrite.Ticks() >= FileTarget::CalculateNextArchiveEventTime(target_.ArchiveEvery(), *previousFileLastModified).Ticks())) {
    archiveDate = *previousFileLastModified;
  }

  // The number depends on the archive date, because dated names are searched per date.
  const int sequenceNumber = ResolveNextArchiveSequenceNo(archiveFileName, filePath, archiveDate);
  const std::string archiveFilePath = target_.BuildFullFilePath(archiveFileName, sequenceNumber, archiveDate);
  if (archiveFilePath == filePath) {
    // An archive name and a suffix that add nothing: there is nothing to move the file to.
    InternalLogger::Warn("{0}: Archive file name is the file itself, file not archived: '{1}'", target_, filePath);
    return true;
  }
  const std::optional<Platform::FileStatus> existing = files->Stat(archiveFilePath);
  if (!existing) {
    if (!target_.NamesRolledFile(filePath)) return true;
    InternalLogger::Info("{0}: Move file from '{1}' to '{2}'", target_, filePath, archiveFilePath);
    // A failed move falls through to the checks below, as if the archive name had been taken.
    if (files->Move(filePath, archiveFilePath)) return true;
  }
  // The archive name is taken (perhaps only just now).
  if (!files->Stat(filePath)) return true;
  // A numbered name that collided returns false, so the next attempt resolves a fresh number.
  if (sequenceNumber != 0) return false;
  // A name without the number gives one archive (per date, when it holds one). Appending to it
  // would let it grow without end: past the size limit, or, for a name without a date (".bak"),
  // by one more period at every roll. The file takes its place instead, so the archive holds the
  // last file only. A dated archive without a size limit collects the files of its date.
  const int64_t archiveAboveSize = target_.ArchiveAboveSize();
  // The archive is replaced when the name ignores the number 1 and either a size limit is set, or
  // the name also ignores the number 2 and the layout is not dated. Otherwise the file is appended
  // to the existing archive.
  if (target_.BuildFullFilePath(archiveFileName, 1, archiveDate) == archiveFilePath &&
      (archiveAboveSize > 0 || (target_.BuildFullFilePath(archiveFileName, 2, std::nullopt) == archiveFilePath &&
                                !IsDateLayout(target_.ArchiveFileName())))) {
    const Platform::CultureInfo& invariant = Platform::CultureInfo::InvariantCulture();
    DeleteOldArchiveFile(archiveFilePath, archiveAboveSize > 0
                                              ? Platform::Format(invariant, "ArchiveAboveSize={0}", archiveAboveSize)
                                              : Platform::Format(invariant, "ArchiveSuffixFormat={0}",
                                                                 target_.ArchiveSuffixFormat()));
    if (!target_.NamesRolledFile(filePath)) return true;
    InternalLogger::Info("{0}: Move file from '{1}' to '{2}'", target_, filePath, archiveFilePath);
    return files->Move(filePath, archiveFilePath);  // taken again meanwhile: the next attempt replaces it
  }
  ArchiveFileAppendExisting(filePath, archiveFilePath);
  return true;
}

int LegacyArchiveFileNameHandler::ResolveNextArchiveSequenceNo(const std::string& archiveFileName,
                                                               const std::string& filePath,
                                                               Platform::DateTime archiveDate) {
  // The probe path holds INT32_MAX where the number goes. An empty directory part yields 0 without
  // any listing.
  const ArchivePathParts probe = ArchivePathParts::Of(target_.BuildFullFilePath(archiveFileName, INT32_MAX, archiveDate));
  if (probe.directory.empty()) return 0;
  const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
  const std::optional<Platform::FileStatus> folder = files->Stat(probe.directory);
  if (!folder || !folder->isDirectory) {
    // With directory creation turned off, a missing archive directory gives 0 without a search.
    if (!target_.CreateDirs()) return 0;
    InternalLogger::Debug("{0}: Creating archive directory: {1}", target_, probe.directory);
    files->CreateDirectories(probe.directory);
  }

  // For example, with the probe "app_2147483647.txt" the wildcard is "app_*.txt", star is 4 and
  // tail is 5, all counted in UTF-16 units as the scanner expects.
  const std::string wildcard = ReplaceMaxSequence(probe.fileName);
  const std::u16string wide = Platform::ToUtf16(wildcard);
  const std::size_t star = wide.find(u'*');
  // A wildcard without a star means the name carries no number, so it gets 0.
  if (star == std::u16string::npos) return 0;
  const int tail = static_cast<int>(wide.size() - star);
  std::u16string search = wide;
  // Let the search also find the archive name without a number ("app.txt" for "app_*.txt").
  if (star > 0 && !Platform::IsLetterOrDigit(wide[star - 1])) search.erase(star - 1, 1);
  const std::string searchWildcard = Platform::ToUtf8(search);

  const std::vector<std::string> names = files->ListFiles(probe.directory, searchWildcard);
  InternalLogger::Debug("{0}: Archive Sequence Rolling found {1} files matching wildcard {2} in directory: {3}", target_,
                        static_cast<int64_t>(names.size()), searchWildcard, probe.directory);
  if (names.empty()) return 0;

  const std::optional<int> highest =
      FileInfoDateTime::ScanFileNamesForMaxSequenceNo(names, static_cast<int>(star), tail);
  // The result stays at INT32_MAX instead of overflowing past it.
  if (highest) return *highest == INT32_MAX ? INT32_MAX : *highest + 1;
  const ArchivePathParts file = ArchivePathParts::Of(filePath);
  const ArchivePathParts archive = ArchivePathParts::Of(FileTarget::CleanFullFilePath(archiveFileName));
  // When no numbered name was read, 1 is returned if the archive name equals the live file (case
  // ignored). That keeps the live file's own name from being reused; otherwise the result is 0.
  return Platform::EqualsOrdinalIgnoreCase(file.directory, archive.directory) &&
                 Platform::EqualsOrdinalIgnoreCase(file.fileName, archive.fileName)
             ? 1
             : 0;
}

void LegacyArchiveFileNameHandler::ArchiveFileAppendExisting(const std::string& filePath,
                                                             const std::string& archiveFilePath) {
  InternalLogger::Info("{0}: Already exists, append to {1}", target_, archiveFilePath);
  const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
  Platform::FileHandle file = files->Open(filePath, O_RDWR);
  // Another writer archived the file rolled meanwhile: the new file there stays as it is.
  if (!target_.IsRolledFile(files->Stat(file))) {
    files->Close(file);
    return;
  }
  LockOrThrow(*files, file, Platform::FileLockKind::Shared);
  Platform::FileHandle archive = files->Open(archiveFilePath, O_WRONLY | O_APPEND);
  LockOrThrow(*files, archive, Platform::FileLockKind::Exclusive);
  // The archive's length is recorded so that a failed copy can be rolled back to it.
  const int64_t archiveLength = files->Stat(archive).size;

  std::array<uint8_t, kCopyBlockSize> buffer{};
  try {
    size_t start = 0;
    size_t length = ReadFull(*files, file, buffer);
    if (target_.WriteBom()) {
      const Platform::ByteSpan bom = target_.Encoding()->GetPreamble();
      // A byte-order mark is skipped only at the start of the first block, so that no preamble
      // lands in the middle of the existing archive.
      if (!bom.empty() && length >= bom.size() && std::equal(bom.begin(), bom.end(), buffer.begin())) start = bom.size();
    }
    while (length > 0) {
      files->Write(archive, std::span<const uint8_t>(buffer.data() + start, length - start));
      // Later blocks are copied whole. Short reads are fine here, because the loop continues until
      // Read returns 0.
      start = 0;
      length = files->Read(file, buffer);
    }
    files->Sync(archive);
  } catch (...) {
    // Nothing of the file stays in the archive, so a later attempt does not append it twice.
    try {
      // A failed truncate is ignored so that the original error is the one rethrown.
      files->Truncate(archive, archiveLength);
    } catch (const Platform::Exception&) {
    }
    throw;
  }
  // The source is emptied only after the copy and sync have succeeded.
  files->Truncate(file, 0);
  files->Close(archive);
  // Deleted once this handler's own lock is gone; a writer that still holds it open keeps it.
  files->Close(file);
  DeleteOldArchiveFile(filePath, "Truncate Active File");
}

}  // namespace Inkwell::Targets
