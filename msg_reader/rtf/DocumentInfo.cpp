/*
 * Resets the information group: keywords are dropped and all four times get one shared reading of
 * the current time.
 */
#include "msg_reader/rtf/DocumentInfo.h"

namespace RivUroraz::Rtf {

void DocumentInfo::Clear() {
  items_.clear();
  const Platform::DateTimeOffset now = Platform::DateTimeOffset::Now();
  creationTime_ = now;
  revisionTime_ = now;
  printTime_ = now;
  backupTime_ = now;
}

}  // namespace RivUroraz::Rtf
