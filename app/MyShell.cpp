#include "app/MyShell.h"

#include <fcntl.h>

#include <new>
#include <optional>

#include "app/MyConsole.h"
#include "app/STRINGHE.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/FileSystemAccess.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace Quillon {

namespace {

// One element of a translated pattern.
enum class PatternKind {
  Literal,  // this very unit
  Star,     // any run of units
  AnyOne,   // one unit; at a "." or at the end of the name, nothing
  Dot,      // a "."; at the end of the name, nothing
  NoDot,    // last in the pattern: the rest of the name, when it holds no "."
};

struct PatternElement {
  PatternKind kind;
  char32_t unit = 0;
};

// A byte of an ill-formed sequence as a unit: a value above every UTF-16 unit.
constexpr char32_t kIllFormedByte = 0x10000;

// The units a name or pattern is matched in: the UTF-16 units of well-formed UTF-8 (a supplementary
// character is two, its surrogate pair), and for each byte of an ill-formed sequence a unit of its
// own, kIllFormedByte + the byte, a value no well-formed text yields. So names that are not UTF-8
// match byte for byte: two different bytes never become the same replacement character, and a byte
// is never taken for the second half of a surrogate pair.
std::u32string MatchUnits(std::string_view text) {
  std::u32string units;
  units.reserve(text.size());
  for (const Platform::Utf8CodePoint c : Platform::CodePoints(text)) {
    if (!c.valid) {
      for (std::size_t i = 0; i < c.length; ++i) {
        units.push_back(kIllFormedByte + static_cast<unsigned char>(text[c.offset + i]));
      }
    } else if (c.value >= 0x10000) {
      units.push_back(0xD800 + ((c.value - 0x10000) >> 10));
      units.push_back(0xDC00 + ((c.value - 0x10000) & 0x3FF));
    } else {
      units.push_back(c.value);
    }
  }
  return units;
}

bool HasWildcards(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

std::vector<PatternElement> Translate(const std::u32string& pattern) {
  std::vector<PatternElement> elements;
  const std::size_t last = pattern.size() - 1;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char32_t c = pattern[i];
    if (c == U'.') {
      if (i == last && i >= 1 && pattern[i - 1] == U'*') {
        elements.back() = {PatternKind::NoDot};
      } else if (i == last || pattern[i + 1] == U'?' || pattern[i + 1] == U'*') {
        elements.push_back({PatternKind::Dot});
      } else {
        elements.push_back({PatternKind::Literal, c});
      }
    } else if (c == U'?') {
      elements.push_back({PatternKind::AnyOne});
    } else if (c == U'*') {
      elements.push_back({PatternKind::Star});
    } else {
      elements.push_back({PatternKind::Literal, c});
    }
  }
  return elements;
}

}  // namespace

bool MyShell::MatchesPattern(std::string_view name, std::string_view pattern) {
  if (pattern == "*" || pattern == "*.*") return true;
  if (pattern.empty()) return false;
  const std::u32string units = MatchUnits(name);
  const std::vector<PatternElement> elements = Translate(MatchUnits(pattern));
  const std::size_t n = units.size();
  // matches[i]: whether the elements from the one in hand on match units[i..]; `next` is the same
  // for the element after it. Filled from the pattern's end.
  std::vector<char> next(n + 1, 0);
  std::vector<char> matches(n + 1, 0);
  next[n] = 1;
  for (std::size_t e = elements.size(); e-- > 0;) {
    const PatternElement& element = elements[e];
    for (std::size_t i = n + 1; i-- > 0;) {
      const bool atEnd = i == n;
      bool match = false;
      switch (element.kind) {
        case PatternKind::Literal:
          match = !atEnd && units[i] == element.unit && next[i + 1];
          break;
        case PatternKind::Star:
          match = next[i] || (!atEnd && matches[i + 1]);
          break;
        case PatternKind::AnyOne:
          match = atEnd || units[i] == U'.' ? next[i] : next[i + 1];
          break;
        case PatternKind::Dot:
          match = atEnd ? next[i] : units[i] == U'.' && next[i + 1];
          break;
        case PatternKind::NoDot:
          match = units.find(U'.', i) == std::u32string::npos;
          break;
      }
      matches[i] = match;
    }
    next.swap(matches);
  }
  return next[0];
}

std::vector<std::string> MyShell::ExpandFilePaths(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  for (const std::string& argument : args) {
    const std::string expanded = argument.empty() ? argument : Platform::Environment::ExpandEnvironmentVariables(argument);
    std::string folder = GetDirectoryName(expanded);
    const std::string pattern = GetFileName(expanded);
    try {
      if (folder.empty()) folder = Platform::Environment::CurrentDirectory();
      if (!pattern.empty() && !HasWildcards(pattern)) {
        // A name without wildcards is looked up, not listed: it names that file byte for byte, and
        // a folder that may be entered but not listed still gives it.
        std::string path = Combine(folder, pattern);
        const std::optional<Platform::FileStatus> status = Platform::FileSystemAccess::Current()->Stat(path);
        if (status && status->isRegularFile) {
          files.push_back(std::move(path));
        } else if (!status && !DirectoryExists(folder)) {
          MyConsole::WriteError(STRINGHE::FileNotExists() + argument);
        }
        continue;
      }
      for (const std::string& name : Platform::FileSystemAccess::Current()->ListFiles(folder, "*")) {
        if (!MatchesPattern(name, pattern)) continue;
        std::string path = Combine(folder, name);
        if (FileExists(path)) files.push_back(std::move(path));
      }
    } catch (const Platform::IOException&) {
      MyConsole::WriteError(STRINGHE::FileNotExists() + argument);
    } catch (const Platform::UnauthorizedAccessException&) {
      MyConsole::WriteError(STRINGHE::FileNotExists() + argument);
    } catch (const Platform::ArgumentException&) {
      MyConsole::WriteError(STRINGHE::FileNotExists() + argument);
    }
  }
  return files;
}

bool MyShell::ShellOpen(const std::string& path) {
  Platform::ProcessStartInfo info;
  switch (Platform::Environment::OsFamily()) {
    case Platform::OperatingSystemFamily::WindowsNT:
      info.SetFileName(path);
      info.SetUseShellExecute(true);
      info.SetVerb("OPEN");
      info.SetWindowStyle(Platform::ProcessWindowStyle::Minimized);
      info.SetWorkingDirectory(GetDirectoryName(path));
      break;
    case Platform::OperatingSystemFamily::MacOS:
      info.SetFileName("open");
      info.ArgumentList().push_back(path);
      break;
    default:
      info.SetFileName("xdg-open");
      info.ArgumentList().push_back(path);
      break;
  }
  MyConsole::WriteLine("Starting " + info.FileName());
  try {
    Platform::Process::Start(info)->Dispose();
    return true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    MyConsole::WriteError(Platform::ExceptionMessage(std::current_exception()));
    return false;
  }
}

std::string MyShell::GetExePath() {
  std::string path = Platform::Environment::ProcessPath();
  return path.empty() ? Platform::Environment::BaseDirectory() : path;
}

std::string MyShell::Combine(const std::string& folder, const std::string& name) {
  if (folder.empty() || (!name.empty() && name.front() == '/')) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string MyShell::GetDirectoryName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  const std::size_t end = path.find_last_not_of('/', slash);
  return end == std::string_view::npos ? "/" : std::string(path.substr(0, end + 1));
}

std::string MyShell::GetFileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool MyShell::FileExists(const std::string& path) {
  try {
    std::optional<Platform::FileStatus> status = Platform::FileSystemAccess::Current()->Stat(path);
    return status && status->isRegularFile;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return false;
  }
}

bool MyShell::DirectoryExists(const std::string& path) {
  try {
    std::optional<Platform::FileStatus> status = Platform::FileSystemAccess::Current()->Stat(path);
    return status && status->isDirectory;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return false;
  }
}

Platform::Bytes MyShell::ReadAllBytes(const std::string& path) {
  const std::shared_ptr<Platform::FileSystemAccess> layer = Platform::FileSystemAccess::Current();
  Platform::FileHandle file = layer->Open(path, O_RDONLY);
  Platform::Bytes bytes;
  uint8_t block[65536];
  while (std::size_t count = layer->Read(file, block)) {
    bytes.insert(bytes.end(), block, block + count);
  }
  layer->Close(file);
  return bytes;
}

}  // namespace Quillon
