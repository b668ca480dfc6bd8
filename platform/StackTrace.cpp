// The only file that includes libbacktrace's header (it lives in GCC's private include folder).
#include "platform/StackTrace.h"

#include <backtrace.h>
#include <cxxabi.h>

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

struct Frame {
  std::string function;
  std::string file;
  int line = 0;
};

struct SymbolData {
  std::vector<Frame>* frames;
  bool found = false;
};

int OnPcInfo(void* data, uintptr_t, const char* file, int line, const char* function) {
  auto* symbol = static_cast<SymbolData*>(data);
  if (function == nullptr && file == nullptr) return 0;
  symbol->found = true;
  symbol->frames->push_back(Frame{Demangle(function), file ? file : "", line});
  return 0;
}

void OnSymInfo(void* data, uintptr_t, const char* name, uintptr_t, uintptr_t) {
  auto* symbol = static_cast<SymbolData*>(data);
  symbol->frames->push_back(Frame{name ? Demangle(name) : std::string("<unknown>"), "", 0});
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

}  // namespace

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

std::string StackTrace::ToString() const {
  backtrace_state* state = State();
  if (state == nullptr || frames_.empty()) return {};
  std::vector<Frame> frames;
  for (uintptr_t pc : frames_) {
    // Return addresses point after the call; look up the call instruction itself.
    SymbolData data{&frames};
    backtrace_pcinfo(state, pc - 1, OnPcInfo, IgnoreError, &data);
    // The line tables name functions without their scope; the symbol table has the full name of
    // the outermost (not inlined) function, which pcinfo reports last.
    std::vector<Frame> symbol;
    SymbolData symbolData{&symbol};
    backtrace_syminfo(state, pc - 1, OnSymInfo, IgnoreError, &symbolData);
    if (!data.found) {
      frames.insert(frames.end(), symbol.begin(), symbol.end());
    } else if (!symbol.empty() && symbol.front().function != "<unknown>") {
      frames.back().function = symbol.front().function;
    }
  }
  size_t first = 0;
  while (first < frames.size() && IsMachinery(frames[first].function)) ++first;
  std::string text;
  for (size_t i = first; i < frames.size(); ++i) {
    const Frame& frame = frames[i];
    if (!text.empty()) text += '\n';
    text += "   at " + (frame.function.empty() ? std::string("<unknown>") : frame.function);
    if (!frame.file.empty() && frame.line > 0) {
      text += " in " + frame.file + ":line " + std::to_string(frame.line);
    }
  }
  return text;
}

}  // namespace Platform
