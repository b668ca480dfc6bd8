#include "logging/config/LoggingConfigurationFileLoader.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "logging/InternalLogger.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/XmlLoggingConfiguration.h"
#include "logging/config/XmlParserException.h"
#include "logging/internal/AppEnvironmentWrapper.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/IAppEnvironment.h"
#include "logging/internal/PathHelpers.h"
#include "logging/internal/PlatformDetector.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/TextReader.h"

namespace Inkwell::Config {
namespace {

using Internal::ExceptionHelper;
using Internal::PathHelpers;

// An absolute `file` replaces `folder` entirely, following std::filesystem's operator/.
std::string Combine(const std::string& folder, const std::string& file) {
  return (std::filesystem::path(folder) / std::filesystem::path(file)).string();
}

// Whether the failure, or the failure inside it, is the XML parser's.
bool IsInvalidXml(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const XmlParserException&) {
    return true;
  } catch (const Platform::Exception& exception) {
    // Only one level of inner exception is examined; a parser error nested deeper counts as not
    // invalid XML.
    if (!exception.InnerException()) return false;
    try {
      std::rethrow_exception(exception.InnerException());
    } catch (const XmlParserException&) {
      return true;
    } catch (...) {
      return false;
    }
  } catch (...) {
  }
  return false;
}

}  // namespace

// A null environment is replaced by the process's own, so `appEnvironment_` is never null
// afterwards.
LoggingConfigurationFileLoader::LoggingConfigurationFileLoader(std::shared_ptr<Internal::IAppEnvironment> appEnvironment)
    : appEnvironment_(appEnvironment ? std::move(appEnvironment) : std::make_shared<Internal::AppEnvironmentWrapper>()) {}

std::shared_ptr<LoggingConfiguration> LoggingConfigurationFileLoader::Load(LogFactory& logFactory) {
  return Load(logFactory, std::nullopt);
}

std::shared_ptr<LoggingConfiguration> LoggingConfigurationFileLoader::Load(LogFactory& logFactory,
                                                                           std::optional<std::string_view> fileName) {
  if (!fileName || Platform::IsNullOrWhiteSpace(*fileName) || !std::filesystem::path(*fileName).is_absolute()) {
    const std::optional<std::string_view> name =
        fileName && !fileName->empty() ? fileName : std::optional<std::string_view>();
    return TryLoadFromFilePaths(logFactory, logFactory.GetCandidateConfigFilePaths(name));
  }
  std::shared_ptr<LoggingConfiguration> configuration;
  // On failure the absolute path leaves `configuration` null or throws; no other candidates are
  // tried.
  TryLoadLoggingConfiguration(logFactory, std::string(*fileName), configuration);
  return configuration;
}

std::shared_ptr<LoggingConfiguration> LoggingConfigurationFileLoader::TryLoadFromFilePaths(
    LogFactory& logFactory, const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    std::shared_ptr<LoggingConfiguration> configuration;
    // A missing or skipped candidate returns false and the search moves on; the first success ends
    // it.
    if (TryLoadLoggingConfiguration(logFactory, candidate, configuration)) return configuration;
  }
  return nullptr;
}

bool LoggingConfigurationFileLoader::MustThrow(const LogFactory& logFactory, const std::exception_ptr& error) {
  if (ExceptionHelper::MustBeRethrown(error)) return true;
  // Errors that must always escape do so. Otherwise the factory's throwConfigExceptions setting
  // decides when it is set, and throwExceptions when it is not.
  return logFactory.ThrowConfigExceptions().value_or(logFactory.ThrowExceptions());
}

bool LoggingConfigurationFileLoader::Unchanged(const LookedAt& lookedAt) {
  // Each path's current stamp is compared with the one taken before its read, so a file that
  // appears, disappears or is rewritten counts as changed. An empty list counts as unchanged.
  return std::all_of(lookedAt.begin(), lookedAt.end(),
                     [](const auto& entry) { return XmlLoggingConfiguration::StampOf(entry.first) == entry.second; });
}

bool LoggingConfigurationFileLoader::TryLoadLoggingConfiguration(LogFactory& logFactory, const std::string& path,
                                                                 std::shared_ptr<LoggingConfiguration>& configuration) {
  // A file whose failure escaped is not read again while nothing its load looked at has changed:
  // the factory asks again for as long as it has no configuration, and the same failure escapes
  // again.
  std::optional<FailedLoad> failed;
  {
    std::lock_guard<std::mutex> guard(failedLock_);
    // The kept failure is copied under the lock, so the stamp comparison and the rethrow happen
    // outside it. A failure kept for another path is ignored.
    if (failed_ && failed_->path == path) failed = failed_;
  }
  const std::exception_ptr earlier = failed && Unchanged(failed->lookedAt) ? failed->error : nullptr;
  // The throw setting is checked again: if the factory no longer asks for exceptions, the file is
  // read anew even though it is unchanged.
  if (earlier && MustThrow(logFactory, earlier)) {
    InternalLogger::Debug("Config file location failed to load and is unchanged since: {0}", path);
    std::rethrow_exception(earlier);
  }
  LookedAt lookedAt;
  try {
    // A missing file is not an error: false lets the next candidate be tried.
    if (!appEnvironment_->FileExists(path)) {
      InternalLogger::Debug("No file exists at candidate config file location: {0}", path);
      return false;
    }
    configuration = LoadXmlLoggingConfigurationFile(logFactory, path, lookedAt);
    return true;
  } catch (const Platform::UnauthorizedAccessException&) {
    InternalLogger::Warn(std::current_exception(), "Skipping inaccessible config file location: {0}", path);
  } catch (const Platform::IOException&) {
    InternalLogger::Warn(std::current_exception(), "Skipping invalid config file location: {0}", path);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    // A failure the configuration already wrote is not written again.
    if (ExceptionHelper::IsLoggedToInternalLogger(error)) {
      InternalLogger::Error("Failed loading from config file location: {0}", path);
    } else {
      InternalLogger::Error(error, "Failed loading from config file location: {0}", path);
    }
    // Only failures that escape are kept, each replacing the previous one, together with the
    // stamps taken before the read, for the check at the top.
    if (MustThrow(logFactory, error)) {
      std::lock_guard<std::mutex> guard(failedLock_);
      failed_ = FailedLoad{path, std::move(lookedAt), error};
      throw;
    }
  }
  // On false the caller never receives a half-built configuration.
  configuration.reset();
  return false;
}

std::shared_ptr<LoggingConfiguration> LoggingConfigurationFileLoader::LoadXmlLoggingConfigurationFile(
    LogFactory& logFactory, const std::string& path, LookedAt& lookedAt) {
  InternalLogger::Debug("Reading config from XML file: {0}", path);
  // Made first and filled after: the file is stamped before the read, as the configuration stamps
  // the files it reads itself (a change while the file is read shows as a later difference), and
  // what a failed load looked at stays readable.
  auto configuration = std::make_shared<XmlLoggingConfiguration>(&logFactory);
  configuration->RecordLookAt(path);
  lookedAt = configuration->FilesLookedAt();
  // Opening errors (missing access, input/output) pass to the caller, which skips the file.
  // Read once: parsed, and scanned for its settings when the parse fails.
  const std::string text = appEnvironment_->LoadTextFile(path)->ReadToEnd();
  try {
    Platform::StringReader reader(text);
    configuration->LoadFromTextReader(reader, path);
    return configuration;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // This is taken again after the failure to add the includes and folders the parse went on to
    // touch; the copy taken before the read already holds the main file.
    lookedAt = configuration->FilesLookedAt();
    const std::vector<std::pair<std::string, bool>> filesRead = configuration->FilesRead();
    configuration.reset();
    // When the factory already throws, the error escapes before the text is scanned, so the file's
    // own settings are not applied.
    if (ExceptionHelper::MustBeRethrownImmediately(error) || MustThrow(logFactory, error)) throw;
    // An empty text cannot say whether it asks for autoReload: it is what an in-place save leaves
    // between its truncation and its write, so the file is watched as if it asked. The completed
    // save differs from the stamp taken before the read and is reloaded; a file that stays empty
    // keeps its stamp and raises no event.
    bool autoReload = text.empty();
    // The throw settings are only honoured for XML parse errors; other failures only get the
    // autoReload scan.
    if (ThrowXmlConfigExceptions(logFactory, text, IsInvalidXml(error), autoReload)) throw;
    return CreateEmptyDefaultConfig(logFactory, path, autoReload, filesRead, lookedAt);
  }
}

std::shared_ptr<LoggingConfiguration> LoggingConfigurationFileLoader::CreateEmptyDefaultConfig(
    LogFactory& logFactory, const std::string& path, bool autoReload,
    std::span<const std::pair<std::string, bool>> filesRead, const LookedAt& lookedAt) {
  // E.g. autoReload true builds "<inkwell autoReload='True'></inkwell>" under the failed file's
  // path, so that path is the file watched.
  auto empty = std::make_shared<XmlLoggingConfiguration>(
      std::string("<inkwell autoReload='") + (autoReload ? "True" : "False") + "'></inkwell>", path, &logFactory);
  // Compared with the failed read's stamps, not with this text's: a save that completes after the
  // read is reloaded.
  empty->AddFilesRead(filesRead, lookedAt);
  return empty;
}

bool LoggingConfigurationFileLoader::ThrowXmlConfigExceptions(LogFactory& logFactory, std::string_view text,
                                                              bool invalidXml, bool& autoReload) {
  if (invalidXml) {
    // throwExceptions is checked first: when both are set, only it is switched on. Either one
    // returning true makes the caller rethrow.
    if (ScanForBooleanParameter(text, "throwExceptions", true)) {
      logFactory.SetThrowExceptions(true);
      return true;
    }
    if (ScanForBooleanParameter(text, "throwConfigExceptions", true)) {
      logFactory.SetThrowConfigExceptions(true);
      return true;
    }
  }
  // autoReload is only ever raised here, never lowered, so an empty text stays watched.
  if (ScanForBooleanParameter(text, "autoReload", true)) autoReload = true;
  return false;
}

bool LoggingConfigurationFileLoader::ScanForBooleanParameter(std::string_view text, std::string_view name, bool value) {
  const std::string_view word = value ? "true" : "false";
  // Both sides are lower-cased, so case is ignored. For name "throwExceptions", true and a single
  // quote, the needle is "throwexceptions='true", which also matches inside comments and needs no
  // closing quote.
  const std::string lowerText = Platform::ToLowerInvariant(text);
  const std::string lowerName = Platform::ToLowerInvariant(name);
  for (const char quote : {'"', '\''}) {
    const std::string needle = lowerName + "=" + quote + std::string(word);
    if (lowerText.find(needle) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> LoggingConfigurationFileLoader::GetDefaultCandidateConfigFilePaths(
    std::optional<std::string_view> fileName) {
  std::vector<std::string> candidates;
  // Trailing separators are trimmed so that joins stay single, e.g. "/srv/base//" becomes
  // "/srv/base".
  const std::string base(PathHelpers::TrimDirectorySeparators(appEnvironment_->AppDomainBaseDirectory()));
  const std::string entry(PathHelpers::TrimDirectorySeparators(appEnvironment_->EntryAssemblyLocation()));
  // Program-specific names are only tried when no file name is given.
  if (!fileName) {
    for (std::string& path : GetAppSpecificInkwellLocations(base, entry)) candidates.push_back(std::move(path));
  }
  const std::string file = fileName ? std::string(*fileName) : std::string(kDefaultConfigFileName);
  // Lower-cased without regard to the user's culture: "Inkwell.config" must not become a dotless i.
  const std::string lower = Platform::ToLowerInvariant(file);
  // A lower-case second spelling is added only when it differs and the platform is not Win32, e.g.
  // "Inkwell.config" adds "inkwell.config" while "logging.xml" adds nothing.
  const bool caseSensitive = file != lower && !Internal::PlatformDetector::IsWin32();
  if (!base.empty()) {
    candidates.push_back(Combine(base, file));
    if (caseSensitive) candidates.push_back(Combine(base, lower));
  }
  // An entry folder equal to the base folder, ignoring case, is skipped so the same path is not
  // tried twice.
  if (!entry.empty() && !Platform::EqualsOrdinalIgnoreCase(entry, base)) {
    candidates.push_back(Combine(entry, file));
    if (caseSensitive) candidates.push_back(Combine(entry, lower));
  }
  // Without a base folder, the bare name is tried as given.
  if (base.empty()) {
    candidates.push_back(file);
    if (caseSensitive) candidates.push_back(lower);
  }
  // Passing an empty `lower` tells the private bin folders to add no second spelling.
  for (std::string& path : GetPrivateBinPathInkwellLocations(base, file, caseSensitive ? lower : std::string())) {
    candidates.push_back(std::move(path));
  }
  if (!fileName) {
    // The library is linked into the program, so its own file is the program's.
    const std::string library = appEnvironment_->CurrentProcessFilePath();
    if (!library.empty()) candidates.push_back(library + ".inkwell");
  }
  return candidates;
}

std::vector<std::string> LoggingConfigurationFileLoader::GetAppSpecificInkwellLocations(const std::string& base,
                                                                                        const std::string& entry) const {
  std::vector<std::string> candidates;
  const std::string configFile = appEnvironment_->AppDomainConfigurationFile();
  // When a configuration file is named, only its derived names are used and the entry-based names
  // below are skipped.
  if (!Platform::IsNullOrWhiteSpace(configFile)) {
    candidates.push_back(std::filesystem::path(configFile).replace_extension(".inkwell").string());
    if (const auto vshost = configFile.find(".vshost."); vshost != std::string::npos) {
      std::string plain = configFile;
      // The eight characters of ".vshost." become ".", e.g. "App.vshost.exe.config" becomes
      // "App.exe.config" and then "App.exe.inkwell".
      plain.replace(vshost, 8, ".");
      candidates.push_back(std::filesystem::path(plain).replace_extension(".inkwell").string());
    }
    return candidates;
  }
  // The entry folder is preferred, and the base folder is used when it is empty.
  const std::string folder = entry.empty() ? base : entry;
  if (PathHelpers::IsTempDir(folder, appEnvironment_->UserTempFilePath())) {
    const std::string process = appEnvironment_->CurrentProcessFilePath();
    if (!process.empty()) candidates.push_back(process + ".inkwell");
  }
  const std::string entryFile = appEnvironment_->EntryAssemblyFileName();
  if (!folder.empty() && !entryFile.empty()) {
    const std::string stem = std::filesystem::path(entryFile).stem().string();
    // E.g. "app.dll" in "/srv/entry" gives "/srv/entry/app.exe.inkwell" and then
    // "/srv/entry/app.dll.inkwell".
    if (!stem.empty()) candidates.push_back(Combine(folder, stem + ".exe.inkwell"));
    candidates.push_back(Combine(folder, entryFile + ".inkwell"));
  }
  return candidates;
}

std::vector<std::string> LoggingConfigurationFileLoader::GetPrivateBinPathInkwellLocations(const std::string& base,
                                                                                           const std::string& file,
                                                                                           const std::string& lower) const {
  std::vector<std::string> candidates;
  for (const std::string& path : appEnvironment_->AppDomainPrivateBinPath()) {
    const std::string folder(PathHelpers::TrimDirectorySeparators(path));
    // Blank folders are skipped, and so is the base folder, which is already listed.
    if (Platform::IsNullOrWhiteSpace(folder) || Platform::EqualsOrdinalIgnoreCase(folder, base)) continue;
    candidates.push_back(Combine(folder, file));
    if (!lower.empty()) candidates.push_back(Combine(folder, lower));
  }
  return candidates;
}

}  // namespace Inkwell::Config
