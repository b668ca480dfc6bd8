// LoggingConfigurationFileLoader: the log factory's configuration loader. The first time a
// factory's configuration is read it looks for an XML configuration file in the usual places and
// reads the first one found (XmlLoggingConfiguration).
//
// Candidates for the program /opt/quillon/bin/Quillon (no file name given), in order:
//   /opt/quillon/bin/Quillon.exe.inkwell, /opt/quillon/bin/Quillon.inkwell,
//   /opt/quillon/bin/Inkwell.config, /opt/quillon/bin/inkwell.config (the name lower-cased, as the
//   file system tells case apart), then the library's own file + ".inkwell" (the program again,
//   since the library is linked into it). The entry folder follows the base folder when it differs;
//   private bin folders, when the environment names any, come last but one.
//
// A missing file is a Debug line; a file that cannot be opened (input/output or access error) a
// Warn line, and the search goes on. A file that does not parse gives an empty configuration that
// still watches the file when its text asks for autoReload or is empty (as an in-place save leaves
// the file between its truncation and its write), unless the factory asks for exceptions or the
// file's text does (throwExceptions / throwConfigExceptions set true, found by a plain text scan):
// then that setting is switched on in the factory and the error escapes. The empty configuration
// also watches the other files the failed load tried to read (an include that does not parse, one
// past the size limit, a strict one that was missing) that asked for autoReload, so that correcting
// or making any of them reloads the file. Every file is stamped before it is read, and the empty
// configuration keeps the failed read's stamps: a save that lands while the file is loaded is
// reloaded once its watching starts, whether the load parsed or failed, while files that stay as
// they were read (a file still empty, an include still missing) reload nothing. A file is read once
// for one failure: the text that failed to parse is the text scanned, and a file whose failure
// escaped is not read again while nothing that load looked at has changed: the file itself, every
// include it named (found or not, at any depth) and every folder listed for a wildcard include,
// compared by size, last write and status change times (the factory asks again as long as it has
// no configuration; the same failure escapes again). Mending, adding or removing any of them makes
// the next request read the file again.
//
// The file is opened through the application environment, which never waits on what is not a
// regular file (AppEnvironmentWrapper::LoadTextFile): a FIFO put in its place is skipped like an
// unreadable file.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/LogFactory.h"

namespace Inkwell::Internal {
class IAppEnvironment;
}

namespace Inkwell::Config {

class LoggingConfiguration;

class LoggingConfigurationFileLoader final : public ILoggingConfigurationLoader {
 public:
  static constexpr std::string_view kDefaultConfigFileName = "Inkwell.config";

  // `appEnvironment`: where the program is and how files are read (none: the process's own).
  explicit LoggingConfigurationFileLoader(std::shared_ptr<Internal::IAppEnvironment> appEnvironment = nullptr);

  // The first candidate of the factory (its own list when set) that loads; none when none does.
  std::shared_ptr<LoggingConfiguration> Load(LogFactory& logFactory) override;
  // A relative or blank name is searched among the candidates for it; an absolute path alone.
  std::shared_ptr<LoggingConfiguration> Load(LogFactory& logFactory, std::optional<std::string_view> fileName);

  std::vector<std::string> GetDefaultCandidateConfigFilePaths(std::optional<std::string_view> fileName) override;

  // Whether the text holds name="value" (or name='value'), ignoring case, nothing between '=' and
  // the quote, the value True or False.
  static bool ScanForBooleanParameter(std::string_view text, std::string_view name, bool value);

 private:
  std::shared_ptr<LoggingConfiguration> TryLoadFromFilePaths(LogFactory& logFactory,
                                                             const std::vector<std::string>& candidates);
  bool TryLoadLoggingConfiguration(LogFactory& logFactory, const std::string& path,
                                   std::shared_ptr<LoggingConfiguration>& configuration);
  // Paths a load looked at, each with its size, last write and status change times before it was
  // read (none: nothing there).
  using LookedAt = std::vector<std::pair<std::string, std::optional<std::array<int64_t, 3>>>>;
  // `lookedAt` receives the paths the load looked at, also when it fails.
  std::shared_ptr<LoggingConfiguration> LoadXmlLoggingConfigurationFile(LogFactory& logFactory, const std::string& path,
                                                                        LookedAt& lookedAt);
  // The empty configuration standing in for the file at `path` that failed to load: it watches the
  // file with `autoReload`, and the other files its load tried as they asked (`filesRead`), each
  // compared with the stamp that load took before its read (`lookedAt`).
  std::shared_ptr<LoggingConfiguration> CreateEmptyDefaultConfig(
      LogFactory& logFactory, const std::string& path, bool autoReload,
      std::span<const std::pair<std::string, bool>> filesRead, const LookedAt& lookedAt);
  // Scans the text of a file that failed to load: throwExceptions / throwConfigExceptions set true
  // (only for invalid XML) switch that setting on and give true; autoReload set true sets autoReload.
  static bool ThrowXmlConfigExceptions(LogFactory& logFactory, std::string_view text, bool invalidXml, bool& autoReload);
  static bool MustThrow(const LogFactory& logFactory, const std::exception_ptr& error);
  std::vector<std::string> GetAppSpecificInkwellLocations(const std::string& base, const std::string& entry) const;
  std::vector<std::string> GetPrivateBinPathInkwellLocations(const std::string& base, const std::string& file,
                                                             const std::string& lower) const;

  // The last file whose failure escaped, with what its load looked at.
  struct FailedLoad {
    std::string path;
    LookedAt lookedAt;
    std::exception_ptr error;
  };
  // Whether every path still looks as it did.
  static bool Unchanged(const LookedAt& lookedAt);

  std::shared_ptr<Internal::IAppEnvironment> appEnvironment_;
  std::mutex failedLock_;
  std::optional<FailedLoad> failed_;
};

}  // namespace Inkwell::Config
