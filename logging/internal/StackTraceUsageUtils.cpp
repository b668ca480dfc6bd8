/*
 * Turns captured stack frames into the class and method names that log call sites show, and picks
 * how much of the stack a logger must capture. Class names come from a frame's scope with
 * top-level "::" turned into '.'. A frame's module is found by matching its resolved file against
 * the registered modules' locations and its qualified name against their namespace prefixes.
 * Asynchronous steps (MoveNext of a state-machine class) are reported under the method and class
 * they belong to. Frames of hidden modules yield no class, so GetClassFullName moves on to the
 * next frame.
 */
#include "logging/internal/StackTraceUsageUtils.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "logging/internal/CallSiteInformation.h"
#include "logging/internal/LibraryRegistration.h"
#include "platform/TypeRegistry.h"

namespace Inkwell::Internal {

namespace {

using Config::StackTraceUsage;

constexpr std::string_view kMoveNext = "MoveNext";

// Prefixes the platform's module owns besides its own: the standard library's templates are
// compiled into whatever module uses them, and read as the core library's code.
constexpr std::string_view kCoreLibraryPrefixes[] = {"std::", "__gnu_cxx::"};

// The last top-level component of a dotted class name ("Quillon.MyLog" -> "MyLog").
std::string_view ShortName(std::string_view className) {
  // Scans from the end, counting closing brackets so dots inside template arguments or parameter
  // lists are skipped: for "a.B<c.D>" the dot before D sits at depth 1, so the result is "B<c.D>".
  int depth = 0;
  for (std::size_t i = className.size(); i > 0; --i) {
    const char c = className[i - 1];
    if (c == '>' || c == ')') ++depth;
    if ((c == '<' || c == '(') && depth > 0) --depth;
    if (c == '.' && depth == 0) return className.substr(i);
  }
  return className;
}

// The class that encloses a dotted class name ("Quillon.MyLog.Inner" -> "Quillon.MyLog"), "" when none.
std::string_view EnclosingName(std::string_view className) {
  const std::string_view shortName = ShortName(className);
  // Equal lengths mean ShortName found no top-level dot, so there is no enclosing class; otherwise
  // the separating dot is dropped too.
  if (shortName.size() == className.size()) return {};
  return className.substr(0, className.size() - shortName.size() - 1);
}

// "<Method>d__5": a name that starts with '<' and holds a '>' after its second character; gives the
// text between them without a further leading '<'.
bool TryAsyncStateMachineMethod(std::string_view typeName, std::string& method) {
  if (typeName.empty() || typeName.front() != '<') return false;
  // Searching from index 1 skips the opening '<', and end 1 would leave an empty name. For
  // "<<Main>$>d__0" the name is "<Main", trimmed to "Main".
  const std::size_t end = typeName.find('>', 1);
  if (end == std::string_view::npos || end <= 1) return false;
  std::string_view name = typeName.substr(1, end - 1);
  if (!name.empty() && name.front() == '<') name.remove_prefix(1);
  method.assign(name);
  return true;
}

// "Run" of a class "Ns.<Run>d__5" nested in "Ns": an asynchronous step method.
bool IsAsyncMoveNext(const Platform::StackFrame& frame, std::string_view className) {
  // Needs the MoveNext method, an enclosing class and a state-machine short name; the extracted
  // method itself is not needed here.
  if (frame.Method != kMoveNext || EnclosingName(className).empty()) return false;
  std::string ignored;
  return TryAsyncStateMachineMethod(ShortName(className), ignored);
}

bool IsLambdaFrame(const Platform::StackFrame& frame) {
  return frame.Function.find("{lambda(") != std::string::npos;
}

// The file a module path names, symbolic links resolved. dladdr names the program as it was started
// (argv[0], perhaps relative), so a relative path is the program's file.
std::string ModuleFileOf(const std::string& path) {
  // The lock and the cache are allocated and never freed, so they are never destroyed, even while
  // static objects are destroyed at exit.
  static std::mutex* const lock = new std::mutex();
  static auto* const known = new std::unordered_map<std::string, std::string>();
  std::lock_guard<std::mutex> guard(*lock);
  if (auto found = known->find(path); found != known->end()) return found->second;
  std::error_code error;
  // Any relative path is taken as the running program and read from /proc/self/exe; a failure
  // there leaves error set.
  std::filesystem::path resolved = path.starts_with('/') ? std::filesystem::path(path)
                                                         : std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    std::filesystem::path canonical = std::filesystem::canonical(resolved, error);
    if (!error) resolved = std::move(canonical);
  }
  // When reading the link or canonicalising fails, the path is returned as given.
  std::string file = error ? path : resolved.string();
  // The cache stops growing at 256 entries; later paths are resolved again on each call.
  if (known->size() < 256) known->emplace(path, file);
  return file;
}

// Length of the longest namespace prefix of the module that starts qualified, 0 when none. For
// "app::net::Client::Send" with prefixes "app::" and "app::net::" the result is 10.
std::size_t PrefixMatch(const Platform::ModuleInfo& module, std::string_view qualified, bool isPlatform) {
  std::size_t best = 0;
  for (const std::string& prefix : module.NamespacePrefixes()) {
    if (prefix.size() > best && qualified.starts_with(prefix)) best = prefix.size();
  }
  // The platform module also owns the standard library's prefixes.
  if (isPlatform) {
    for (std::string_view prefix : kCoreLibraryPrefixes) {
      if (prefix.size() > best && qualified.starts_with(prefix)) best = prefix.size();
    }
  }
  return best;
}

}  // namespace

StackTraceUsage StackTraceUsageUtils::GetStackTraceUsage(bool includeFileName, int32_t skipFrames,
                                                         bool captureStackTrace) noexcept {
  if (!captureStackTrace) return StackTraceUsage::None;
  // Example: capturing with skipFrames 0 and includeFileName gives WithCallSite plus
  // WithFileNameAndLineNumber, while any nonzero skipFrames gives WithSource or WithStackTrace.
  if (skipFrames != 0) return includeFileName ? StackTraceUsage::WithSource : StackTraceUsage::WithStackTrace;
  return includeFileName ? StackTraceUsage::WithCallSite | StackTraceUsage::WithFileNameAndLineNumber
                         : StackTraceUsage::WithCallSite;
}

std::string StackTraceUsageUtils::GetFrameClassFullName(const Platform::StackFrame& frame) {
  std::string name;
  name.reserve(frame.Scope.size());
  // Depth tracks '<' and '(' so only top-level "::" becomes '.', its second ':' skipped:
  // "ns::Outer<a::b>" gives "ns.Outer<a::b>".
  int depth = 0;
  for (std::size_t i = 0; i < frame.Scope.size(); ++i) {
    const char c = frame.Scope[i];
    if (c == '<' || c == '(') ++depth;
    if ((c == '>' || c == ')') && depth > 0) --depth;
    if (depth == 0 && c == ':' && i + 1 < frame.Scope.size() && frame.Scope[i + 1] == ':') {
      name.push_back('.');
      ++i;
    } else {
      name.push_back(c);
    }
  }
  return name;
}

std::string StackTraceUsageUtils::GetStackFrameMethodName(const Platform::StackFrame& frame, bool includeMethodInfo,
                                                          bool cleanAsyncMoveNext, bool cleanAnonymousDelegates) {
  std::string name = frame.Method;
  bool cleaned = false;
  // A state-machine MoveNext is renamed to the method it runs, taken from the class name: class
  // "Ns.<Run>d__5" gives "Run".
  if (cleanAsyncMoveNext && frame.Method == kMoveNext) {
    const std::string className = GetFrameClassFullName(frame);
    if (IsAsyncMoveNext(frame, className)) {
      cleaned = TryAsyncStateMachineMethod(ShortName(className), name);
    }
  }
  if (cleanAnonymousDelegates && IsLambdaFrame(frame)) cleaned = true;
  // The full function text is returned only for frames that were not cleaned; otherwise, or when
  // that text is empty, the short method name.
  if (includeMethodInfo && !cleaned && !frame.Function.empty()) return frame.Function;
  return name;
}

std::string StackTraceUsageUtils::GetStackFrameMethodClassName(const Platform::StackFrame& frame,
                                                               bool includeNameSpace, bool cleanAsyncMoveNext,
                                                               bool /*cleanAnonymousDelegates*/) {
  std::string type = GetFrameClassFullName(frame);
  if (type.empty()) return {};
  // An asynchronous step reports the class that encloses its state machine.
  if (cleanAsyncMoveNext && IsAsyncMoveNext(frame, type)) type = std::string(EnclosingName(type));
  std::string name = includeNameSpace ? type : std::string(ShortName(type));
  // A full name with no dot has no namespace, so the frame's module name is put in front, unless
  // the module is unknown, is this library, is the platform module or has one of the excluded
  // prefixes: class Worker of module App gives "App.Worker".
  if (includeNameSpace && name.find('.') == std::string::npos) {
    const Platform::ModuleInfo* module = LookupModuleOfFrame(frame);
    if (module != nullptr && module != &RegisterLibrary() &&
        module != &Platform::TypeRegistry::Instance().PlatformModule() && !module->Name().starts_with("System.") &&
        !module->Name().starts_with("Microsoft.")) {
      name = module->Name() + "." + name;
    }
  }
  return name;
}

std::string StackTraceUsageUtils::LookupClassNameFromStackFrame(const Platform::StackFrame& frame,
                                                                std::span<const Platform::ModuleInfo* const> modules) {
  const Platform::ModuleInfo* module = LookupModuleOfFrame(frame, modules);
  // Frames of hidden modules give an empty name, so callers move on to the next frame.
  if (CallSiteInformation::IsHiddenModule(module)) return {};
  std::string className = GetStackFrameMethodClassName(frame, true, true, true);
  // A class whose full name starts with "System." also gives no name.
  if (!className.empty()) return className.starts_with("System.") ? std::string() : className;
  // A frame with no class: its method name stands in, except for these two generated methods.
  if (frame.Method == "lambda_method" || frame.Method == kMoveNext) return {};
  return frame.Method;
}

std::string StackTraceUsageUtils::GetClassFullName(const Platform::StackFrame* frame) {
  // The module list is fetched once and shared by every frame looked up below.
  const std::vector<const Platform::ModuleInfo*> modules = Platform::TypeRegistry::Instance().Modules();
  if (frame != nullptr) {
    std::string className = LookupClassNameFromStackFrame(*frame, modules);
    if (!className.empty()) return className;
  }
  // When the given frame gave no name or was null, the first frame of the current stack that names
  // a class wins.
  const std::vector<Platform::StackFrame> frames = Platform::StackTrace::Capture().GetFrames(false);
  for (const Platform::StackFrame& current : frames) {
    std::string className = LookupClassNameFromStackFrame(current, modules);
    if (!className.empty()) return className;
  }
  if (frame == nullptr) return {};
  // Last resort: the short class name of the given frame, even when its module is hidden.
  return std::string(ShortName(GetFrameClassFullName(*frame)));
}

const Platform::ModuleInfo* StackTraceUsageUtils::LookupModuleOfFrame(const Platform::StackFrame& frame) {
  return LookupModuleOfFrame(frame, Platform::TypeRegistry::Instance().Modules());
}

const Platform::ModuleInfo* StackTraceUsageUtils::LookupModuleOfFrame(
    const Platform::StackFrame& frame, std::span<const Platform::ModuleInfo* const> modules) {
  // Frames without a function, method or module path cannot be matched.
  if (frame.Function.empty() || frame.Method.empty() || frame.ModulePath.empty()) return nullptr;
  const std::string file = ModuleFileOf(frame.ModulePath);
  const std::string qualified = frame.Scope.empty() ? frame.Method : frame.Scope + "::" + frame.Method;
  const Platform::ModuleInfo* platform = &Platform::TypeRegistry::Instance().PlatformModule();
  const Platform::ModuleInfo* best = nullptr;
  const Platform::ModuleInfo* sole = nullptr;
  std::size_t bestLength = 0;
  int sharing = 0;
  for (const Platform::ModuleInfo* module : modules) {
    // Only modules whose location resolves to the frame's file take part; with equal prefix
    // lengths the first module is kept.
    if (module == nullptr || module->Location().empty() || ModuleFileOf(module->Location()) != file) continue;
    ++sharing;
    sole = module;
    const std::size_t length = PrefixMatch(*module, qualified, module == platform);
    if (length > bestLength) {
      best = module;
      bestLength = length;
    }
  }
  if (best != nullptr) return best;
  // With no prefix match the file alone decides, and only when exactly one module lives in it.
  return sharing == 1 ? sole : nullptr;
}

bool StackTraceUsageUtils::IsAsyncStepFrame(const Platform::StackFrame& frame, const Platform::StackFrame* next) {
  // A MoveNext frame counts as an asynchronous step when the next frame's class has the prefix
  // checked below or the short name AsyncMethodBuilderCore.
  if (frame.Method != kMoveNext || next == nullptr) return false;
  const std::string nextClass = GetFrameClassFullName(*next);
  return nextClass.starts_with("System.Runtime.CompilerServices.") || ShortName(nextClass) == "AsyncMethodBuilderCore";
}

}  // namespace Inkwell::Internal
