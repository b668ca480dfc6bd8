// BaseFileArchiveHandler: what the archive handlers share: deleting old files so that at most
// MaxArchiveFiles remain and none is older than MaxArchiveDays, and deleting one file with retries.
//
// Every member runs under the target lock, on the writing thread. Other processes may write,
// rename or delete the same files, so each step re-checks what it finds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/targets/archive/ArchiveNamePattern.h"
#include "logging/targets/archive/FileInfoDateTime.h"
#include "logging/targets/archive/IFileArchiveHandler.h"

namespace Inkwell::Layouts {
class Layout;
}

namespace Inkwell::Targets {

class FileTarget;

class BaseFileArchiveHandler : public IFileArchiveHandler {
 public:
  explicit BaseFileArchiveHandler(FileTarget& target);

  // Deletes the files of directory matching wildcard that the target's own naming gives (ownNames:
  // other files that the wildcard finds are never candidates) and that the clean-up selects
  // (FileInfoDateTime::CleanupFiles, never excludedFileName), keeping what the target's options say:
  // on a first open (unless only ArchiveOldFileOnStartup is on) 0 under DeleteOldFileOnStartup,
  // else MaxArchiveFiles; before an archive is made MaxArchiveFiles - 1. With readSequenceNumbers
  // the wildcard's one "*" marks where names hold their number (and a letter there leaves the name
  // out). rolledFileName: the file the target rolls (not on a first open), deleted as rolled when
  // chosen. Returns whether any file was chosen. A failure is written as Warn and swallowed unless
  // the exception policy says otherwise.
  bool DeleteOldFilesBeforeArchive(const std::string& directory, const std::string& wildcard, bool firstOpen,
                                   bool readSequenceNumbers, std::optional<std::string_view> excludedFileName,
                                   const ArchiveNamePattern& ownNames,
                                   std::optional<std::string_view> rolledFileName = std::nullopt);

  // Deletes one file, up to three attempts (waiting attempt x 10 ms after each I/O failure, through
  // the target's retry sleeper). A file or folder already gone counts as deleted. Closes the
  // target's open file of the same name first. A file that a writer holds open (another target,
  // another process: its exclusive lock cannot be taken at once) is left with an Info line, and
  // the answer is false; unless `rolled`: the file that the target rolls, whose other writers open
  // the name again at their next write. That one goes only while the name still names the file the
  // roll closed (FileTarget::NamesRolledFile): a new file that another writer's roll put there stays.
  bool DeleteOldArchiveFile(const std::string& filePath, std::string_view reason, bool rolled = false);

  // Windows gives a file created under the name of a file deleted just before the old creation
  // time; there the new file is created and stamped now. Nothing elsewhere.
  void FixWindowsFileSystemTunneling(const std::string& filePath);

  // The clean-up wildcard of filePath, the cleaned path of renderedName that `layout` rendered for
  // logEvent, and whether its file name holds what differs between the names of its naming: what
  // renderers of time or of the run wrote there (NameByte::Date), before or after the last dot. The
  // layout's own text and what other renderers wrote stay as they are ("${logger}-${shortdate}.log"
  // as Worker1-2024-03-05.log looks for Worker1-*.log, never for Worker*-*.log, which would take
  // Worker2's files). Which renderer's text changes how is its own to say
  // (LayoutRenderer::Variance: a wrapper or a ${var} answers for what it holds; a ${var:name} alone
  // is read as its variable's layout, so that a date beside other text in it varies); which bytes
  // it wrote is found by rendering the renderers of time and of the run again for logEvent and
  // lining their texts and the layout's own text up with the name. A layout whose text does not
  // line up with the name (not a SimpleLayout, say) stands for itself throughout. `kinds` holds one
  // entry per byte of the file name (empty when not known); `dates` what each renderer of time or
  // of the run can write where it wrote (DateText), so that a day's or a month's name stands for
  // the others and never for other words ("app-Tuesday.log" is not "app-errors.log"), and a date's
  // digits for as many as it writes ("app-20240305.log" is not "app-202403.log").
  struct CleanupWildcard {
    std::string wildcard;
    bool varies = false;
    std::vector<NameByte> kinds;
    std::vector<DateText> dates;
  };
  static CleanupWildcard GetCleanupWildcard(const std::string& filePath, std::string_view renderedName,
                                            const Layouts::Layout* layout, const LogEventInfo& logEvent);

  // The names this target gives the file of filePath and its archives: the file-name layout's own
  // text and what its renderers wrote and can write (as GetCleanupWildcard finds them), the
  // target's ArchiveSuffixFormat, with a date when the archives are named with one.
  ArchiveNamePattern OwnNames(const std::string& filePath, const CleanupWildcard& cleanup, bool dated) const;

 protected:
  FileTarget& target_;
};

}  // namespace Inkwell::Targets
