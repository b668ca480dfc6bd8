// Environment facts: variables, special folders, the user-interface culture, the operating-system
// family, the process's path, name and id, the machine and host names, the current and temporary
// folders.
//
// Every fact is computed from a few raw values read through one EnvironmentSource: the variables,
// the password database's home folder, the text of user-dirs.dirs, the host name, the process
// path, the process id, the current folder and the OS family. The system source is installed by
// default; tests install a fake one (TestSupport::FakeEnvironment) and so pin every fact without
// changing the real environment (setenv is not thread-safe).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Enum.h"

namespace Platform {

enum class OperatingSystemFamily { WindowsNT, Unix, MacOS };

// Folders the system knows by purpose. Home-based folders are "" when no home folder is known;
// folders the platform does not know here are "".
enum class SpecialFolder {
  UserProfile,            // $HOME, else the password database's home
  MyDocuments,            // XDG documents folder, else ~/Documents
  Personal = MyDocuments,
  Desktop,                // XDG desktop folder, else ~/Desktop
  DesktopDirectory,       // the same as Desktop
  MyMusic,                // XDG music folder, else ~/Music
  MyPictures,             // XDG pictures folder, else ~/Pictures
  MyVideos,               // XDG videos folder, else ~/Videos
  Templates,              // XDG templates folder, else ~/Templates
  ApplicationData,        // $XDG_CONFIG_HOME, else ~/.config
  LocalApplicationData,   // $XDG_DATA_HOME, else ~/.local/share
  CommonApplicationData,  // /usr/share
  // Folders of the Windows shell, named so that settings naming them still read; "" here.
  AdminTools, CDBurning, CommonAdminTools, CommonDesktopDirectory, CommonDocuments, CommonMusic, CommonOemLinks,
  CommonPictures, CommonProgramFiles, CommonProgramFilesX86, CommonPrograms, CommonStartMenu, CommonStartup,
  CommonTemplates, CommonVideos, Cookies, Favorites, Fonts, History, InternetCache, LocalizedResources, MyComputer,
  NetworkShortcuts, PrinterShortcuts, ProgramFiles, ProgramFilesX86, Programs, Recent, Resources, SendTo, StartMenu,
  Startup, System, SystemX86, Windows,
};
PLATFORM_DECLARE_ENUM(SpecialFolder, "System.Environment+SpecialFolder", UserProfile, MyDocuments, Personal, Desktop,
                      DesktopDirectory, MyMusic, MyPictures, MyVideos, Templates, ApplicationData, LocalApplicationData,
                      CommonApplicationData, AdminTools, CDBurning, CommonAdminTools, CommonDesktopDirectory,
                      CommonDocuments, CommonMusic, CommonOemLinks, CommonPictures, CommonProgramFiles,
                      CommonProgramFilesX86, CommonPrograms, CommonStartMenu, CommonStartup, CommonTemplates,
                      CommonVideos, Cookies, Favorites, Fonts, History, InternetCache, LocalizedResources, MyComputer,
                      NetworkShortcuts, PrinterShortcuts, ProgramFiles, ProgramFilesX86, Programs, Recent, Resources,
                      SendTo, StartMenu, Startup, System, SystemX86, Windows)

// The raw values behind every environment fact. Implementations must be safe to call from several
// threads at once.
class EnvironmentSource {
 public:
  virtual ~EnvironmentSource() = default;
  // A variable's value; nullopt when it is not set.
  virtual std::optional<std::string> Variable(std::string_view name) const = 0;
  // The current user's home folder from the password database; nullopt when unknown.
  virtual std::optional<std::string> PasswordHomeFolder() const = 0;
  // The current user's login name from the password database; nullopt when the user has no entry.
  virtual std::optional<std::string> PasswordUserName() const = 0;
  // The text of a user-dirs.dirs file at the given path; nullopt when it cannot be read.
  virtual std::optional<std::string> ReadUserDirsFile(const std::string& path) const = 0;
  // The host name as the system gives it; "" when unknown.
  virtual std::string HostName() const = 0;
  // The executable's path as the system reports it (the target of /proc/self/exe, possibly ending
  // in " (deleted)"); "" when unknown.
  virtual std::string RawProcessPath() const = 0;
  virtual int ProcessId() const = 0;
  // The current working folder; raises IOException when the system cannot give it.
  virtual std::string CurrentDirectory() const = 0;
  virtual OperatingSystemFamily OsFamily() const = 0;
};

// The source of the running system.
class SystemEnvironmentSource final : public EnvironmentSource {
 public:
  std::optional<std::string> Variable(std::string_view name) const override;
  std::optional<std::string> PasswordHomeFolder() const override;
  std::optional<std::string> PasswordUserName() const override;
  std::optional<std::string> ReadUserDirsFile(const std::string& path) const override;
  std::string HostName() const override;
  std::string RawProcessPath() const override;
  int ProcessId() const override;
  std::string CurrentDirectory() const override;
  OperatingSystemFamily OsFamily() const override;
};

// The source of Environment::TickCount: a steady millisecond count. The system's steady clock
// serves unless a source is installed for the whole process (TestSupport::FixedTickCount).
class TickSource {
 public:
  virtual ~TickSource() = default;
  // Milliseconds of a steady clock (any origin); called from any thread.
  virtual int64_t Milliseconds() const = 0;

  // Install: installs source for the whole process (null restores the system's) and returns the
  // one it replaces (null for the system's). Safe from any thread.
  static std::shared_ptr<const TickSource> Install(std::shared_ptr<const TickSource> source);
};

namespace Environment {

// The installed source (the system's unless replaced).
std::shared_ptr<const EnvironmentSource> Source();
// SetSource: installs a source (null restores the system's) and returns the previous one.
std::shared_ptr<const EnvironmentSource> SetSource(std::shared_ptr<const EnvironmentSource> source);

// GetEnvironmentVariable: the variable's value (names are case-sensitive); nullopt when not set.
std::optional<std::string> GetEnvironmentVariable(std::string_view name);
// ExpandEnvironmentVariables: replaces every "%NAME%" whose variable is set by its value; a "%"
// pair around an unset name stays as written, and its closing "%" may open the next reference
// ("%unset%HOME%" gives "%unset" followed by the value of HOME).
std::string ExpandEnvironmentVariables(std::string_view text);

// GetFolderPath: the folder's path (see SpecialFolder). Nothing is created or checked.
std::string GetFolderPath(SpecialFolder folder);

// UICultureName: the user-interface culture from the first non-empty of LC_ALL, LC_MESSAGES and
// LANG: "it_IT.UTF-8" gives "it-IT", "sr_RS@latin" gives "sr-Latn-RS"; "C", "POSIX", none or an
// unreadable value give the invariant culture "". On this system the installed UI culture is the
// same value.
std::string UICultureName();
std::string InstalledUICultureName();
// CultureNameFromLocale: the culture name of one locale value, as UICultureName() reads it.
std::string CultureNameFromLocale(std::string_view locale);

OperatingSystemFamily OsFamily();

// ProcessPath: the executable's full path, without a trailing " (deleted)"; "" when unknown.
std::string ProcessPath();
// ProcessName: the executable's file name without its extension.
std::string ProcessName();
// BaseDirectory: the executable's folder, ending in "/"; "" when unknown.
std::string BaseDirectory();
int ProcessId();
// HostName: as the system gives it. MachineName: the host name up to its first ".".
std::string HostName();
std::string MachineName();
// CurrentDirectory: raises IOException when the system cannot give it (the folder was removed).
std::string CurrentDirectory();
// TempPath: $TMPDIR when set and not empty, else "/tmp/"; always ending in "/".
std::string TempPath();

// UserName: the login name from the password database, else $USER, else "".
std::string UserName();
// UserDomainName: the machine name (there is no domain of users here).
std::string UserDomainName();

// TickCount: the installed tick source's milliseconds cut to 32 bits: it wraps from 2147483647 to
// -2147483648 about every 49.7 days, so compare ticks by subtraction (unsigned or wrapping), never
// by order. TickCount64: the same count, uncut.
int32_t TickCount();
int64_t TickCount64();

}  // namespace Environment

}  // namespace Platform
