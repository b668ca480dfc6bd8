/*
 * Implements renderers for folders, separators, environment variables, the user, host and machine
 * names, and thread facts. Folder renderers join a folder with Dir and File. The resolved kinds
 * compute that path in InitializeLayoutRenderer, publish it through a PublishedPointer and drop it
 * on close, so a render after close resolves it afresh. The environment renderer reads its
 * variable on every render, compiles the value as layout text and caches the last compiled pair,
 * with RenderReferenceGuard stopping self-reference. Host and machine names are computed once at
 * initialisation, and failed lookups are logged through InternalLogger and generally replaced by a
 * fallback value.
 */
#include "logging/layouts/EnvironmentRenderers.h"

#include <string_view>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/config/AssemblyHelpers.h"
#include "logging/internal/AppEnvironmentWrapper.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/PathHelpers.h"
#include "logging/layouts/RenderReferenceGuard.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Text.h"
#include "platform/Thread.h"

namespace Inkwell::LayoutRenderers {

namespace {

using Internal::ExceptionHelper;

// The folder of a file path ("" when the path has no folder part).
std::string FolderOf(std::string_view path) {
  // Only '/' counts as a separator. For example, "/usr/bin/app" gives "/usr/bin", "/app" gives "/"
  // (the root is kept rather than emptied), and "app" gives "".
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return {};
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

}  // namespace

// ---- application environment and folders --------------------------------------------------------

AppEnvironmentLayoutRenderer::AppEnvironmentLayoutRenderer(std::shared_ptr<Internal::IAppEnvironment> appEnvironment)
    : appEnvironment_(appEnvironment ? std::move(appEnvironment) : std::make_shared<Internal::AppEnvironmentWrapper>()) {}

std::string FolderLayoutRenderer::CombinedPath(std::string_view folder) const {
  return Internal::PathHelpers::CombinePaths(folder, dir_, file_);
}

std::optional<std::string> FolderLayoutRenderer::GetFormattedString(const LogEventInfo&) {
  // EnsureInitialized runs before the path is read. Append skips this step and relies on
  // initialisation having already happened.
  EnsureInitialized();
  return Path();
}

void FolderLayoutRenderer::Append(std::string& builder, const LogEventInfo&) { builder += Path(); }

std::string ResolvedFolderLayoutRenderer::Path() {
  // Load returns the path stored at initialisation, and returns null after CloseLayoutRenderer.
  if (std::shared_ptr<const std::string> resolved = resolved_.Load()) return *resolved;
  return CombinedPath(ResolveFolder());  // closed meanwhile: resolve for this render only
}

void ResolvedFolderLayoutRenderer::InitializeLayoutRenderer() {
  // Resolution happens once here. A re-initialisation replaces the stored string atomically, so
  // each concurrent render sees either the old path or the new one.
  resolved_.Store(std::make_shared<const std::string>(CombinedPath(ResolveFolder())));
}

void ResolvedFolderLayoutRenderer::CloseLayoutRenderer() { resolved_.Store(nullptr); }

// Starts from the base directory. With ProcessDir, a known process folder replaces it. Otherwise
// FixTempDir swaps the process folder in only when the base lies in the temp folder and the
// process folder does not. For example, base /tmp/x, temp /tmp and process /opt/bin/app give
// /opt/bin.
std::string BaseDirLayoutRenderer::ResolveFolder() {
  Internal::IAppEnvironment& environment = AppEnvironment();
  std::string baseDir = environment.AppDomainBaseDirectory();
  if (processDir_) {
    std::string processDir = FolderOf(environment.CurrentProcessFilePath());
    if (!processDir.empty()) baseDir = std::move(processDir);
  } else if (fixTempDir_) {
    try {
      const std::string tempDir = environment.UserTempFilePath();
      if (Internal::PathHelpers::IsTempDir(baseDir, tempDir)) {
        std::string processDir = FolderOf(environment.CurrentProcessFilePath());
        if (!processDir.empty() && !Internal::PathHelpers::IsTempDir(processDir, tempDir)) baseDir = std::move(processDir);
      }
    } catch (...) {
      // A failure in the temp check is logged, and the base folder chosen so far is kept.
      ExceptionHelper::HandleCaught(nullptr, [](const std::exception_ptr& error) {
        InternalLogger::Warn(error, "BaseDir LayoutRenderer unexpected exception");
      });
    }
  }
  // Whichever folder was chosen passes through FixFilePathWithLongUNC last.
  return Internal::AppEnvironmentWrapper::FixFilePathWithLongUNC(baseDir);
}

std::string ProcessDirLayoutRenderer::ResolveFolder() { return FolderOf(AppEnvironment().CurrentProcessFilePath()); }

std::string InkwellDirLayoutRenderer::LibraryFolder() { return Config::AssemblyHelpers::LibraryFolder(); }

// ---- separators -----------------------------------------------------------------------------------

bool DirectorySeparatorLayoutRenderer::TryGetRawValue(const LogEventInfo&, Platform::Value& value) {
  // The raw value is the separator as a single char16_t character rather than as a string.
  value = Platform::Value(u'/');
  return true;
}

void DirectorySeparatorLayoutRenderer::Append(std::string& builder, const LogEventInfo&) { builder += '/'; }

void NewLineLayoutRenderer::Append(std::string& builder, const LogEventInfo&) { builder += Platform::NewLine; }

// ---- environment ----------------------------------------------------------------------------------

void EnvironmentLayoutRenderer::InitializeLayoutRenderer() {
  // An empty Variable is rejected when the renderer is initialised, before any render.
  if (variable_.empty()) {
    throw InkwellConfigurationException(
        "Environment-LayoutRenderer Variable-property must be assigned. Lookup blank value not supported.");
  }
}

// Close drops the cached compiled layout, so the next render compiles the text again.
void EnvironmentLayoutRenderer::CloseLayoutRenderer() { compiled_.Store(nullptr); }

std::string EnvironmentLayoutRenderer::CurrentText() const {
  std::optional<std::string> value;
  if (!variable_.empty()) {
    try {
      value = Platform::Environment::GetEnvironmentVariable(variable_);
    } catch (...) {
      // Exceptions that ExceptionHelper marks for immediate rethrow propagate out of the render.
      if (ExceptionHelper::MustBeRethrownImmediately(std::current_exception())) throw;
      value.reset();  // a variable that cannot be read counts as missing
    }
  }
  // An empty value counts as missing, so Default applies. For example, VAR="" with Default "x"
  // gives "x".
  if (value && !value->empty()) return *value;
  return default_;
}

std::shared_ptr<Layouts::Layout> EnvironmentLayoutRenderer::LayoutOf(const std::string& text) {
  // The cache hit depends on an exact text comparison. A changed value compiles a new layout and
  // replaces the pair, so only the latest text is kept. Threads that race may each compile, and
  // the later Store wins.
  std::shared_ptr<const CompiledValue> compiled = compiled_.Load();
  if (compiled && compiled->text == text) return compiled->layout;
  std::shared_ptr<Layouts::Layout> layout = Layouts::Layout::FromString(text);
  // The layout is initialised against this renderer's logging configuration before it is cached,
  // so a cache hit returns an initialised layout.
  layout->Initialize(LoggingConfiguration());
  compiled_.Store(std::make_shared<const CompiledValue>(CompiledValue{text, layout}));
  return layout;
}

void EnvironmentLayoutRenderer::WarnSelfReference() {
  // exchange lets only the first self-reference warn for this renderer, even under concurrent
  // renders. Relaxed ordering suffices because the flag guards nothing but the log line.
  if (!warnedSelfReference_.exchange(true, std::memory_order_relaxed)) {
    InternalLogger::Warn("Environment-LayoutRenderer Variable={0} refers to itself; nothing rendered.", variable_);
  }
}

void EnvironmentLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  const std::string text = CurrentText();
  // Nothing is written when both the variable and Default are empty.
  if (text.empty()) return;
  // The guard stays held while the compiled layout renders. A nested reference to the same
  // variable within it therefore fails Entered and writes nothing.
  const RenderReferenceGuard guard(RenderReferenceGuard::Kind::Environment, variable_);
  if (!guard.Entered()) {
    WarnSelfReference();
    return;
  }
  LayoutOf(text)->Render(logEvent, builder);
}

std::optional<std::string> EnvironmentLayoutRenderer::GetFormattedString(const LogEventInfo&) {
  const std::string text = CurrentText();
  // Empty text yields an empty string as a known value, not nullopt.
  if (text.empty()) return std::string();
  const RenderReferenceGuard guard(RenderReferenceGuard::Kind::Environment, variable_);
  if (!guard.Entered()) return std::nullopt;  // Append writes nothing and warns
  // Only a layout of fixed text yields a string value here. Any layout containing renderers gives
  // nullopt.
  const auto simple = std::dynamic_pointer_cast<Layouts::SimpleLayout>(LayoutOf(text));
  if (simple && simple->IsFixedText()) return *simple->FixedText();
  return std::nullopt;
}

// ---- environment-user -----------------------------------------------------------------------------

namespace {

template <typename Lookup>
std::string LookupOrDefault(Lookup&& lookup, const std::string& fallback) {
  // An empty result and a thrown lookup both yield the fallback, but only the thrown case logs a
  // warning.
  try {
    std::string value = lookup();
    return value.empty() ? fallback : value;
  } catch (...) {
    ExceptionHelper::HandleCaught(nullptr, [&](const std::exception_ptr& error) {
      InternalLogger::Warn(error, "Failed to lookup Environment-User. Fallback value={0}", fallback);
    });
    return fallback;
  }
}

}  // namespace

std::string EnvironmentUserLayoutRenderer::Text() const {
  std::string user;
  // With UserName off, the user stays "" and is never looked up.
  if (userName_) user = LookupOrDefault([] { return Platform::Environment::UserName(); }, defaultUser_);
  if (!domain_) return user;
  std::string domain = LookupOrDefault([] { return Platform::Environment::UserDomainName(); }, defaultDomain_);
  // With both options on and both lookups empty, the result is "DomainUnknown\UserUnknown".
  return userName_ ? domain + "\\" + user : domain;
}

std::optional<std::string> EnvironmentUserLayoutRenderer::GetFormattedString(const LogEventInfo&) { return Text(); }

void EnvironmentUserLayoutRenderer::Append(std::string& builder, const LogEventInfo&) { builder += Text(); }

// ---- hostname, machinename ------------------------------------------------------------------------

std::optional<std::string> InitializedTextLayoutRenderer::GetFormattedString(const LogEventInfo&) {
  EnsureInitialized();
  // text_ is null before initialisation. GetFormattedString initialises first, while Append writes
  // nothing in that case.
  const std::shared_ptr<const std::string> text = text_.Load();
  return text ? *text : std::string();
}

void InitializedTextLayoutRenderer::Append(std::string& builder, const LogEventInfo&) {
  if (const std::shared_ptr<const std::string> text = text_.Load()) builder += *text;
}

void InitializedTextLayoutRenderer::InitializeLayoutRenderer() {
  // ComputeText runs once per initialisation, and renders only read the stored string.
  text_.Store(std::make_shared<const std::string>(ComputeText()));
}

namespace {

// Runs compute; an empty result logs `unavailable` at Info, a failure `failed` at Error (thrown on
// when it must be) and gives "".
template <typename Compute>
std::string ComputeName(Compute&& compute, std::string_view unavailable, std::string_view failed) {
  try {
    std::string text = compute();
    if (text.empty()) InternalLogger::Info(unavailable);
    return text;
  } catch (...) {
    ExceptionHelper::HandleCaught(nullptr, [&](const std::exception_ptr& error) { InternalLogger::Error(error, failed); });
    return {};
  }
}

}  // namespace

std::string HostNameLayoutRenderer::ComputeText() {
  return ComputeName(
      [] {
        // The variables are tried in order, and the first one that is non-blank after trimming
        // wins. A failed read is logged and the next variable is tried.
        for (const char* name : {"HOSTNAME", "COMPUTERNAME", "MACHINENAME"}) {
          try {
            const std::optional<std::string> value = Platform::Environment::GetEnvironmentVariable(name);
            const std::string_view trimmed = value ? Platform::Trim(*value) : std::string_view();
            if (!trimmed.empty()) return std::string(trimmed);
          } catch (...) {
            ExceptionHelper::HandleCaught(nullptr, [name](const std::exception_ptr& error) {
              InternalLogger::Warn(error, "Failed to lookup {0}", name);
            });
          }
        }
        try {
          // With no usable variable, the trimmed machine name is used. A failure here returns "",
          // which ComputeName then reports as unavailable.
          return std::string(Platform::Trim(Platform::Environment::MachineName()));
        } catch (...) {
          ExceptionHelper::HandleCaught(nullptr, [](const std::exception_ptr& error) {
            InternalLogger::Warn(error, "Failed to lookup {0}", "MachineName");
          });
          return std::string();
        }
      },
      "HostName is not available.", "Error getting host name.");
}

std::string MachineNameLayoutRenderer::ComputeText() {
  // Unlike hostname, the machine name is used as returned, with no trimming and no variable
  // lookup.
  return ComputeName([] { return Platform::Environment::MachineName(); }, "MachineName is not available.",
                     "Error getting machine name.");
}

// ---- threads ----------------------------------------------------------------------------------------

std::optional<std::string> ThreadIdLayoutRenderer::GetFormattedString(const LogEventInfo&) {
  // The ID is taken on each call from the thread doing the rendering, not stored with the event.
  return std::to_string(Platform::Thread::CurrentManagedThreadId());
}

void ThreadIdLayoutRenderer::Append(std::string& builder, const LogEventInfo&) {
  builder += std::to_string(Platform::Thread::CurrentManagedThreadId());
}

std::optional<std::string> ThreadNameLayoutRenderer::GetFormattedString(const LogEventInfo&) {
  // The name is read from the rendering thread at call time, not from the event.
  return Platform::Thread::CurrentName();
}

void ThreadNameLayoutRenderer::Append(std::string& builder, const LogEventInfo&) {
  builder += Platform::Thread::CurrentName();
}

}  // namespace Inkwell::LayoutRenderers
