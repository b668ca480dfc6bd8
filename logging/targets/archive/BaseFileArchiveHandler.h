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
  // (FileInfoDateTime::CleanupFiles), keeping what the target's options say: on a first open
  // (unless only ArchiveOldFileOnStartup is on) 0 under DeleteOldFileOnStartup, else
  // MaxArchiveFiles; before an archive is made MaxArchiveFiles - 1. Returns whether any file was
  // chosen. A failure is written as Warn and swallowed unless the exception policy says otherwise.
  bool DeleteOldFilesBeforeArchive(const std::string& directory, const std::string& wildcard, bool firstOpen,
                                   bool readSequenceNumbers, std::optional<std::string_view> excludedFileName,
                                   const ArchiveNamePattern& ownNames);

  // Deletes one file, up to three attempts (waiting attempt x 10 ms after each I/O failure, through
  // the target's retry sleeper). A file
  // or folder already gone counts as deleted. Closes the target's open file of the same name first.
  bool DeleteOldArchiveFile(const std::string& filePath, std::string_view reason);

  // Windows gives a file created under the name of a file deleted just before the old creation
  // time; there the new file is created and stamped now. Nothing elsewhere.
  void FixWindowsFileSystemTunneling(const std::string& filePath);

  // The clean-up wildcard of filePath, the cleaned path of renderedName that `layout` rendered, and
  // whether a renderer wrote a digit of its base name. Clean-up must find only what this target's
  // naming can have produced: a digit of the layout's own text stays literal ("svc1.log" looks for
  // svc1*.log, not svc*.log, which would take another target's svc2.log), while dates and numbers
  // that renderers write still become "*". A layout whose text does not line up with the name
  // (not a SimpleLayout, say) counts as rendered throughout.
  // `literal` holds one flag per byte of the base name, set where the layout wrote its own text
  // (empty when that is not known).
  struct CleanupWildcard {
    std::string wildcard;
    bool renderedDigit = false;
    std::vector<bool> literal;
  };
  static CleanupWildcard GetCleanupWildcard(const std::string& filePath, std::string_view renderedName,
                                            const Layouts::Layout* layout);

  // The names this target gives the file of filePath and its archives: the file-name layout's own
  // text (`literal`, as GetCleanupWildcard finds it), the target's ArchiveSuffixFormat, with a
  // date when the archives are named with one.
  ArchiveNamePattern OwnNames(const std::string& filePath, const std::vector<bool>& literal, bool dated) const;

 protected:
  FileTarget& target_;
};

}  // namespace Inkwell::Targets
