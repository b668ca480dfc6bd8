// File: msg_reader/support/Logger.h
//
// Logger: the message reader's optional trace log. Nothing is written unless an output stream was
// set (the program never sets one); then each line is the local time ("yyyy-MM-ddTHH:mm:ss.fff"),
// " - " and the label when one is set, " - ", the message and CR LF, in UTF-8, flushed at once.
// Write errors are swallowed. Callers that build a message pass a callable, so no text is made
// while there is no output.
//
// Example:
//   Logger::WriteToLog([&] { return "Removing char with value '" + std::to_string(c) + "'"; });
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/Stream.h"

namespace RivUroraz::Helpers {

class Logger {
 public:
  // The output stream and source label (null and none by default). Thread-safe.
  static void SetLogStream(std::shared_ptr<Platform::Stream> stream);
  static void SetSourceLabel(std::optional<std::string> label);
  // Whether a writable output is set.
  static bool IsEnabled() noexcept;

  static void WriteToLog(std::string_view message);
  // The message is made only when there is an output.
  template <typename MakeMessage>
    requires std::is_invocable_r_v<std::string, MakeMessage>
  static void WriteToLog(MakeMessage&& makeMessage) {
    if (IsEnabled()) WriteToLog(std::string_view(makeMessage()));
  }
};

}  // namespace RivUroraz::Helpers
