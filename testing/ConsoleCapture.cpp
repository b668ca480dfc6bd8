/*
 * String-backed console doubles, plus a scope guard that swaps them into Platform::Console and
 * restores the previous writers and reader on destruction.
 */
#include "testing/ConsoleCapture.h"

#include <utility>

namespace TestSupport {

void StringConsoleWriter::Write(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_.append(text);
}

std::string StringConsoleWriter::Text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

std::optional<std::string> StringConsoleReader::ReadLine() {
  std::lock_guard lock(mutex_);
  if (position_ >= text_.size()) return std::nullopt;
  // "a\r\nb" yields "a", then "b", then nullopt. "\r\n" counts as one ending, and a final ending
  // produces no empty extra line.
  std::size_t end = text_.find_first_of("\r\n", position_);
  if (end == std::string::npos) end = text_.size();
  std::string line = text_.substr(position_, end - position_);
  position_ = end;
  if (position_ < text_.size()) {
    if (text_[position_] == '\r' && position_ + 1 < text_.size() && text_[position_ + 1] == '\n') ++position_;
    ++position_;
  }
  return line;
}

ConsoleCapture::ConsoleCapture(std::string input, bool redirected)
    : out_(std::make_shared<StringConsoleWriter>(redirected)),
      error_(std::make_shared<StringConsoleWriter>(redirected)) {
  previousOut_ = Platform::Console::SetOut(out_);
  previousError_ = Platform::Console::SetError(error_);
  // The reader is owned only by Console, and the capture keeps only the previous one.
  previousIn_ = Platform::Console::SetIn(std::make_shared<StringConsoleReader>(std::move(input), redirected));
}

ConsoleCapture::~ConsoleCapture() {
  Platform::Console::SetOut(std::move(previousOut_));
  Platform::Console::SetError(std::move(previousError_));
  Platform::Console::SetIn(std::move(previousIn_));
}

}  // namespace TestSupport
