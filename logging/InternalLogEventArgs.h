// InternalLogEventArgs: one internal log message as its subscribers receive it (by reference; one
// record per message, shared by every subscriber).
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "logging/LogLevel.h"
#include "platform/TypeInfo.h"

namespace Inkwell {

class InternalLogEventArgs {
 public:
  InternalLogEventArgs(std::string message, const LogLevel& level, std::exception_ptr exception,
                       const Platform::TypeInfo* senderType, std::optional<std::string> senderName)
      : message_(std::move(message)),
        level_(level),
        exception_(std::move(exception)),
        senderType_(senderType),
        senderName_(std::move(senderName)) {}

  // The formatted message.
  const std::string& Message() const noexcept { return message_; }
  const LogLevel& Level() const noexcept { return level_; }
  // The exception given with the message, or null.
  const std::exception_ptr& Exception() const noexcept { return exception_; }
  // The sender context's type, or nullptr without a sender.
  const Platform::TypeInfo* SenderType() const noexcept { return senderType_; }
  // The sender context's name when not empty, else its text; absent without a sender.
  const std::optional<std::string>& SenderName() const noexcept { return senderName_; }

 private:
  std::string message_;
  LogLevel level_;
  std::exception_ptr exception_;
  const Platform::TypeInfo* senderType_;
  std::optional<std::string> senderName_;
};

}  // namespace Inkwell
