// The only file that includes libbacktrace's header (it lives in GCC's private include folder).
#include "platform/StackTrace.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

namespace Platform {

namespace {

constexpr int kMaxFrames = 128;

backtrace_state* State() {
  // Created once and never freed: libbacktrace has no way to free a state.
  static backtrace_state* state = backtrace_create_state(nullptr, /*threaded=*/1, nullptr, nullptr);
  return state;
}

// Symbol lookups run one at a time: the first lookup reads the debug information into the state,
// and two threads doing that at once race inside libbacktrace.
std::mutex& SymbolLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

void IgnoreError(void*, const char*, int) {}

struct CaptureData {
  std::vector<uintptr_t>* frames;
};

int OnSimple(void* data, uintptr_t pc) {
  auto* capture = static_cast<CaptureData*>(data);
  if (pc == 0 || pc == static_cast<uintptr_t>(-1)) return 0;
  capture->frames->push_back(pc);
  return capture->frames->size() >= kMaxFrames ? 1 : 0;
}

std::string Demangle(const char* name) {
  if (name == nullptr) return {};
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

struct SymbolData {
  std::vector<StackFrame>* frames;
  uintptr_t pc;
  bool found = false;
};

int OnPcInfo(void* data, uintptr_t, const char* file, int line, const char* function) {
  auto* symbol = static_cast<SymbolData*>(data);
  if (function == nullptr && file == nullptr) return 0;
  symbol->found = true;
  StackFrame frame;
  frame.ProgramCounter = symbol->pc;
  frame.Function = Demangle(function);
  frame.File = file ? file : "";
  frame.Line = line;
  symbol->frames->push_back(std::move(frame));
  return 0;
}

void OnSymInfo(void* data, uintptr_t, const char* name, uintptr_t, uintptr_t) {
  auto* symbol = static_cast<SymbolData*>(data);
  StackFrame frame;
  frame.ProgramCounter = symbol->pc;
  frame.Function = Demangle(name);
  symbol->frames->push_back(std::move(frame));
}

// Frames that belong to the capturing machinery: stack-trace code itself, and the constructors of
// exception types (the text starts at the function that raised).
bool IsMachinery(const std::string& function) {
  if (function.rfind("Platform::StackTrace::", 0) == 0) return true;
  // "Ns::FooException::FooException(" : a constructor of an exception type.
  std::string_view name(function);
  name = name.substr(0, name.find('('));
  size_t last = name.rfind("::");
  if (last == std::string_view::npos) return false;
  std::string_view member = name.substr(last + 2);
  std::string_view owner = name.substr(0, last);
  size_t ownerStart = owner.rfind("::");
  owner = ownerStart == std::string_view::npos ? owner : owner.substr(ownerStart + 2);
  return member == owner && member.ends_with("Exception");
}

std::string ModulePathOf(uintptr_t pc) {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(pc - 1), &info) != 0 && info.dli_fname != nullptr) {
    return info.dli_fname;
  }
  return {};
}

bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr std::string_view kAnonymous = "(anonymous namespace)";
constexpr std::string_view kOperator = "operator";

// At `i` the word "operator": the index after the operator's symbol.
size_t SkipOperator(std::string_view text, size_t i) {
  i += kOperator.size();
  while (i < text.size() && text[i] == ' ') ++i;
  if (text.substr(i, 2) == "()" || text.substr(i, 2) == "[]") return i + 2;
  const std::string_view symbols = "+-*/%^&|~!=<>,";
  while (i < text.size() && symbols.find(text[i]) != std::string_view::npos) ++i;
  return i;
}

bool IsOperatorAt(std::string_view text, size_t i) {
  return text.substr(i, kOperator.size()) == kOperator && (i == 0 || !IsIdentifierChar(text[i - 1])) &&
         (i + kOperator.size() >= text.size() || !IsIdentifierChar(text[i + kOperator.size()]));
}

// Walks `text` at nesting depth 0 (outside <>, (), [] and {}); calls visit(i) for each such index
// and returns the first index for which it returns true (npos when none).
template <typename Visit>
size_t ScanTopLevel(std::string_view text, Visit visit) {
  int depth = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text.substr(i, kAnonymous.size()) == kAnonymous) {
      i += kAnonymous.size();
      continue;
    }
    if (depth == 0 && IsOperatorAt(text, i)) {
      i = SkipOperator(text, i);
      continue;
    }
    const char c = text[i];
    if (depth == 0 && visit(i)) return i;
    if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
    if ((c == '>' || c == ')' || c == ']' || c == '}') && depth > 0) --depth;
    ++i;
  }
  return std::string_view::npos;
}

}  // namespace

void StackTrace::SplitFunctionName(std::string_view function, std::string& scope, std::string& method) {
  scope.clear();
  method.clear();
  std::string_view text = function;
  // Clone suffixes: "Foo(int) [clone .cold]".
  for (size_t clone; (clone = text.rfind(" [clone ")) != std::string_view::npos && text.ends_with(']');) {
    text = text.substr(0, clone);
  }
  // The name ends at the first "(" at the top level: the parameter list of the function, or of
  // the enclosing function of a lambda or local class ("Outer(int)::{lambda()#1}::operator()()").
  std::string_view name = text;
  const size_t open = ScanTopLevel(text, [&](size_t i) { return text[i] == '('; });
  if (open != std::string_view::npos) name = text.substr(0, open);
  // The return type: everything before the last top-level blank.
  size_t lastBlank = std::string_view::npos;
  ScanTopLevel(name, [&](size_t i) {
    if (name[i] == ' ') lastBlank = i;
    return false;
  });
  if (lastBlank != std::string_view::npos) name = name.substr(lastBlank + 1);
  // Scope and method: around the last top-level "::".
  size_t lastColons = std::string_view::npos;
  ScanTopLevel(name, [&](size_t i) {
    if (name.substr(i, 2) == "::") lastColons = i;
    return false;
  });
  if (lastColons == std::string_view::npos) {
    method = std::string(name);
  } else {
    scope = std::string(name.substr(0, lastColons));
    method = std::string(name.substr(lastColons + 2));
  }
}

StackTrace StackTrace::Capture() {
  StackTrace trace;
  backtrace_state* state = State();
  if (state == nullptr) return trace;
  trace.frames_.reserve(32);
  CaptureData data{&trace.frames_};
  backtrace_simple(state, /*skip=*/1, OnSimple, IgnoreError, &data);
  return trace;
}

std::string StackTrace::Current() { return Capture().ToString(); }

std::vector<StackFrame> StackTrace::GetFrames(bool withFileAndLine) const {
  std::vector<StackFrame> frames;
  backtrace_state* state = State();
  if (state == nullptr || frames_.empty()) return frames;
  std::lock_guard<std::mutex> guard(SymbolLock());
  for (uintptr_t pc : frames_) {
    const size_t first = frames.size();
    // Return addresses point after the call; look up the call instruction itself. The symbol
    // table has the full name of the outermost (not inlined) function; the line tables name
    // functions without their scope and report the outermost last.
    std::vector<StackFrame> symbol;
    SymbolData symbolData{&symbol, pc};
    backtrace_syminfo(state, pc - 1, OnSymInfo, IgnoreError, &symbolData);
    bool found = false;
    if (withFileAndLine) {
      SymbolData data{&frames, pc};
      backtrace_pcinfo(state, pc - 1, OnPcInfo, IgnoreError, &data);
      found = data.found;
    }
    if (!found) {
      if (symbol.empty()) symbol.push_back(StackFrame{pc, {}, {}, {}, {}, 0, {}});
      frames.insert(frames.end(), symbol.begin(), symbol.end());
    } else if (!symbol.empty() && !symbol.front().Function.empty()) {
      frames.back().Function = symbol.front().Function;
    }
    const std::string module = ModulePathOf(pc);
    for (size_t i = first; i < frames.size(); ++i) frames[i].ModulePath = module;
  }
  size_t skip = 0;
  while (skip < frames.size() && IsMachinery(frames[skip].Function)) ++skip;
  frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(skip));
  for (StackFrame& frame : frames) SplitFunctionName(frame.Function, frame.Scope, frame.Method);
  return frames;
}

std::string StackTrace::ToString() const {
  std::string text;
  for (const StackFrame& frame : GetFrames(true)) {
    if (!text.empty()) text += '\n';
    text += "   at " + (frame.Function.empty() ? std::string("<unknown>") : frame.Function);
    if (!frame.File.empty() && frame.Line > 0) {
      text += " in " + frame.File + ":line " + std::to_string(frame.Line);
    }
  }
  return text;
}

}  // namespace Platform
