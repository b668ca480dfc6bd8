// CallSiteInformation: what a log event knows about the code that wrote it: the caller's class,
// method, file and line as the calling code gave them, and the stack trace captured on the writing
// thread with the index of the first frame of user code.
//
// Frames are read as StackTraceUsageUtils.h describes. A frame is hidden (never the call site) when
// it has no module, when its module is hidden (always the logging library's and the platform's, and
// those added with AddCallSiteHiddenAssembly) or when its class is a hidden class type. The hidden
// sets are process-wide immutable snapshots: a change copies the set under a lock and publishes
// the copy; readers take the snapshot without the lock.
//
// The user frame (FindCallingMethodOnStackTrace) is the first visible frame after the outermost run
// of logger frames (frames whose class is the logger type or a registered class derived from it);
// the first visible frame when there are no logger frames or the outermost visible frame is one;
// frame 0 when no frame is visible.
//
// An object is filled on the writing thread before its event is shared and only read afterwards.
//
// CallSiteCapture holds the write path's decision: when to capture a stack, and the per-call-site
// class-name shortcut over a chain node's CallSiteClassNameCache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logging/LogFactoryExceptionSettings.h"
#include "logging/config/StackTraceUsage.h"
#include "logging/internal/MruCache.h"
#include "platform/ModuleInfo.h"
#include "platform/StackTrace.h"
#include "platform/TypeInfo.h"

namespace Inkwell::Internal {

class CallSiteInformation {
 public:
  CallSiteInformation() = default;

  // ---- Hidden modules and classes (process-wide) ------------------------------------------------

  // Adds a module whose frames never count as the call site (nothing for null or a module already
  // hidden) and writes the internal Trace line "Assembly '<full name>' will be hidden in callsite
  // stacktrace".
  static void AddCallSiteHiddenAssembly(const Platform::ModuleInfo* module);
  // Adds a class whose frames never count as the call site (by the type's full name, which is the
  // frame's class name when the type is registered under its C++ name with "."); nothing for null.
  static void AddCallSiteHiddenClassType(const Platform::TypeInfo* type);
  // Whether frames of the module are hidden (true for null: code of no known module).
  static bool IsHiddenModule(const Platform::ModuleInfo* module);
  // Whether the frame is hidden, given its module (StackTraceUsageUtils::LookupModuleOfFrame).
  static bool IsHiddenFrame(const Platform::StackFrame& frame, const Platform::ModuleInfo* module);

  // ---- Filling ------------------------------------------------------------------------------------

  // The caller's class, method, file and line as the calling code knows them ("" and none: unknown).
  void SetCallerInfo(std::string callerClassName, std::string callerMethodName, std::string callerFilePath,
                     std::optional<int32_t> callerLineNumber);
  // Stores a captured trace (an empty trace is none), symbolised with file and line exactly when
  // withFileAndLine. With an explicit user frame, or without a trace, UserStackFrameNumber is that
  // frame (0 when none) and the legacy index is unset; otherwise the user frame is searched for
  // with the logger type (may be null: no logger frames), and the legacy search's frame is kept
  // when it differs.
  void SetStackTrace(Platform::StackTrace stackTrace, bool withFileAndLine, std::optional<int32_t> userStackFrame,
                     const Platform::TypeInfo* loggerType);
  // Stores frames symbolised elsewhere (no trace object behind them; none when empty), with the
  // user frame and the legacy user frame as given.
  void SetStackFrames(std::vector<Platform::StackFrame> frames, bool withFileAndLine, int32_t userStackFrame,
                      std::optional<int32_t> userStackFrameLegacy = std::nullopt);

  // ---- Reading ------------------------------------------------------------------------------------

  // The captured trace, or nullptr.
  const Platform::StackTrace* StackTrace() const noexcept { return hasStackTrace_ ? &stackTrace_ : nullptr; }
  bool HasStackTrace() const noexcept { return hasStackTrace_; }
  // The captured trace's frames (empty without one).
  std::span<const Platform::StackFrame> StackFrames() const noexcept { return frames_; }
  // Whether the frames carry source files and lines.
  bool StackFramesHaveFileAndLine() const noexcept { return withFileAndLine_; }

  const std::string& CallerClassName() const noexcept { return callerClassName_; }
  void SetCallerClassName(std::string className) { callerClassName_ = std::move(className); }
  const std::string& CallerMethodName() const noexcept { return callerMethodName_; }
  const std::string& CallerFilePath() const noexcept { return callerFilePath_; }
  std::optional<int32_t> CallerLineNumber() const noexcept { return callerLineNumber_; }
  int32_t UserStackFrameNumber() const noexcept { return userStackFrameNumber_; }
  std::optional<int32_t> UserStackFrameNumberLegacy() const noexcept { return userStackFrameNumberLegacy_; }

  // Frame UserStackFrameNumber + skipFrames, or nullptr (no trace, out of range, or no method there).
  const Platform::StackFrame* GetCallerStackFrameMethod(int32_t skipFrames) const noexcept;
  // CallerClassName when given (without namespace: after its last "."); else the class of the given
  // frame, or of the caller's frame; "" when none. The cleaning switches are forced on when a
  // legacy user frame exists.
  std::string GetCallerClassName(const Platform::StackFrame* method, bool includeNameSpace, bool cleanAsyncMoveNext,
                                 bool cleanAnonymousDelegates) const;
  // CallerMethodName when given; else the method of the given frame, or of the caller's frame; "".
  std::string GetCallerMethodName(const Platform::StackFrame* method, bool includeMethodInfo, bool cleanAsyncMoveNext,
                                  bool cleanAnonymousDelegates) const;
  // CallerFilePath when given; else the file of the caller's frame ("" when it has none).
  std::string GetCallerFilePath(int32_t skipFrames) const;
  // CallerLineNumber when given; else the line of the caller's frame (0 when it has none).
  int32_t GetCallerLineNumber(int32_t skipFrames) const;

  // The user frame of frames (see above).
  static int32_t FindCallingMethodOnStackTrace(std::span<const Platform::StackFrame> frames,
                                               const Platform::TypeInfo* loggerType);
  // From the user frame outwards, the first visible frame that is not an asynchronous state
  // machine's step method; the user frame itself when there is none.
  static int32_t SkipToUserStackFrameLegacy(std::span<const Platform::StackFrame> frames, int32_t firstUserFrame);

 private:
  const Platform::StackFrame* GetCallerStackFrame(int32_t skipFrames) const noexcept;

  Platform::StackTrace stackTrace_;
  std::vector<Platform::StackFrame> frames_;
  bool hasStackTrace_ = false;
  bool withFileAndLine_ = false;
  std::string callerClassName_;
  std::string callerMethodName_;
  std::string callerFilePath_;
  std::optional<int32_t> callerLineNumber_;
  int32_t userStackFrameNumber_ = 0;
  std::optional<int32_t> userStackFrameNumberLegacy_;
};

// The key of a call site in the class-name cache: the caller's member name, file path and line.
struct CallSiteKey {
  std::string MethodName;
  std::string FilePath;
  int32_t LineNumber = 0;

  friend bool operator==(const CallSiteKey&, const CallSiteKey&) = default;
};

struct CallSiteKeyHash {
  std::size_t operator()(const CallSiteKey& key) const noexcept {
    return std::hash<std::string>()(key.MethodName) ^ std::hash<std::string>()(key.FilePath) ^
           static_cast<std::size_t>(static_cast<uint32_t>(key.LineNumber));
  }
};

// A chain node's cache from call site to class name (1000 entries).
using CallSiteClassNameCache = MruCache<CallSiteKey, std::string, CallSiteKeyHash>;
inline constexpr int32_t kCallSiteClassNameCacheSize = 1000;

// Who writes: what the capture needs of the logger.
struct CallSiteWriter {
  // The logger's type (its frames and those of registered classes derived from it are skipped), or null.
  const Platform::TypeInfo* LoggerType = nullptr;
  // The logger's name (the cached class name of a call site equal to it is the logger's own name).
  std::string_view LoggerName;
  // The logger's factory, whose ThrowExceptions decides whether a failed capture is thrown on; or null.
  const ILogFactoryExceptionSettings* LogFactory = nullptr;
};

class CallSiteCapture {
 public:
  CallSiteCapture() = delete;

  // Captures the current stack (Platform::StackTrace::Capture by default; tests substitute).
  using StackCapture = Platform::StackTrace (*)();

  // Whether the class-name shortcut applies: WithCallSiteClassName without WithStackTrace, with a
  // caller file path given by the calling code and no stack trace yet.
  static bool TryCallSiteClassNameOptimization(Config::StackTraceUsage usage,
                                               const CallSiteInformation* callSite) noexcept;
  // Looks the call site's class name up in the cache; a hit sets CallerClassName and gives true.
  static bool TryLookupCallSiteClassName(CallSiteInformation& callSite, CallSiteClassNameCache& cache);
  // Whether a stack must be captured: no stack trace yet, and WithStackTrace, or WithCallSite while
  // neither the caller's method name nor its file path is known.
  static bool MustCaptureStackTrace(Config::StackTraceUsage usage, const CallSiteInformation* callSite) noexcept;
  // Captures the current stack into callSite (file and line exactly when the usage asks for them)
  // and searches its user frame with the writer's logger type. A failure is thrown on when the
  // writer's factory or the global factory has ThrowExceptions set (the fatal kinds always are);
  // otherwise it is written to the internal log at Warn as "<logger name> Failed to capture
  // CallSite. Platform might not support ${callsite}".
  static void CaptureStackTrace(CallSiteInformation& callSite, Config::StackTraceUsage usage,
                                const CallSiteWriter& writer, StackCapture capture = &Platform::StackTrace::Capture);
  // After a capture through the shortcut: remembers the caller's full class name (cleaned) for the
  // call site. False when there is nothing to remember.
  static bool TryRememberCallSiteClassName(const CallSiteInformation& callSite, CallSiteClassNameCache& cache,
                                           std::string_view loggerName);

  // The write path's whole decision. callSite() gives the event's call-site information (creating it
  // when the event has none); classNameCache() gives the chain node's cache (creating it on first
  // use); existing is the event's call-site information when it has one, else null.
  template <typename CallSiteAccess, typename CacheAccess>
  static void CaptureCallSiteIfNeeded(Config::StackTraceUsage usage, const CallSiteInformation* existing,
                                      CallSiteAccess&& callSite, CacheAccess&& classNameCache,
                                      const CallSiteWriter& writer,
                                      StackCapture capture = &Platform::StackTrace::Capture) {
    if (usage == Config::StackTraceUsage::None) return;
    const bool shortcut = TryCallSiteClassNameOptimization(usage, existing);
    if (shortcut) {
      CallSiteInformation& information = callSite();
      CallSiteClassNameCache& cache = classNameCache();
      if (TryLookupCallSiteClassName(information, cache)) return;
      CaptureStackTrace(information, usage, writer, capture);
      TryRememberCallSiteClassName(information, cache, writer.LoggerName);
    } else if (MustCaptureStackTrace(usage, existing)) {
      CaptureStackTrace(callSite(), usage, writer, capture);
    }
  }
};

}  // namespace Inkwell::Internal
