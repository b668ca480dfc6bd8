// IAppEnvironment: the facts about the running process that the logging library reads (where the
// program and its base folder are, what the process is called, its id, the temporary folder, the
// modules loaded, the exit notification). AppEnvironmentWrapper is the real one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logging/internal/IFileSystem.h"
#include "platform/Event.h"
#include "platform/ModuleInfo.h"

namespace Inkwell::Internal {

class IAppEnvironment : public IFileSystem {
 public:
  // The entry module's folder, and its file name ("" when unknown).
  virtual std::string EntryAssemblyLocation() const = 0;
  virtual std::string EntryAssemblyFileName() const = 0;
  // The executable's full path ("" when unknown), its name without extension, and the process id.
  virtual std::string CurrentProcessFilePath() const = 0;
  virtual std::string CurrentProcessBaseName() const = 0;
  virtual int32_t CurrentProcessId() const = 0;
  // The application's base folder.
  virtual std::string AppDomainBaseDirectory() const = 0;
  virtual std::string AppDomainConfigurationFile() const = 0;
  virtual std::string AppDomainFriendlyName() const = 0;
  virtual int32_t AppDomainId() const = 0;
  virtual std::vector<std::string> AppDomainPrivateBinPath() const = 0;
  // The user's temporary folder (read on every call).
  virtual std::string UserTempFilePath() const = 0;
  // The modules of the process (the module registry's, in registration order).
  virtual std::vector<const Platform::ModuleInfo*> GetAppDomainRuntimeAssemblies() const = 0;
  // Raised once when the process ends normally.
  virtual Platform::Event<>& ProcessExit() const = 0;
};

}  // namespace Inkwell::Internal
