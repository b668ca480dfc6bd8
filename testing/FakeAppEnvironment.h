// FakeAppEnvironment: a double of the logging library's application environment
// (Inkwell::Internal::IAppEnvironment). The process facts follow the raw values of a
// TestSupport::FakeEnvironment (process path, id, temporary folder); the entry and base folders, the
// friendly name and the module list can be set on their own. Files are read from disk unless the
// test adds one in memory, and opening can be set to fail.
//
// Example:
//   auto environment = std::make_shared<TestSupport::FakeEnvironment>();
//   environment->SetRawProcessPath(scratch.File("Quillon"));
//   TestSupport::ScopedEnvironmentSource installed(environment);  // for code reading Platform::Environment
//   auto app = std::make_shared<TestSupport::FakeAppEnvironment>(environment);
//   app->SetEntryAssemblyLocation("/srv/app").SetAppDomainBaseDirectory("/srv/app/");
//   app->AddFile("/srv/app/Quillon.config", "<inkwell />");
//   app->FailFileOpening(TestSupport::FakeAppEnvironment::OpenFailure::UnauthorizedAccess, "/srv/app/other.config");
//
// Defaults (from the FakeEnvironment): CurrentProcessFilePath its process path, CurrentProcessBaseName
// that file's name without extension ("[unknown]" without a path), CurrentProcessId its id,
// EntryAssemblyLocation the process path's folder, EntryAssemblyFileName the process file's name,
// AppDomainBaseDirectory that folder + "/", AppDomainFriendlyName the base name, UserTempFilePath
// $TMPDIR (with a trailing "/") or "/tmp/", GetAppDomainRuntimeAssemblies the module registry's.
//
// Set everything before handing the double to the code under test: the setters are not
// synchronised with readers on other threads. The record of probed files is.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "logging/internal/IAppEnvironment.h"
#include "testing/FakeEnvironment.h"

namespace TestSupport {

class FakeAppEnvironment final : public Inkwell::Internal::IAppEnvironment {
 public:
  enum class OpenFailure {
    None,
    UnauthorizedAccess,  // Platform::UnauthorizedAccessException
    IO,                  // Platform::IOException
  };

  explicit FakeAppEnvironment(std::shared_ptr<const FakeEnvironment> environment = std::make_shared<FakeEnvironment>());

  const std::shared_ptr<const FakeEnvironment>& Environment() const noexcept { return environment_; }

  FakeAppEnvironment& SetEntryAssemblyLocation(std::string folder);
  FakeAppEnvironment& SetEntryAssemblyFileName(std::string name);
  FakeAppEnvironment& SetAppDomainBaseDirectory(std::string folder);
  FakeAppEnvironment& SetAppDomainFriendlyName(std::string name);
  FakeAppEnvironment& SetUserTempFilePath(std::string folder);
  FakeAppEnvironment& SetRuntimeAssemblies(std::vector<const Platform::ModuleInfo*> modules);
  // A file that exists with this text (read as LoadTextFile reads a file on disk).
  FakeAppEnvironment& AddFile(std::string path, std::string text);
  // Opening the file at path (every file when path is empty) raises the failure's exception;
  // OpenFailure::None removes the setting. FileExists is unchanged.
  FakeAppEnvironment& FailFileOpening(OpenFailure failure, std::string path = {});

  // The paths given to FileExists and LoadTextFile, in call order.
  std::vector<std::string> ProbedFiles() const;
  // Raises ProcessExit().
  void RaiseProcessExit() const { processExit_.Raise(); }

  std::string EntryAssemblyLocation() const override;
  std::string EntryAssemblyFileName() const override;
  std::string CurrentProcessFilePath() const override;
  std::string CurrentProcessBaseName() const override;
  int32_t CurrentProcessId() const override { return environment_->ProcessId(); }
  std::string AppDomainBaseDirectory() const override;
  std::string AppDomainConfigurationFile() const override { return {}; }
  std::string AppDomainFriendlyName() const override;
  int32_t AppDomainId() const override { return 1; }
  std::vector<std::string> AppDomainPrivateBinPath() const override { return {}; }
  std::string UserTempFilePath() const override;
  std::vector<const Platform::ModuleInfo*> GetAppDomainRuntimeAssemblies() const override;
  Platform::Event<>& ProcessExit() const override { return processExit_; }

  bool FileExists(const std::string& path) const override;
  std::unique_ptr<Platform::TextReader> LoadTextFile(const std::string& path) const override;

 private:
  void Probe(const std::string& path) const;

  std::shared_ptr<const FakeEnvironment> environment_;
  std::optional<std::string> entryAssemblyLocation_;
  std::optional<std::string> entryAssemblyFileName_;
  std::optional<std::string> appDomainBaseDirectory_;
  std::optional<std::string> appDomainFriendlyName_;
  std::optional<std::string> userTempFilePath_;
  std::optional<std::vector<const Platform::ModuleInfo*>> runtimeAssemblies_;
  std::map<std::string, std::string, std::less<>> files_;
  std::map<std::string, OpenFailure, std::less<>> openFailures_;  // "" for every file
  mutable Platform::Event<> processExit_;
  mutable std::mutex probedMutex_;
  mutable std::vector<std::string> probed_;
};

}  // namespace TestSupport
