// Console doubles: StringConsoleWriter and StringConsoleReader, and ConsoleCapture, which installs
// them as the console's output, error and input for one scope and puts the previous ones back.
//
// Example:
//   TestSupport::ConsoleCapture console("yes\n");
//   RunTheCode();
//   EXPECT_EQ(console.Out(), "1/1 - done\n");
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Console.h"

namespace TestSupport {

// Collects what is written; each call appends as one piece. Safe from several threads.
class StringConsoleWriter final : public Platform::ConsoleWriter {
 public:
  explicit StringConsoleWriter(bool redirected = true) : redirected_(redirected) {}
  void Write(std::string_view text) override;
  bool IsRedirected() const override { return redirected_; }
  std::string Text() const;

 private:
  bool redirected_;
  mutable std::mutex mutex_;
  std::string text_;
};

// Gives the lines of a fixed text ("\n", "\r\n" and "\r" end a line). Safe from several threads.
class StringConsoleReader final : public Platform::ConsoleReader {
 public:
  explicit StringConsoleReader(std::string text, bool redirected = true)
      : text_(std::move(text)), redirected_(redirected) {}
  std::optional<std::string> ReadLine() override;
  bool IsRedirected() const override { return redirected_; }

 private:
  std::mutex mutex_;
  std::string text_;
  std::size_t position_ = 0;
  bool redirected_;
};

class ConsoleCapture {
 public:
  // `input` is what Console::In() will give; `redirected` what the Is*Redirected() facts report.
  explicit ConsoleCapture(std::string input = {}, bool redirected = true);
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::string Out() const { return out_->Text(); }
  std::string Error() const { return error_->Text(); }

 private:
  std::shared_ptr<StringConsoleWriter> out_;
  std::shared_ptr<StringConsoleWriter> error_;
  std::shared_ptr<Platform::ConsoleWriter> previousOut_;
  std::shared_ptr<Platform::ConsoleWriter> previousError_;
  std::shared_ptr<Platform::ConsoleReader> previousIn_;
};

}  // namespace TestSupport
