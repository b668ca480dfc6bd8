// Facts about the machine, the user, the thread and the folders the program runs in:
//
//   basedir          BaseDirLayoutRenderer           the application's base folder          fixed, agnostic
//   processdir       ProcessDirLayoutRenderer        the executable's folder                fixed, agnostic
//   inkwelldir       InkwellDirLayoutRenderer        the folder of the library's own file   fixed, agnostic
//   tempdir          TempDirLayoutRenderer           the temporary folder                   fixed, agnostic
//   currentdir       CurrentDirLayoutRenderer        the current folder at render time      agnostic
//   specialfolder    SpecialFolderLayoutRenderer     Environment::GetFolderPath(Folder)     fixed, agnostic
//   userApplicationDataDir, commonApplicationDataDir, userLocalApplicationDataDir: specialfolder with
//                    its Folder fixed (agnostic, inherited; rendered per event)
//   dir-separator    DirectorySeparatorLayoutRenderer  "/" (raw value: the character)        fixed, agnostic
//   newline          NewLineLayoutRenderer           "\n"                                   fixed, agnostic
//   environment      EnvironmentLayoutRenderer       an environment variable, as layout text  agnostic
//   environment-user EnvironmentUserLayoutRenderer   user name and domain                   none
//   hostname         HostNameLayoutRenderer          HOSTNAME, COMPUTERNAME, MACHINENAME, else the machine name  fixed, agnostic
//   machinename      MachineNameLayoutRenderer       the host name up to its first "."      fixed, agnostic
//   identity         IdentityLayoutRenderer          nothing: threads carry no principal here  none
//   threadid         ThreadIdLayoutRenderer          the managed thread id (main thread 1)  none
//   threadname       ThreadNameLayoutRenderer        the thread's name ("" until set)       none
//
// ("fixed": AppDomainFixedOutput, which the layout parser folds into literal text; "agnostic":
// ThreadAgnostic.)
//
// Facts of the process come from the application environment (Internal::IAppEnvironment): the one
// given to the constructor, else a new Internal::AppEnvironmentWrapper made with the renderer. The
// wrapper reads Platform::Environment, whose installed source (TestSupport::FakeEnvironment in
// tests) pins every fact, and keeps each fact once read.
//
// Folder renderers take File and Dir: the folder joined with Dir, then with File, each only when
// not empty (Internal::PathHelpers::CombinePaths). basedir, processdir, inkwelldir and tempdir
// resolve their folder at initialisation and keep it until the next one.
//
// basedir: the base folder; with ProcessDir the executable's folder instead (when known); else with
// FixTempDir, when the base folder lies inside the temporary folder (PathHelpers::IsTempDir: the
// match ends at a separator) and the executable's folder is known and does not, that folder. A
// failure of that test logs Warn "BaseDir LayoutRenderer unexpected exception" and keeps the base.
//
// inkwelldir: the library is linked into the executable, so its file is the executable; the folder
// of Environment::ProcessPath() through realpath (unchanged when that fails).
//
// specialfolder: Folder is Platform::SpecialFolder; the folders this system does not have (System,
// ProgramFiles, Fonts, ...) give "". There is no fallback to variables (that is for Windows).
//
// environment: Variable (required: "Environment-LayoutRenderer Variable-property must be assigned.
// Lookup blank value not supported." at initialisation) read on every render; missing or empty
// gives Default; nothing when that is empty too. The value is compiled as layout text and
// rendered, so it may refer to renderers; the last compiled (text, layout) pair is one immutable
// record published atomically and reused while the text is the same (ordinal). A value that
// refers back to its own variable, directly or through other variables, writes nothing for the
// repeated reference and logs the Warn "Environment-LayoutRenderer Variable={0} refers to itself;
// nothing rendered." once (RenderReferenceGuard.h).
//
// environment-user: UserName (true) and Domain (false): the user; both: "domain\user"; Domain only:
// the domain; neither: "". An empty name gives DefaultUser ("UserUnknown") / DefaultDomain
// ("DomainUnknown"); a failed lookup also logs Warn "Failed to lookup Environment-User. Fallback
// value={0}".
//
// hostname and machinename compute their text at initialisation; an empty result logs Info
// "HostName is not available." / "MachineName is not available.", a failure Error "Error getting
// host name." / "Error getting machine name." (rethrown when it must be) and leaves "".
//
// Threads: options are set before a renderer is shared; resolved texts and environment's compiled
// pair are immutable objects behind Internal::PublishedPointer, so renders on any thread may meet
// a re-initialisation.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "logging/internal/IAppEnvironment.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/LayoutRenderer.h"
#include "platform/Environment.h"

namespace Inkwell::LayoutRenderers {

// A renderer reading the application environment.
class AppEnvironmentLayoutRenderer : public LayoutRenderer {
 public:
  Internal::IAppEnvironment& AppEnvironment() const noexcept { return *appEnvironment_; }

 protected:
  // Null: a new Internal::AppEnvironmentWrapper.
  explicit AppEnvironmentLayoutRenderer(std::shared_ptr<Internal::IAppEnvironment> appEnvironment);

 private:
  std::shared_ptr<Internal::IAppEnvironment> appEnvironment_;
};

// A renderer writing a folder joined with the Dir and File options.
class FolderLayoutRenderer : public AppEnvironmentLayoutRenderer {
 public:
  const std::string& File() const noexcept { return file_; }
  void SetFile(std::string value) { file_ = std::move(value); }
  const std::string& Dir() const noexcept { return dir_; }
  void SetDir(std::string value) { dir_ = std::move(value); }

  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

 protected:
  using AppEnvironmentLayoutRenderer::AppEnvironmentLayoutRenderer;

  // The whole path for this render.
  virtual std::string Path() = 0;
  // The folder joined with Dir and File.
  std::string CombinedPath(std::string_view folder) const;

  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  std::string file_;
  std::string dir_;
};

// A folder renderer whose path is resolved at initialisation and kept until the next one.
class ResolvedFolderLayoutRenderer : public FolderLayoutRenderer {
 protected:
  using FolderLayoutRenderer::FolderLayoutRenderer;

  // The folder, computed at initialisation.
  virtual std::string ResolveFolder() = 0;

  std::string Path() final;
  void InitializeLayoutRenderer() override;
  void CloseLayoutRenderer() override;

 private:
  // The folder joined with Dir and File.
  Internal::PublishedPointer<const std::string> resolved_;
};

class BaseDirLayoutRenderer final : public ResolvedFolderLayoutRenderer {
 public:
  explicit BaseDirLayoutRenderer(std::shared_ptr<Internal::IAppEnvironment> appEnvironment = nullptr)
      : ResolvedFolderLayoutRenderer(std::move(appEnvironment)) {}

  bool ProcessDir() const noexcept { return processDir_; }
  void SetProcessDir(bool value) noexcept { processDir_ = value; }
  bool FixTempDir() const noexcept { return fixTempDir_; }
  void SetFixTempDir(bool value) noexcept { fixTempDir_ = value; }

 protected:
  std::string ResolveFolder() override;

 private:
  bool processDir_ = false;
  bool fixTempDir_ = false;
};

class ProcessDirLayoutRenderer final : public ResolvedFolderLayoutRenderer {
 public:
  explicit ProcessDirLayoutRenderer(std::shared_ptr<Internal::IAppEnvironment> appEnvironment = nullptr)
      : ResolvedFolderLayoutRenderer(std::move(appEnvironment)) {}

 protected:
  std::string ResolveFolder() override;
};

class InkwellDirLayoutRenderer final : public ResolvedFolderLayoutRenderer {
 public:
  explicit InkwellDirLayoutRenderer(std::shared_ptr<Internal::IAppEnvironment> appEnvironment = nullptr)
      : ResolvedFolderLayoutRenderer(std::move(appEnvironment)) {}

  // The folder of the file holding the library's code ("" when unknown).
  static std::string LibraryFolder();

 protected:
  std::string ResolveFolder() override { return LibraryFolder(); }
};

class TempDirLayoutRenderer final : public ResolvedFolderLayoutRenderer {
 public:
  explicit TempDirLayoutRenderer(std::shared_ptr<Internal::IAppEnvironment> appEnvironment = nullptr)
      : ResolvedFolderLayoutRenderer(std::move(appEnvironment)) {}

 protected:
  std::string ResolveFolder() override { return AppEnvironment().UserTempFilePath(); }
};

class CurrentDirLayoutRenderer final : public FolderLayoutRenderer {
 public:
  CurrentDirLayoutRenderer() : FolderLayoutRenderer(nullptr) {}

 protected:
  // Environment::CurrentDirectory(); its IOException (the folder is gone) fails the render.
  std::string Path() override { return CombinedPath(Platform::Environment::CurrentDirectory()); }
};

class SpecialFolderLayoutRenderer : public FolderLayoutRenderer {
 public:
  SpecialFolderLayoutRenderer() : FolderLayoutRenderer(nullptr) {}

  Platform::SpecialFolder Folder() const noexcept { return folder_; }
  void SetFolder(Platform::SpecialFolder value) noexcept { folder_ = value; }

 protected:
  explicit SpecialFolderLayoutRenderer(Platform::SpecialFolder folder) : FolderLayoutRenderer(nullptr), folder_(folder) {}

  std::string Path() override { return CombinedPath(Platform::Environment::GetFolderPath(folder_)); }

 private:
  Platform::SpecialFolder folder_ = Platform::SpecialFolder::CommonApplicationData;
};

class SpecialFolderApplicationDataLayoutRenderer final : public SpecialFolderLayoutRenderer {
 public:
  SpecialFolderApplicationDataLayoutRenderer() : SpecialFolderLayoutRenderer(Platform::SpecialFolder::ApplicationData) {}
};

class SpecialFolderCommonApplicationDataLayoutRenderer final : public SpecialFolderLayoutRenderer {
 public:
  SpecialFolderCommonApplicationDataLayoutRenderer()
      : SpecialFolderLayoutRenderer(Platform::SpecialFolder::CommonApplicationData) {}
};

class SpecialFolderLocalApplicationDataLayoutRenderer final : public SpecialFolderLayoutRenderer {
 public:
  SpecialFolderLocalApplicationDataLayoutRenderer()
      : SpecialFolderLayoutRenderer(Platform::SpecialFolder::LocalApplicationData) {}
};

class DirectorySeparatorLayoutRenderer final : public LayoutRenderer {
 public:
  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
};

class NewLineLayoutRenderer final : public LayoutRenderer {
 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
};

class EnvironmentLayoutRenderer final : public LayoutRenderer {
 public:
  const std::string& Variable() const noexcept { return variable_; }
  void SetVariable(std::string value) { variable_ = std::move(value); }
  const std::string& Default() const noexcept { return default_; }
  void SetDefault(std::string value) { default_ = std::move(value); }

  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
  void InitializeLayoutRenderer() override;
  void CloseLayoutRenderer() override;

 private:
  struct CompiledValue {
    std::string text;
    std::shared_ptr<Layouts::Layout> layout;
  };

  // The variable's value, else Default; "" when both are empty.
  std::string CurrentText() const;
  // The compiled layout of text (the cached one while the text is the same).
  std::shared_ptr<Layouts::Layout> LayoutOf(const std::string& text);
  void WarnSelfReference();

  std::string variable_;
  std::string default_;
  Internal::PublishedPointer<const CompiledValue> compiled_;
  std::atomic<bool> warnedSelfReference_{false};
};

class EnvironmentUserLayoutRenderer final : public LayoutRenderer {
 public:
  bool UserName() const noexcept { return userName_; }
  void SetUserName(bool value) noexcept { userName_ = value; }
  bool Domain() const noexcept { return domain_; }
  void SetDomain(bool value) noexcept { domain_ = value; }
  const std::string& DefaultUser() const noexcept { return defaultUser_; }
  void SetDefaultUser(std::string value) { defaultUser_ = std::move(value); }
  const std::string& DefaultDomain() const noexcept { return defaultDomain_; }
  void SetDefaultDomain(std::string value) { defaultDomain_ = std::move(value); }

  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  std::string Text() const;

  bool userName_ = true;
  bool domain_ = false;
  std::string defaultUser_ = "UserUnknown";
  std::string defaultDomain_ = "DomainUnknown";
};

// hostname and machinename: a text computed at initialisation.
class InitializedTextLayoutRenderer : public LayoutRenderer {
 public:
  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

 protected:
  InitializedTextLayoutRenderer() = default;

  virtual std::string ComputeText() = 0;
  void InitializeLayoutRenderer() override;
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  Internal::PublishedPointer<const std::string> text_;
};

class HostNameLayoutRenderer final : public InitializedTextLayoutRenderer {
 protected:
  std::string ComputeText() override;
};

class MachineNameLayoutRenderer final : public InitializedTextLayoutRenderer {
 protected:
  std::string ComputeText() override;
};

class IdentityLayoutRenderer final : public LayoutRenderer {
 public:
  const std::string& Separator() const noexcept { return separator_; }
  void SetSeparator(std::string value) { separator_ = std::move(value); }
  bool Name() const noexcept { return name_; }
  void SetName(bool value) noexcept { name_ = value; }
  bool AuthType() const noexcept { return authType_; }
  void SetAuthType(bool value) noexcept { authType_ = value; }
  bool IsAuthenticated() const noexcept { return isAuthenticated_; }
  void SetIsAuthenticated(bool value) noexcept { isAuthenticated_ = value; }

 protected:
  // Threads carry no principal on this system: nothing to write.
  void Append(std::string&, const LogEventInfo&) override {}

 private:
  std::string separator_ = ":";
  bool name_ = true;
  bool authType_ = true;
  bool isAuthenticated_ = true;
};

class ThreadIdLayoutRenderer final : public LayoutRenderer {
 public:
  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
};

class ThreadNameLayoutRenderer final : public LayoutRenderer {
 public:
  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
};

}  // namespace Inkwell::LayoutRenderers
