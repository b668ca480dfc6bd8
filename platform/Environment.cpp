/*
 * Computes environment facts from a few raw values read through whichever EnvironmentSource is
 * installed, then derives folders, culture names, process and machine names and the temporary path
 * from them. SystemEnvironmentSource reads the running system through getenv, the password
 * database, open/read, gethostname, /proc/self/exe and getcwd. A process-wide State guarded by a
 * mutex holds the system source and the current one. Each public function copies the shared_ptr
 * once through Source(), so a concurrent SetSource cannot switch sources partway through one
 * computation. A separate process-wide record holds an installed TickSource; TickCount64 uses the
 * monotonic clock when none is installed.
 */
#include "platform/Environment.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Exception.h"

namespace Platform {

// ---- The system's source --------------------------------------------------------------------

std::optional<std::string> SystemEnvironmentSource::Variable(std::string_view name) const {
  // An empty name, or one holding "=" or a NUL byte, cannot name a variable, so it gives nullopt
  // before getenv sees it. The view is built with an explicit length of 2 because a plain "=\0"
  // literal would end at the NUL.
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) {
    return std::nullopt;
  }
  // getenv needs a NUL-terminated name, so the view is copied into a temporary string that lives
  // until the end of this statement; the value is copied out before returning.
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> SystemEnvironmentSource::PasswordHomeFolder() const {
  // sysconf gives -1 when the system suggests no size; the buffer then starts at 1024 bytes.
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the entry's strings did not fit, so the buffer doubles and the lookup repeats.
    // From 1024 it grows 2048, 4096, … up to 1048576; an ERANGE at that size falls through to
    // nullopt.
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // A user with no entry (error 0 but found null), or an empty home field, counts as unknown.
    if (error != 0 || !found || !found->pw_dir || !*found->pw_dir) return std::nullopt;
    return std::string(found->pw_dir);
  }
}

// Uses the same growing-buffer lookup as PasswordHomeFolder, but returns the login name; an empty
// name counts as unknown.
std::optional<std::string> SystemEnvironmentSource::PasswordUserName() const {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || !found || !found->pw_name || !*found->pw_name) return std::nullopt;
    return std::string(found->pw_name);
  }
}

std::optional<std::string> SystemEnvironmentSource::ReadUserDirsFile(const std::string& path) const {
  // The file holds a handful of short lines; anything past this size is not looked at.
  constexpr std::size_t kMaxSize = 1 << 20;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char chunk[4096];
  bool failed = false;
  // Reads 4096-byte chunks until end of file, a read error, or at least kMaxSize bytes. EINTR only
  // retries the read.
  while (text.size() < kMaxSize) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      text.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      failed = true;
      break;
    }
  }
  ::close(fd);
  // A read error discards whatever was read. The descriptor is closed before this check, so it is
  // closed on both paths.
  if (failed) return std::nullopt;
  // The last chunk can carry the text up to kMaxSize + 4095 bytes, so it is cut back to kMaxSize.
  if (text.size() > kMaxSize) text.resize(kMaxSize);
  return text;
}

std::string SystemEnvironmentSource::HostName() const {
  // The array is zeroed and gethostname is given one byte less than its size, so the last byte
  // stays NUL even when the name is cut.
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return std::string(name);
}

std::string SystemEnvironmentSource::RawProcessPath() const {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    // readlink writes no NUL and returns a byte count. A count equal to the buffer size may mean
    // the path was cut, so the buffer doubles and the call repeats; at 64 KiB the result is "".
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    if (buffer.size() >= (1u << 16)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

int SystemEnvironmentSource::ProcessId() const { return static_cast<int>(::getpid()); }

std::string SystemEnvironmentSource::CurrentDirectory() const {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    // getcwd fails with ERANGE when the buffer is too short, and the buffer then doubles up to 1
    // MiB. Any other error, or ERANGE at that size, raises IOException carrying the errno text.
    if (::getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
    // errno is saved at once so that the resize or the message lookup cannot overwrite it before
    // it is tested and reported.
    int error = errno;
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    throw IOException(std::generic_category().message(error));
  }
}

// Chosen at compile time; a Linux build gives Unix.
OperatingSystemFamily SystemEnvironmentSource::OsFamily() const {
#if defined(_WIN32)
  return OperatingSystemFamily::WindowsNT;
#elif defined(__APPLE__)
  return OperatingSystemFamily::MacOS;
#else
  return OperatingSystemFamily::Unix;
#endif
}

namespace Environment {

namespace {

// The current source starts as the system source. Both are shared_ptrs, so a caller holding a copy
// from Source() keeps its source alive after SetSource replaces it.
struct State {
  std::mutex mutex;
  std::shared_ptr<const EnvironmentSource> system = std::make_shared<SystemEnvironmentSource>();
  std::shared_ptr<const EnvironmentSource> current = system;
};

State& GetState() {
  static State* state = new State();  // never destroyed: facts may be asked for during exit
  return *state;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// `folder` joined with `name` by one "/".
std::string Join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty name gives the folder unchanged, with no "/" added. This is how "$HOME" alone
  // resolves to exactly the home folder.
  if (name.empty()) return path;
  // A folder that already ends in "/" gets no second one: "/h/" and "Desktop" give "/h/Desktop".
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// A variable that names a base folder counts only when it is set to an absolute path.
std::optional<std::string> AbsoluteVariable(const EnvironmentSource& source, std::string_view name) {
  auto value = source.Variable(name);
  if (value && !value->empty() && value->front() == '/') return value;
  return std::nullopt;
}

// An empty HOME counts as unset, so the password database is asked next; the result is "" when
// neither gives a folder.
std::string HomeFolder(const EnvironmentSource& source) {
  auto home = source.Variable("HOME");
  if (home && !home->empty()) return *home;
  return source.PasswordHomeFolder().value_or(std::string());
}

// The value of `key` in user-dirs.dirs text (lines such as XDG_DESKTOP_DIR="$HOME/Desktop"): a
// value starting with "$HOME/" is taken relative to the home folder; other values count only when
// they are absolute. The file is read as the shell would source it, so the last valid line wins.
std::optional<std::string> UserDirsValue(std::string_view text, std::string_view key, const std::string& home) {
  std::optional<std::string> result;
  while (!text.empty()) {
    std::size_t lineEnd = text.find('\n');
    std::string_view line = text.substr(0, lineEnd);
    // The last line may lack a newline; once the text is used up, the loop ends.
    text = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);

    std::size_t at = 0;
    while (at < line.size() && IsBlank(line[at])) ++at;
    // Leading blanks are skipped and the key must match at that point. Because a blank or "=" must
    // follow the key, XDG_TEMPLATES_DIRX does not match XDG_TEMPLATES_DIR.
    if (line.substr(at, key.size()) != key) continue;
    at += key.size();
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at >= line.size() || line[at] != '=') continue;
    ++at;
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at >= line.size() || line[at] != '"') continue;
    ++at;
    std::string value;
    bool closed = false;
    for (; at < line.size(); ++at) {
      char c = line[at];
      if (c == '"') {
        closed = true;
        break;
      }
      // A backslash takes the next character literally, so \" puts a quote into the value instead
      // of closing it. A backslash that ends the line is kept as it is.
      if (c == '\\' && at + 1 < line.size()) c = line[++at];
      value.push_back(c);
    }
    // A line with no closing quote is skipped rather than read up to the line's end.
    if (!closed) continue;

    constexpr std::string_view kHome = "$HOME";
    // value == kHome covers "$HOME" alone. "$HOMEX/…" matches neither test and, not being
    // absolute, is ignored.
    if (value == kHome || value.starts_with("$HOME/")) {
      // Without a home folder a $HOME line is skipped, so an earlier valid line still stands.
      if (home.empty()) continue;
      // The substr drops the 6 characters of "$HOME/", or all 5 of "$HOME": "$HOME/Desktop" with
      // home "/h" gives "/h/Desktop".
      result = Join(home, std::string_view(value).substr(std::min(value.size(), kHome.size() + 1)));
    } else if (!value.empty() && value.front() == '/') {
      result = std::move(value);
    }
  }
  return result;
}

// An XDG user folder: the variable when absolute, else its line in user-dirs.dirs, else
// ~/<fallback>.
std::string XdgUserFolder(const EnvironmentSource& source, std::string_view key, std::string_view fallback) {
  if (auto value = AbsoluteVariable(source, key)) return *value;
  std::string home = HomeFolder(source);
  // The file is looked for under an absolute XDG_CONFIG_HOME, else under ~/.config. With neither,
  // no file is read.
  std::string configHome = AbsoluteVariable(source, "XDG_CONFIG_HOME").value_or(std::string());
  if (configHome.empty() && !home.empty()) configHome = Join(home, ".config");
  if (!configHome.empty()) {
    if (auto text = source.ReadUserDirsFile(Join(configHome, "user-dirs.dirs"))) {
      // A file with no valid line for the key falls through to the home-based fallback, the same
      // as a missing file.
      if (auto value = UserDirsValue(*text, key, home)) return *value;
    }
  }
  // Without a home folder the fallback is "", although an absolute variable or file line above
  // still counts.
  if (home.empty()) return {};
  return Join(home, fallback);
}

// Base folders ignore user-dirs.dirs: the result is an absolute variable, else ~/fallback, else
// "".
std::string XdgBaseFolder(const EnvironmentSource& source, std::string_view key, std::string_view fallback) {
  if (auto value = AbsoluteVariable(source, key)) return *value;
  std::string home = HomeFolder(source);
  if (home.empty()) return {};
  return Join(home, fallback);
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

template <typename Predicate>
bool All(std::string_view text, Predicate predicate) {
  for (char c : text) {
    if (!predicate(c)) return false;
  }
  return true;
}

}  // namespace

// Copies the current pointer under the lock, so the caller keeps using that source even if another
// thread installs a new one.
std::shared_ptr<const EnvironmentSource> Source() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return state.current;
}

std::shared_ptr<const EnvironmentSource> SetSource(std::shared_ptr<const EnvironmentSource> source) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  // Null selects the system source. The returned previous source can be passed back later to
  // restore it.
  if (!source) source = state.system;
  return std::exchange(state.current, std::move(source));
}

std::optional<std::string> GetEnvironmentVariable(std::string_view name) { return Source()->Variable(name); }

std::string ExpandEnvironmentVariables(std::string_view text) {
  auto source = Source();
  std::string result;
  result.reserve(text.size());
  // `last` is where the unwritten rest begins; when it sits on a "%", that "%" may open a reference.
  std::size_t last = 0;
  std::size_t percent;
  // The search starts at last + 1 so the "%" at last is not found again. When last sits on a "%",
  // the text between is a name. A set variable is written and last skips the closing "%";
  // otherwise the text is copied and last stops on that "%". Trace "%NOPE%HOME%": percent=5, NOPE
  // is unset, "%NOPE" is copied, last=5; then percent=10, HOME is set, its value is appended,
  // last=11, and the loop ends.
  while (last < text.size() && (percent = text.find('%', last + 1)) != std::string_view::npos) {
    if (text[last] == '%') {
      auto value = source->Variable(text.substr(last + 1, percent - last - 1));
      if (value) {
        result.append(*value);
        last = percent + 1;
        continue;
      }
    }
    result.append(text.substr(last, percent - last));
    last = percent;
  }
  // Whatever follows the last handled "%" is copied unchanged: for "100%", "100" is copied in the
  // loop and the trailing "%" here.
  if (last < text.size()) result.append(text.substr(last));
  return result;
}

std::string GetFolderPath(SpecialFolder folder) {
  auto source = Source();
  switch (folder) {
    case SpecialFolder::UserProfile:
      return HomeFolder(*source);
    case SpecialFolder::MyDocuments:
      return XdgUserFolder(*source, "XDG_DOCUMENTS_DIR", "Documents");
    case SpecialFolder::Desktop:
    case SpecialFolder::DesktopDirectory:
      return XdgUserFolder(*source, "XDG_DESKTOP_DIR", "Desktop");
    case SpecialFolder::MyMusic:
      return XdgUserFolder(*source, "XDG_MUSIC_DIR", "Music");
    case SpecialFolder::MyPictures:
      return XdgUserFolder(*source, "XDG_PICTURES_DIR", "Pictures");
    case SpecialFolder::MyVideos:
      return XdgUserFolder(*source, "XDG_VIDEOS_DIR", "Videos");
    case SpecialFolder::Templates:
      return XdgUserFolder(*source, "XDG_TEMPLATES_DIR", "Templates");
    case SpecialFolder::ApplicationData:
      return XdgBaseFolder(*source, "XDG_CONFIG_HOME", ".config");
    case SpecialFolder::LocalApplicationData:
      return XdgBaseFolder(*source, "XDG_DATA_HOME", ".local/share");
    case SpecialFolder::CommonApplicationData:
      return "/usr/share";
    default:
      break;  // a folder of the Windows shell
  }
  return {};
}

std::string CultureNameFromLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  std::string_view modifier;
  if (std::size_t at = locale.find('@'); at != std::string_view::npos) {
    modifier = locale.substr(at + 1);
    locale = locale.substr(0, at);
  }
  if (std::size_t dot = locale.find('.'); dot != std::string_view::npos) locale = locale.substr(0, dot);
  if (std::size_t dot = modifier.find('.'); dot != std::string_view::npos) modifier = modifier.substr(0, dot);
  // "C.UTF-8" has become "C" by this point, so it also gives the invariant "".
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};

  std::string_view language = locale;
  std::string_view territory;
  if (std::size_t underscore = locale.find('_'); underscore != std::string_view::npos) {
    language = locale.substr(0, underscore);
    territory = locale.substr(underscore + 1);
  }
  // The language must be 2 or 3 ASCII letters. The territory must be 2 letters or 3 digits (such
  // as 419). "english" and "it_ITALY" fail and give "".
  bool languageOk = (language.size() == 2 || language.size() == 3) && All(language, IsAsciiLetter);
  bool territoryOk = territory.empty() || (territory.size() == 2 && All(territory, IsAsciiLetter)) ||
                     (territory.size() == 3 && All(territory, IsAsciiDigit));
  if (!languageOk || !territoryOk) return {};

  std::string name;
  // Case is normalised: "EN_us" gives "en-US".
  for (char c : language) name.push_back(AsciiLower(c));
  // Only these three modifiers map to a script subtag; any other is dropped, so "de_DE@euro" gives
  // "de-DE".
  if (modifier == "latin") {
    name += "-Latn";
  } else if (modifier == "cyrillic") {
    name += "-Cyrl";
  } else if (modifier == "devanagari") {
    name += "-Deva";
  }
  if (!territory.empty()) {
    name.push_back('-');
    for (char c : territory) name.push_back(AsciiUpper(c));
  }
  return name;
}

std::string UICultureName() {
  auto source = Source();
  // The first non-empty variable decides, even when it cannot be read as a locale; later ones are
  // not tried then. LC_ALL=POSIX with LANG=it_IT gives "".
  for (std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = source->Variable(name);
    if (value && !value->empty()) return CultureNameFromLocale(*value);
  }
  return {};
}

std::string InstalledUICultureName() { return UICultureName(); }

OperatingSystemFamily OsFamily() { return Source()->OsFamily(); }

std::string ProcessPath() {
  std::string path = Source()->RawProcessPath();
  constexpr std::string_view kDeleted = " (deleted)";
  // Linux appends " (deleted)" to the /proc/self/exe target once the executable's file is removed.
  // The suffix is cut so the name and folder still come from the path.
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

std::string ProcessName() {
  std::string path = ProcessPath();
  std::string name = path.substr(path.rfind('/') + 1);  // npos + 1 == 0: the whole path
  // Only the last extension of the file name is dropped, and dots in folder names are never looked
  // at: "/usr/bin/tool.real" gives "tool".
  if (std::size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  return name;
}

std::string BaseDirectory() {
  std::string path = ProcessPath();
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // The trailing "/" is kept, so BaseDirectory() + ProcessName() rebuilds the path when the file
  // name has no extension.
  path.resize(slash + 1);
  return path;
}

int ProcessId() { return Source()->ProcessId(); }

std::string HostName() { return Source()->HostName(); }

std::string MachineName() {
  std::string name = HostName();
  // A host name starting with "." gives "".
  if (std::size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  return name;
}

std::string CurrentDirectory() { return Source()->CurrentDirectory(); }

std::string TempPath() {
  auto value = Source()->Variable("TMPDIR");
  std::string path = value && !value->empty() ? *value : std::string("/tmp/");
  // The fallback already ends in "/". A set value such as "/var/tmp" gains one.
  if (path.back() != '/') path.push_back('/');
  return path;
}

std::string UserName() {
  auto source = Source();
  // The password database wins over $USER; an empty login name falls through to USER, and then to
  // "".
  if (auto name = source->PasswordUserName(); name && !name->empty()) return *name;
  return source->Variable("USER").value_or(std::string());
}

std::string UserDomainName() { return MachineName(); }

namespace {

// any mirrors whether source is non-null, so TickCount64 can skip the mutex when no source is
// installed.
struct InstalledTicks {
  std::mutex mutex;
  std::shared_ptr<const TickSource> source;
  std::atomic<bool> any{false};
};

InstalledTicks& GetInstalledTicks() {
  static InstalledTicks* installed = new InstalledTicks();  // never destroyed: ticks are read during exit
  return *installed;
}

int64_t SteadyMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Whole seconds times 1000, plus the nanoseconds cut to milliseconds: 12 s and 345678901 ns give
  // 12345.
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

int64_t TickCount64() {
  InstalledTicks& installed = GetInstalledTicks();
  // The acquire load pairs with the release store in Install. When it reads false, the monotonic
  // clock is used without locking.
  if (!installed.any.load(std::memory_order_acquire)) return SteadyMilliseconds();
  std::shared_ptr<const TickSource> source;
  {
    std::lock_guard lock(installed.mutex);
    source = installed.source;
  }
  // The pointer is copied under the lock and used after it, so Milliseconds runs without the mutex
  // held. A source removed between the flag check and the lock leaves null, and the monotonic
  // clock serves.
  return source ? source->Milliseconds() : SteadyMilliseconds();
}

// Keeps the low 32 bits and reads them as signed: 2147483648 gives -2147483648, and 4294967296
// gives 0.
int32_t TickCount() { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(TickCount64()))); }

}  // namespace Environment

std::shared_ptr<const TickSource> TickSource::Install(std::shared_ptr<const TickSource> source) {
  Environment::InstalledTicks& installed = Environment::GetInstalledTicks();
  std::lock_guard lock(installed.mutex);
  // The flag and the pointer change together under the lock. The replaced source is returned, null
  // when the system clock was in use.
  installed.any.store(source != nullptr, std::memory_order_release);
  return std::exchange(installed.source, std::move(source));
}

}  // namespace Platform
