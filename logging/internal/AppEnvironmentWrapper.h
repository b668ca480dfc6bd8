// AppEnvironmentWrapper: the real IAppEnvironment, over the platform's Environment facts (whose raw
// values come from the installed EnvironmentSource, so TestSupport::FakeEnvironment pins them) and
// the module registry (the entry module stands for the entry assembly).
//
// Each fact is computed on first use and kept for the life of the instance (safe from any thread:
// it is computed once). A lookup that fails is written to the internal log at Debug and replaced
// by a neutral value; only the fatal kinds pass.
//
//   EntryAssemblyLocation      folder of the entry module's location, else ""
//   EntryAssemblyFileName      file name of that location; the module's name + ".dll" when it
//                              has no location; "" without an entry module
//   CurrentProcessFilePath     Environment::ProcessPath() ("" when it cannot be read)
//   CurrentProcessBaseName     Environment::ProcessName(), else the file name without extension
//                              of CurrentProcessFilePath, else of EntryAssemblyFileName, else
//                              "[unknown]"
//   CurrentProcessId           Environment::ProcessId(), else 0
//   AppDomainBaseDirectory     Environment::BaseDirectory()
//   AppDomainConfigurationFile ""
//   AppDomainFriendlyName      Environment::ProcessName(), else the entry module's name, else
//                              "[unknown]"
//   AppDomainId                1
//   AppDomainPrivateBinPath    empty
//   UserTempFilePath           Environment::TempPath(), read on every call
//
// Files: FileExists is true for a regular file only. LoadTextFile reads the file whole (UTF-8
// unless a byte-order mark says otherwise), opening it without waiting and reading it only once
// the open descriptor is a regular file: a FIFO, a device or a folder raises
// FileNotFoundException ("Could not find file '<path>'."), as a missing file does, and never
// blocks. It reads at most kMaxConfigFileLength bytes: a file that holds more, or goes on growing
// while it is read, or never ends (/proc/self/pagemap), raises ConfigFileTooLargeException. The
// files of one configuration (the main file and its includes) share that limit through
// ReadRegularTextFile's count of the bytes read before.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/internal/IAppEnvironment.h"
#include "platform/Exception.h"

namespace Inkwell::Internal {

// A configuration file past AppEnvironmentWrapper::kMaxConfigFileLength bytes: "The configuration
// file '<path>' holds more than 8388608 bytes."; one past what is left of them after the other files
// of its configuration: "The configuration file '<path>' takes its configuration past 8388608
// bytes (<n> bytes were read before it)."; "The configuration text ..." for a text without a file
// name. An input/output failure, so a candidate configuration file is skipped like one that
// cannot be read.
class ConfigFileTooLargeException : public Platform::IOException {
 public:
  explicit ConfigFileTooLargeException(const std::string& fileName, std::size_t bytesReadBefore = 0);
  const std::string& FileName() const noexcept { return fileName_; }
  std::string TypeName() const override { return "Inkwell.ConfigFileTooLargeException"; }

 private:
  std::string fileName_;
};

class AppEnvironmentWrapper final : public IAppEnvironment {
 public:
  // The entry module is the module registry's.
  AppEnvironmentWrapper() = default;
  // The entry module is the one given (may be null: none).
  explicit AppEnvironmentWrapper(const Platform::ModuleInfo* entryModule) : entryModule_(entryModule) {}

  std::string EntryAssemblyLocation() const override;
  std::string EntryAssemblyFileName() const override;
  std::string CurrentProcessFilePath() const override;
  std::string CurrentProcessBaseName() const override;
  int32_t CurrentProcessId() const override;
  std::string AppDomainBaseDirectory() const override;
  std::string AppDomainConfigurationFile() const override { return {}; }
  std::string AppDomainFriendlyName() const override;
  int32_t AppDomainId() const override { return 1; }
  std::vector<std::string> AppDomainPrivateBinPath() const override { return {}; }
  std::string UserTempFilePath() const override;
  std::vector<const Platform::ModuleInfo*> GetAppDomainRuntimeAssemblies() const override;
  Platform::Event<>& ProcessExit() const override;

  bool FileExists(const std::string& path) const override;
  std::unique_ptr<Platform::TextReader> LoadTextFile(const std::string& path) const override;

  // The most one configuration reads, in bytes, its main file and all its includes together: as
  // much as all the expansions of its variables may put in.
  static constexpr std::size_t kMaxConfigFileLength = std::size_t{8} << 20;

  // LoadTextFile's reading, for the other configuration files (includes) too.
  static std::unique_ptr<Platform::TextReader> ReadRegularTextFile(const std::string& path);
  // The same within what the files read before (`bytesRead` bytes) leave of kMaxConfigFileLength;
  // adds the file's bytes to `bytesRead`.
  static std::unique_ptr<Platform::TextReader> ReadRegularTextFile(const std::string& path, std::size_t& bytesRead);

  // A path of more than 7 and fewer than 260 characters (UTF-16 units) that starts with "\\?\UNC\"
  // as "\\" followed by the rest after those eight characters; any other path unchanged.
  static std::string FixFilePathWithLongUNC(std::string_view path);

 private:
  // A fact computed once.
  template <typename T>
  class Once {
   public:
    template <typename Compute>
    const T& Get(Compute&& compute) const {
      std::call_once(once_, [&] { value_ = compute(); });
      return value_;
    }

   private:
    mutable std::once_flag once_;
    mutable T value_{};
  };

  const Platform::ModuleInfo* EntryModule() const;

  std::optional<const Platform::ModuleInfo*> entryModule_;
  Once<std::string> entryAssemblyLocation_;
  Once<std::string> entryAssemblyFileName_;
  Once<std::string> currentProcessFilePath_;
  Once<std::string> currentProcessBaseName_;
  Once<int32_t> currentProcessId_;
  Once<std::string> appDomainBaseDirectory_;
  Once<std::string> appDomainFriendlyName_;
};

}  // namespace Inkwell::Internal
