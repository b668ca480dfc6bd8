// InternalLogCapture: records what the logging library writes to its internal log, for one scope.
//
// The constructor resets the internal logger's process-wide state (InternalLogger::ResetForTesting),
// sets the level, turns time stamps off (so lines are stable) and subscribes; the destructor
// unsubscribes and resets the state again. Each message is kept as its record and as the line
// the outputs would write ("Warn text", "Error text Exception: ..."). Safe from several threads.
//
// Example:
//   TestSupport::InternalLogCapture log(Inkwell::LogLevel::Debug);
//   RunTheCode();
//   EXPECT_THAT(log.Lines(), testing::Contains("Warn Cannot open file"));
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/InternalLogger.h"
#include "logging/LogLevel.h"
#include "platform/Event.h"

namespace TestSupport {

class InternalLogCapture {
 public:
  struct Record {
    Inkwell::LogLevel level;
    std::string message;
    std::exception_ptr exception;
    std::optional<std::string> senderName;
    std::string line;  // as the outputs write it, without a time stamp
  };

  explicit InternalLogCapture(const Inkwell::LogLevel& level = Inkwell::LogLevel::Trace);
  ~InternalLogCapture();
  InternalLogCapture(const InternalLogCapture&) = delete;
  InternalLogCapture& operator=(const InternalLogCapture&) = delete;

  std::vector<Record> Records() const;
  std::vector<std::string> Lines() const;
  // Every line followed by "\n".
  std::string Text() const;
  // Whether some line contains the fragment.
  bool Contains(std::string_view fragment) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Record> records_;
  Platform::ScopedEventConnection connection_;
};

}  // namespace TestSupport
