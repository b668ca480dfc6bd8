/*
 * Each accessor returns its setter's value when one was set. Otherwise it derives the value from
 * the FakeEnvironment's raw process path, its TMPDIR variable or the module registry. FileExists
 * looks at in-memory files, then at the disk. LoadTextFile first checks the open-failure table, by
 * exact path and then by the "" entry, then reads the in-memory text or the file on disk. Both
 * record the probed path under probedMutex_. The setters write plain members without locking.
 */
#include "testing/FakeAppEnvironment.h"

#include <filesystem>
#include <utility>

#include "platform/Bytes.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "platform/StreamReader.h"
#include "platform/TypeRegistry.h"

namespace TestSupport {

namespace {

// The process path as Environment::ProcessPath() gives it: without a trailing " (deleted)".
std::string ProcessPathOf(const FakeEnvironment& environment) {
  std::string path = environment.RawProcessPath();
  constexpr std::string_view kDeleted = " (deleted)";
  // For example, "/srv/app/Quillon (deleted)" becomes "/srv/app/Quillon".
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // "/srv/app/Quillon" gives "/srv/app", "/Quillon" gives "/" so the root is kept, and a path
  // without a slash gives "".
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // A path ending in '/' gives "".
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// A null environment is replaced by a default one, so every accessor can dereference environment_.
FakeAppEnvironment::FakeAppEnvironment(std::shared_ptr<const FakeEnvironment> environment)
    : environment_(environment ? std::move(environment) : std::make_shared<FakeEnvironment>()) {}

FakeAppEnvironment& FakeAppEnvironment::SetEntryAssemblyLocation(std::string folder) {
  entryAssemblyLocation_ = std::move(folder);
  return *this;
}

FakeAppEnvironment& FakeAppEnvironment::SetEntryAssemblyFileName(std::string name) {
  entryAssemblyFileName_ = std::move(name);
  return *this;
}

FakeAppEnvironment& FakeAppEnvironment::SetAppDomainBaseDirectory(std::string folder) {
  appDomainBaseDirectory_ = std::move(folder);
  return *this;
}

FakeAppEnvironment& FakeAppEnvironment::SetAppDomainFriendlyName(std::string name) {
  appDomainFriendlyName_ = std::move(name);
  return *this;
}

FakeAppEnvironment& FakeAppEnvironment::SetUserTempFilePath(std::string folder) {
  userTempFilePath_ = std::move(folder);
  return *this;
}

FakeAppEnvironment& FakeAppEnvironment::SetRuntimeAssemblies(std::vector<const Platform::ModuleInfo*> modules) {
  runtimeAssemblies_ = std::move(modules);
  return *this;
}

FakeAppEnvironment& FakeAppEnvironment::AddFile(std::string path, std::string text) {
  // Adding the same path again replaces its text.
  files_.insert_or_assign(std::move(path), std::move(text));
  return *this;
}

FakeAppEnvironment& FakeAppEnvironment::FailFileOpening(OpenFailure failure, std::string path) {
  // None erases the setting. With an empty path it removes the every-file entry.
  if (failure == OpenFailure::None) {
    openFailures_.erase(path);
  } else {
    openFailures_.insert_or_assign(std::move(path), failure);
  }
  return *this;
}

std::vector<std::string> FakeAppEnvironment::ProbedFiles() const {
  std::lock_guard lock(probedMutex_);
  // Returns a copy taken under the lock, a snapshot that later probes do not change.
  return probed_;
}

void FakeAppEnvironment::Probe(const std::string& path) const {
  std::lock_guard lock(probedMutex_);
  probed_.push_back(path);
}

std::string FakeAppEnvironment::EntryAssemblyLocation() const {
  return entryAssemblyLocation_ ? *entryAssemblyLocation_ : FolderOf(ProcessPathOf(*environment_));
}

std::string FakeAppEnvironment::EntryAssemblyFileName() const {
  return entryAssemblyFileName_ ? *entryAssemblyFileName_ : FileNameOf(ProcessPathOf(*environment_));
}

std::string FakeAppEnvironment::CurrentProcessFilePath() const { return ProcessPathOf(*environment_); }

std::string FakeAppEnvironment::CurrentProcessBaseName() const {
  std::string name = FileNameOf(ProcessPathOf(*environment_));
  // dot != 0 keeps names such as ".hidden" whole. "Quillon.exe" gives "Quillon" and "a.b.c" gives
  // "a.b".
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot != 0) name.resize(dot);
  return name.empty() ? std::string("[unknown]") : name;
}

std::string FakeAppEnvironment::AppDomainBaseDirectory() const {
  if (appDomainBaseDirectory_) return *appDomainBaseDirectory_;
  const std::string folder = FolderOf(ProcessPathOf(*environment_));
  // Without a folder the result stays "" instead of becoming "/". A root folder "/" already ends
  // in '/' and is not doubled.
  if (folder.empty()) return {};
  return folder.ends_with('/') ? folder : folder + "/";
}

std::string FakeAppEnvironment::AppDomainFriendlyName() const {
  return appDomainFriendlyName_ ? *appDomainFriendlyName_ : CurrentProcessBaseName();
}

std::string FakeAppEnvironment::UserTempFilePath() const {
  if (userTempFilePath_) return *userTempFilePath_;
  std::optional<std::string> folder = environment_->Variable("TMPDIR");
  // An unset or empty TMPDIR gives "/tmp/", and "/var/tmp" gives "/var/tmp/".
  if (!folder || folder->empty()) return "/tmp/";
  return folder->ends_with('/') ? *folder : *folder + "/";
}

std::vector<const Platform::ModuleInfo*> FakeAppEnvironment::GetAppDomainRuntimeAssemblies() const {
  // Without a set list the registry is asked again on each call.
  return runtimeAssemblies_ ? *runtimeAssemblies_ : Platform::TypeRegistry::Instance().Modules();
}

bool FakeAppEnvironment::FileExists(const std::string& path) const {
  // The path is recorded before any lookup, so missing files show up in ProbedFiles too.
  Probe(path);
  if (files_.contains(path)) return true;
  std::error_code error;
  // The error_code overload turns file-system errors into false instead of an exception.
  return std::filesystem::is_regular_file(path, error);
}

std::unique_ptr<Platform::TextReader> FakeAppEnvironment::LoadTextFile(const std::string& path) const {
  Probe(path);
  auto failure = openFailures_.find(path);
  // An exact path takes precedence over the "" entry. The transparent std::less<> lets the empty
  // string_view be looked up without building a string.
  if (failure == openFailures_.end()) failure = openFailures_.find(std::string_view());
  if (failure != openFailures_.end()) {
    if (failure->second == OpenFailure::UnauthorizedAccess) {
      throw Platform::UnauthorizedAccessException("Access to the path '" + path + "' is denied.");
    }
    // None is never stored, so every other failure here is IO.
    throw Platform::IOException("The process cannot access the file '" + path + "'.");
  }
  // Open failures are checked first, and an in-memory file then hides a disk file at the same
  // path.
  if (const auto file = files_.find(path); file != files_.end()) {
    auto bytes = std::make_shared<const Platform::Bytes>(file->second.begin(), file->second.end());
    // Uses the same reader settings as the disk branch, so added text is read as a file on disk
    // would be.
    return std::make_unique<Platform::StreamReader>(std::make_shared<Platform::MemoryStream>(std::move(bytes)),
                                                    Platform::Encoding::UTF8(), true, 1024);
  }
  return std::make_unique<Platform::StreamReader>(path, Platform::Encoding::UTF8(), true, 1024);
}

}  // namespace TestSupport
