// Console: the standard output, error and input of the process, substitutable for tests.
//
// Console::Out(), Console::Error() and Console::In() give the current writers and reader; Set*()
// installs others (tests use TestSupport::ConsoleCapture). The standard writers do no buffering:
// each Write or WriteLine reaches its descriptor at once, as one piece, so lines written by
// different threads never interleave inside a call, and text written straight to the output is
// always in order with the lines around it. A closed pipe (EPIPE) or a closed descriptor (EBADF)
// drops the text silently; other write errors raise IOException.
//
// Colours are terminal escape sequences written through the console's writers, so the current
// colour is the one this process set last (see SetForegroundColor). Text to the process's own
// descriptors is encoded in OutputEncoding() (UTF-8 unless set).
//
// The program entry calls Console::IgnoreBrokenPipeSignal() so that a reader that goes away
// (`Quillon x.msg | head -1`) makes writes fail with EPIPE instead of killing the process.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Enum.h"

namespace Platform {

class Encoding;

// The console colours, numbered as the original numbers them, and Default: the terminal's own
// colour (what the terminal shows before any change).
enum class ConsoleColor : int {
  Default = -1,
  Black = 0,
  DarkBlue = 1,
  DarkGreen = 2,
  DarkCyan = 3,
  DarkRed = 4,
  DarkMagenta = 5,
  DarkYellow = 6,
  Gray = 7,
  DarkGray = 8,
  Blue = 9,
  Green = 10,
  Cyan = 11,
  Red = 12,
  Magenta = 13,
  Yellow = 14,
  White = 15,
};
PLATFORM_DECLARE_ENUM(ConsoleColor, "System.ConsoleColor", Default, Black, DarkBlue, DarkGreen, DarkCyan, DarkRed,
                      DarkMagenta, DarkYellow, Gray, DarkGray, Blue, Green, Cyan, Red, Magenta, Yellow, White)

// A text output of the console (UTF-8 text, written as given).
class ConsoleWriter {
 public:
  virtual ~ConsoleWriter() = default;
  // Write: writes the text as one piece.
  virtual void Write(std::string_view text) = 0;
  // WriteLine: the text followed by "\n", as one piece.
  void WriteLine(std::string_view text);
  void WriteLine() { Write("\n"); }
  // IsRedirected: false when the output reaches a terminal.
  virtual bool IsRedirected() const = 0;
  // Flush: writes what the writer holds back (nothing for the unbuffered writers).
  virtual void Flush() {}
};

// A text input of the console.
class ConsoleReader {
 public:
  virtual ~ConsoleReader() = default;
  // ReadLine: the next line without its line end ("\n", "\r\n" or a lone "\r"); nullopt once the
  // input has ended and nothing is left. A last line without a line end is returned as it is.
  virtual std::optional<std::string> ReadLine() = 0;
  // IsRedirected: false when the input comes from a terminal.
  virtual bool IsRedirected() const = 0;
};

// Writes to a file descriptor it does not own: one write(2) per call, repeated for the rest after
// a partial write and after EINTR; waits with poll(2) on a non-blocking descriptor (EAGAIN).
// Text is encoded with the writer's encoding (UTF-8 passes as it is).
class DescriptorWriter final : public ConsoleWriter {
 public:
  explicit DescriptorWriter(int fd) noexcept : fd_(fd) {}
  void Write(std::string_view text) override;
  bool IsRedirected() const override;
  // The encoding text is written in (null or a UTF-8 encoding: as it is).
  void SetEncoding(std::shared_ptr<const Encoding> encoding);

 private:
  void WriteBytes(const char* data, std::size_t size);

  int fd_;
  std::mutex mutex_;  // keeps the pieces of one partial write together
  std::shared_ptr<const Encoding> encoding_;
};

// Reads lines from a file descriptor it does not own, through its own buffer. Read errors other
// than EINTR and EBADF (taken as the end of input) raise IOException.
class DescriptorReader final : public ConsoleReader {
 public:
  explicit DescriptorReader(int fd) noexcept : fd_(fd) {}
  std::optional<std::string> ReadLine() override;
  bool IsRedirected() const override;

 private:
  bool Fill();  // false at the end of input

  int fd_;
  std::mutex mutex_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool skipLineFeed_ = false;  // the last line ended with "\r": a "\n" right after belongs to it
  bool ended_ = false;
};

namespace Console {

// The current standard output, error and input (the process's descriptors 1, 2 and 0 unless
// replaced). The returned object stays valid while held, even if another is installed meanwhile.
std::shared_ptr<ConsoleWriter> Out();
std::shared_ptr<ConsoleWriter> Error();
std::shared_ptr<ConsoleReader> In();

// Set*: installs a replacement (null restores the process's own) and returns the previous one.
std::shared_ptr<ConsoleWriter> SetOut(std::shared_ptr<ConsoleWriter> writer);
std::shared_ptr<ConsoleWriter> SetError(std::shared_ptr<ConsoleWriter> writer);
std::shared_ptr<ConsoleReader> SetIn(std::shared_ptr<ConsoleReader> reader);

// Shortcuts to Out().
void Write(std::string_view text);
void WriteLine(std::string_view text);
void WriteLine();

bool IsOutputRedirected();
bool IsErrorRedirected();
bool IsInputRedirected();

// IgnoreBrokenPipeSignal: sets SIGPIPE to be ignored for the whole process (for the program entry).
void IgnoreBrokenPipeSignal();

// Colours. A change writes its terminal sequence (SGR: foreground 30-37 and 90-97, background
// 40-47 and 100-107 by the colour table of platform/README.md; Default 39 or 49) as one Write
// through Out() when that writer is not redirected, else through Error() when that one is not,
// and writes nothing when both are redirected. The current colour is the one last set (initially
// Default). ResetColor writes ESC "[0m" and makes both Default. A value outside the enum is
// ArgumentException (parameter "value").
ConsoleColor ForegroundColor();
void SetForegroundColor(ConsoleColor value);
ConsoleColor BackgroundColor();
void SetBackgroundColor(ConsoleColor value);
void ResetColor();

// The encoding the standard output and error descriptors are written in: UTF-8 without preamble
// (Encoding::Default()) unless set. Installed replacement writers (test doubles) still receive
// UTF-8. Null is ArgumentNullException ("value").
std::shared_ptr<const Encoding> OutputEncoding();
void SetOutputEncoding(std::shared_ptr<const Encoding> value);

// IsUserInteractive: true (a process on Linux is always interactive in the original's sense).
bool IsUserInteractive();
// IsStandardInputAvailable: false when descriptor 0 is closed.
bool IsStandardInputAvailable();

}  // namespace Console

}  // namespace Platform
