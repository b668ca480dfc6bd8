// File: msg_reader/rtf/DocumentInfo.h
//
// DocumentInfo: what the "\info" group of an RTF document tells: keyword to text, and the creation,
// revision, print and backup times (the current time until the group gives one).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/DateTimeOffset.h"

namespace RivUroraz::Rtf {

class DocumentInfo {
 public:
  DocumentInfo() { Clear(); }

  // Clear: no keywords; every time the current time.
  void Clear();

  const std::map<std::string, std::string, std::less<>>& Items() const noexcept { return items_; }
  // Set: stores `text` under `keyword` (a repeated keyword keeps the last text).
  void Set(std::string keyword, std::string text) { items_.insert_or_assign(std::move(keyword), std::move(text)); }

  const Platform::DateTimeOffset& CreationTime() const noexcept { return creationTime_; }
  void SetCreationTime(const Platform::DateTimeOffset& value) noexcept { creationTime_ = value; }
  const Platform::DateTimeOffset& RevisionTime() const noexcept { return revisionTime_; }
  void SetRevisionTime(const Platform::DateTimeOffset& value) noexcept { revisionTime_ = value; }
  const Platform::DateTimeOffset& PrintTime() const noexcept { return printTime_; }
  void SetPrintTime(const Platform::DateTimeOffset& value) noexcept { printTime_ = value; }
  const Platform::DateTimeOffset& BackupTime() const noexcept { return backupTime_; }
  void SetBackupTime(const Platform::DateTimeOffset& value) noexcept { backupTime_ = value; }

 private:
  std::map<std::string, std::string, std::less<>> items_;
  Platform::DateTimeOffset creationTime_;
  Platform::DateTimeOffset revisionTime_;
  Platform::DateTimeOffset printTime_;
  Platform::DateTimeOffset backupTime_;
};

}  // namespace RivUroraz::Rtf
