/*
 * Describes the file target to a module builder: its archive-period enum, then the class under a
 * qualified name with the header/footer layout target as its base and a target attribute named
 * "File". Each configurable setting becomes a named property. Most properties bind the target's
 * getter and setter member pointers directly. Lambdas adapt those whose values are shared
 * pointers, optionals, strings or a const reference, moving the value into the setter.
 * ArchiveNumbering additionally maps an empty string to an absent value.
 */
#include <memory>
#include <optional>
#include <string>

#include "logging/targets/FileTarget.h"
#include "logging/targets/Target.h"
#include "platform/ModuleBuilder.h"

namespace Inkwell::Targets {

// Adds the enum and class descriptions to the module passed in; nothing is returned.
void DescribeFileTarget(Platform::ModuleBuilder& module) {
  using LayoutPtr = std::shared_ptr<Layouts::Layout>;
  using EncodingPtr = std::shared_ptr<const Platform::Encoding>;
  using OptionalText = std::optional<std::string>;

  module.Enum<FileArchivePeriod>();
  // The LineEnding getter lambda declares its return type as a const reference; without it, the
  // lambda would deduce a by-value return and copy the mode. The other lambdas take their argument
  // by value and move it into the setter.
  module.Class<FileTarget>("Inkwell.Targets.FileTarget")
      .Base<TargetWithLayoutHeaderAndFooter>()
      .Attribute(kTargetAttribute, {"File"})
      .Property(
          "FileName", [](const FileTarget& target) { return target.FileName(); },
          [](FileTarget& target, LayoutPtr value) { target.SetFileName(std::move(value)); })
      .Property("CreateDirs", &FileTarget::CreateDirs, &FileTarget::SetCreateDirs)
      .Property("DeleteOldFileOnStartup", &FileTarget::DeleteOldFileOnStartup, &FileTarget::SetDeleteOldFileOnStartup)
      .Property("ReplaceFileContentsOnEachWrite", &FileTarget::ReplaceFileContentsOnEachWrite,
                &FileTarget::SetReplaceFileContentsOnEachWrite)
      .Property("KeepFileOpen", &FileTarget::KeepFileOpen, &FileTarget::SetKeepFileOpen)
      .Property("EnableFileDelete", &FileTarget::EnableFileDelete, &FileTarget::SetEnableFileDelete)
      .Property(
          "LineEnding", [](const FileTarget& target) -> const LineEndingMode& { return target.LineEnding(); },
          [](FileTarget& target, const LineEndingMode& value) { target.SetLineEnding(value); })
      .Property("AutoFlush", &FileTarget::AutoFlush, &FileTarget::SetAutoFlush)
      .Property("OpenFileCacheSize", &FileTarget::OpenFileCacheSize, &FileTarget::SetOpenFileCacheSize)
      .Property("OpenFileCacheTimeout", &FileTarget::OpenFileCacheTimeout, &FileTarget::SetOpenFileCacheTimeout)
      .Property("OpenFileFlushTimeout", &FileTarget::OpenFileFlushTimeout, &FileTarget::SetOpenFileFlushTimeout)
      .Property("BufferSize", &FileTarget::BufferSize, &FileTarget::SetBufferSize)
      .Property(
          "Encoding", [](const FileTarget& target) { return target.Encoding(); },
          [](FileTarget& target, EncodingPtr value) { target.SetEncoding(std::move(value)); })
      .Property("DiscardAll", &FileTarget::DiscardAll, &FileTarget::SetDiscardAll)
      .Property("WriteBom", &FileTarget::WriteBom, &FileTarget::SetWriteBom)
      .Property("ArchiveOldFileOnStartup", &FileTarget::ArchiveOldFileOnStartup,
                &FileTarget::SetArchiveOldFileOnStartup)
      .Property("WriteHeaderWhenInitialFileNotEmpty", &FileTarget::WriteHeaderWhenInitialFileNotEmpty,
                &FileTarget::SetWriteHeaderWhenInitialFileNotEmpty)
      .Property(
          "ArchiveDateFormat", [](const FileTarget& target) { return target.ArchiveDateFormat(); },
          [](FileTarget& target, OptionalText value) { target.SetArchiveDateFormat(std::move(value)); })
      .Property("ArchiveAboveSize", &FileTarget::ArchiveAboveSize, &FileTarget::SetArchiveAboveSize)
      .Property("ArchiveEvery", &FileTarget::ArchiveEvery, &FileTarget::SetArchiveEvery)
      .Property(
          "ArchiveFileName", [](const FileTarget& target) { return target.ArchiveFileName(); },
          [](FileTarget& target, LayoutPtr value) { target.SetArchiveFileName(std::move(value)); })
      .Property("MaxArchiveFiles", &FileTarget::MaxArchiveFiles, &FileTarget::SetMaxArchiveFiles)
      .Property("MaxArchiveDays", &FileTarget::MaxArchiveDays, &FileTarget::SetMaxArchiveDays)
      .Property(
          "ArchiveNumbering", [](const FileTarget& target) { return target.ArchiveNumbering(); },
          [](FileTarget& target, std::string value) {
            // An empty string from configuration clears the setting with an empty optional instead
            // of storing "". Any other text is stored as given.
            target.SetArchiveNumbering(value.empty() ? OptionalText() : OptionalText(std::move(value)));
          })
      .Property(
          "ArchiveSuffixFormat", [](const FileTarget& target) { return target.ArchiveSuffixFormat(); },
          [](FileTarget& target, std::string value) { target.SetArchiveSuffixFormat(std::move(value)); })
      .Property("WriteFooterOnArchivingOnly", &FileTarget::WriteFooterOnArchivingOnly,
                &FileTarget::SetWriteFooterOnArchivingOnly);
}

}  // namespace Inkwell::Targets
