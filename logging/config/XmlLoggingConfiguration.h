// XmlLoggingConfiguration: a logging configuration read from an XML file or XML text. The root is
// either <inkwell> or <configuration> holding <inkwell> children; the sections are those of
// LoggingConfigurationParser plus <include file="..." ignoreErrors="..."/>, which reads another
// file (or every file matching a wildcard name) into the same configuration.
//
// Files: every file read is recorded once with its autoReload flag (the flag of the file that
// included it unless it sets its own), in the order first read; an included file is recorded before
// it is read, so one that fails to read or parse is recorded (and watched) too, and so is a strict
// include that is missing (the load fails there; an optional one missing is not). A file whose
// <inkwell> element was taken in is not read again, which ends include cycles; one that failed
// before (unreadable, no XML, another root) is tried again by a later include.
// Paths compare exactly: on Linux "a.config" and "A.config" are
// two files. Apart from that, every path a load looks at (the main file, each include whether
// found or not, each folder listed for a wildcard) is kept with its stamp taken before it is read,
// also when the load fails part way (FilesLookedAt): a caller tells from it whether anything the
// load depended on has changed since. Includes nest at most kMaxIncludeDepth files deep; a deeper
// include fails like a missing one (ignoreErrors applies).
//
// Size: one load reads at most AppEnvironmentWrapper::kMaxConfigFileLength bytes (8 MiB), the main
// file and every file it includes together, in the order they are read (a main text handed over
// as a reader or as text counts one byte per character). A file that would take it past that is
// given up with ConfigFileTooLargeException, as a file past the limit on its own is: an include
// with ignoreErrors is skipped with a Warn, and later includes that fit are still read; any other
// fails the load.
//
// Include names: "${var}" references are expanded, then the rest is rendered once as a layout
// without an event; a relative name is taken from the including file's folder (from the current
// folder for text without a file). A name holding '*' that names no file is a wildcard over that
// folder: matching files in ordinal name order, none matching is fine. With ignoreErrors a file of
// the listing that fails is skipped as a failing include is, and the others are still read.
//
// Errors: any failure of the main text becomes InkwellConfigurationException
// "Failed loading Inkwell configuration. <message>  FilePath: <file>", written at Error and thrown.
//
// Example:
//   auto configuration = std::make_shared<XmlLoggingConfiguration>(
//       Platform::StreamReader("/opt/quillon/bin/Inkwell.config"), "/opt/quillon/bin/Inkwell.config", factory.get());
//   factory->SetConfiguration(configuration);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/config/LoggingConfigurationParser.h"

namespace Platform {
class TextReader;
}

namespace Inkwell::Config {

class XmlLoggingConfiguration : public LoggingConfigurationParser {
 public:
  static constexpr std::size_t kMaxIncludeDepth = 64;

  // What a file (or folder) looks like: its size, last write and status change times (ticks);
  // none when no regular file or folder is there.
  using FileStamp = std::optional<std::array<int64_t, 3>>;
  static FileStamp StampOf(const std::string& path);

  // An empty configuration (the starting point of a reload).
  explicit XmlLoggingConfiguration(Inkwell::LogFactory* logFactory = nullptr,
                                   ConfigurationItemFactory* itemFactory = nullptr);
  // Reads the document from the reader; `fileName` (blank: none) is the file it came from.
  XmlLoggingConfiguration(Platform::TextReader& xmlSource, std::optional<std::string> fileName,
                          Inkwell::LogFactory* logFactory = nullptr, ConfigurationItemFactory* itemFactory = nullptr);
  // Reads the document from text; empty text raises ArgumentNullException ("xmlContents").
  XmlLoggingConfiguration(std::string_view xmlContents, std::optional<std::string> fileName,
                          Inkwell::LogFactory* logFactory = nullptr, ConfigurationItemFactory* itemFactory = nullptr);
  ~XmlLoggingConfiguration() override;

  // Reads the file (UTF-8 unless a byte-order mark says otherwise) into this configuration.
  void LoadFromXmlFile(const std::string& fileName);
  // Reads the document from the reader into this configuration; `fileName` as for the constructor.
  // Unlike the constructor it leaves the object to the caller when it fails (see FilesLookedAt).
  void LoadFromTextReader(Platform::TextReader& xmlSource, std::optional<std::string> fileName);

  // Full paths of the files read that asked to be watched, in the order first read.
  std::vector<std::string> AutoReloadFileNames() const;
  // Every file read, with its autoReload flag, in the order first read; a file is recorded before
  // it is read, so one that failed to read or parse is there too, as is a strict include missing.
  const std::vector<std::pair<std::string, bool>>& FilesRead() const noexcept { return filesRead_; }
  // Records the files not recorded yet as read, with their flags, and the paths `lookedAt` with
  // their stamps, in place of any this configuration took: an empty configuration standing in for a
  // load that failed watches the files that load tried, and compares each with what it was before
  // that load read it.
  void AddFilesRead(std::span<const std::pair<std::string, bool>> files,
                    std::span<const std::pair<std::string, FileStamp>> lookedAt);
  // Every path looked at while loading (full paths, each once, in the order first met), with its
  // stamp taken before it was read or listed.
  const std::vector<std::pair<std::string, FileStamp>>& FilesLookedAt() const noexcept { return filesLookedAt_; }
  // Records the path as looked at, with its stamp as it is now, unless it is recorded already. The
  // loads here call it before they read a file or list a folder; a caller that reads the main file
  // itself for LoadFromTextReader calls it before its read.
  void RecordLookAt(const std::string& path);
  // The main file's full path, none for text without a file.
  const std::optional<std::string>& MainFilePath() const noexcept { return mainFilePath_; }

  // A new configuration read again from the main file (KeepVariablesOnReload carries the variables
  // over); none when this configuration has no main file (nothing to read again). Failures propagate
  // (ObjectDisposedException once the factory it was made for is destroyed); `attempt`, when given,
  // receives the new configuration before it is read, so that what a failed read tried stays
  // readable (FilesRead, FilesLookedAt).
  std::shared_ptr<LoggingConfiguration> ReloadConfiguration(
      std::shared_ptr<XmlLoggingConfiguration>* attempt = nullptr);

  // The base text, then ", AutoReload=true, FilePath=" or ", FilePath=", then the main file path.
  std::string ToString() const override;

  // Made active in a factory (or, with none, no longer active): starts, refreshes or stops the
  // factory's file watcher for AutoReloadFileNames (see AutoReloadConfigFileWatcher).
  void OnConfigurationAssigned(const ILogFactoryExceptionSettings* logFactory) override;

 protected:
  bool ParseInkwellSection(const ElementPtr& element) override;

 private:
  // `counted`: the reader's text was counted against the limit as it was read from its file.
  void ParseFromTextReader(Platform::TextReader& reader, std::optional<std::string> fileName, bool counted);
  void ParseTopLevel(const LoggingConfigurationElementPtr& root, const std::optional<std::string>& filePath,
                     bool autoReloadDefault);
  void ParseInkwellElement(const LoggingConfigurationElementPtr& element, const std::optional<std::string>& filePath,
                           bool autoReloadDefault);
  void ParseIncludeElement(ValidatedConfigurationElement& element, const std::optional<std::string>& baseDirectory,
                           bool autoReloadDefault);
  // `name` and `ignoreErrors`: those of the include, for a file of the listing that fails.
  void IncludeConfigFilesByMask(const std::string& folder, const std::string& mask, bool autoReloadDefault,
                                const std::string& name, bool ignoreErrors);
  void IncludeNewConfigFile(const std::string& path, bool autoReloadDefault);
  const std::pair<std::string, bool>* FindFile(const std::string& fullPath) const;
  void RecordFile(const std::string& fullPath, bool autoReload);
  // Records an included file as tried but not taken in (yet): a later include tries it again.
  void RecordUnreadFile(const std::string& fullPath, bool autoReload);

  std::vector<std::pair<std::string, bool>> filesRead_;
  std::vector<std::pair<std::string, FileStamp>> filesLookedAt_;
  // Included files recorded whose <inkwell> element was not taken in (yet): full paths.
  std::vector<std::string> unreadFiles_;
  std::vector<std::string> currentFiles_;
  std::optional<std::string> mainFilePath_;
  std::size_t bytesRead_ = 0;  // by this load, of kMaxConfigFileLength
};

}  // namespace Inkwell::Config
