// IFileArchiveHandler: what a file target asks before it opens a file (FileTarget::OpenFile).
//
// ArchiveBeforeOpenFile gets the file name as rendered (before it is made a full path), the first
// event of the write, the previous file's time (only when the target has an archive file name)
// and the new sequence number (0 for a first open, the previous number + 1 when the roll step
// reopens the file). It may archive or delete files and returns the sequence number the file is
// opened with. Handlers are called under the target lock.
#pragma once

#include <optional>
#include <string>

#include "logging/LogEventInfo.h"
#include "platform/DateTime.h"

namespace Inkwell::Targets {

class IFileArchiveHandler {
 public:
  virtual ~IFileArchiveHandler() = default;

  virtual int ArchiveBeforeOpenFile(const std::string& newFileName, const LogEventInfo& firstLogEvent,
                                    std::optional<Platform::DateTime> previousFileLastModified,
                                    int newSequenceNumber) = 0;
};

}  // namespace Inkwell::Targets
