// Where the logging call came from, read from the event's call-site information
// (Internal::CallSiteInformation), each with the trait ThreadAgnostic:
//
//   callsite             CallSiteLayoutRenderer            class.method, and "(file:line)" with FileName
//   callsite-filename    CallSiteFileNameLayoutRenderer    the caller's source file (path or name)
//   callsite-linenumber  CallSiteLineNumberLayoutRenderer  the caller's source line (raw value: the number)
//   stacktrace           StackTraceLayoutRenderer          several frames of the captured stack
//
// Frames are read as internal/StackTraceUsageUtils.h describes ("App::Worker::Step" is class
// "App.Worker", method "Step"; a lambda reports its enclosing function). File paths are what the
// line tables hold; the file name is the part after the last '/'.
//
// Each renderer reports the stack capture it needs (StackTraceUsage), so a layout that holds one
// makes the logger capture what it reads: without CaptureStackTrace none; with frames skipped a
// whole stack trace; otherwise the call site, with file and line when a file name is wanted;
// callsite adds the class name when it writes one.
//
// stacktrace takes the window [first, last] of frames: start is the call-site information's legacy
// user frame when set, else its user frame; last = start + TopFrames - 1, at most the last frame;
// first = start + SkipFrames. A window that starts at or past the frame count, whose first frame
// lies after its last, or that reaches below frame 0 writes nothing: no frame outside the captured
// ones is ever read. Frames are written from last down to first (the outermost first), or from
// first up to last with Reverse.
//
// Threads: options are set before the renderer is shared; rendering keeps no state.
//
// Example:
//   ${callsite:fileName=true:includeSourcePath=false}   App.Worker.Step(Worker.cpp:42)
//   ${stacktrace:topFrames=3}                           Program.Main => Worker.Run => Worker.Step
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "logging/layouts/LayoutRenderer.h"
#include "platform/Enum.h"

namespace Inkwell::LayoutRenderers {

class CallSiteLayoutRenderer final : public LayoutRenderer {
 public:
  bool ClassName() const noexcept { return className_; }
  void SetClassName(bool value) noexcept { className_ = value; }
  bool IncludeNamespace() const noexcept { return includeNamespace_; }
  void SetIncludeNamespace(bool value) noexcept { includeNamespace_ = value; }
  bool MethodName() const noexcept { return methodName_; }
  void SetMethodName(bool value) noexcept { methodName_ = value; }
  bool CleanNamesOfAnonymousDelegates() const noexcept { return cleanAnonymousDelegates_; }
  void SetCleanNamesOfAnonymousDelegates(bool value) noexcept { cleanAnonymousDelegates_ = value; }
  bool CleanNamesOfAsyncContinuations() const noexcept { return cleanAsyncContinuations_; }
  void SetCleanNamesOfAsyncContinuations(bool value) noexcept { cleanAsyncContinuations_ = value; }
  int32_t SkipFrames() const noexcept { return skipFrames_; }
  void SetSkipFrames(int32_t value) noexcept { skipFrames_ = value; }
  bool FileName() const noexcept { return fileName_; }
  void SetFileName(bool value) noexcept { fileName_ = value; }
  bool IncludeSourcePath() const noexcept { return includeSourcePath_; }
  void SetIncludeSourcePath(bool value) noexcept { includeSourcePath_ = value; }
  bool CaptureStackTrace() const noexcept { return captureStackTrace_; }
  void SetCaptureStackTrace(bool value) noexcept { captureStackTrace_ = value; }

  Config::StackTraceUsage StackTraceUsage() const noexcept override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  // Without call-site information: the method the event's exception was raised in, else its source.
  void AppendExceptionCallSite(std::string& builder, const LogEventInfo& logEvent) const;

  bool className_ = true;
  bool includeNamespace_ = true;
  bool methodName_ = true;
  bool cleanAnonymousDelegates_ = true;
  bool cleanAsyncContinuations_ = true;
  int32_t skipFrames_ = 0;
  bool fileName_ = false;
  bool includeSourcePath_ = true;
  bool captureStackTrace_ = true;
};

class CallSiteFileNameLayoutRenderer final : public LayoutRenderer {
 public:
  bool IncludeSourcePath() const noexcept { return includeSourcePath_; }
  void SetIncludeSourcePath(bool value) noexcept { includeSourcePath_ = value; }
  int32_t SkipFrames() const noexcept { return skipFrames_; }
  void SetSkipFrames(int32_t value) noexcept { skipFrames_ = value; }
  bool CaptureStackTrace() const noexcept { return captureStackTrace_; }
  void SetCaptureStackTrace(bool value) noexcept { captureStackTrace_ = value; }

  Config::StackTraceUsage StackTraceUsage() const noexcept override;
  bool OffersStringValue() const noexcept override { return true; }
  std::optional<std::string> GetFormattedString(const LogEventInfo& logEvent) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  std::string FileNameOf(const LogEventInfo& logEvent) const;

  bool includeSourcePath_ = true;
  int32_t skipFrames_ = 0;
  bool captureStackTrace_ = true;
};

class CallSiteLineNumberLayoutRenderer final : public LayoutRenderer {
 public:
  int32_t SkipFrames() const noexcept { return skipFrames_; }
  void SetSkipFrames(int32_t value) noexcept { skipFrames_ = value; }
  bool CaptureStackTrace() const noexcept { return captureStackTrace_; }
  void SetCaptureStackTrace(bool value) noexcept { captureStackTrace_ = value; }

  Config::StackTraceUsage StackTraceUsage() const noexcept override;
  // The line number as a 32-bit integer; none without call-site information.
  bool OffersRawValue() const noexcept override { return true; }
  bool TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) override;

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;

 private:
  int32_t skipFrames_ = 0;
  bool captureStackTrace_ = true;
};

// How stacktrace writes a frame.
enum class StackTraceFormat : int32_t {
  Raw = 0,           // "<function> in <file>:line <n>", as Platform::StackTrace writes a frame
  Flat = 1,          // "<class without namespace>.<method>"
  DetailedFlat = 2,  // "[<function>]"
};
PLATFORM_DECLARE_ENUM(StackTraceFormat, "Inkwell.LayoutRenderers.StackTraceFormat", Raw, Flat, DetailedFlat)

class StackTraceLayoutRenderer final : public LayoutRenderer {
 public:
  StackTraceFormat Format() const noexcept { return format_; }
  void SetFormat(StackTraceFormat value) noexcept { format_ = value; }
  int32_t TopFrames() const noexcept { return topFrames_; }
  void SetTopFrames(int32_t value) noexcept { topFrames_ = value; }
  int32_t SkipFrames() const noexcept { return skipFrames_; }
  void SetSkipFrames(int32_t value) noexcept { skipFrames_ = value; }
  // The text between frames; layout references in it are rendered once when set and again at
  // initialisation.
  const std::string& Separator() const noexcept { return separator_; }
  void SetSeparator(std::string value);
  bool CaptureStackTrace() const noexcept { return captureStackTrace_; }
  void SetCaptureStackTrace(bool value) noexcept { captureStackTrace_ = value; }
  bool Reverse() const noexcept { return reverse_; }
  void SetReverse(bool value) noexcept { reverse_ = value; }

  Config::StackTraceUsage StackTraceUsage() const noexcept override;

  // The frame as Platform::StackTrace::ToString() writes it, without the leading "   at ".
  static std::string RawFrameText(const Platform::StackFrame& frame);

 protected:
  void Append(std::string& builder, const LogEventInfo& logEvent) override;
  void InitializeLayoutRenderer() override;

 private:
  StackTraceFormat format_ = StackTraceFormat::Flat;
  int32_t topFrames_ = 3;
  int32_t skipFrames_ = 0;
  std::string separator_ = " => ";
  std::string resolvedSeparator_ = " => ";
  bool captureStackTrace_ = true;
  bool reverse_ = false;
};

}  // namespace Inkwell::LayoutRenderers
