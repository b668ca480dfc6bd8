// ZeroFileArchiveHandler: keeps no archives. Before each open the file is deleted (with
// DeleteOldFileOnStartup on a first open and a name holding a digit that a renderer wrote: every
// file matching the clean-up wildcard), so writing starts again in a new plain file.
#pragma once

#include "logging/targets/archive/BaseFileArchiveHandler.h"

namespace Inkwell::Targets {

class ZeroFileArchiveHandler final : public BaseFileArchiveHandler {
 public:
  using BaseFileArchiveHandler::BaseFileArchiveHandler;

  int ArchiveBeforeOpenFile(const std::string& newFileName, const LogEventInfo& firstLogEvent,
                            std::optional<Platform::DateTime> previousFileLastModified, int newSequenceNumber) override;

 private:
  bool DeleteOldArchiveFiles(const std::string& filePath, const std::string& renderedName, bool initialFileOpen);
};

}  // namespace Inkwell::Targets
