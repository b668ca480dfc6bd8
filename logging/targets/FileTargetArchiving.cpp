// FileTarget's archiving: when to archive (size, period), how archive names are formed, which
// handler does the work and the roll step. The handlers are in archive/.
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/targets/FileAppenders.h"
#include "logging/targets/FileTarget.h"
#include "logging/targets/archive/ArchiveNamePattern.h"
#include "logging/targets/archive/ArchivePathParts.h"
#include "logging/targets/archive/BaseFileArchiveHandler.h"
#include "logging/targets/archive/DisabledFileArchiveHandler.h"
#include "logging/targets/archive/FileInfoDateTime.h"
#include "logging/targets/archive/LegacyArchiveFileNameHandler.h"
#include "logging/targets/archive/RollingArchiveFileHandler.h"
#include "logging/targets/archive/ZeroFileArchiveHandler.h"
#include "logging/time/TimeSource.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/FileSystemAccess.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/TimeSpan.h"

namespace Inkwell::Targets {

namespace {

constexpr std::string_view kSequenceSuffixDefault = "_{0:00}";
constexpr std::string_view kDateSuffixDefault = "_{1:yyyyMMdd}_{0:00}";

bool IsUnsetOrDefault(const std::optional<std::string>& format) {
  return !format || *format == kSequenceSuffixDefault || *format == kDateSuffixDefault;
}

const Layouts::SimpleLayout* AsSimpleLayout(const std::shared_ptr<Layouts::Layout>& layout) {
  return dynamic_cast<const Layouts::SimpleLayout*>(layout.get());
}

bool HasFileName(const std::shared_ptr<Layouts::Layout>& fileName) {
  return fileName != nullptr && fileName != Layouts::Layout::Empty();
}

std::string FormatSuffix(const std::string& format, int sequenceNumber, const std::optional<Platform::DateTime>& date) {
  const Platform::CultureInfo& invariant = Platform::CultureInfo::InvariantCulture();
  if (date) return Platform::Format(invariant, format, sequenceNumber, *date);
  return Platform::Format(invariant, format, sequenceNumber, std::string());
}

// The clock the file system stamps files with, on the time source's terms.
Platform::DateTime FileSystemNow() {
  return Time::TimeSource::Current()->FromSystemTime(Platform::FileSystemAccess::StampClockUtcNow());
}

// A file made in the first milliseconds of a period may get a birth time from the end of the one
// before, the file system's clock being a tick behind. Other writers take the file's period from
// that birth time, so they would roll such a file as an old one, with this writer's new lines.
// A roll by period therefore lets the old file go only once the file system's clock has reached
// the period of the event that rolls it: every file made after that is born in that period. A
// clock further behind than a tick is not the file system's lag (another time source, a clock set
// back): no wait then.
void WaitForFileSystemClock(FileArchivePeriod period, const LogEventInfo& logEvent) {
  constexpr auto kLongestLag = std::chrono::milliseconds(50);
  const int64_t periodEnd = FileTarget::CalculateNextArchiveEventTime(period, logEvent.TimeStamp()).Ticks();
  const auto reached = [&] {
    return FileTarget::CalculateNextArchiveEventTime(period, FileSystemNow()).Ticks() >= periodEnd;
  };
  const int64_t behind = logEvent.TimeStamp().Ticks() - FileSystemNow().Ticks();
  if (behind > kLongestLag.count() * Platform::TimeSpan::TicksPerMillisecond || reached()) return;
  const auto until = std::chrono::steady_clock::now() + kLongestLag;
  while (!reached() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

// ---- Naming options -----------------------------------------------------------------------------

std::optional<std::string> FileTarget::ArchiveDateFormat() const {
  std::lock_guard lock(TargetLock());
  return archiveDateFormat_;
}

void FileTarget::SetArchiveDateFormat(std::optional<std::string> value) {
  std::lock_guard lock(TargetLock());
  if (value == archiveDateFormat_) return;
  archiveDateFormat_ = std::move(value);
  if (archiveDateFormat_ && !archiveDateFormat_->empty()) SetArchiveSuffixFormat("_{1:" + *archiveDateFormat_ + "}_{0:00}");
}

std::string FileTarget::ArchiveNumbering() const {
  std::lock_guard lock(TargetLock());
  return archiveNumbering_.value_or("Sequence");
}

void FileTarget::SetArchiveNumbering(std::optional<std::string> value) {
  std::lock_guard lock(TargetLock());
  if (value == archiveNumbering_) return;
  std::optional<std::string> trimmed;
  if (value) {
    const std::string_view text = Platform::Trim(*value);
    if (!text.empty()) trimmed = std::string(text);
  }
  archiveNumbering_ = std::move(trimmed);
  if (archiveNumbering_ && IsUnsetOrDefault(archiveSuffixFormat_)) {
    const bool dated = Platform::IndexOfIgnoreCase(*archiveNumbering_, "date") != std::string::npos;
    SetArchiveSuffixFormat(std::string(dated ? kDateSuffixDefault : kSequenceSuffixDefault));
  }
}

std::string FileTarget::ArchiveSuffixFormat() const {
  std::lock_guard lock(TargetLock());
  const FileArchivePeriod period = ArchiveEvery();
  if (period != FileArchivePeriod::None && IsUnsetOrDefault(archiveSuffixFormat_) && HasArchiveFileName()) {
    switch (period) {
      case FileArchivePeriod::Year: return "_{1:yyyy}_{0:00}";
      case FileArchivePeriod::Month: return "_{1:yyyyMM}_{0:00}";
      case FileArchivePeriod::Hour: return "_{1:yyyyMMddHH}_{0:00}";
      case FileArchivePeriod::Minute: return "_{1:yyyyMMddHHmm}_{0:00}";
      default: return std::string(kDateSuffixDefault);
    }
  }
  return archiveSuffixFormat_.value_or(std::string(kSequenceSuffixDefault));
}

void FileTarget::SetArchiveSuffixFormat(std::optional<std::string> value) {
  std::lock_guard lock(TargetLock());
  if (value && !value->empty() && value->front() == '_') {
    // "logs/.log" archives as "logs/01.log", not "logs/_01.log".
    if (const Layouts::SimpleLayout* archiveName = AsSimpleLayout(ArchiveFileName())) {
      if (Platform::IsNullOrWhiteSpace(ArchivePathParts::Of(archiveName->OriginalText()).baseName)) value->erase(0, 1);
    }
  }
  archiveSuffixFormat_ = std::move(value);
  archiveSuffixHasDate_ = archiveSuffixFormat_ && archiveSuffixFormat_->find("{1") != std::string::npos;
  archiveSuffixHasNumber_ = !archiveSuffixFormat_ || archiveSuffixFormat_->find("{0") != std::string::npos;
  // A date in the suffix can change which handler applies.
  ResetFileArchiveHandler();
}

std::shared_ptr<Layouts::Layout> FileTarget::ArchiveFileName() const {
  std::lock_guard lock(TargetLock());
  if (archiveFileName_) return archiveFileName_;
  if (archiveSuffixHasDate_ || !archiveSuffixHasNumber_) {
    std::shared_ptr<Layouts::Layout> fileName = FileName();
    if (HasFileName(fileName)) return fileName;
  }
  return nullptr;
}

void FileTarget::SetArchiveFileName(std::shared_ptr<Layouts::Layout> value) {
  std::lock_guard lock(TargetLock());
  std::optional<std::string> candidate = archiveSuffixFormat_;
  if (const Layouts::SimpleLayout* simple = AsSimpleLayout(value)) {
    const std::string& text = simple->OriginalText();
    if ((Platform::IndexOfIgnoreCase(text, "${date") != std::string::npos ||
         Platform::IndexOfIgnoreCase(text, "${shortdate") != std::string::npos) &&
        IsUnsetOrDefault(archiveSuffixFormat_)) {
      candidate = "_{0}";
    }
    if (text.find('#') != std::string::npos) {
      std::string cleaned = text;
      for (const std::string_view placeholder : {".{#}", "_{#}", "-{#}", "{#}", ".{#", "_{#", "-{#", "{#", "#}"}) {
        for (std::size_t at = cleaned.find(placeholder); at != std::string::npos; at = cleaned.find(placeholder, at)) {
          cleaned.erase(at, placeholder.size());
        }
      }
      std::erase(cleaned, '#');
      candidate = archiveSuffixFormat_.value_or(std::string(kSequenceSuffixDefault));
      value = Layouts::Layout::FromString(cleaned);
    }
  }
  archiveFileName_ = std::move(value);
  if (candidate && candidate != archiveSuffixFormat_) SetArchiveSuffixFormat(candidate);
  ResetFileArchiveHandler();
}

bool FileTarget::HasArchiveFileName() const {
  std::lock_guard lock(TargetLock());
  return archiveFileName_ != nullptr || ((archiveSuffixHasDate_ || !archiveSuffixHasNumber_) && HasFileName(FileName()));
}

void FileTarget::CheckArchiveSuffix() const {
  std::lock_guard lock(TargetLock());
  if (archiveFileName_ || MaxArchiveFiles() == 0) return;
  if (ArchiveAboveSize() <= 0 && ArchiveEvery() == FileArchivePeriod::None && !ArchiveOldFileOnStartup()) return;
  const std::string format = ArchiveSuffixFormat();
  try {
    if (!FormatSuffix(format, 1, Platform::DateTime(2001, 1, 1)).empty()) return;
  } catch (const Platform::Exception&) {
    return;  // BuildFullFilePath names archives with "_{0:00}" then
  }
  throw InkwellConfigurationException("FileTarget ArchiveSuffixFormat='" + format +
                                      "' adds nothing to the file name, so an archive would be the file itself. "
                                      "ArchiveSuffixFormat must add a text such as \"_{0:00}\" or \".bak\".");
}

// ---- Names --------------------------------------------------------------------------------------

std::string FileTarget::BuildFullFilePath(const std::string& fileName, int sequenceNumber,
                                          std::optional<Platform::DateTime> archiveDate) {
  if (sequenceNumber <= 0 && !archiveDate) return CleanFullFilePath(fileName);
  const std::size_t slash = fileName.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
  const ArchivePathParts parts = ArchivePathParts::Of(fileName);
  const std::string format = ArchiveSuffixFormat();
  std::string suffix;
  try {
    suffix = FormatSuffix(format, sequenceNumber, archiveDate);
  } catch (...) {
    Internal::ExceptionHelper::HandleCaught(
        this,
        [&](const std::exception_ptr& error) {
          InternalLogger::Error(error,
                                "{0}: Failed to apply ArchiveSuffixFormat={1} using SequenceNumber={2} for file: '{3}'",
                                *this, format, sequenceNumber, fileName);
        },
        "BuildFullFilePath");
    suffix = Platform::Format(Platform::CultureInfo::InvariantCulture(), kSequenceSuffixDefault, sequenceNumber);
  }
  return CleanFullFilePath(folder + parts.baseName + suffix + parts.extension);
}

// ---- Triggers -----------------------------------------------------------------------------------

bool FileTarget::MustArchiveBySize(IFileAppender& appender) {
  const int64_t size = appender.FileSize();
  if (size == 0 || size + 1 < ArchiveAboveSize()) return false;
  InternalLogger::Debug("{0}: Archive because of filesize={1} of file: {2}", *this, size, appender.FilePath());
  return true;
}

bool FileTarget::MustArchiveEveryTimePeriod(IFileAppender& appender, const LogEventInfo& firstLogEvent) {
  if (appender.NextArchiveTime().Ticks() >= firstLogEvent.TimeStamp().Ticks()) return false;
  InternalLogger::Debug("{0}: Archive because of filetime of file: {1}", *this, appender.FilePath());
  return true;
}

Platform::DateTime FileTarget::CalculateNextArchiveEventTime(FileArchivePeriod period, Platform::DateTime time) {
  const Platform::DateTimeKind kind = time.Kind();
  const auto startOf = [kind](int64_t ticks) { return Platform::DateTime(ticks, kind); };
  try {
    switch (period) {
      case FileArchivePeriod::Year:
        return Platform::DateTime::SpecifyKind(Platform::DateTime(time.Year(), 1, 1).AddYears(1), kind);
      case FileArchivePeriod::Month:
        return Platform::DateTime::SpecifyKind(Platform::DateTime(time.Year(), time.Month(), 1).AddMonths(1), kind);
      case FileArchivePeriod::Day:
        return Platform::DateTime::SpecifyKind(time.Date().AddDays(1), kind);
      case FileArchivePeriod::Hour:
        return startOf(time.Ticks() - time.Ticks() % Platform::TimeSpan::TicksPerHour).AddHours(1);
      case FileArchivePeriod::Minute:
        return startOf(time.Ticks() - time.Ticks() % Platform::TimeSpan::TicksPerMinute).AddMinutes(1);
      case FileArchivePeriod::Sunday:
      case FileArchivePeriod::Monday:
      case FileArchivePeriod::Tuesday:
      case FileArchivePeriod::Wednesday:
      case FileArchivePeriod::Thursday:
      case FileArchivePeriod::Friday:
      case FileArchivePeriod::Saturday: {
        const int wanted = static_cast<int>(period) - static_cast<int>(FileArchivePeriod::Sunday);
        int days = (wanted - static_cast<int>(time.DayOfWeek()) + 7) % 7;
        if (days == 0) days = 7;
        return Platform::DateTime::SpecifyKind(time.Date().AddDays(days), kind);
      }
      default:
        break;
    }
  } catch (const Platform::ArgumentOutOfRangeException&) {
    // Past the largest date-time: never.
  }
  return Platform::DateTime::SpecifyKind(Platform::DateTime::MaxValue(), kind);
}

// ---- Turns at the folder -----------------------------------------------------------------------

namespace {
// Whether this thread is inside a turn (held, or gone on without). A plain flag: exit handlers
// close targets after the exiting thread's thread-local objects were destroyed.
thread_local bool tInFolderTurn = false;
}  // namespace

FileTarget::FolderTurn::FolderTurn(const FileTarget& target, const std::string& filePath) {
  constexpr auto kLongestWait = std::chrono::seconds(2);
  if (tInFolderTurn) return;
  const std::string folder = ArchivePathParts::Of(filePath).directory;
  if (folder.empty()) return;
  const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
  outermost_ = true;
  tInFolderTurn = true;
  try {
    folder_ = files->Open(folder, O_RDONLY | O_DIRECTORY);
    const auto until = std::chrono::steady_clock::now() + kLongestWait;
    for (;;) {
      const Platform::LockResult result = files->Lock(folder_, Platform::FileLockKind::Exclusive);
      if (result == Platform::LockResult::Locked) return;
      if (result == Platform::LockResult::Unsupported) break;
      if (std::chrono::steady_clock::now() >= until) {
        InternalLogger::Debug("{0}: Archiving without a turn, another writer keeps the folder's lock: {1}", target,
                              folder);
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  } catch (const Platform::Exception&) {
    // a folder that cannot be locked: no turns
  } catch (...) {
    tInFolderTurn = false;  // no object is left to end the turn
    throw;
  }
  folder_ = Platform::FileHandle();
}

FileTarget::FolderTurn::~FolderTurn() {
  if (outermost_) tInFolderTurn = false;
}

// ---- Handlers and the roll step -----------------------------------------------------------------

std::shared_ptr<IFileArchiveHandler> FileTarget::CreateFileArchiveHandler() {
  std::lock_guard lock(TargetLock());
  const int maxArchiveFiles = MaxArchiveFiles();
  if (maxArchiveFiles < 0 && MaxArchiveDays() == 0 && ArchiveAboveSize() == 0 && ArchiveEvery() == FileArchivePeriod::None) {
    const bool deleteOldFileOnStartup = DeleteOldFileOnStartup();
    const bool archiveOldFileOnStartup = ArchiveOldFileOnStartup();
    if (!deleteOldFileOnStartup && !archiveOldFileOnStartup) return DisabledFileArchiveHandler::Default();
    if (!archiveOldFileOnStartup) return std::make_shared<ZeroFileArchiveHandler>(*this);
  }
  if (maxArchiveFiles == 0) return std::make_shared<ZeroFileArchiveHandler>(*this);
  if (HasArchiveFileName()) return std::make_shared<LegacyArchiveFileNameHandler>(*this);
  return std::make_shared<RollingArchiveFileHandler>(*this);
}

FileTarget::OpenFileAppender FileTarget::RollArchiveFile(OpenFileAppender openFile, const std::string& fileName,
                                                         const LogEventInfo& firstLogEvent, bool wasOpen) {
  int lastSequenceNumber = -1;
  bool firstPass = true;
  bool dueByPeriod = false;
  // The period is looked at in the first pass only: a file opened by the roll is new, and an event
  // stamped far after the file's time (or a clock set back) would otherwise roll through every
  // number, one empty file each.
  const auto archivingDue = [&](IFileAppender& appender) {
    dueByPeriod = false;
    if (ArchiveAboveSize() > 0 && MustArchiveBySize(appender)) return true;
    dueByPeriod =
        firstPass && ArchiveEvery() != FileArchivePeriod::None && MustArchiveEveryTimePeriod(appender, firstLogEvent);
    return dueByPeriod;
  };
  // In a numbered log (app.txt, app_01.txt, ...) every writer writes the newest file. One that
  // opens its file by name would make its file again once the clean-up took it: such a file counts
  // as due, so that the writer goes to the newest one.
  const auto numbered = [this] {
    const IFileArchiveHandler& handler = FileArchiveHandler();
    return typeid(handler) == typeid(RollingArchiveFileHandler) && MaxArchiveFiles() != 1;
  };
  const auto lost = [&](IFileAppender& appender) {
    return dynamic_cast<MinimalFileLockingAppender*>(&appender) != nullptr && numbered() && !appender.VerifyFileExists();
  };
  std::optional<FolderTurn> turn;
  // What the look for the newest number listed serves this roll's clean-up, and nothing after it.
  struct ForgetListing {
    std::optional<FolderListing>& listing;
    ~ForgetListing() { listing.reset(); }
  } forgetListing{rollListing_};
  while (openFile && openFile.SequenceNumber != lastSequenceNumber &&
         (archivingDue(*openFile.FileAppender) || (firstPass && lost(*openFile.FileAppender)))) {
    // Due on what this writer knows of the file it holds; another process writing the same log may
    // have rolled that file already. In its turn the writer checks, follows such a roll and decides
    // on the file it finds: each file is rolled once, by the first writer to find it due. In a
    // numbered log that is the newest file, which the writer opens as it stands (nothing is cleaned
    // up for it); else the file the name names now.
    if (firstPass) {
      turn.emplace(*this, openFile.FileAppender->FilePath());
      const int newest = numbered() ? NewestSequenceNumber(fileName, openFile.SequenceNumber) : openFile.SequenceNumber;
      bool followed = true;
      if (newest != openFile.SequenceNumber) {
        InternalLogger::Debug("{0}: Following the roll to the newest file of: {1}", *this, fileName);
        CloseFile(fileName, openFile);
        openFile = OpenFileAt(fileName, newest);
      } else {
        followed = openFile.FileAppender->FollowRoll();
      }
      if (followed && !archivingDue(*openFile.FileAppender)) break;
    }
    lastSequenceNumber = openFile.SequenceNumber;
    const int next = lastSequenceNumber == INT32_MAX ? INT32_MAX : lastSequenceNumber + 1;
    // A suffix without the number ("_old", ".bak") names every numbered file alike. Such a suffix
    // moves the file instead (HasArchiveFileName), so this guards only against reopening the same
    // name for every number up to the largest int.
    if (lastSequenceNumber > 0 && BuildFullFilePath(fileName, next, std::nullopt) == openFile.FileAppender->FilePath()) {
      InternalLogger::Debug("{0}: Archive rolling stopped, because the next archive name is the same file: {1}", *this,
                            openFile.FileAppender->FilePath());
      break;
    }
    std::optional<Platform::DateTime> previousFileLastModified;
    if (HasArchiveFileName()) {
      IFileAppender& appender = *openFile.FileAppender;
      Platform::DateTime modified = appender.FileLastModified();
      const Platform::DateTime lastWrite = appender.LastWriteTime();
      if (modified > lastWrite &&
          (modified == appender.OpenStreamTime() || modified.Date() == firstLogEvent.TimeStamp().Date())) {
        modified = lastWrite;
      }
      // Lines of the old period written late (a batch handed over after the period ended) put the
      // last write in the new one: a file rolled by period is dated within its own period.
      if (dueByPeriod) {
        const Platform::DateTime periodEnd = appender.NextArchiveTime();
        if (modified.Ticks() >= periodEnd.Ticks()) modified = Platform::DateTime(periodEnd.Ticks() - 1, periodEnd.Kind());
      }
      previousFileLastModified = modified;
    }
    if (dueByPeriod) WaitForFileSystemClock(ArchiveEvery(), firstLogEvent);
    HoldRolledFile(openFile.FileAppender->FilePath());
    try {
      if (firstPass && wasOpen) {
        CloseFileWithFooter(fileName, openFile, true);
      } else {
        CloseFile(fileName, openFile);
      }
      firstPass = false;
      openFile = OpenFile(fileName, firstLogEvent, previousFileLastModified, next);
    } catch (...) {
      rolledFile_.reset();
      throw;
    }
    rolledFile_.reset();
  }
  return openFile;
}

void FileTarget::HoldRolledFile(const std::string& filePath) {
  rolledFile_.reset();
  try {
    const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
    Platform::FileHandle file = files->Open(filePath, O_RDONLY);
    const Platform::FileStatus status = files->Stat(file);
    rolledFile_.emplace(RolledFile{std::move(file), status});
  } catch (const Platform::Exception&) {
    // not there, or not readable: the handlers delete and move the name unchecked
  }
}

bool FileTarget::IsRolledFile(const Platform::FileStatus& status) const {
  std::lock_guard lock(TargetLock());
  return !rolledFile_ || SameFile(rolledFile_->status, status);
}

bool FileTarget::NamesRolledFile(const std::string& path) const {
  const std::optional<Platform::FileStatus> status = Platform::FileSystemAccess::Current()->Stat(path);
  return status && IsRolledFile(*status);
}

int FileTarget::RollToInitialSequenceNumber(const std::string& filePath) {
  try {
    const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
    const int64_t archiveAboveSize = ArchiveAboveSize();
    if (typeid(*this) == typeid(FileTarget) && archiveAboveSize > 0 && ArchiveEvery() == FileArchivePeriod::None &&
        !DeleteOldFileOnStartup() && !ArchiveOldFileOnStartup()) {
      const std::optional<Platform::FileStatus> status = files->Stat(filePath);
      if (status && status->size > 0 && status->size < archiveAboveSize) {
        InternalLogger::Debug("{0}: Archive rolling skipped because file-size={1} < ArchiveAboveSize for file: {2}",
                              *this, status->size, filePath);
        return 0;
      }
    }
    const std::vector<std::string> names = NumberedFileNames(filePath);
    if (names.empty()) return 0;

    if (DeleteOldFileOnStartup()) {
      const std::string directory = ArchivePathParts::Of(filePath).directory;
      RollingArchiveFileHandler deleter(*this);
      for (const std::string& name : names) deleter.DeleteOldArchiveFile(directory + "/" + name, "DeleteOldFileOnStartup=true");
      return 0;
    }

    int sequenceNumber = HighestSequenceNumber(filePath, names);
    if (ArchiveOldFileOnStartup() && sequenceNumber < INT32_MAX) ++sequenceNumber;
    return sequenceNumber;
  } catch (...) {
    Internal::ExceptionHelper::HandleCaught(this, [&](const std::exception_ptr& error) {
      InternalLogger::Warn(error, "{0}: Failed to resolve initial archive sequence number for file: {1}", *this, filePath);
    });
    return 0;
  }
}

int FileTarget::NewestSequenceNumber(const std::string& fileName, int sequenceNumber) {
  const std::string filePath = CleanFullFilePath(fileName);
  try {
    // A roll that cleans up reads the folder anyway: one listing serves both. Without a clean-up,
    // which alone deletes numbered files, another writer rolled past this file only where the name
    // after its number is there; only then is the folder read.
    const bool cleansUp = MaxArchiveFiles() >= 0 || MaxArchiveDays() > 0;
    if (!cleansUp) {
      if (sequenceNumber == INT32_MAX) return sequenceNumber;
      const std::string next = BuildFullFilePath(fileName, sequenceNumber + 1, std::nullopt);
      if (!Platform::FileSystemAccess::Current()->Stat(next)) return sequenceNumber;
    }
    return std::max(sequenceNumber, HighestSequenceNumber(filePath, NumberedFileNames(filePath, cleansUp)));
  } catch (const Platform::Exception&) {
    InternalLogger::Debug(std::current_exception(), "{0}: Failed to find the newest numbered file of: {1}", *this,
                          filePath);
    return sequenceNumber;
  }
}

std::vector<std::string> FileTarget::NumberedFileNames(const std::string& filePath, bool keepListing) {
  const ArchivePathParts parts = ArchivePathParts::Of(filePath);
  if (parts.directory.empty()) return {};
  const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
  const std::optional<Platform::FileStatus> folder = files->Stat(parts.directory);
  if (!folder || !folder->isDirectory) {
    InternalLogger::Debug("{0}: Archive Sequence Rolling found no files in directory: {1}", *this, parts.directory);
    return {};
  }
  const std::string wildcard = parts.baseName + "*" + parts.extension;
  std::vector<std::string> names;
  if (keepListing) {
    FolderListing listing{parts.directory, files->ListFiles(parts.directory, "*")};
    const auto matches = [&wildcard](const std::string& name) {
      return Platform::FileSystemAccess::MatchesWildcard(name, wildcard);
    };
    std::copy_if(listing.names.begin(), listing.names.end(), std::back_inserter(names), matches);
    rollListing_ = std::move(listing);
  } else {
    names = files->ListFiles(parts.directory, wildcard);
  }
  InternalLogger::Debug("{0}: Archive Sequence Rolling found {1} files matching wildcard {2} in directory: {3}", *this,
                        static_cast<int64_t>(names.size()), wildcard, parts.directory);
  // Only the names this target gives: app.log continues in app_03.log, never in app3.log or
  // app_2024-03-05.log.
  const ArchiveNamePattern ownNames = ArchiveNamePattern::Of(
      parts.fileName, std::vector<NameByte>(parts.baseName.size(), NameByte::Literal), {}, ArchiveSuffixFormat(), false);
  std::erase_if(names, [&ownNames](const std::string& name) { return !ownNames.Matches(name); });
  return names;
}

std::vector<std::string> FileTarget::ListArchiveFiles(const std::string& directory, std::string_view wildcard) {
  std::optional<FolderListing> listing = std::exchange(rollListing_, std::nullopt);
  if (!listing || listing->directory != directory) {
    return Platform::FileSystemAccess::Current()->ListFiles(directory, wildcard);
  }
  std::erase_if(listing->names, [wildcard](const std::string& name) {
    return !Platform::FileSystemAccess::MatchesWildcard(name, wildcard);
  });
  return std::move(listing->names);
}

int FileTarget::HighestSequenceNumber(const std::string& filePath, const std::vector<std::string>& names) {
  std::string probe = ArchivePathParts::Of(BuildFullFilePath(filePath, INT32_MAX, std::nullopt)).fileName;
  if (const std::size_t at = probe.find("2147483647"); at != std::string::npos) {
    probe = probe.substr(0, at) + "*" + probe.substr(at + 10);
  }
  const std::u16string wide = Platform::ToUtf16(probe);
  const std::size_t star = wide.find(u'*');
  const int start = star == std::u16string::npos ? -1 : static_cast<int>(star);
  const int tail = star == std::u16string::npos ? -1 : static_cast<int>(wide.size() - star);
  return FileInfoDateTime::ScanFileNamesForMaxSequenceNo(names, start, tail).value_or(0);
}

}  // namespace Inkwell::Targets
