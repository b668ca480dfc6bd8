// IFileAppender: how a file target holds one open file (FileAppenders.h has the three kinds).
//
// The target uses an appender only under its lock. Times are the time source's (Time::TimeSource).
//   FilePath          the full path the appender writes to
//   OpenStreamTime    when the appender was made
//   LastWriteTime     when it last wrote (the exclusive appender moves it at most once a second)
//   FileLastModified  the file's last modification as far as the appender knows
//   NextArchiveTime   when archiving by period is due (the largest date-time: never)
//   FileSize          bytes (0 for the discarding appender)
//   Write/Flush/Dispose, VerifyFileExists (false once the file is gone)
//   FollowRoll        asked when archiving looks due on what the appender knows: another writer may
//                     have rolled the file already (its file has no name any more, or the name names
//                     another file). Then the appender opens the name again, takes that file's birth
//                     time and size, and answers true: the target decides again, on that file. An
//                     appender that reads its file by name answers true too (what it read may be old).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/DateTime.h"

namespace Inkwell::Targets {

class IFileAppender {
 public:
  virtual ~IFileAppender() = default;

  virtual const std::string& FilePath() const = 0;
  virtual Platform::DateTime OpenStreamTime() const = 0;
  virtual Platform::DateTime LastWriteTime() const = 0;
  virtual Platform::DateTime FileLastModified() = 0;
  virtual Platform::DateTime NextArchiveTime() = 0;
  virtual int64_t FileSize() = 0;
  virtual void Write(std::span<const uint8_t> bytes) = 0;
  virtual void Flush() = 0;
  virtual void Dispose() = 0;
  virtual bool VerifyFileExists() = 0;
  virtual bool FollowRoll() = 0;
  // The file path.
  std::string ToString() const { return FilePath(); }
};

}  // namespace Inkwell::Targets
