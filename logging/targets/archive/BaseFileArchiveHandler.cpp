#include "logging/targets/archive/BaseFileArchiveHandler.h"

#include <fcntl.h>

#include <cstdint>
#include <exception>
#include <vector>

#include "logging/InternalLogger.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/PlatformDetector.h"
#include "logging/targets/FileTarget.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/FileSystemAccess.h"
#include "platform/Format.h"

namespace Inkwell::Targets {

namespace {

bool FileExists(Platform::FileSystemAccess& files, const std::string& path) {
  try {
    const std::optional<Platform::FileStatus> status = files.Stat(path);
    return status && !status->isDirectory;
  } catch (const Platform::Exception&) {
    return false;
  }
}

bool DirectoryExists(Platform::FileSystemAccess& files, const std::string& path) {
  const std::optional<Platform::FileStatus> status = files.Stat(path);
  return status && status->isDirectory;
}

}  // namespace

BaseFileArchiveHandler::BaseFileArchiveHandler(FileTarget& target) : target_(target) {}

bool BaseFileArchiveHandler::DeleteOldFilesBeforeArchive(const std::string& directory, const std::string& wildcard,
                                                         bool firstOpen, bool readSequenceNumbers,
                                                         std::optional<std::string_view> excludedFileName) {
  if (wildcard.empty() || directory.empty()) return false;
  try {
    const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
    if (!DirectoryExists(*files, directory)) {
      InternalLogger::Debug("{0}: Archive Cleanup found no files matching wildcard {1} in directory: {2}", target_,
                            wildcard, directory);
      return false;
    }
    const std::vector<std::string> names = files->ListFiles(directory, wildcard);
    InternalLogger::Debug("{0}: Archive Cleanup found {1} files matching wildcard {2} in directory: {3}", target_,
                          static_cast<int64_t>(names.size()), wildcard, directory);
    if (names.empty()) return false;

    const int maxArchiveFiles = target_.MaxArchiveFiles();
    const int maxArchiveDays = target_.MaxArchiveDays();
    const bool deleteOldFileOnStartup = target_.DeleteOldFileOnStartup();
    int keep;
    if (firstOpen && (!target_.ArchiveOldFileOnStartup() || deleteOldFileOnStartup)) {
      keep = deleteOldFileOnStartup ? 0 : maxArchiveFiles;
    } else {
      keep = maxArchiveFiles > 0 ? maxArchiveFiles - 1 : maxArchiveFiles;
    }
    std::string reason;
    if (firstOpen && deleteOldFileOnStartup) {
      reason = "DeleteOldFileOnStartup=true";
    } else if (maxArchiveFiles < 0 && maxArchiveDays > 0) {
      reason = Platform::Format(Platform::CultureInfo::InvariantCulture(), "MaxArchiveDays={0}", maxArchiveDays);
    } else {
      reason = Platform::Format(Platform::CultureInfo::InvariantCulture(), "MaxArchiveFiles={0}", maxArchiveFiles);
    }

    const WildcardPosition at = WildcardPosition::Of(wildcard);
    const std::vector<FileInfoDateTime> chosen = FileInfoDateTime::CleanupFiles(
        directory, names, keep, maxArchiveDays, at.star, at.tail, readSequenceNumbers, excludedFileName);
    for (const FileInfoDateTime& file : chosen) DeleteOldArchiveFile(file.FullName(), reason);
    return !chosen.empty();
  } catch (...) {
    Internal::ExceptionHelper::HandleCaught(&target_, [&](const std::exception_ptr& error) {
      InternalLogger::Warn(error, "{0}: Failed to cleanup archive folder: {1}  {2}", target_, directory, wildcard);
    });
    return false;
  }
}

bool BaseFileArchiveHandler::DeleteOldArchiveFile(const std::string& filePath, std::string_view reason) {
  const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
  for (int attempt = 1; attempt <= 3; ++attempt) {
    try {
      InternalLogger::Info("{0}: Cleanup file archive {1}. Delete file: '{2}'.", target_, reason, filePath);
      target_.CloseOpenFileBeforeArchiveCleanup(filePath);
      files->Unlink(filePath);
      return true;
    } catch (const Platform::DirectoryNotFoundException&) {
      InternalLogger::Debug(std::current_exception(), "{0}: Failed to delete old file as directory not found: '{1}'",
                            target_, filePath);
      return true;
    } catch (const Platform::FileNotFoundException&) {
      InternalLogger::Debug(std::current_exception(), "{0}: Failed to delete old file as file not found: '{1}'",
                            target_, filePath);
      return true;
    } catch (const Platform::IOException&) {
      const std::exception_ptr error = std::current_exception();
      InternalLogger::Debug(error, "{0}: Failed to delete old file, maybe file is locked: '{1}'", target_, filePath);
      if (!FileExists(*files, filePath)) return true;
      if (attempt == 3 && Internal::ExceptionHelper::MustBeRethrown(error, &target_)) throw;
      target_.RetrySleep(attempt * 10);
    } catch (...) {
      Internal::ExceptionHelper::HandleCaught(&target_, [&](const std::exception_ptr& error) {
        InternalLogger::Warn(error, "{0}: Failed to delete old archive file: '{1}'.", target_, filePath);
      });
      return false;
    }
  }
  return false;
}

void BaseFileArchiveHandler::FixWindowsFileSystemTunneling(const std::string& filePath) {
  if (!Internal::PlatformDetector::IsWin32()) return;
  try {
    const std::shared_ptr<Platform::FileSystemAccess> files = Platform::FileSystemAccess::Current();
    if (FileExists(*files, filePath)) return;
    Platform::FileHandle file = files->Open(filePath, O_RDWR | O_CREAT | O_EXCL);
    files->Close(file);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Debug(error, "{0}: Failed to refresh CreationTimeUtc for FileName: {1}", target_, filePath);
  }
}

}  // namespace Inkwell::Targets
