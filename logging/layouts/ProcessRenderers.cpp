/*
 * Implements the process-fact renderers, each of which reads one figure and appends it to the
 * builder. The figure comes from the application environment, the platform's process figures, the
 * allocator or the type registry. processinfo and gc read their figure again on every call.
 * appdomain and assembly-version compute their text on the first Append and keep it in a published
 * pointer, which initialisation and close reset to null. processid and processinfo build their raw
 * value from the same call their Append writes.
 */
#include "logging/layouts/ProcessRenderers.h"

#include <malloc.h>

#include <charconv>
#include <string_view>
#include <vector>

#include "logging/InternalLogger.h"
#include "logging/internal/ExceptionHelper.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/ProcessFigures.h"
#include "platform/Text.h"
#include "platform/TypeRegistry.h"

namespace Inkwell::LayoutRenderers {

namespace {

template <typename Integer>
void AppendInteger(std::string& builder, Integer value) {
  // Twenty-four characters hold any 64-bit integer in decimal, which is at most 20 digits plus a
  // sign.
  char digits[24];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
  builder.append(digits, result.ptr);
}

template <typename T>
Platform::Value ValueOf(const std::optional<T>& figure) {
  // An absent figure becomes a null Value, which ProcessInfo's Append then skips.
  return figure ? Platform::Value(*figure) : Platform::Value();
}

// A 64-bit figure cut to 32 bits, as the original's 32-bit properties give it.
Platform::Value Cut32(const std::optional<int64_t>& figure) {
  // static_cast keeps the low 32 bits, so 5,000,000,000 bytes reads as 705,032,704. An absent
  // figure stays null.
  return figure ? Platform::Value(static_cast<int32_t>(*figure)) : Platform::Value();
}

}  // namespace

// ---- processid, processname ---------------------------------------------------------------------

bool ProcessIdLayoutRenderer::TryGetRawValue(const LogEventInfo&, Platform::Value& value) {
  // The id is always available, so this always reports success.
  value = Platform::Value(AppEnvironment().CurrentProcessId());
  return true;
}

void ProcessIdLayoutRenderer::Append(std::string& builder, const LogEventInfo&) {
  AppendInteger(builder, AppEnvironment().CurrentProcessId());
}

std::optional<std::string> ProcessNameLayoutRenderer::GetFormattedString(const LogEventInfo&) {
  // FullName picks the executable's file path, otherwise only its base name.
  return fullName_ ? AppEnvironment().CurrentProcessFilePath() : AppEnvironment().CurrentProcessBaseName();
}

void ProcessNameLayoutRenderer::Append(std::string& builder, const LogEventInfo&) {
  builder += fullName_ ? AppEnvironment().CurrentProcessFilePath() : AppEnvironment().CurrentProcessBaseName();
}

// ---- processinfo ----------------------------------------------------------------------------------

void ProcessInfoLayoutRenderer::InitializeLayoutRenderer() {
  // The check relies on BasePriority being the first enumerator (0) and WorkingSet64 the last
  // (38). A Property cast from any other integer, such as 39 or -1, therefore throws here instead
  // of rendering as null.
  const auto value = static_cast<int32_t>(property_);
  if (value < static_cast<int32_t>(ProcessInfoProperty::BasePriority) ||
      value > static_cast<int32_t>(ProcessInfoProperty::WorkingSet64)) {
    throw Platform::ArgumentException(
        Platform::Format(Platform::CultureInfo::InvariantCulture(),
                         "Property '{0}' not found in System.Diagnostics.Process", Platform::Value(property_)));
  }
}

TextVariance ProcessInfoLayoutRenderer::Variance() const {
  // The process id and start time stay the same while the process runs, so they report Run. Every
  // other figure may change between renders and reports Other.
  return property_ == ProcessInfoProperty::Id || property_ == ProcessInfoProperty::StartTime ? TextVariance::Run
                                                                                            : TextVariance::Other;
}

Platform::Value ProcessInfoLayoutRenderer::ReadValue() const {
  using P = ProcessInfoProperty;
  // Properties that need no process figures return from this first switch, so the snapshot below
  // is taken only for those that need it.
  switch (property_) {
    case P::Id: return Platform::Value(AppEnvironment().CurrentProcessId());
    case P::ProcessName: return Platform::Value(AppEnvironment().CurrentProcessBaseName());
    case P::MachineName: return Platform::Value(".");
    case P::MainWindowHandle: return Platform::Value(int64_t{0});
    case P::MainWindowTitle: return Platform::Value("");
    case P::Responding: return Platform::Value(true);
    case P::HasExited: return Platform::Value(false);
    default: break;
  }
  // One snapshot per call, so each render reads the figures afresh.
  const Platform::ProcessFigures figures = Platform::ProcessFigures::Current();
  switch (property_) {
    case P::StartTime: return ValueOf(figures.startTime);
    case P::UserProcessorTime: return ValueOf(figures.userProcessorTime);
    case P::PrivilegedProcessorTime: return ValueOf(figures.privilegedProcessorTime);
    case P::TotalProcessorTime: return ValueOf(figures.totalProcessorTime);
    case P::WorkingSet64: return ValueOf(figures.workingSet);
    case P::PeakWorkingSet64: return ValueOf(figures.peakWorkingSet);
    case P::VirtualMemorySize64: return ValueOf(figures.virtualMemorySize);
    case P::PeakVirtualMemorySize64: return ValueOf(figures.peakVirtualMemorySize);
    case P::PrivateMemorySize64: return ValueOf(figures.privateMemorySize);
    // PagedMemorySize64 maps to the swapped size, and PagedMemorySize below cuts the same figure.
    case P::PagedMemorySize64: return ValueOf(figures.swappedMemorySize);
    case P::WorkingSet: return Cut32(figures.workingSet);
    case P::PeakWorkingSet: return Cut32(figures.peakWorkingSet);
    case P::VirtualMemorySize: return Cut32(figures.virtualMemorySize);
    case P::PeakVirtualMemorySize: return Cut32(figures.peakVirtualMemorySize);
    case P::PrivateMemorySize: return Cut32(figures.privateMemorySize);
    case P::PagedMemorySize: return Cut32(figures.swappedMemorySize);
    case P::HandleCount: return ValueOf(figures.handleCount);
    case P::SessionId: return ValueOf(figures.sessionId);
    // Every name without a case here gives null, so nothing is written.
    default: return Platform::Value();  // not known for a process here
  }
}

bool ProcessInfoLayoutRenderer::TryGetRawValue(const LogEventInfo&, Platform::Value& value) {
  value = ReadValue();
  return true;
}

void ProcessInfoLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  const Platform::Value value = ReadValue();
  // A null value writes nothing. Otherwise Format and Culture shape the text.
  if (!value.IsNull()) AppendFormattedValue(builder, logEvent, value, format_, culture_);
}

// ---- gc -------------------------------------------------------------------------------------------

int64_t GarbageCollectorInfoLayoutRenderer::ReadValue() const {
  switch (property_) {
    case GarbageCollectorProperty::TotalMemory:
      // uordblks counts the bytes malloc has currently handed out.
      return static_cast<int64_t>(mallinfo2().uordblks);
    case GarbageCollectorProperty::TotalMemoryForceCollection:
      // malloc_trim(0) first gives free heap memory back to the system, and the same count is read
      // afterwards.
      malloc_trim(0);
      return static_cast<int64_t>(mallinfo2().uordblks);
    default:
      // CollectionCount0..2, MaxGeneration and any value outside the enumeration all write 0.
      return 0;  // no collector, so no collections and no generations
  }
}

void GarbageCollectorInfoLayoutRenderer::Append(std::string& builder, const LogEventInfo&) {
  AppendInteger(builder, ReadValue());
}

// ---- appdomain ------------------------------------------------------------------------------------

void AppDomainLayoutRenderer::Append(std::string& builder, const LogEventInfo&) {
  std::shared_ptr<const std::string> text = text_.Load();
  // Two threads rendering first at the same time may both build the text. Each appends its own
  // copy, and the later Store replaces the earlier one.
  if (!text) {
    std::string_view format = format_;
    // The three named formats match ignoring case. With id 1 and name "app", Long gives
    // "0001:app", Short gives "01" and Friendly gives "app". Any other Format is used as a
    // composite format with the same two arguments.
    if (Platform::EqualsOrdinalIgnoreCase(format, "long")) {
      format = "{0:0000}:{1}";
    } else if (Platform::EqualsOrdinalIgnoreCase(format, "short")) {
      format = "{0:00}";
    } else if (Platform::EqualsOrdinalIgnoreCase(format, "friendly")) {
      format = "{1}";
    }
    Internal::IAppEnvironment& environment = AppEnvironment();
    // The invariant culture keeps the digits independent of the current culture.
    text = std::make_shared<const std::string>(Platform::Format(Platform::CultureInfo::InvariantCulture(), format,
                                                                environment.AppDomainId(),
                                                                environment.AppDomainFriendlyName()));
    text_.Store(text);
  }
  builder += *text;
}

// ---- assembly-version -----------------------------------------------------------------------------

namespace {

const char* TypeName(AssemblyVersionType type) {
  switch (type) {
    case AssemblyVersionType::File: return "File";
    case AssemblyVersionType::Informational: return "Informational";
    case AssemblyVersionType::Assembly: break;
  }
  // Assembly, and any value outside the enumeration, gives "Assembly".
  return "Assembly";
}

}  // namespace

void AssemblyVersionLayoutRenderer::SetFormat(std::string value) {
  // Lower-casing once here lets ComputeText compare against lower-case keywords, so "Major.Minor"
  // behaves like "major.minor".
  format_ = Platform::CultureInfo::InvariantCulture().ToLower(value);
}

std::string AssemblyVersionLayoutRenderer::Default() const {
  if (default_) return *default_;
  // With Name empty the text says "entry", e.g. "Could not find value for entry assembly and
  // version type File".
  return Platform::Format(Platform::CultureInfo::InvariantCulture(),
                          "Could not find value for {0} assembly and version type {1}",
                          name_.empty() ? std::string("entry") : name_, std::string(TypeName(type_)));
}

std::string AssemblyVersionLayoutRenderer::ReadVersion() const {
  const Platform::ModuleInfo* module = nullptr;
  try {
    Platform::TypeRegistry& registry = Platform::TypeRegistry::Instance();
    // An empty Name asks for the entry module, any other for the module registered under it.
    module = name_.empty() ? registry.EntryModule() : registry.FindModule(name_);
    if (module == nullptr && !name_.empty()) {
      // An unknown name is turned into an exception, so it takes the same Warn path as a failure
      // inside the registry.
      throw Platform::FileNotFoundException("Could not load file or assembly '" + name_ + "'.");
    }
  } catch (...) {
    // HandleCaught is given a callback that logs the Warn. The doubled braces print a literal
    // "${assembly-version}".
    Internal::ExceptionHelper::HandleCaught(nullptr, [this](const std::exception_ptr& error) {
      InternalLogger::Warn(error, "${{assembly-version}} - Failed to load assembly {0}", name_);
    });
    // The empty version that results becomes Default in ComputeText.
    return {};
  }
  // With Name empty and no entry module, the version is empty and no warning is logged.
  if (module == nullptr) return {};
  switch (type_) {
    case AssemblyVersionType::File: return module->FileVersion();
    case AssemblyVersionType::Informational: return module->InformationalVersion();
    case AssemblyVersionType::Assembly: break;
  }
  return module->Version();
}

std::string AssemblyVersionLayoutRenderer::ComputeText() const {
  const std::string version = ReadVersion();
  // An empty or whitespace-only version gives Default.
  if (Platform::IsNullOrWhiteSpace(version)) return Default();
  if (version == "0.0.0.0" && default_) return *default_;
  if (format_ == "major.minor.build.revision") return version;
  std::vector<std::string> parts;
  std::string_view rest = version;
  while (true) {
    const std::size_t dot = rest.find('.');
    // Each dot-separated part is trimmed, so "1. 2.3" gives "1", "2" and "3".
    parts.emplace_back(Platform::Trim(rest.substr(0, dot)));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  // Missing parts read "0", so with "1.2.3" the keyword "revision" writes "0".
  const auto part = [&parts](std::size_t index) { return index < parts.size() ? parts[index] : std::string("0"); };
  // One pass over the format, so a replaced part is never read as a keyword again.
  std::string text;
  std::string_view format = format_;
  while (!format.empty()) {
    bool replaced = false;
    for (const auto& [keyword, index] : {std::pair<std::string_view, std::size_t>{"major", 0}, {"minor", 1},
                                        {"build", 2}, {"revision", 3}}) {
      if (format.starts_with(keyword)) {
        text += part(index);
        format.remove_prefix(keyword.size());
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      text += format.front();
      format.remove_prefix(1);
    }
  }
  return text;
}

void AssemblyVersionLayoutRenderer::Append(std::string& builder, const LogEventInfo&) {
  std::shared_ptr<const std::string> text = text_.Load();
  // The same caching as appdomain: the first render computes the text and later renders reuse it
  // until the pointer is reset.
  if (!text) {
    text = std::make_shared<const std::string>(ComputeText());
    text_.Store(text);
  }
  builder += *text;
}

}  // namespace Inkwell::LayoutRenderers
