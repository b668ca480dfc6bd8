/*
 * Finds which stack frame of a logging call is the user's call site and answers caller class,
 * method, file and line, with explicitly set caller details taking precedence. A process-wide set
 * of hidden modules and class names decides which frames are skipped. It is published as an
 * immutable snapshot that readers load without a lock and that writers replace copy-on-write under
 * a mutex. SetStackTrace picks the first frame after the logger's frames and may keep a legacy
 * index that also skips async step frames; its presence turns on name cleaning. CallSiteCapture
 * decides when to capture a stack, handles capture failures by the exception settings, and caches
 * class names per call site.
 */
#include "logging/internal/CallSiteInformation.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "logging/InternalLogger.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/internal/StackTraceUsageUtils.h"
#include "platform/TypeRegistry.h"

namespace Inkwell::Internal {

namespace {

using Config::StackTraceUsage;

// A published snapshot is never changed; writers copy it, change the copy and store that, so a
// reader keeps a consistent view. Modules are compared by pointer.
struct HiddenSets {
  std::vector<const Platform::ModuleInfo*> Modules;
  std::unordered_set<std::string> Classes;
};

struct HiddenState {
  std::mutex WriteLock;
  PublishedPointer<const HiddenSets> Current;
};

// Created on first use with the modules always hidden: the logging library's and the platform's.
// Never destroyed, so a logging call during exit still finds it.
HiddenState& Hidden() {
  // Initialisation of a local static is thread-safe, so concurrent first calls build and seed a
  // single state.
  static HiddenState* const state = [] {
    auto* created = new HiddenState();
    auto sets = std::make_shared<HiddenSets>();
    sets->Modules.push_back(&RegisterLibrary());
    sets->Modules.push_back(&Platform::TypeRegistry::Instance().PlatformModule());
    created->Current.Store(std::move(sets));
    return created;
  }();
  return *state;
}

bool Contains(const HiddenSets& sets, const Platform::ModuleInfo* module) noexcept {
  return std::find(sets.Modules.begin(), sets.Modules.end(), module) != sets.Modules.end();
}

// A frame whose module could not be resolved counts as hidden; class names are only computed when
// at least one class is hidden.
bool IsHidden(const HiddenSets& sets, const Platform::StackFrame& frame, const Platform::ModuleInfo* module) {
  if (module == nullptr || Contains(sets, module)) return true;
  return !sets.Classes.empty() && sets.Classes.contains(StackTraceUsageUtils::GetFrameClassFullName(frame));
}

// The registered type of a frame's class: looked up in the frame's module first, then by name.
const Platform::TypeInfo* TypeOfFrameClass(const std::string& className, const Platform::ModuleInfo* module) {
  const Platform::TypeRegistry& registry = Platform::TypeRegistry::Instance();
  if (module != nullptr) {
    // The name qualified with ", " and the module name is tried first, so a type in the frame's
    // own module wins over one of the same name elsewhere.
    if (const Platform::TypeInfo* type = registry.Find(className + ", " + module->Name())) return type;
  }
  return registry.Find(className);
}

// A frame with no class name is never a logger frame; otherwise its class must be the logger type
// or a registered type assignable to it.
bool IsLoggerFrame(const Platform::StackFrame& frame, const Platform::ModuleInfo* module,
                   const Platform::TypeInfo& loggerType) {
  const std::string className = StackTraceUsageUtils::GetFrameClassFullName(frame);
  if (className.empty()) return false;
  if (className == loggerType.FullName()) return true;
  const Platform::TypeInfo* type = TypeOfFrameClass(className, module);
  return type != nullptr && type->IsAssignableTo(loggerType);
}

CallSiteKey KeyOf(const CallSiteInformation& callSite) {
  return CallSiteKey{callSite.CallerMethodName(), callSite.CallerFilePath(), callSite.CallerLineNumber().value_or(0)};
}

}  // namespace

void CallSiteInformation::AddCallSiteHiddenAssembly(const Platform::ModuleInfo* module) {
  if (module == nullptr) return;
  HiddenState& state = Hidden();
  // The lock-free check comes first; it is repeated under WriteLock because another writer may
  // have added the module in between.
  if (Contains(*state.Current.Load(), module)) return;
  std::lock_guard<std::mutex> guard(state.WriteLock);
  const std::shared_ptr<const HiddenSets> current = state.Current.Load();
  if (Contains(*current, module)) return;
  InternalLogger::Trace("Assembly '{0}' will be hidden in callsite stacktrace", module->FullName());
  auto changed = std::make_shared<HiddenSets>(*current);
  changed->Modules.push_back(module);
  state.Current.Store(std::move(changed));
}

void CallSiteInformation::AddCallSiteHiddenClassType(const Platform::TypeInfo* type) {
  if (type == nullptr) return;
  HiddenState& state = Hidden();
  // Classes are keyed by full name and go through the same check, recheck and copy as modules.
  if (state.Current.Load()->Classes.contains(type->FullName())) return;
  std::lock_guard<std::mutex> guard(state.WriteLock);
  const std::shared_ptr<const HiddenSets> current = state.Current.Load();
  if (current->Classes.contains(type->FullName())) return;
  auto changed = std::make_shared<HiddenSets>(*current);
  changed->Classes.insert(type->FullName());
  state.Current.Store(std::move(changed));
}

bool CallSiteInformation::IsHiddenModule(const Platform::ModuleInfo* module) {
  return module == nullptr || Contains(*Hidden().Current.Load(), module);
}

bool CallSiteInformation::IsHiddenFrame(const Platform::StackFrame& frame, const Platform::ModuleInfo* module) {
  return IsHidden(*Hidden().Current.Load(), frame, module);
}

void CallSiteInformation::SetCallerInfo(std::string callerClassName, std::string callerMethodName,
                                        std::string callerFilePath, std::optional<int32_t> callerLineNumber) {
  callerClassName_ = std::move(callerClassName);
  callerMethodName_ = std::move(callerMethodName);
  callerFilePath_ = std::move(callerFilePath);
  callerLineNumber_ = callerLineNumber;
}

void CallSiteInformation::SetStackTrace(Platform::StackTrace stackTrace, bool withFileAndLine,
                                        std::optional<int32_t> userStackFrame, const Platform::TypeInfo* loggerType) {
  hasStackTrace_ = !stackTrace.Empty();
  // An empty trace leaves no frames and clears withFileAndLine_ whatever was asked.
  withFileAndLine_ = hasStackTrace_ && withFileAndLine;
  frames_ = hasStackTrace_ ? stackTrace.GetFrames(withFileAndLine) : std::vector<Platform::StackFrame>();
  stackTrace_ = std::move(stackTrace);
  userStackFrameNumberLegacy_.reset();
  // A given user frame, or a missing trace, sets the index directly (0 when none is given) and
  // leaves no legacy index.
  if (userStackFrame.has_value() || !hasStackTrace_) {
    userStackFrameNumber_ = userStackFrame.value_or(0);
    return;
  }
  userStackFrameNumber_ = FindCallingMethodOnStackTrace(frames_, loggerType);
  const int32_t legacy = SkipToUserStackFrameLegacy(frames_, userStackFrameNumber_);
  // The legacy index is kept only when it differs, so its presence alone forces name cleaning in
  // the getters below.
  if (legacy != userStackFrameNumber_) userStackFrameNumberLegacy_ = legacy;
}

void CallSiteInformation::SetStackFrames(std::vector<Platform::StackFrame> frames, bool withFileAndLine,
                                         int32_t userStackFrame, std::optional<int32_t> userStackFrameLegacy) {
  stackTrace_ = Platform::StackTrace();
  hasStackTrace_ = !frames.empty();
  withFileAndLine_ = hasStackTrace_ && withFileAndLine;
  frames_ = std::move(frames);
  userStackFrameNumber_ = userStackFrame;
  userStackFrameNumberLegacy_ = userStackFrameLegacy;
}

int32_t CallSiteInformation::FindCallingMethodOnStackTrace(std::span<const Platform::StackFrame> frames,
                                                           const Platform::TypeInfo* loggerType) {
  const std::vector<const Platform::ModuleInfo*> modules = Platform::TypeRegistry::Instance().Modules();
  const std::shared_ptr<const HiddenSets> hidden = Hidden().Current.Load();
  std::optional<int32_t> firstVisible;
  std::optional<int32_t> afterLoggerRun;  // first visible frame after the outermost run of logger frames so far
  bool lastVisibleIsLogger = false;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Platform::ModuleInfo* module = StackTraceUsageUtils::LookupModuleOfFrame(frames[i], modules);
    if (IsHidden(*hidden, frames[i], module)) continue;
    const auto index = static_cast<int32_t>(i);
    if (!firstVisible) firstVisible = index;
    const bool logger = loggerType != nullptr && IsLoggerFrame(frames[i], module, *loggerType);
    // A logger frame clears the candidate, so a later run of logger frames replaces the one found
    // after an earlier run.
    if (logger) {
      afterLoggerRun.reset();
    } else if (lastVisibleIsLogger) {
      afterLoggerRun = index;
    }
    lastVisibleIsLogger = logger;
  }
  // With no frames, or every frame hidden, frame 0 is used.
  if (!firstVisible) return 0;
  // Example with nothing hidden: for [0 logger frame, 1 App.Run, 2 Main], firstVisible is 0 and
  // afterLoggerRun becomes 1, which is returned. If the last visible frame were a logger frame, or
  // no logger frame came before a visible one, firstVisible would be returned.
  if (afterLoggerRun && !lastVisibleIsLogger) return *afterLoggerRun;
  return *firstVisible;
}

int32_t CallSiteInformation::SkipToUserStackFrameLegacy(std::span<const Platform::StackFrame> frames,
                                                        int32_t firstUserFrame) {
  // A negative start is passed back unchanged, which also keeps the size_t conversion below from
  // wrapping.
  if (firstUserFrame < 0) return firstUserFrame;
  const std::vector<const Platform::ModuleInfo*> modules = Platform::TypeRegistry::Instance().Modules();
  const std::shared_ptr<const HiddenSets> hidden = Hidden().Current.Load();
  for (std::size_t i = static_cast<std::size_t>(firstUserFrame); i < frames.size(); ++i) {
    const Platform::ModuleInfo* module = StackTraceUsageUtils::LookupModuleOfFrame(frames[i], modules);
    if (IsHidden(*hidden, frames[i], module)) continue;
    const Platform::StackFrame* next = i + 1 < frames.size() ? &frames[i + 1] : nullptr;
    // IsAsyncStepFrame also gets the following frame, or null at the end. Async step frames are
    // skipped like hidden ones, and if none qualifies the start index is kept.
    if (StackTraceUsageUtils::IsAsyncStepFrame(frames[i], next)) continue;
    return static_cast<int32_t>(i);
  }
  return firstUserFrame;
}

const Platform::StackFrame* CallSiteInformation::GetCallerStackFrame(int32_t skipFrames) const noexcept {
  if (!hasStackTrace_) return nullptr;
  // The sum is formed in 64 bits so skipFrames cannot overflow it. For example, user frame 2 with
  // skipFrames -3 gives -1 and no frame.
  const int64_t index = static_cast<int64_t>(userStackFrameNumber_) + skipFrames;
  if (index < 0 || index >= static_cast<int64_t>(frames_.size())) return nullptr;
  return &frames_[static_cast<std::size_t>(index)];
}

const Platform::StackFrame* CallSiteInformation::GetCallerStackFrameMethod(int32_t skipFrames) const noexcept {
  const Platform::StackFrame* frame = GetCallerStackFrame(skipFrames);
  return frame != nullptr && !frame->Method.empty() ? frame : nullptr;
}

std::string CallSiteInformation::GetCallerClassName(const Platform::StackFrame* method, bool includeNameSpace,
                                                    bool cleanAsyncMoveNext, bool cleanAnonymousDelegates) const {
  if (!callerClassName_.empty()) {
    if (includeNameSpace) return callerClassName_;
    // Without the namespace only the part after the last dot is kept: "App.Core.Service" gives
    // "Service", and a name with no dot is returned whole.
    const std::size_t lastDot = callerClassName_.rfind('.');
    return lastDot == std::string::npos ? callerClassName_ : callerClassName_.substr(lastDot + 1);
  }
  if (method == nullptr) method = GetCallerStackFrameMethod(0);
  if (method == nullptr) return {};
  // A legacy index forces async and anonymous-delegate cleaning on, whatever the caller passed.
  const bool legacy = userStackFrameNumberLegacy_.has_value();
  return StackTraceUsageUtils::GetStackFrameMethodClassName(*method, includeNameSpace, cleanAsyncMoveNext || legacy,
                                                            cleanAnonymousDelegates || legacy);
}

std::string CallSiteInformation::GetCallerMethodName(const Platform::StackFrame* method, bool includeMethodInfo,
                                                     bool cleanAsyncMoveNext, bool cleanAnonymousDelegates) const {
  if (!callerMethodName_.empty()) return callerMethodName_;
  if (method == nullptr) method = GetCallerStackFrameMethod(0);
  if (method == nullptr) return {};
  const bool legacy = userStackFrameNumberLegacy_.has_value();
  return StackTraceUsageUtils::GetStackFrameMethodName(*method, includeMethodInfo, cleanAsyncMoveNext || legacy,
                                                       cleanAnonymousDelegates || legacy);
}

std::string CallSiteInformation::GetCallerFilePath(int32_t skipFrames) const {
  if (!callerFilePath_.empty()) return callerFilePath_;
  const Platform::StackFrame* frame = GetCallerStackFrame(skipFrames);
  return frame != nullptr ? frame->File : std::string();
}

int32_t CallSiteInformation::GetCallerLineNumber(int32_t skipFrames) const {
  if (callerLineNumber_.has_value()) return *callerLineNumber_;
  const Platform::StackFrame* frame = GetCallerStackFrame(skipFrames);
  return frame != nullptr ? frame->Line : 0;
}

// ---- CallSiteCapture ----------------------------------------------------------------------------

bool CallSiteCapture::TryCallSiteClassNameOptimization(StackTraceUsage usage,
                                                       const CallSiteInformation* callSite) noexcept {
  // Applies only when the class name is wanted without a full stack trace and the call site has a
  // file path but no captured stack. In that case a cached class name can stand in for a capture.
  if (!HasFlags(usage, StackTraceUsage::WithCallSiteClassName) || HasFlags(usage, StackTraceUsage::WithStackTrace)) {
    return false;
  }
  return callSite != nullptr && !callSite->CallerFilePath().empty() && !callSite->HasStackTrace();
}

bool CallSiteCapture::TryLookupCallSiteClassName(CallSiteInformation& callSite, CallSiteClassNameCache& cache) {
  std::string className;
  const CallSiteKey key = KeyOf(callSite);
  if (!cache.TryGetValue(key, className)) return false;
  callSite.SetCallerClassName(std::move(className));
  return true;
}

bool CallSiteCapture::MustCaptureStackTrace(StackTraceUsage usage, const CallSiteInformation* callSite) noexcept {
  // An existing stack is never captured again. WithStackTrace always asks for one; WithCallSite
  // asks only when neither method name nor file path is known.
  if (callSite != nullptr && callSite->HasStackTrace()) return false;
  if (HasFlags(usage, StackTraceUsage::WithStackTrace)) return true;
  return HasFlags(usage, StackTraceUsage::WithCallSite) &&
         (callSite == nullptr || (callSite->CallerMethodName().empty() && callSite->CallerFilePath().empty()));
}

void CallSiteCapture::CaptureStackTrace(CallSiteInformation& callSite, StackTraceUsage usage,
                                        const CallSiteWriter& writer, StackCapture capture) {
  try {
    // capture() runs inside the try, so a failure to capture is handled like one in SetStackTrace.
    callSite.SetStackTrace(capture(), HasFlags(usage, StackTraceUsage::WithFileNameAndLineNumber), std::nullopt,
                           writer.LoggerType);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    const ILogFactoryExceptionSettings* global = GlobalLogFactorySettings();
    // Errors that must be rethrown immediately propagate regardless of settings. Otherwise,
    // ThrowExceptions on the writer's factory or on the global settings rethrows, and without
    // either the failure is only logged as a warning with the logger's name.
    if ((writer.LogFactory != nullptr && writer.LogFactory->ThrowExceptions()) ||
        (global != nullptr && global->ThrowExceptions())) {
      throw;
    }
    InternalLogger::Warn(error, "{0} Failed to capture CallSite. Platform might not support ${{callsite}}",
                         std::string(writer.LoggerName));
  }
}

bool CallSiteCapture::TryRememberCallSiteClassName(const CallSiteInformation& callSite, CallSiteClassNameCache& cache,
                                                   std::string_view loggerName) {
  // Only a call site with a file path and a captured stack is remembered; its class name comes
  // from the stack, with the namespace and both cleanings.
  if (callSite.CallerFilePath().empty() || !callSite.HasStackTrace()) return false;
  std::string className = callSite.GetCallerClassName(nullptr, true, true, true);
  if (className.empty()) return false;
  const CallSiteKey key = KeyOf(callSite);
  cache.TryAddValue(key, className == loggerName ? std::string(loggerName) : std::move(className));
  return true;
}

}  // namespace Inkwell::Internal
