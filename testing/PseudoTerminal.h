// A pseudo-terminal for console tests: TerminalDescriptor() is a terminal (isatty answers true) in
// raw mode, and ReadAvailable() gives back the bytes written to it so far, unchanged.
//
// Example:
//   TestSupport::PseudoTerminal terminal;
//   Platform::DescriptorWriter writer(terminal.TerminalDescriptor());
//   writer.Write("\x1b[91mred");
//   EXPECT_EQ(terminal.ReadAvailable(), "\x1b[91mred");
#pragma once

#include <string>

namespace TestSupport {

class PseudoTerminal {
 public:
  // Opens the pair (glibc's openpty); a failure is reported by Valid().
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool Valid() const noexcept { return controller_ >= 0 && terminal_ >= 0; }
  // The terminal side: write to it as a program writes to its console.
  int TerminalDescriptor() const noexcept { return terminal_; }
  // Everything written to the terminal since the last call (waits briefly for bytes in flight).
  std::string ReadAvailable();

 private:
  int controller_ = -1;
  int terminal_ = -1;
};

}  // namespace TestSupport
