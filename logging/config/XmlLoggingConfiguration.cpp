#include "logging/config/XmlLoggingConfiguration.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/LogFactory.h"
#include "logging/LogManager.h"
#include "logging/config/AutoReloadConfigFileWatcher.h"
#include "logging/config/XmlParser.h"
#include "logging/config/XmlParserConfigurationElement.h"
#include "logging/internal/AppEnvironmentWrapper.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/Guard.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Exception.h"
#include "platform/FileSystemAccess.h"
#include "platform/Text.h"
#include "platform/TextReader.h"

namespace Inkwell::Config {
namespace {

using Internal::ExceptionHelper;
using Extensions = LoggingConfigurationElementExtensions;

std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

std::string Combine(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / std::filesystem::path(name)).string();
}

// The file that was too large to read, when that is the failure.
std::optional<std::string> TooLargeFile(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Internal::ConfigFileTooLargeException& tooLarge) {
    return tooLarge.FileName();
  } catch (...) {
  }
  return std::nullopt;
}

// An include named `name` failed: written to the internal log, then skipped with ignoreErrors, else
// thrown on inside "Error when including '<name>'.".
void IncludeFailed(const std::exception_ptr& error, const std::string& name, bool ignoreErrors) {
  if (ExceptionHelper::MustBeRethrownImmediately(error)) std::rethrow_exception(error);
  if (ignoreErrors) {
    // A file past what the load may still read (or without an end) was given up there.
    if (const std::optional<std::string> file = TooLargeFile(error)) {
      InternalLogger::Warn(error, "Skipping included file '{0}' as it is too large", *file);
      return;
    }
  }
  const std::string message = "Error when including '" + name + "'.";
  // A failure of a nested include was written where it happened: each including file adds its
  // name to the exception, not another copy of the whole chain to the internal log.
  if (!ExceptionHelper::IsLoggedToInternalLogger(error)) InternalLogger::Error(error, "{0}", message);
  if (ignoreErrors) return;
  const std::exception_ptr failure = std::make_exception_ptr(Inkwell::InkwellConfigurationException(message, error));
  if (ExceptionHelper::IsLoggedToInternalLogger(error)) ExceptionHelper::MarkAsLoggedToInternalLogger(failure);
  std::rethrow_exception(failure);
}

// Only a regular file counts: a FIFO, a device or /dev/stdin could block the start for ever.
bool FileExists(const std::string& path) {
  const auto status = Platform::FileSystemAccess::Current()->Stat(path);
  return status.has_value() && status->isRegularFile;
}

LoggingConfigurationElementPtr ReadRoot(Platform::TextReader& reader) {
  XmlParser parser(reader);
  return std::make_shared<XmlParserConfigurationElement>(parser.LoadDocument(), false);
}

// A text handed over as a reader counts against its configuration's limit by its characters (each
// of them at least one byte of whatever file the text came from).
class CountingReader final : public Platform::TextReader {
 public:
  CountingReader(Platform::TextReader& reader, std::size_t& bytesRead, std::string name)
      : reader_(reader), bytesRead_(bytesRead), readBefore_(bytesRead), name_(std::move(name)) {}

  int32_t Peek() override { return reader_.Peek(); }
  int32_t Read() override {
    const int32_t next = reader_.Read();
    if (next >= 0 && ++bytesRead_ > Internal::AppEnvironmentWrapper::kMaxConfigFileLength) {
      throw Internal::ConfigFileTooLargeException(name_, readBefore_);
    }
    return next;
  }

 private:
  Platform::TextReader& reader_;
  std::size_t& bytesRead_;
  const std::size_t readBefore_;
  const std::string name_;
};

// Sets the value of `path` in entries kept in the order first met, adding it when missing.
template <typename Value>
void SetOrAdd(std::vector<std::pair<std::string, Value>>& entries, const std::string& path, Value value) {
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == path; });
  if (found != entries.end()) {
    found->second = std::move(value);
  } else {
    entries.emplace_back(path, std::move(value));
  }
}

}  // namespace

XmlLoggingConfiguration::XmlLoggingConfiguration(Inkwell::LogFactory* logFactory, ConfigurationItemFactory* itemFactory)
    : LoggingConfigurationParser(logFactory, itemFactory) {}

XmlLoggingConfiguration::XmlLoggingConfiguration(Platform::TextReader& xmlSource, std::optional<std::string> fileName,
                                                 Inkwell::LogFactory* logFactory, ConfigurationItemFactory* itemFactory)
    : LoggingConfigurationParser(logFactory, itemFactory) {
  ParseFromTextReader(xmlSource, std::move(fileName), false);
}

XmlLoggingConfiguration::XmlLoggingConfiguration(std::string_view xmlContents, std::optional<std::string> fileName,
                                                 Inkwell::LogFactory* logFactory, ConfigurationItemFactory* itemFactory)
    : LoggingConfigurationParser(logFactory, itemFactory) {
  Internal::Guard::ThrowIfNullOrEmpty(xmlContents, "xmlContents");
  Platform::StringReader reader{std::string(xmlContents)};
  ParseFromTextReader(reader, std::move(fileName), false);
}

XmlLoggingConfiguration::~XmlLoggingConfiguration() = default;

XmlLoggingConfiguration::FileStamp XmlLoggingConfiguration::StampOf(const std::string& path) {
  try {
    const auto status = Platform::FileSystemAccess::Current()->Stat(path);
    if (!status || !(status->isRegularFile || status->isDirectory)) return std::nullopt;
    return std::array<int64_t, 3>{status->size, status->lastWriteTimeUtc.Ticks(), status->changeTimeUtc.Ticks()};
  } catch (...) {
    if (ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
    return std::nullopt;
  }
}

void XmlLoggingConfiguration::LoadFromXmlFile(const std::string& fileName) {
  // Stamped before the read: a change while the file is read shows as a later difference.
  if (!Platform::IsNullOrWhiteSpace(fileName)) RecordLookAt(fileName);
  ParseFromTextReader(*Internal::AppEnvironmentWrapper::ReadRegularTextFile(fileName, bytesRead_), fileName, true);
}

void XmlLoggingConfiguration::LoadFromTextReader(Platform::TextReader& xmlSource, std::optional<std::string> fileName) {
  ParseFromTextReader(xmlSource, std::move(fileName), false);
}

void XmlLoggingConfiguration::ParseFromTextReader(Platform::TextReader& reader, std::optional<std::string> fileName,
                                                  bool counted) {
  try {
    mainFilePath_ = Platform::IsNullOrWhiteSpace(fileName)
                        ? std::nullopt
                        : std::optional<std::string>(Platform::FileSystemAccess::FullPath(*fileName));
    if (mainFilePath_) RecordLookAt(*mainFilePath_);
    LoggingConfigurationElementPtr root;
    if (counted) {
      root = ReadRoot(reader);
    } else {
      CountingReader counting(reader, bytesRead_, mainFilePath_ ? *fileName : std::string());
      root = ReadRoot(counting);
    }
    if (mainFilePath_) {
      InternalLogger::Info("Loading Inkwell config from XML file: {0}", *mainFilePath_);
    } else {
      fileName.reset();
    }
    ParseTopLevel(root, fileName, false);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    const std::string message = Platform::ExceptionMessage(error);
    const std::string file = fileName.value_or(std::string());
    // Two spaces before FilePath: the text other tools match on.
    const std::exception_ptr failure = std::make_exception_ptr(Inkwell::InkwellConfigurationException(
        "Failed loading Inkwell configuration. " + message + " " + (file.empty() ? std::string() : " FilePath: " + file),
        error));
    // Written once: a cause already written (by a failing include) is not repeated.
    if (ExceptionHelper::IsLoggedToInternalLogger(error)) {
      InternalLogger::Error("{0}", Platform::ExceptionMessage(failure));
      ExceptionHelper::MarkAsLoggedToInternalLogger(failure);
    } else {
      InternalLogger::Error(failure, "{0}", Platform::ExceptionMessage(failure));
    }
    std::rethrow_exception(failure);
  }
}

void XmlLoggingConfiguration::ParseTopLevel(const LoggingConfigurationElementPtr& root,
                                            const std::optional<std::string>& filePath, bool autoReloadDefault) {
  Extensions::AssertName(root.get(), {"inkwell", "configuration"});
  if (Extensions::MatchesName(root.get(), "configuration")) {
    InternalLogger::Trace("ParseConfigurationElement");
    for (const LoggingConfigurationElementPtr& child : Extensions::FilterChildren(*root, "inkwell")) {
      ParseInkwellElement(child, filePath, autoReloadDefault);
    }
  } else {
    ParseInkwellElement(root, filePath, autoReloadDefault);
  }
}

void XmlLoggingConfiguration::ParseInkwellElement(const LoggingConfigurationElementPtr& element,
                                                  const std::optional<std::string>& filePath, bool autoReloadDefault) {
  InternalLogger::Trace("ParseInkwellElement");
  Extensions::AssertName(element.get(), {"inkwell"});
  const bool autoReload = Extensions::GetOptionalBooleanValue(*element, "autoReload", autoReloadDefault);
  std::optional<std::string> baseDirectory;
  const bool pushed = !Platform::IsNullOrWhiteSpace(filePath);
  if (pushed) {
    const std::string fullPath = Platform::FileSystemAccess::FullPath(*filePath);
    RecordFile(fullPath, autoReload);
    std::erase(unreadFiles_, fullPath);
    currentFiles_.push_back(*filePath);
    baseDirectory = FolderOf(fullPath);
  }
  try {
    LoadConfig(element, baseDirectory);
  } catch (...) {
    if (pushed) currentFiles_.pop_back();
    throw;
  }
  if (pushed) currentFiles_.pop_back();
}

bool XmlLoggingConfiguration::ParseInkwellSection(const ElementPtr& element) {
  if (!Extensions::MatchesName(element.get(), "include")) return LoggingConfigurationParser::ParseInkwellSection(element);
  std::optional<std::string> baseDirectory;
  bool autoReloadDefault = false;
  if (!currentFiles_.empty()) {
    const std::string fullPath = Platform::FileSystemAccess::FullPath(currentFiles_.back());
    if (const auto* entry = FindFile(fullPath)) autoReloadDefault = entry->second;
    baseDirectory = FolderOf(fullPath);
  }
  ParseIncludeElement(*element, baseDirectory, autoReloadDefault);
  return true;
}

void XmlLoggingConfiguration::ParseIncludeElement(ValidatedConfigurationElement& element,
                                                  const std::optional<std::string>& baseDirectory,
                                                  bool autoReloadDefault) {
  Extensions::AssertName(&element, {"include"});
  const std::string name = Extensions::GetRequiredValue(element, "file", "inkwell");
  const bool ignoreErrors = Extensions::GetOptionalBooleanValue(element, "ignoreErrors", false);
  try {
    std::string file = ExpandSimpleVariables(name);
    file = Layouts::SimpleLayout::Evaluate(file, this);
    const std::string fullName = baseDirectory ? Combine(*baseDirectory, file) : file;
    RecordLookAt(fullName);
    if (FileExists(fullName)) {
      InternalLogger::Debug("Including file '{0}'", fullName);
      IncludeNewConfigFile(fullName, autoReloadDefault);
    } else if (file.find('*') != std::string::npos) {
      IncludeConfigFilesByMask(baseDirectory.value_or("."), file, autoReloadDefault, name, ignoreErrors);
    } else if (ignoreErrors) {
      InternalLogger::Debug("Skipping included file '{0}' as it can't be found", fullName);
    } else {
      // Recorded as tried, as an include that fails to read is: the load that fails here watches
      // it, so that the file made again is read.
      RecordUnreadFile(Platform::FileSystemAccess::FullPath(fullName), autoReloadDefault);
      throw Platform::FileNotFoundException("Included file not found: " + fullName, fullName);
    }
  } catch (...) {
    IncludeFailed(std::current_exception(), name, ignoreErrors);
  }
}

void XmlLoggingConfiguration::IncludeConfigFilesByMask(const std::string& folder, const std::string& mask,
                                                       bool autoReloadDefault, const std::string& name,
                                                       bool ignoreErrors) {
  std::string directory = folder;
  std::string pattern = mask;
  const std::filesystem::path maskPath(mask);
  if (maskPath.is_absolute()) {
    directory = maskPath.parent_path().string();
    pattern = maskPath.filename().string();
    if (directory.empty()) {
      InternalLogger::Warn("directory is empty for include of '{0}'", mask);
      return;
    }
    if (pattern.empty()) {
      InternalLogger::Warn("filename is empty for include of '{0}'", mask);
      return;
    }
  } else if (maskPath.has_parent_path()) {
    // "sub/*.config": the folder part belongs to the listing, the name part is the wildcard.
    directory = Combine(folder, maskPath.parent_path().string());
    pattern = maskPath.filename().string();
  }
  RecordLookAt(directory);
  for (const std::string& fileName : Platform::FileSystemAccess::Current()->ListFiles(directory, pattern)) {
    try {
      IncludeNewConfigFile(Combine(directory, fileName), autoReloadDefault);
    } catch (...) {
      // With ignoreErrors each file that fails is skipped as a failing include is; the others are
      // still read.
      if (!ignoreErrors) throw;
      IncludeFailed(std::current_exception(), name, true);
    }
  }
}

void XmlLoggingConfiguration::IncludeNewConfigFile(const std::string& path, bool autoReloadDefault) {
  const std::string fullPath = Platform::FileSystemAccess::FullPath(path);
  // A file whose <inkwell> element was taken in is not read again, which ends include cycles; one
  // that failed before (unreadable, no XML, another root) is tried again by a later include.
  const bool unread = std::find(unreadFiles_.begin(), unreadFiles_.end(), fullPath) != unreadFiles_.end();
  if (FindFile(fullPath) != nullptr && !unread) return;
  if (currentFiles_.size() >= kMaxIncludeDepth) {
    throw Inkwell::InkwellConfigurationException("Included files nest deeper than " +
                                                 std::to_string(kMaxIncludeDepth) + " levels: " + path);
  }
  RecordLookAt(path);
  // Recorded before it is read, with its includer's flag (its own replaces it once it parses): a
  // file that fails to read or parse is watched all the same, so that its correction is reloaded.
  RecordUnreadFile(fullPath, autoReloadDefault);
  LoggingConfigurationElementPtr root;
  {
    // Within what the files read before leave; the file's bytes go before its includes are read.
    const std::unique_ptr<Platform::TextReader> reader =
        Internal::AppEnvironmentWrapper::ReadRegularTextFile(path, bytesRead_);
    root = ReadRoot(*reader);
  }
  ParseTopLevel(root, path, autoReloadDefault);
}

const std::pair<std::string, bool>* XmlLoggingConfiguration::FindFile(const std::string& fullPath) const {
  const auto found = std::find_if(filesRead_.begin(), filesRead_.end(),
                                  [&](const auto& entry) { return entry.first == fullPath; });
  return found == filesRead_.end() ? nullptr : &*found;
}

void XmlLoggingConfiguration::RecordFile(const std::string& fullPath, bool autoReload) {
  SetOrAdd(filesRead_, fullPath, autoReload);
}

void XmlLoggingConfiguration::RecordUnreadFile(const std::string& fullPath, bool autoReload) {
  RecordFile(fullPath, autoReload);
  if (std::find(unreadFiles_.begin(), unreadFiles_.end(), fullPath) == unreadFiles_.end()) {
    unreadFiles_.push_back(fullPath);
  }
}

void XmlLoggingConfiguration::RecordLookAt(const std::string& path) {
  const std::string fullPath = Platform::FileSystemAccess::FullPath(path);
  const auto found = std::find_if(filesLookedAt_.begin(), filesLookedAt_.end(),
                                  [&](const auto& entry) { return entry.first == fullPath; });
  if (found == filesLookedAt_.end()) filesLookedAt_.emplace_back(fullPath, StampOf(fullPath));
}

void XmlLoggingConfiguration::AddFilesRead(std::span<const std::pair<std::string, bool>> files,
                                          std::span<const std::pair<std::string, FileStamp>> lookedAt) {
  for (const auto& [path, autoReload] : files) {
    if (FindFile(path) == nullptr) filesRead_.emplace_back(path, autoReload);
  }
  for (const auto& [path, stamp] : lookedAt) SetOrAdd(filesLookedAt_, path, stamp);
}

std::vector<std::string> XmlLoggingConfiguration::AutoReloadFileNames() const {
  std::vector<std::string> names;
  for (const auto& [path, autoReload] : filesRead_) {
    if (autoReload) names.push_back(path);
  }
  return names;
}

std::shared_ptr<LoggingConfiguration> XmlLoggingConfiguration::ReloadConfiguration(
    std::shared_ptr<XmlLoggingConfiguration>* attempt) {
  if (!mainFilePath_) return nullptr;
  const std::shared_ptr<Inkwell::LogFactory> owner = OwningLogFactory();
  auto reloaded = std::make_shared<XmlLoggingConfiguration>(owner.get(), &ItemFactory());
  if (attempt != nullptr) *attempt = reloaded;
  if (owner->KeepVariablesOnReload()) reloaded->Variables().PrepareForReload(Variables());
  reloaded->LoadFromXmlFile(*mainFilePath_);
  return reloaded;
}

std::string XmlLoggingConfiguration::ToString() const {
  return LoggingConfigurationParser::ToString() +
         (AutoReloadFileNames().empty() ? ", FilePath=" : ", AutoReload=true, FilePath=") + mainFilePath_.value_or("");
}

void XmlLoggingConfiguration::OnConfigurationAssigned(const ILogFactoryExceptionSettings* logFactory) {
  LoggingConfigurationParser::OnConfigurationAssigned(logFactory);
  try {
    // Without a factory: the owning one, unless it is gone (also while it is being destroyed).
    const std::shared_ptr<Inkwell::LogFactory> owner = logFactory != nullptr ? nullptr : OwningLogFactoryIfAlive();
    Inkwell::LogFactory* factory = logFactory != nullptr
                                       ? dynamic_cast<Inkwell::LogFactory*>(const_cast<ILogFactoryExceptionSettings*>(logFactory))
                                       : owner.get();
    if (factory == nullptr) return;
    // A factory not owned by a shared_ptr cannot be told apart from a later one at its address.
    const std::weak_ptr<Inkwell::LogFactory> key = factory->weak_from_this();
    if (key.expired()) return;
    std::shared_ptr<AutoReloadConfigFileWatcher> watcher = AutoReloadConfigFileWatcher::Find(key);
    const std::vector<std::string> files = AutoReloadFileNames();
    if (logFactory != nullptr && !files.empty()) {
      InternalLogger::Debug("AutoReload Config File Monitor refreshing after configuration changed");
      if (!watcher || watcher->IsDisposing()) {
        InternalLogger::Debug("AutoReload Config File Monitor starting");
        watcher = AutoReloadConfigFileWatcher::Create(key);
        AutoReloadConfigFileWatcher::Store(key, watcher);
      }
      watcher->WatchSinceRead(*this);
    } else if (watcher && !watcher->IsDisposing()) {
      InternalLogger::Debug("AutoReload Config File Monitor stopping, since no active configuration");
      watcher->Dispose();
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    InternalLogger::Error(error, "AutoReload Config File Monitor failed to refresh after configuration changed.");
  }
}

}  // namespace Inkwell::Config
