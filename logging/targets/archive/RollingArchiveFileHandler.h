// RollingArchiveFileHandler: numbers the active file itself (app.txt, then app_01.txt, app_02.txt
// ...). Before each open old files are cleaned up (with MaxArchiveFiles 0 or 1 writing restarts in
// the plain file); a first open continues in the highest-numbered file found
// (FileTarget::RollToInitialSequenceNumber).
#pragma once

#include "logging/targets/archive/BaseFileArchiveHandler.h"

namespace Inkwell::Targets {

class RollingArchiveFileHandler : public BaseFileArchiveHandler {
 public:
  using BaseFileArchiveHandler::BaseFileArchiveHandler;

  int ArchiveBeforeOpenFile(const std::string& newFileName, const LogEventInfo& firstLogEvent,
                            std::optional<Platform::DateTime> previousFileLastModified, int newSequenceNumber) override;
};

}  // namespace Inkwell::Targets
