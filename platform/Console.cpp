/*
 * Puts the process's standard streams behind replaceable writer and reader objects, with terminal
 * colours and an output encoding on top. DescriptorWriter holds its mutex for a whole Write and
 * loops over write(2) until every byte is out, so each call reaches the descriptor as one
 * contiguous piece. DescriptorReader keeps unread bytes in its own buffer, cuts lines from it and
 * refills it with read(2) when needed. One process-wide State is created on first use and never
 * freed. It holds the installed writers and reader under one mutex and the colour values under a
 * second, so a colour change and its escape sequence are recorded in the same order.
 */
#include "platform/Console.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/Wordings.h"

namespace Platform {

namespace {

// Turns an errno value into an IOException that carries the system's text for that value.
[[noreturn]] void ThrowIoError(int error) { throw IOException(std::generic_category().message(error)); }

// Blocks with no timeout until the descriptor is ready for the given events. An interrupted poll
// is retried; any other poll failure just returns, and the caller's loop then tries its call
// again.
void WaitUntilReady(int fd, short events) {
  pollfd entry{fd, events, 0};
  while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

// ---- Writers and readers --------------------------------------------------------------------

void ConsoleWriter::WriteLine(std::string_view text) {
  // Building text plus '\n' as one string lets a single Write carry the whole line. A writer that
  // locks per Write then never lets another thread's text land between the text and its line end.
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  Write(line);
}

void DescriptorWriter::Write(std::string_view text) {
  // Held for the whole call, including every retry inside WriteBytes, so two threads' text never
  // interleave even when the descriptor accepts it in several partial writes.
  std::lock_guard lock(mutex_);
  if (encoding_) {
    // A non-null encoding re-encodes the UTF-8 text first; with Latin-1, for example, "café"
    // leaves as four bytes instead of five.
    const Bytes bytes = encoding_->GetBytes(text);
    WriteBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } else {
    WriteBytes(text.data(), text.size());
  }
}

void DescriptorWriter::SetEncoding(std::shared_ptr<const Encoding> encoding) {
  std::lock_guard lock(mutex_);
  // An encoding whose CodePage() is 65001 is stored as null, the same as no encoding, so text then
  // goes out byte for byte without GetBytes.
  encoding_ = encoding && encoding->CodePage() != 65001 ? std::move(encoding) : nullptr;
}

// Each partial write moves data forward by the count taken. Example: if write takes 6000 of 9000
// bytes, left becomes 3000 and the next pass starts at data+6000.
void DescriptorWriter::WriteBytes(const char* data, std::size_t left) {
  while (left > 0) {
    ssize_t written = ::write(fd_, data, left);
    if (written >= 0) {
      data += written;
      left -= static_cast<std::size_t>(written);
      continue;
    }
    int error = errno;
    // EINTR retries the same remaining bytes.
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      // A full non-blocking descriptor is waited on for POLLOUT instead of spinning on EAGAIN.
      WaitUntilReady(fd_, POLLOUT);
      continue;
    }
    // Nobody reads any more (closed pipe) or there is no output at all: the text has nowhere to go.
    if (error == EPIPE || error == EBADF) return;
    ThrowIoError(error);
  }
}

// isatty returns 0 for anything that is not a terminal, including a descriptor that is not open,
// so such a descriptor counts as redirected.
bool DescriptorWriter::IsRedirected() const { return ::isatty(fd_) == 0; }

bool DescriptorReader::Fill() {
  // Once the end of input has been seen it stays ended; later calls never read again.
  if (ended_) return false;
  // Drops the bytes already handed out, so the buffer holds only pending ones. Afterwards start_
  // is 0 and every pending byte sits at its old offset minus the old start_.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  char chunk[4096];
  for (;;) {
    ssize_t got = ::read(fd_, chunk, sizeof chunk);
    // Returns after the first successful read, however short, so ReadLine can look for a line end
    // before blocking again.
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
    // A descriptor that is not open is taken as the end of input rather than as an error.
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
    // A line ended by "\r" may be followed by a "\n" that arrives only later. The first pending
    // byte decides, and only once a byte is available.
    if (skipLineFeed_ && start_ < buffer_.size()) {
      if (buffer_[start_] == '\n') ++start_;
      skipLineFeed_ = false;
    }
    if (!skipLineFeed_) {
      // The search starts past the bytes already scanned in an earlier pass, so a long line fed in
      // many chunks is not rescanned from its start each time.
      std::size_t end = buffer_.find_first_of("\r\n", start_ + scanned);
      if (end != std::string::npos) {
        std::string line = buffer_.substr(start_, end - start_);
        // For "one\r\ntwo" this returns "one" and sets the flag; the next call drops the "\n"
        // before looking for the end of "two".
        skipLineFeed_ = buffer_[end] == '\r';
        start_ = end + 1;
        return line;
      }
      scanned = buffer_.size() - start_;
    }
    if (!Fill()) break;  // Fill moves the pending bytes to the front: `scanned` still holds
  }
  // At end of input a pending "\r" no longer matters. Remaining bytes with no line end become the
  // last line, and the next call returns nullopt.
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

// Default initializers run in declaration order. descriptorOut and descriptorError must therefore
// come before standardOut and standardError, which copy them, and those must come before out and
// error.
struct State {
  std::mutex mutex;
  // Kept with their concrete type so SetOutputEncoding can reach the process's own writers even
  // while replacements are installed.
  std::shared_ptr<DescriptorWriter> descriptorOut = std::make_shared<DescriptorWriter>(STDOUT_FILENO);
  std::shared_ptr<DescriptorWriter> descriptorError = std::make_shared<DescriptorWriter>(STDERR_FILENO);
  std::shared_ptr<ConsoleWriter> standardOut = descriptorOut;
  std::shared_ptr<ConsoleWriter> standardError = descriptorError;
  std::shared_ptr<ConsoleReader> standardIn = std::make_shared<DescriptorReader>(STDIN_FILENO);
  std::shared_ptr<ConsoleWriter> out = standardOut;
  std::shared_ptr<ConsoleWriter> error = standardError;
  std::shared_ptr<ConsoleReader> in = standardIn;
  std::shared_ptr<const Encoding> outputEncoding;  // null: UTF-8 without preamble
  std::mutex colorMutex;                           // orders colour changes with their sequences
  ConsoleColor foreground = ConsoleColor::Default;
  ConsoleColor background = ConsoleColor::Default;
};

State& GetState() {
  static State* state = new State();  // never destroyed: output may be written during exit
  return *state;
}

// Copies the shared_ptr under the lock, so the caller keeps its writer alive even if another
// thread installs a different one right after.
template <typename T>
std::shared_ptr<T> Get(std::shared_ptr<T> State::*member) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return state.*member;
}

// Installs next, or the matching standard member when next is null, and returns whatever was
// installed before. SetOut(nullptr) therefore brings back the writer of descriptor 1.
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

// Each shortcut fetches Out() anew, so text goes to whichever writer is installed at the moment of
// the call.
void Write(std::string_view text) { Out()->Write(text); }
void WriteLine(std::string_view text) { Out()->WriteLine(text); }
void WriteLine() { Out()->WriteLine(); }

bool IsOutputRedirected() { return Out()->IsRedirected(); }
bool IsErrorRedirected() { return Error()->IsRedirected(); }
bool IsInputRedirected() { return In()->IsRedirected(); }

// Applies to the whole process. With SIGPIPE ignored, a write to a pipe whose reader has gone
// fails with EPIPE, and WriteBytes drops that text.
void IgnoreBrokenPipeSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

namespace {

// Foreground SGR codes by colour index; background codes are these plus 10.
constexpr int kForegroundCodes[] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

int ColorIndex(ConsoleColor value) {
  const int index = static_cast<int>(value);
  // Accepts only -1 (Default) through 15. The check runs before any sequence is written or any
  // colour is stored.
  if (index < -1 || index > 15) throw ArgumentException(Wordings::ConsoleColorUndefined, "value");
  return index;
}

// Writes the sequence where a terminal shows it: the output unless redirected, else the error
// output unless redirected, else nowhere.
void WriteSequence(std::string_view sequence) {
  std::shared_ptr<ConsoleWriter> writer = Out();
  if (writer->IsRedirected()) {
    writer = Error();
    if (writer->IsRedirected()) return;
  }
  writer->Write(sequence);
}

void SetColor(ConsoleColor State::*member, ConsoleColor value, bool background) {
  const int index = ColorIndex(value);
  // Example: Red is index 12, which gives 91 for the foreground and 101 for the background;
  // Default gives 39 or 49.
  const int code = index < 0 ? (background ? 49 : 39) : kForegroundCodes[index] + (background ? 10 : 0);
  const std::string sequence = "\x1b[" + std::to_string(code) + "m";
  State& state = GetState();
  // colorMutex is held across both the write and the store. The colour recorded last therefore
  // always matches the sequence written last, even when several threads change colours.
  std::lock_guard lock(state.colorMutex);
  WriteSequence(sequence);
  // The value is stored even when both outputs are redirected and nothing was written.
  state.*member = value;
}

ConsoleColor GetColor(ConsoleColor State::*member) {
  State& state = GetState();
  std::lock_guard lock(state.colorMutex);
  return state.*member;
}

}  // namespace

ConsoleColor ForegroundColor() { return GetColor(&State::foreground); }
void SetForegroundColor(ConsoleColor value) { SetColor(&State::foreground, value, false); }
ConsoleColor BackgroundColor() { return GetColor(&State::background); }
void SetBackgroundColor(ConsoleColor value) { SetColor(&State::background, value, true); }

void ResetColor() {
  State& state = GetState();
  std::lock_guard lock(state.colorMutex);
  WriteSequence("\x1b[0m");
  state.foreground = ConsoleColor::Default;
  state.background = ConsoleColor::Default;
}

std::shared_ptr<const Encoding> OutputEncoding() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  // A null stored encoding means none was set, and callers then get Encoding::Default().
  return state.outputEncoding ? state.outputEncoding : Encoding::Default();
}

void SetOutputEncoding(std::shared_ptr<const Encoding> value) {
  if (!value) throw ArgumentNullException("value");
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  // Takes each writer's own mutex while state.mutex is held. Installed replacements are left
  // alone, so they keep receiving UTF-8.
  state.descriptorOut->SetEncoding(value);
  state.descriptorError->SetEncoding(value);
  state.outputEncoding = std::move(value);
}

bool IsUserInteractive() { return true; }

// F_GETFD fails with EBADF only when descriptor 0 is not open. A failure with any other errno
// still counts as available.
bool IsStandardInputAvailable() { return ::fcntl(STDIN_FILENO, F_GETFD) != -1 || errno != EBADF; }

}  // namespace Console

}  // namespace Platform
