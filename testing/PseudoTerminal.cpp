/*
 * Opens a pseudo-terminal pair, marks both ends close-on-exec and puts the terminal side in raw
 * mode; ReadAvailable drains the controller side with short polls.
 */
#include "testing/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace TestSupport {

PseudoTerminal::PseudoTerminal() {
  // On failure both descriptors become -1, so Valid() is false and ReadAvailable returns an empty
  // string.
  if (::openpty(&controller_, &terminal_, nullptr, nullptr, nullptr) != 0) {
    controller_ = -1;
    terminal_ = -1;
    return;
  }
  ::fcntl(controller_, F_SETFD, FD_CLOEXEC);
  ::fcntl(terminal_, F_SETFD, FD_CLOEXEC);
  // Raw: bytes pass unchanged (no "\n" to "\r\n", no echo).
  termios settings{};
  if (::tcgetattr(terminal_, &settings) == 0) {
    ::cfmakeraw(&settings);
    ::tcsetattr(terminal_, TCSANOW, &settings);
  }
}

PseudoTerminal::~PseudoTerminal() {
  if (terminal_ >= 0) ::close(terminal_);
  if (controller_ >= 0) ::close(controller_);
}

std::string PseudoTerminal::ReadAvailable() {
  std::string text;
  if (controller_ < 0) return text;
  char chunk[512];
  for (;;) {
    pollfd entry{controller_, POLLIN, 0};
    // The first poll waits up to 200 ms for bytes and later ones 20 ms, so a call returns soon
    // after the writer stops.
    if (::poll(&entry, 1, text.empty() ? 200 : 20) <= 0 || (entry.revents & POLLIN) == 0) break;
    const ssize_t got = ::read(controller_, chunk, sizeof chunk);
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace TestSupport
