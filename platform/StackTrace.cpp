// The only library source that includes libbacktrace's header (it lives in GCC's private include
// folder).
#include "platform/StackTrace.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace Platform {

namespace {

constexpr int kMaxFrames = 128;

backtrace_state* State() {
  // Created once and never freed: libbacktrace has no way to free a state.
  static backtrace_state* state = backtrace_create_state(nullptr, /*threaded=*/1, nullptr, nullptr);
  return state;
}

// Symbol lookups run one at a time: a module's symbol table is read on its first lookup, and
// libbacktrace's first lookup reads the debug information into the state (two threads doing that
// at once race inside libbacktrace).
std::mutex& SymbolLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

void IgnoreError(void*, const char*, int) {}

// The function symbols of one loaded module, read straight from its file: .symtab when the file
// has one (static functions included), else .dynsym. The file stays mapped for the life of the
// process; only the pages read count as memory. The first lookups scan the symbols; a module
// looked up often (call sites of log events) gets a sorted index. Knows whether the file carries
// line tables.
class SymbolTable {
 public:
  // Reads the file at `path`, loaded with the bias `bias` (run-time address minus file address).
  // A file that cannot be read or is no ELF file of this machine's class gives an empty table.
  SymbolTable(const char* path, uintptr_t bias) : bias_(bias) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
      size_ = static_cast<size_t>(info.st_size);
      void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
      if (map != MAP_FAILED) file_ = static_cast<const unsigned char*>(map);
    }
    ::close(fd);
    if (file_ != nullptr) Read();
  }
  SymbolTable(const SymbolTable&) = delete;
  SymbolTable& operator=(const SymbolTable&) = delete;

  // The (mangled) name of the function holding the run-time address, or null.
  const char* Find(uintptr_t address) {
    if (address < bias_ || symbols_ == nullptr) return nullptr;
    const uintptr_t fileAddress = address - bias_;
    // The last symbol starting at or before the address; of aliases, the largest.
    const Entry* best = nullptr;
    Entry found{};
    if (index_.empty() && ++lookups_ <= kScannedLookups) {
      for (size_t i = 0; i < symbolCount_; ++i) {
        if (!IsFunction(symbols_[i])) continue;
        const Entry entry = EntryOf(symbols_[i]);
        if (entry.start <= fileAddress &&
            (best == nullptr || entry.start > found.start || (entry.start == found.start && entry.size > found.size))) {
          found = entry;
          best = &found;
        }
      }
    } else {
      if (index_.empty()) BuildIndex();
      auto after = std::upper_bound(index_.begin(), index_.end(), fileAddress,
                                    [](uintptr_t value, const Entry& entry) { return value < entry.start; });
      if (after != index_.begin()) best = &*std::prev(after);
    }
    // A symbol of size 0 names its first byte only.
    if (best == nullptr || fileAddress >= best->start + std::max<uintptr_t>(best->size, 1)) return nullptr;
    return names_ + best->name;
  }

  bool HasLineTables() const noexcept { return lineTables_; }

 private:
  struct Entry {
    uintptr_t start;
    uintptr_t size;
    uint32_t name;
  };
  // Lookups answered by scanning before the index is built: a failure's text needs a dozen.
  static constexpr int kScannedLookups = 64;

  template <typename T>
  const T* At(uint64_t offset, uint64_t count = 1) const {
    if (offset > size_ || count > (size_ - offset) / sizeof(T)) return nullptr;
    return reinterpret_cast<const T*>(file_ + offset);
  }

  bool IsFunction(const ElfW(Sym) & symbol) const {
    const unsigned type = ELF64_ST_TYPE(symbol.st_info);  // the same bits in both classes
    return (type == STT_FUNC || type == STT_GNU_IFUNC) && symbol.st_shndx != SHN_UNDEF && symbol.st_value != 0 &&
           symbol.st_name != 0 && symbol.st_name < namesSize_;
  }
  static Entry EntryOf(const ElfW(Sym) & symbol) {
    return Entry{static_cast<uintptr_t>(symbol.st_value), static_cast<uintptr_t>(symbol.st_size),
                 static_cast<uint32_t>(symbol.st_name)};
  }

  void BuildIndex() {
    size_t count = 0;
    for (size_t i = 0; i < symbolCount_; ++i) count += IsFunction(symbols_[i]) ? 1 : 0;
    index_.reserve(count);
    for (size_t i = 0; i < symbolCount_; ++i) {
      if (IsFunction(symbols_[i])) index_.push_back(EntryOf(symbols_[i]));
    }
    std::sort(index_.begin(), index_.end(), [](const Entry& a, const Entry& b) {
      return a.start != b.start ? a.start < b.start : a.size < b.size;
    });
  }

  void Read() {
    const auto* header = At<ElfW(Ehdr)>(0);
    if (header == nullptr || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        header->e_shentsize != sizeof(ElfW(Shdr))) {
      return;
    }
    const auto* first = At<ElfW(Shdr)>(header->e_shoff);
    if (first == nullptr) return;
    // Past 0xff00 sections the count and the names' index live in the first section header.
    const uint64_t count = header->e_shnum != 0 ? header->e_shnum : first->sh_size;
    const uint64_t namesIndex = header->e_shstrndx != SHN_XINDEX ? header->e_shstrndx : first->sh_link;
    const auto* sections = At<ElfW(Shdr)>(header->e_shoff, count);
    if (sections == nullptr || namesIndex >= count) return;
    const ElfW(Shdr)& sectionNames = sections[namesIndex];
    const char* sectionNameText = At<char>(sectionNames.sh_offset, sectionNames.sh_size);
    const ElfW(Shdr)* symbols = nullptr;
    for (uint64_t i = 0; i < count; ++i) {
      const ElfW(Shdr)& section = sections[i];
      if (section.sh_type == SHT_SYMTAB || (section.sh_type == SHT_DYNSYM && symbols == nullptr)) symbols = &section;
      if (sectionNameText != nullptr && section.sh_name < sectionNames.sh_size && section.sh_type != SHT_NOBITS &&
          section.sh_size > 0 &&
          std::string_view(sectionNameText + section.sh_name,
                           strnlen(sectionNameText + section.sh_name, sectionNames.sh_size - section.sh_name)) ==
              ".debug_line") {
        lineTables_ = true;
      }
    }
    if (symbols == nullptr || symbols->sh_entsize != sizeof(ElfW(Sym)) || symbols->sh_link >= count) return;
    const ElfW(Shdr)& strings = sections[symbols->sh_link];
    const char* names = At<char>(strings.sh_offset, strings.sh_size);
    const size_t symbolCount = symbols->sh_size / sizeof(ElfW(Sym));
    const auto* table = At<ElfW(Sym)>(symbols->sh_offset, symbolCount);
    // Every name must end inside the string table.
    if (names == nullptr || table == nullptr || strings.sh_size == 0 || names[strings.sh_size - 1] != '\0') return;
    names_ = names;
    namesSize_ = strings.sh_size;
    symbols_ = table;
    symbolCount_ = symbolCount;
  }

  uintptr_t bias_;
  const unsigned char* file_ = nullptr;
  size_t size_ = 0;
  const ElfW(Sym)* symbols_ = nullptr;
  size_t symbolCount_ = 0;
  const char* names_ = nullptr;
  uint64_t namesSize_ = 0;
  std::vector<Entry> index_;
  int lookups_ = 0;
  bool lineTables_ = false;
};

// The loaded module (program or shared object) whose segments hold an address.
struct Module {
  uintptr_t address = 0;
  bool found = false;
  uintptr_t bias = 0;
  std::string name;  // "" for the program itself
};

Module ModuleOf(uintptr_t address) {
  Module module;
  module.address = address;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* wanted = static_cast<Module*>(data);
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
          if (segment.p_type == PT_LOAD && wanted->address >= start && wanted->address - start < segment.p_memsz) {
            wanted->found = true;
            wanted->bias = info->dlpi_addr;
            wanted->name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            return 1;
          }
        }
        return 0;
      },
      &module);
  return module;
}

// The program's own module: the first that the loader reports.
Module ProgramModule() {
  Module module;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* program = static_cast<Module*>(data);
        program->found = true;
        program->bias = info->dlpi_addr;
        return 1;
      },
      &module);
  return module;
}

// The symbol tables read so far, by module file and bias, under SymbolLock; never freed, since
// frames may be named at any time until the process ends.
SymbolTable& TableOf(const Module& module) {
  static auto* tables = new std::map<std::pair<std::string, uintptr_t>, std::unique_ptr<SymbolTable>>;
  std::unique_ptr<SymbolTable>& table = (*tables)[{module.name, module.bias}];
  if (!table) {
    table = std::make_unique<SymbolTable>(module.name.empty() ? "/proc/self/exe" : module.name.c_str(), module.bias);
  }
  return *table;
}

// The path dladdr gives for a module: the program's is the name it was started by.
std::string ModulePathOf(const Module& module) {
  return module.name.empty() ? std::string(program_invocation_name) : module.name;
}

// Whether the program's own file carries line tables (under SymbolLock).
bool ProgramHasLineTables() {
  static const bool hasLineTables = [] {
    const Module program = ProgramModule();
    return program.found && TableOf(program).HasLineTables();
  }();
  return hasLineTables;
}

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
  if (frames_.empty()) return frames;
  std::lock_guard<std::mutex> guard(SymbolLock());
  // libbacktrace reads every loaded module and its installed debug files on its first lookup;
  // that is worth it only where the program's own code has line tables to give.
  backtrace_state* lines = withFileAndLine && ProgramHasLineTables() ? State() : nullptr;
  for (uintptr_t pc : frames_) {
    const size_t first = frames.size();
    // Return addresses point after the call; look up the call instruction itself. The symbol
    // table has the full name of the outermost (not inlined) function; the line tables name
    // functions without their scope and report the outermost last.
    const Module module = ModuleOf(pc - 1);
    std::string symbol = module.found ? Demangle(TableOf(module).Find(pc - 1)) : std::string();
    bool found = false;
    if (lines != nullptr) {
      SymbolData data{&frames, pc};
      backtrace_pcinfo(lines, pc - 1, OnPcInfo, IgnoreError, &data);
      found = data.found;
    }
    if (!found) {
      frames.push_back(StackFrame{pc, std::move(symbol), {}, {}, {}, 0, {}});
    } else if (!symbol.empty()) {
      frames.back().Function = std::move(symbol);
    }
    const std::string modulePath = module.found ? ModulePathOf(module) : std::string();
    for (size_t i = first; i < frames.size(); ++i) frames[i].ModulePath = modulePath;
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
