#include "platform/Console.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/Exception.h"

namespace Platform {

namespace {

[[noreturn]] void ThrowIoError(int error) { throw IOException(std::generic_category().message(error)); }

void WaitUntilReady(int fd, short events) {
  pollfd entry{fd, events, 0};
  while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

// ---- Writers and readers --------------------------------------------------------------------

void ConsoleWriter::WriteLine(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  Write(line);
}

void DescriptorWriter::Write(std::string_view text) {
  std::lock_guard lock(mutex_);
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd_, data, left);
    if (written >= 0) {
      data += written;
      left -= static_cast<std::size_t>(written);
      continue;
    }
    int error = errno;
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      WaitUntilReady(fd_, POLLOUT);
      continue;
    }
    // Nobody reads any more (closed pipe) or there is no output at all: the text has nowhere to go.
    if (error == EPIPE || error == EBADF) return;
    ThrowIoError(error);
  }
}

bool DescriptorWriter::IsRedirected() const { return ::isatty(fd_) == 0; }

bool DescriptorReader::Fill() {
  if (ended_) return false;
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  char chunk[4096];
  for (;;) {
    ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(got));
      return true;
    }
    if (got == 0) break;
    int error = errno;
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      WaitUntilReady(fd_, POLLIN);
      continue;
    }
    if (error == EBADF) break;
    ThrowIoError(error);
  }
  ended_ = true;
  return false;
}

std::optional<std::string> DescriptorReader::ReadLine() {
  std::lock_guard lock(mutex_);
  std::size_t scanned = 0;  // bytes after start_ already known to hold no line end
  for (;;) {
    if (skipLineFeed_ && start_ < buffer_.size()) {
      if (buffer_[start_] == '\n') ++start_;
      skipLineFeed_ = false;
    }
    if (!skipLineFeed_) {
      std::size_t end = buffer_.find_first_of("\r\n", start_ + scanned);
      if (end != std::string::npos) {
        std::string line = buffer_.substr(start_, end - start_);
        skipLineFeed_ = buffer_[end] == '\r';
        start_ = end + 1;
        return line;
      }
      scanned = buffer_.size() - start_;
    }
    if (!Fill()) break;  // Fill moves the pending bytes to the front: `scanned` still holds
  }
  skipLineFeed_ = false;
  if (start_ >= buffer_.size()) return std::nullopt;
  std::string line = buffer_.substr(start_);
  buffer_.clear();
  start_ = 0;
  return line;
}

bool DescriptorReader::IsRedirected() const { return ::isatty(fd_) == 0; }

// ---- The process-wide console ---------------------------------------------------------------

namespace Console {

namespace {

struct State {
  std::mutex mutex;
  std::shared_ptr<ConsoleWriter> standardOut = std::make_shared<DescriptorWriter>(STDOUT_FILENO);
  std::shared_ptr<ConsoleWriter> standardError = std::make_shared<DescriptorWriter>(STDERR_FILENO);
  std::shared_ptr<ConsoleReader> standardIn = std::make_shared<DescriptorReader>(STDIN_FILENO);
  std::shared_ptr<ConsoleWriter> out = standardOut;
  std::shared_ptr<ConsoleWriter> error = standardError;
  std::shared_ptr<ConsoleReader> in = standardIn;
};

State& GetState() {
  static State* state = new State();  // never destroyed: output may be written during exit
  return *state;
}

template <typename T>
std::shared_ptr<T> Get(std::shared_ptr<T> State::*member) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return state.*member;
}

template <typename T>
std::shared_ptr<T> Replace(std::shared_ptr<T> State::*member, std::shared_ptr<T> State::*standard,
                           std::shared_ptr<T> next) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  if (!next) next = state.*standard;
  return std::exchange(state.*member, std::move(next));
}

}  // namespace

std::shared_ptr<ConsoleWriter> Out() { return Get(&State::out); }
std::shared_ptr<ConsoleWriter> Error() { return Get(&State::error); }
std::shared_ptr<ConsoleReader> In() { return Get(&State::in); }

std::shared_ptr<ConsoleWriter> SetOut(std::shared_ptr<ConsoleWriter> writer) {
  return Replace(&State::out, &State::standardOut, std::move(writer));
}
std::shared_ptr<ConsoleWriter> SetError(std::shared_ptr<ConsoleWriter> writer) {
  return Replace(&State::error, &State::standardError, std::move(writer));
}
std::shared_ptr<ConsoleReader> SetIn(std::shared_ptr<ConsoleReader> reader) {
  return Replace(&State::in, &State::standardIn, std::move(reader));
}

void Write(std::string_view text) { Out()->Write(text); }
void WriteLine(std::string_view text) { Out()->WriteLine(text); }
void WriteLine() { Out()->WriteLine(); }

bool IsOutputRedirected() { return Out()->IsRedirected(); }
bool IsErrorRedirected() { return Error()->IsRedirected(); }
bool IsInputRedirected() { return In()->IsRedirected(); }

void IgnoreBrokenPipeSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace Console

}  // namespace Platform
