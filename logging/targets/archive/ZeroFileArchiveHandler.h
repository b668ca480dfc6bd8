// ZeroFileArchiveHandler: keeps no archives. Before each open the file is deleted (with
// DeleteOldFileOnStartup on a first open and a name that differs between the names of its naming,
// a date or a process id in it: every file of the naming), so writing starts again in a new plain file.
#pragma once

#include "logging/targets/archive/BaseFileArchiveHandler.h"

namespace Inkwell::Targets {

class ZeroFileArchiveHandler final : public BaseFileArchiveHandler {
 public:
  using BaseFileArchiveHandler::BaseFileArchiveHandler;

  int ArchiveBeforeOpenFile(const std::string& newFileName, const LogEventInfo& firstLogEvent,
                            std::optional<Platform::DateTime> previousFileLastModified, int newSequenceNumber) override;

 private:
  bool DeleteOldArchiveFiles(const std::string& filePath, const std::string& renderedName, const LogEventInfo& logEvent,
                             bool initialFileOpen);
};

}  // namespace Inkwell::Targets
