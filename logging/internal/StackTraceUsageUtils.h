// StackTraceUsageUtils: stack frames read as call sites, and the class name for a logger made
// without one.
//
// A C++ frame is read as follows (see Platform::StackFrame):
//  - Its class is its scope with each top-level "::" read as "." ("Quillon::MyLog::Init" is class
//    "Quillon.MyLog", method "Init"); template arguments keep their "::". A free function of the
//    global namespace has no class. A lambda's frame names its enclosing function and class.
//  - Its module is found from the file that holds its code (dladdr): the one module registered
//    with that file, or, when several share the file (statically linked libraries share the
//    program's), the one whose namespace prefix starts the frame's qualified name (the longest
//    prefix wins). The platform's module also owns "std::" and "__gnu_cxx::" (the standard
//    library's templates are compiled into the program). A frame without a symbol or without a
//    module has no module and never counts as a call site.
//  - Asynchronous step methods ("MoveNext" of a type named "<Method>d__N") are cleaned as their
//    method; C++ code without coroutines has none. Anonymous-method cleaning is the lambda rule
//    above: a lambda frame is named after its enclosing function, and with the cleaning off and
//    method information asked for, the frame's full function text (which shows the lambda) is
//    given instead.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logging/config/StackTraceUsage.h"
#include "platform/ModuleInfo.h"
#include "platform/StackTrace.h"

namespace Inkwell::Internal {

class StackTraceUsageUtils {
 public:
  StackTraceUsageUtils() = delete;

  // The need of a call-site renderer: None without captureStackTrace; a full stack trace when frames
  // are skipped (WithSource with file names, WithStackTrace without); else the call site
  // (WithCallSite, with WithFileNameAndLineNumber when file names are wanted).
  static Config::StackTraceUsage GetStackTraceUsage(bool includeFileName, int32_t skipFrames,
                                                    bool captureStackTrace) noexcept;

  // The frame's class with namespace ("Quillon.MyLog"), "" when it has none.
  static std::string GetFrameClassFullName(const Platform::StackFrame& frame);

  // The method name of a frame (the rules in the header comment); includeMethodInfo gives the full
  // function text when no cleaning applied.
  static std::string GetStackFrameMethodName(const Platform::StackFrame& frame, bool includeMethodInfo,
                                             bool cleanAsyncMoveNext, bool cleanAnonymousDelegates);
  // The class name of a frame, with or without namespace; "" when the frame has no class. With
  // namespace, a class name without a "." is prefixed with its module's name and "." unless the
  // module is the logging library's, the platform's, or named "System." or "Microsoft." onwards.
  static std::string GetStackFrameMethodClassName(const Platform::StackFrame& frame, bool includeNameSpace,
                                                  bool cleanAsyncMoveNext, bool cleanAnonymousDelegates);

  // The class name for a logger created from the frame of its caller: the frame's cleaned full
  // class name; else the first found among the frames of the current stack; else the frame's class
  // without namespace, or "". Frames of hidden modules (CallSiteInformation) give no name, nor do
  // classes named "System." onwards. A null frame starts at the current stack.
  static std::string GetClassFullName(const Platform::StackFrame* frame);

  // The module of a frame (see above), or nullptr. The second form searches the given modules (as
  // TypeRegistry::Modules() lists them), so a walk over many frames reads the registry once.
  static const Platform::ModuleInfo* LookupModuleOfFrame(const Platform::StackFrame& frame);
  static const Platform::ModuleInfo* LookupModuleOfFrame(const Platform::StackFrame& frame,
                                                         std::span<const Platform::ModuleInfo* const> modules);

  // Whether a frame is an asynchronous state machine's step method ("MoveNext" of a type named
  // "<...>..."); next is the frame that called it, when there is one.
  static bool IsAsyncStepFrame(const Platform::StackFrame& frame, const Platform::StackFrame* next);

 private:
  static std::string LookupClassNameFromStackFrame(const Platform::StackFrame& frame,
                                                   std::span<const Platform::ModuleInfo* const> modules);
};

}  // namespace Inkwell::Internal
