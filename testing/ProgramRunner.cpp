/*
 * Runs an executable for a test and captures what it does. Run builds argv and an environment from
 * the runner's settings, then starts the program with posix_spawn on three close-on-exec pipes.
 * One poll loop feeds standard input while it drains standard output and standard error together.
 * A pidfd tells the loop when the program has ended, so it drains the pipes once more and stops; a
 * waitpid loop then reaps the process under the same watchdog deadline. Descriptor closes pipe
 * ends on every return path, and PipeSignalGuard keeps a SIGPIPE raised by an input write away
 * from the test process.
 */
#include "testing/ProgramRunner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

extern "C" char** environ;

namespace TestSupport {

namespace {

using Clock = std::chrono::steady_clock;

// One end of a pipe that closes itself.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  // Assigning a new descriptor first closes the one already held, so MakePipe can fill a
  // Descriptor without leaking its old end.
  Descriptor& operator=(int fd) {
    Close();
    fd_ = fd;
    return *this;
  }
  int Get() const noexcept { return fd_; }
  bool Open() const noexcept { return fd_ >= 0; }
  void Close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Both ends are close-on-exec, so the program keeps only the copies that dup2 places on 0, 1 and
// 2. On failure neither Descriptor is changed and errno holds the cause.
bool MakePipe(Descriptor& read, Descriptor& write) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  read = ends[0];
  write = ends[1];
  return true;
}

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what is there now; closes the descriptor at the end of the stream or on an error.
void ReadAvailable(Descriptor& fd, std::string& into) {
  char buffer[64 * 1024];
  while (fd.Open()) {
    ssize_t count = ::read(fd.Get(), buffer, sizeof buffer);
    if (count > 0) {
      into.append(buffer, static_cast<std::size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && errno == EAGAIN) {
      return;
    } else {
      // A count of 0 (end of stream) or any error other than EINTR or EAGAIN is final. Closing the
      // descriptor ends this loop and removes it from Run's poll set, while EAGAIN leaves it open
      // for the next round.
      fd.Close();
    }
  }
}

// Blocks SIGPIPE on this thread while the program's input is written, and takes back a SIGPIPE
// that a write to a closed input raised, so the test process never sees it.
class PipeSignalGuard {
 public:
  // wasPending_ notes a SIGPIPE that was pending before the guard, so the destructor only consumes
  // one raised during this run and never swallows an earlier one.
  PipeSignalGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~PipeSignalGuard() {
    if (raised_ && !wasPending_) {
      const timespec now{0, 0};
      // A zero timeout makes sigtimedwait take the pending SIGPIPE without waiting. The old mask
      // is restored only afterwards, because unblocking first would deliver the signal.
      while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  void Raised() { raised_ = true; }

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool wasPending_ = false;
  bool raised_ = false;
};

}  // namespace

ProgramRunner::ProgramRunner(std::string executable) : executable_(std::move(executable)) {}

ProgramRunner& ProgramRunner::SetVariable(std::string name, std::string value) {
  variables_[std::move(name)] = std::move(value);
  return *this;
}

ProgramRunner& ProgramRunner::SetWorkingDirectory(std::string folder) {
  workingDirectory_ = std::move(folder);
  return *this;
}

ProgramRunner& ProgramRunner::SetStandardInput(std::string text) {
  input_ = std::move(text);
  return *this;
}

ProgramRunner& ProgramRunner::SetWatchdog(std::chrono::milliseconds limit) {
  watchdog_ = limit;
  return *this;
}

ProgramRunner& ProgramRunner::OnStarted(std::function<void(int pid)> started) {
  started_ = std::move(started);
  return *this;
}

ProgramRun ProgramRunner::Run(const std::vector<std::string>& arguments) const {
  ProgramRun run;
  // strings holds argv first (the executable, then the arguments) and the environment after it,
  // with argumentCount marking the split. The pointers taken at 339 stay valid because strings is
  // not changed afterwards.
  std::vector<std::string> strings{executable_};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  const std::size_t argumentCount = strings.size();
  for (const auto& [name, value] : variables_) strings.push_back(name + "=" + value);
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view variable(*entry);
    std::string_view name = variable.substr(0, variable.find('='));
    // Only variables of the test process whose name ends in SAN_OPTIONS are passed on, and one the
    // runner sets itself wins: a set ASAN_OPTIONS is not added a second time.
    if (name.ends_with("SAN_OPTIONS") && !variables_.contains(std::string(name))) strings.emplace_back(variable);
  }
  std::vector<char*> argv;
  std::vector<char*> envp;
  for (std::size_t i = 0; i < strings.size(); ++i) (i < argumentCount ? argv : envp).push_back(strings[i].data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  Descriptor inRead, inWrite, outRead, outWrite, errorRead, errorWrite;
  // On failure the returned run keeps exitCode -1 and empty output, and any pipes already made
  // close on return.
  if (!MakePipe(inRead, inWrite) || !MakePipe(outRead, outWrite) || !MakePipe(errorRead, errorWrite)) {
    ADD_FAILURE() << "cannot make pipes: " << std::strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  ::posix_spawn_file_actions_adddup2(&actions, inRead.Get(), 0);
  ::posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), 1);
  ::posix_spawn_file_actions_adddup2(&actions, errorWrite.Get(), 2);
  if (!workingDirectory_.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, workingDirectory_.c_str());
  // The program starts with no signal blocked and every signal at its default action, so the test
  // process's blocked or ignored signals do not carry over into it.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int error = ::posix_spawn(&pid, executable_.c_str(), &actions, &attributes, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  // The parent's copies of the child's ends must go now. While outWrite and errorWrite stay open
  // here, the read ends could never reach end of stream.
  inRead.Close();
  outWrite.Close();
  errorWrite.Close();
  if (error != 0) {
    ADD_FAILURE() << "cannot start " << executable_ << ": " << std::strerror(error);
    return run;
  }
  if (started_) started_(static_cast<int>(pid));

  SetNonBlocking(inWrite.Get());
  SetNonBlocking(outRead.Get());
  SetNonBlocking(errorRead.Get());
  // If pidfd_open fails, ended holds -1 and counts as closed. The loop then ends only on end of
  // stream, and reaping falls back to short sleeps.
  Descriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));  // readable once the program ended
  std::string_view input = input_;
  // With no input, the write end closes at once and the program reads end of file straight away.
  if (input.empty()) inWrite.Close();
  PipeSignalGuard pipeSignal;
  const Clock::time_point deadline = Clock::now() + watchdog_;
  auto expire = [&] {
    ::kill(pid, SIGKILL);
    run.timedOut = true;
    ADD_FAILURE() << executable_ << " was still running after " << watchdog_.count() << " ms and was killed";
  };
  while (outRead.Open() || errorRead.Open()) {
    pollfd fds[4];
    nfds_t count = 0;
    auto watch = [&](const Descriptor& fd, short events) {
      if (fd.Open()) fds[count++] = pollfd{fd.Get(), events, 0};
    };
    watch(outRead, POLLIN);
    watch(errorRead, POLLIN);
    watch(inWrite, POLLOUT);
    watch(ended, POLLIN);
    // ceil turns 0.3 ms left into 1 ms rather than a zero-timeout busy poll. The same deadline
    // also bounds the reaping loop below.
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (remaining <= 0) {
      expire();
      break;
    }
    if (::poll(fds, count, static_cast<int>(remaining)) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      ::kill(pid, SIGKILL);
      break;
    }
    // The write is tried each round whatever poll reported, since the pipe is non-blocking. With
    // 100 bytes left and 60 written, the last 40 wait for the next round; EAGAIN keeps the end
    // open, while EPIPE closes it and records the SIGPIPE.
    if (inWrite.Open()) {
      ssize_t written = ::write(inWrite.Get(), input.data(), input.size());
      if (written > 0) input.remove_prefix(static_cast<std::size_t>(written));
      if (written < 0 && errno == EPIPE) pipeSignal.Raised();
      if (input.empty() || (written < 0 && errno != EAGAIN && errno != EINTR)) inWrite.Close();
    }
    ReadAvailable(outRead, run.out);
    ReadAvailable(errorRead, run.error);
    if (ended.Open()) {
      pollfd check{ended.Get(), POLLIN, 0};
      if (::poll(&check, 1, 0) > 0) {
        // Everything the program wrote is in the pipes now; a program it started may keep them
        // open, so read what is there and stop.
        ReadAvailable(outRead, run.out);
        ReadAvailable(errorRead, run.error);
        break;
      }
    }
  }
  // A program that closed its output may still run: it too is waited for under the watchdog.
  int status = 0;
  for (;;) {
    // After a timeout the program has been sent SIGKILL, so waitpid blocks until it is reaped.
    // Otherwise WNOHANG only checks, and the loop waits on the pidfd or sleeps at most 10 ms
    // before checking again.
    pid_t reaped = ::waitpid(pid, &status, run.timedOut ? 0 : WNOHANG);
    if (reaped == pid || (reaped < 0 && errno != EINTR)) break;
    if (reaped < 0) continue;
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (remaining <= 0) {
      // expire sets timedOut, so the next waitpid blocks and this failure is added only once.
      expire();
    } else if (ended.Open()) {
      pollfd check{ended.Get(), POLLIN, 0};
      ::poll(&check, 1, static_cast<int>(remaining));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(remaining, 10)));
    }
  }
  // The fields keep their defaults unless set here: a program killed by SIGKILL gives signal
  // SIGKILL and exitCode -1.
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace TestSupport
