// TEMPORARY stand-ins for the archiving members of FileTarget until FileTargetArchiving.cpp
// arrives: no archiving happens, every file keeps its plain name.
#include <memory>
#include <optional>
#include <string>

#include "logging/targets/FileTarget.h"

namespace Inkwell::Targets {

namespace {

// Handler that CreateFileArchiveHandler returns: it moves no file and always answers 0.
class NoArchiving final : public IFileArchiveHandler {
 public:
  int ArchiveBeforeOpenFile(const std::string&, const LogEventInfo&, std::optional<Platform::DateTime>, int) override {
    return 0;
  }
};

}  // namespace

// Returns the appender it was given, so the caller keeps writing to the same open file and no roll
// happens.
FileTarget::OpenFileAppender FileTarget::RollArchiveFile(OpenFileAppender openFile, const std::string&,
                                                         const LogEventInfo&, bool) {
  return openFile;
}

// Neither size nor period ever calls for a roll here; both checks answer false whatever the
// appender holds.
bool FileTarget::MustArchiveBySize(IFileAppender&) { return false; }

bool FileTarget::MustArchiveEveryTimePeriod(IFileAppender&, const LogEventInfo&) { return false; }

// Any period, None included, gives DateTime::MaxValue, the latest representable time.
Platform::DateTime FileTarget::CalculateNextArchiveEventTime(FileArchivePeriod, Platform::DateTime) {
  return Platform::DateTime::MaxValue();
}

// The sequence number and date are ignored: number 2 with any date still yields the cleaned plain
// file path.
std::string FileTarget::BuildFullFilePath(const std::string& fileName, int, std::optional<Platform::DateTime>) {
  return CleanFullFilePath(fileName);
}

std::shared_ptr<IFileArchiveHandler> FileTarget::CreateFileArchiveHandler() { return std::make_shared<NoArchiving>(); }

// True only once SetArchiveFileName stored a non-null layout.
bool FileTarget::HasArchiveFileName() const { return archiveFileName_ != nullptr; }

int FileTarget::RollToInitialSequenceNumber(const std::string&) { return 0; }

std::optional<std::string> FileTarget::ArchiveDateFormat() const { return archiveDateFormat_; }
void FileTarget::SetArchiveDateFormat(std::optional<std::string> value) { archiveDateFormat_ = std::move(value); }
// An unset numbering reads as "Sequence".
std::string FileTarget::ArchiveNumbering() const { return archiveNumbering_.value_or("Sequence"); }
void FileTarget::SetArchiveNumbering(std::optional<std::string> value) { archiveNumbering_ = std::move(value); }
// An unset suffix reads as "_{0:00}".
std::string FileTarget::ArchiveSuffixFormat() const { return archiveSuffixFormat_.value_or("_{0:00}"); }
void FileTarget::SetArchiveSuffixFormat(std::optional<std::string> value) { archiveSuffixFormat_ = std::move(value); }
std::shared_ptr<Layouts::Layout> FileTarget::ArchiveFileName() const { return archiveFileName_; }
void FileTarget::SetArchiveFileName(std::shared_ptr<Layouts::Layout> value) {
  archiveFileName_ = std::move(value);
  // Runs after the new layout is stored, so the reset happens with the new archive name in place.
  ResetFileArchiveHandler();
}

}  // namespace Inkwell::Targets
