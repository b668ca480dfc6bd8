// Call stacks captured as program counters and symbolised (function, file, line) only on demand.
//
// GetFrames gives the frames as records named from the symbol table of each frame's module (read
// from its file). With file and line, and only if the program's file has line tables, libbacktrace
// adds them: a counter may then stand for several frames (inlined functions, innermost first; the
// outermost named from the symbol table). Without line tables its symboliser, which reads every
// loaded module on first use, never starts. Frames start at the function that captured the stack
// (or raised): the machinery and exception constructors are left out. ToString(): GetFrames(true).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct StackFrame {
  uintptr_t ProgramCounter = 0;
  // The demangled function as the symbol or line tables give it, with its parameters
  // ("Quillon::MyLog::Write(std::string const&)"); "" when unknown.
  std::string Function;
  // The function's scope and name, split from return type and parameters ("Quillon::MyLog" and
  // "Write"); a lambda's frame names its enclosing function. Scope is "" for free functions of the
  // global namespace and for inlined frames named without their scope.
  std::string Scope;
  std::string Method;
  // Source file and line (empty and 0 when unknown, or when symbolised without them).
  std::string File;
  int Line = 0;
  // The file of the module holding the code (dladdr); statically linked code shares the program's.
  std::string ModulePath;
};

class StackTrace {
 public:
  StackTrace() = default;

  // Captures the current call stack, leaving out the capturing machinery itself.
  static StackTrace Capture();
  // The current call stack as text, as exceptions show theirs.
  static std::string Current();

  bool Empty() const noexcept { return frames_.empty(); }
  const std::vector<uintptr_t>& Frames() const noexcept { return frames_; }
  // The frames as records (see above).
  std::vector<StackFrame> GetFrames(bool withFileAndLine) const;
  // One "   at <function> in <file>:line <n>" line per frame of GetFrames(true), joined with
  // newlines; "<unknown>" for a frame without a name; " in ..." only with a file and a line.
  std::string ToString() const;

  // Splits a demangled function into scope and method name: return type, parameters, qualifiers and
  // clone suffixes are dropped, a lambda or local class stands for its enclosing function.
  //   "void Quillon::MyLog::Write<int>(int) const" -> "Quillon::MyLog", "Write<int>"
  static void SplitFunctionName(std::string_view function, std::string& scope, std::string& method);

 private:
  std::vector<uintptr_t> frames_;
};

}  // namespace Platform
