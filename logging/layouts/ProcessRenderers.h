// Facts about the running process:
//
//   processid         ProcessIdLayoutRenderer          the process id (raw value: the integer)   fixed, agnostic
//   processname       ProcessNameLayoutRenderer        the base name; the full path with FullName  fixed, agnostic
//   processinfo       ProcessInfoLayoutRenderer        one figure of the process (Property)      none
//   gc                GarbageCollectorInfoLayoutRenderer  a memory figure, decimal              none
//   appdomain         AppDomainLayoutRenderer          application domain id and name           fixed, agnostic
//   assembly-version  AssemblyVersionLayoutRenderer    a module's version                       agnostic
//
// processid, processname and appdomain read the application environment (EnvironmentRenderers.h).
//
// processinfo maps the names of ProcessInfoProperty onto Platform::ProcessFigures, read on every
// render:
//   Id, ProcessName                  as processid and processname
//   StartTime                        the start time (local)
//   UserProcessorTime, PrivilegedProcessorTime (system time), TotalProcessorTime (their sum)
//   WorkingSet64 VmRSS, PeakWorkingSet64 VmHWM, VirtualMemorySize64 VmSize,
//   PeakVirtualMemorySize64 VmPeak, PrivateMemorySize64 VmData, PagedMemorySize64 VmSwap
//   WorkingSet, PeakWorkingSet, VirtualMemorySize, PeakVirtualMemorySize, PrivateMemorySize,
//   PagedMemorySize                  the 64-bit figure cut to 32 bits
//   HandleCount                      the open descriptors
//   SessionId                        the session id
//   MachineName "."; MainWindowHandle 0; MainWindowTitle ""; Responding true; HasExited false
// A figure that cannot be read, and every other name (BasePriority, ExitCode, ExitTime, Handle,
// MaxWorkingSet, MinWorkingSet, PriorityBoostEnabled, PriorityClass, the paged and non-paged system
// sizes, PeakPagedMemorySize and PeakPagedMemorySize64) is null and writes nothing. A Property
// value outside the enumeration fails initialisation with the ArgumentException
// "Property '{0}' not found in System.Diagnostics.Process".
//
// gc: TotalMemory mallinfo2().uordblks (bytes the allocator handed out), TotalMemoryForceCollection
// the same after malloc_trim(0), CollectionCount0..2 and MaxGeneration 0.
//
// appdomain: Format "Long" ("{0:0000}:{1}"), "Short" ("{0:00}") or "Friendly" ("{1}") ignoring
// case, else the text as a composite format; {0} is the id (1), {1} the friendly name (the process
// name). Built once with the invariant culture and kept until the next initialisation or close.
//
// assembly-version: the entry module (Name empty) or the module registered under Name; Type picks
// the version, the file version or the informational version. An empty version gives Default, or
// without one "Could not find value for {0} assembly and version type {1}" (the name or "entry",
// the type name); "0.0.0.0" gives Default when one is set. Format "major.minor.build.revision"
// (ignoring case) writes the version as it is, any other format has "major", "minor", "build" and
// "revision" replaced by the version's parts ("0" for a missing part); Format is kept lower-cased.
// A name the registry does not know logs Warn "${assembly-version} - Failed to load assembly {0}"
// (thrown on when it must be) and counts as an empty version. The text is computed on first render
// and kept until the next initialisation.
//
// Threads: options are set before a renderer is shared; appdomain's and assembly-version's texts
// are immutable records published atomically.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "logging/internal/PublishedPointer.h"
#include "logging/layouts/EnvironmentRenderers.h"
#include "logging/layouts/LayoutRenderer.h"
#include "platform/CultureInfo.h"
#include "platform/Enum.h"

namespace Inkwell::LayoutRenderers {

class ProcessIdLayoutRenderer final : public AppEnvironmentLayoutRenderer {
 public:
  explicit ProcessIdLayoutRenderer(std::shared_ptr<Internal::IAppEnvironment> appEnvironment = nullptr)
      : AppEnvironmentLayoutRenderer(std::move(appEnvironment)) {}

  TextVariance Variance() const override { return TextVariance::Run; }

  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
};

class ProcessNameLayoutRenderer final : public AppEnvironmentLayoutRenderer {
 public:
  explicit ProcessNameLayoutRenderer(std::shared_ptr<Internal::IAppEnvironment> appEnvironment = nullptr)
      : AppEnvironmentLayoutRenderer(std::move(appEnvironment)) {}

  bool FullName() const noexcept { return fullName_; }
  void SetFullName(bool value) noexcept { fullName_ = value; }

  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  bool fullName_ = false;
};

enum class ProcessInfoProperty : int32_t {
  BasePriority, ExitCode, ExitTime, Handle, HandleCount, HasExited, Id, MachineName, MainWindowHandle,
  MainWindowTitle, MaxWorkingSet, MinWorkingSet, NonPagedSystemMemorySize, NonPagedSystemMemorySize64,
  PagedMemorySize, PagedMemorySize64, PagedSystemMemorySize, PagedSystemMemorySize64, PeakPagedMemorySize,
  PeakPagedMemorySize64, PeakVirtualMemorySize, PeakVirtualMemorySize64, PeakWorkingSet, PeakWorkingSet64,
  PriorityBoostEnabled, PriorityClass, PrivateMemorySize, PrivateMemorySize64, PrivilegedProcessorTime,
  ProcessName, Responding, SessionId, StartTime, TotalProcessorTime, UserProcessorTime, VirtualMemorySize,
  VirtualMemorySize64, WorkingSet, WorkingSet64,
};
PLATFORM_DECLARE_ENUM(ProcessInfoProperty, "Inkwell.LayoutRenderers.ProcessInfoProperty", BasePriority, ExitCode,
                      ExitTime, Handle, HandleCount, HasExited, Id, MachineName, MainWindowHandle, MainWindowTitle,
                      MaxWorkingSet, MinWorkingSet, NonPagedSystemMemorySize, NonPagedSystemMemorySize64,
                      PagedMemorySize, PagedMemorySize64, PagedSystemMemorySize, PagedSystemMemorySize64,
                      PeakPagedMemorySize, PeakPagedMemorySize64, PeakVirtualMemorySize, PeakVirtualMemorySize64,
                      PeakWorkingSet, PeakWorkingSet64, PriorityBoostEnabled, PriorityClass, PrivateMemorySize,
                      PrivateMemorySize64, PrivilegedProcessorTime, ProcessName, Responding, SessionId, StartTime,
                      TotalProcessorTime, UserProcessorTime, VirtualMemorySize, VirtualMemorySize64, WorkingSet,
                      WorkingSet64)

class ProcessInfoLayoutRenderer final : public AppEnvironmentLayoutRenderer {
 public:
  explicit ProcessInfoLayoutRenderer(std::shared_ptr<Internal::IAppEnvironment> appEnvironment = nullptr)
      : AppEnvironmentLayoutRenderer(std::move(appEnvironment)) {}

  ProcessInfoProperty Property() const noexcept { return property_; }
  void SetProperty(ProcessInfoProperty value) noexcept { property_ = value; }
  const std::string& Format() const noexcept { return format_; }
  void SetFormat(std::string value) { format_ = std::move(value); }
  const Platform::CultureInfo* Culture() const noexcept { return culture_; }
  void SetCulture(const Platform::CultureInfo* value) noexcept { culture_ = value; }

  // The property's value for the running process; null when it has none here.
  Platform::Value ReadValue() const;
  // Run for the process id and the start time, Other for the rest.
  TextVariance Variance() const override;

  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
  void InitializeLayoutRenderer() override;

 private:
  ProcessInfoProperty property_ = ProcessInfoProperty::Id;
  std::string format_;
  const Platform::CultureInfo* culture_ = &Platform::CultureInfo::InvariantCulture();
};

enum class GarbageCollectorProperty : int32_t {
  TotalMemory, TotalMemoryForceCollection, CollectionCount0, CollectionCount1, CollectionCount2, MaxGeneration,
};
PLATFORM_DECLARE_ENUM(GarbageCollectorProperty, "Inkwell.LayoutRenderers.GarbageCollectorProperty", TotalMemory,
                      TotalMemoryForceCollection, CollectionCount0, CollectionCount1, CollectionCount2, MaxGeneration)

class GarbageCollectorInfoLayoutRenderer final : public LayoutRenderer {
 public:
  GarbageCollectorProperty Property() const noexcept { return property_; }
  void SetProperty(GarbageCollectorProperty value) noexcept { property_ = value; }

  int64_t ReadValue() const;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  GarbageCollectorProperty property_ = GarbageCollectorProperty::TotalMemory;
};

class AppDomainLayoutRenderer final : public AppEnvironmentLayoutRenderer {
 public:
  explicit AppDomainLayoutRenderer(std::shared_ptr<Internal::IAppEnvironment> appEnvironment = nullptr)
      : AppEnvironmentLayoutRenderer(std::move(appEnvironment)) {}

  const std::string& Format() const noexcept { return format_; }
  void SetFormat(std::string value) { format_ = std::move(value); }

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
  void InitializeLayoutRenderer() override { text_.Store(nullptr); }
  void CloseLayoutRenderer() override { text_.Store(nullptr); }

 private:
  std::string format_ = "Long";
  Internal::PublishedPointer<const std::string> text_;
};

enum class AssemblyVersionType : int32_t { Assembly, File, Informational };
PLATFORM_DECLARE_ENUM(AssemblyVersionType, "Inkwell.LayoutRenderers.AssemblyVersionType", Assembly, File, Informational)

class AssemblyVersionLayoutRenderer final : public LayoutRenderer {
 public:
  const std::string& Name() const noexcept { return name_; }
  void SetName(std::string value) { name_ = std::move(value); }
  AssemblyVersionType Type() const noexcept { return type_; }
  void SetType(AssemblyVersionType value) noexcept { type_ = value; }
  // The text for a missing version: the one set, else the generated "Could not find value ..." text.
  std::string Default() const;
  void SetDefault(std::string value) { default_ = std::move(value); }
  const std::string& Format() const noexcept { return format_; }
  void SetFormat(std::string value);

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
  void InitializeLayoutRenderer() override { text_.Store(nullptr); }
  void CloseLayoutRenderer() override { text_.Store(nullptr); }

 private:
  std::string ComputeText() const;
  std::string ReadVersion() const;

  std::string name_;
  AssemblyVersionType type_ = AssemblyVersionType::Assembly;
  std::optional<std::string> default_;
  std::string format_ = "major.minor.build.revision";
  Internal::PublishedPointer<const std::string> text_;
};

}  // namespace Inkwell::LayoutRenderers
