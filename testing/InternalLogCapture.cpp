/*
 * Collects the messages the logging library sends to its internal log for the lifetime of one
 * object. The constructor resets the process-wide internal logger and subscribes a handler that
 * appends records under mutex_. The readers copy or scan those records under the same lock.
 */
#include "testing/InternalLogCapture.h"

namespace TestSupport {

InternalLogCapture::InternalLogCapture(const Inkwell::LogLevel& level) {
  Inkwell::InternalLogger::ResetForTesting();
  Inkwell::InternalLogger::SetIncludeTimestamp(false);
  Inkwell::InternalLogger::SetLogLevel(level);
  connection_ = Inkwell::InternalLogger::InternalEventOccurred().Add(
      [this](const Platform::Object*, const Inkwell::InternalLogEventArgs& args) {
        // The record and its line are built before the lock is taken, so only the push is
        // serialized.
        Record record{args.Level(), args.Message(), args.Exception(), args.SenderName(),
                      Inkwell::InternalLogger::CreateLogLine(args.Exception(), args.Level(), args.Message())};
        std::lock_guard lock(mutex_);
        records_.push_back(std::move(record));
      });
}

InternalLogCapture::~InternalLogCapture() {
  // Disconnecting before the reset stops new messages from reaching the handler, which captures
  // this.
  connection_.Disconnect();
  Inkwell::InternalLogger::ResetForTesting();
}

std::vector<InternalLogCapture::Record> InternalLogCapture::Records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<std::string> InternalLogCapture::Lines() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  lines.reserve(records_.size());
  for (const Record& record : records_) lines.push_back(record.line);
  return lines;
}

std::string InternalLogCapture::Text() const {
  std::string text;
  // No lock is taken here because Lines already locks mutex_, and std::mutex is not recursive.
  for (const std::string& line : Lines()) {
    text += line;
    text += '\n';
  }
  return text;
}

bool InternalLogCapture::Contains(std::string_view fragment) const {
  std::lock_guard lock(mutex_);
  for (const Record& record : records_) {
    if (record.line.find(fragment) != std::string::npos) return true;
  }
  return false;
}

void InternalLogCapture::Clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

}  // namespace TestSupport
