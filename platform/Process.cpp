/*
 * Starts programs with posix_spawnp and tracks them as SystemProcess objects. Process::Start
 * copies the installed ProcessStarter under a lock and calls it, or the system starter when none
 * is installed; SystemStarter checks the start info, builds argv and spawn attributes, and wraps
 * the new pid. SystemProcess waits on a pidfd when available and reaps with waitpid; a process
 * disposed before it ended joins the shared Released list, swept on every start and dispose.
 */
#include "platform/Process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Wordings.h"

extern "C" char** environ;

namespace Platform {

namespace {

// Children released before they ended. They are reaped (never waited for) whenever a process is
// started or released, so they do not linger as zombies; only these ids are ever waited on.
struct Released {
  std::mutex mutex;
  std::vector<pid_t> pids;
};

Released& GetReleased() {
  static Released* released = new Released();  // never destroyed: children may be released during exit
  return *released;
}

// Reaps the child when it has ended; true when it has (or is no longer ours to wait for).
bool TryReap(pid_t pid) {
  int status = 0;
  pid_t result;
  do {
    // WNOHANG makes waitpid return 0 at once while the child still runs; only an interrupted call
    // is retried.
    result = ::waitpid(pid, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  // ECHILD means the pid is no longer this process's child to wait for, which counts as done so it
  // leaves the list; any other error keeps it.
  return result == pid || (result < 0 && errno == ECHILD);
}

void ReapReleased() {
  Released& released = GetReleased();
  std::lock_guard lock(released.mutex);
  // erase_if drops exactly the pids TryReap reaped, while the lock is held.
  std::erase_if(released.pids, TryReap);
}

class SystemProcess final : public Process {
 public:
  // pidfd_open is reached through syscall; on failure it yields -1, which selects the sleeping
  // fallback in WaitForExit.
  explicit SystemProcess(pid_t pid) : pid_(pid), pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
  ~SystemProcess() override {
    try {
      Dispose();
    } catch (...) {
    }
  }

  int Id() const override { return pid_; }

  bool WaitForExit(int milliseconds) override {
    using Clock = std::chrono::steady_clock;
    if (disposed_) throw InvalidOperationException(Wordings::ProcessNotAssociated);
    if (milliseconds < -1) throw ArgumentOutOfRangeException("milliseconds");
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      // exited_ caches the result, since after waitpid has reaped the child a second waitpid on
      // the pid fails with ECHILD.
      if (exited_ || (exited_ = TryReap(pid_))) return true;
      int wait = -1;
      if (milliseconds >= 0) {
        // Rounding up makes 0.3 ms still left count as 1 ms and be waited for rather than reported
        // as a timeout; with milliseconds 0, remaining is at most 0 after one reap attempt, so
        // false comes back at once.
        auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (remaining <= 0) return false;
        wait = static_cast<int>(remaining);
      }
      if (pidfd_ >= 0) {
        // Readable once the child has ended; EINTR simply goes round again.
        pollfd ended{pidfd_, POLLIN, 0};
        ::poll(&ended, 1, wait);
      } else {
        // Without a pidfd, waitpid is retried every 10 ms, or sooner when less time remains.
        std::this_thread::sleep_for(std::chrono::milliseconds(wait < 0 || wait > 10 ? 10 : wait));
      }
    }
  }

  void Dispose() override {
    if (disposed_) return;
    disposed_ = true;
    if (pidfd_ >= 0) ::close(pidfd_);
    // A child that has already ended is reaped now; one still running goes to the Released list
    // instead of being waited for.
    if (!exited_ && !TryReap(pid_)) {
      Released& released = GetReleased();
      std::lock_guard lock(released.mutex);
      released.pids.push_back(pid_);
    }
    ReapReleased();
  }

 private:
  pid_t pid_;
  int pidfd_;  // -1 where the kernel has no pidfd_open; waits then poll every 10 ms
  bool exited_ = false;
  bool disposed_ = false;
};

// Pairs the posix_spawn file actions and attributes with their init and destroy calls; copying is
// deleted so each is destroyed once.
class SpawnSettings {
 public:
  SpawnSettings() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSettings() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

std::string CurrentFolder() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::current_path(error);
  return error ? std::string() : path.string();
}

class SystemStarter final : public ProcessStarter {
 public:
  std::unique_ptr<Process> Start(const ProcessStartInfo& info) override {
    if (info.UseShellExecute() || !info.Verb().empty()) {
      throw PlatformNotSupportedException(Wordings::ProcessShellExecuteNotSupported);
    }
    if (info.FileName().empty()) throw InvalidOperationException(Wordings::ProcessNoFileName);
    // A NUL would silently cut the string passed through c_str, so it is refused before anything
    // is spawned.
    auto hasNul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
    if (hasNul(info.FileName()) || hasNul(info.WorkingDirectory()) ||
        std::any_of(info.ArgumentList().begin(), info.ArgumentList().end(), hasNul)) {
      throw ArgumentException(Wordings::ProcessNullCharacter, "startInfo");
    }
    ReapReleased();

    std::vector<std::string> strings;
    strings.reserve(info.ArgumentList().size() + 1);
    strings.push_back(info.FileName());
    strings.insert(strings.end(), info.ArgumentList().begin(), info.ArgumentList().end());
    std::vector<char*> argv;
    argv.reserve(strings.size() + 1);
    // argv points into strings, which must stay alive and unchanged until posix_spawnp returns;
    // argv[0] is FileName as given.
    for (std::string& text : strings) argv.push_back(text.data());
    argv.push_back(nullptr);

    SpawnSettings settings;
    int error = 0;
    if (!info.WorkingDirectory().empty()) {
      error = ::posix_spawn_file_actions_addchdir_np(&settings.actions_, info.WorkingDirectory().c_str());
    }
    // The child starts with no blocked signal and every signal at its default action, whatever this
    // process ignores (a broken pipe, for instance).
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // Each step runs only if the ones before succeeded, so error holds the first failure and the
    // spawn is skipped.
    if (error == 0) error = ::posix_spawnattr_setsigmask(&settings.attributes_, &none);
    if (error == 0) error = ::posix_spawnattr_setsigdefault(&settings.attributes_, &all);
    if (error == 0) {
      error = ::posix_spawnattr_setflags(&settings.attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    pid_t pid = 0;
    if (error == 0) {
      error = ::posix_spawnp(&pid, info.FileName().c_str(), &settings.actions_, &settings.attributes_, argv.data(),
                             environ);
    }
    if (error != 0) {
      // Example: FileName "nope" with no working folder fails with ENOENT, and the message names
      // the caller's current folder and the system's text for that error.
      const std::string folder = info.WorkingDirectory().empty() ? CurrentFolder() : info.WorkingDirectory();
      throw Win32Exception(
          Format(Wordings::ProcessStartFailed, info.FileName(), folder, std::system_category().message(error)));
    }
    return std::make_unique<SystemProcess>(pid);
  }
};

struct Installed {
  std::mutex mutex;
  std::shared_ptr<ProcessStarter> starter;
};

Installed& GetInstalled() {
  static Installed* installed = new Installed();  // never destroyed: a process may start during exit
  return *installed;
}

}  // namespace

ProcessStarter& ProcessStarter::System() {
  static SystemStarter* system = new SystemStarter();
  return *system;
}

std::shared_ptr<ProcessStarter> ProcessStarter::Install(std::shared_ptr<ProcessStarter> starter) {
  Installed& installed = GetInstalled();
  std::lock_guard lock(installed.mutex);
  return std::exchange(installed.starter, std::move(starter));
}

std::unique_ptr<Process> Process::Start(const ProcessStartInfo& info) {
  std::shared_ptr<ProcessStarter> starter;
  {
    Installed& installed = GetInstalled();
    std::lock_guard lock(installed.mutex);
    // The pointer is copied under the lock and Start runs outside it, so a slow start does not
    // block Install and a starter replaced meanwhile stays alive until its call returns.
    starter = installed.starter;
  }
  return starter ? starter->Start(info) : ProcessStarter::System().Start(info);
}

}  // namespace Platform
