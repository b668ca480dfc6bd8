// StackTraceUsage: how much of the caller's stack a target, a layout or a target chain needs, as
// flags. The write path captures a stack trace only when one of them asks for it.
//
//   None                       0  nothing
//   WithStackTrace             1  a full stack trace
//   WithFileNameAndLineNumber  2  source file names and line numbers in the frames
//   WithCallSite               4  the caller's method
//   WithCallSiteClassName      8  only the caller's class name
//   WithSource                 3  a full stack trace with file names and line numbers
//
// IUsesStackTrace is implemented by the items that declare a need (layout renderers, layouts,
// targets); their owners join the needs with operator|.
#pragma once

#include <cstdint>

namespace Inkwell::Config {

enum class StackTraceUsage : int32_t {
  None = 0,
  WithStackTrace = 1,
  WithFileNameAndLineNumber = 2,
  WithCallSite = 4,
  WithCallSiteClassName = 8,
  WithSource = WithStackTrace | WithFileNameAndLineNumber,
  Max = WithSource | WithCallSite | WithCallSiteClassName,
};

constexpr StackTraceUsage operator|(StackTraceUsage left, StackTraceUsage right) noexcept {
  return static_cast<StackTraceUsage>(static_cast<int32_t>(left) | static_cast<int32_t>(right));
}
constexpr StackTraceUsage operator&(StackTraceUsage left, StackTraceUsage right) noexcept {
  return static_cast<StackTraceUsage>(static_cast<int32_t>(left) & static_cast<int32_t>(right));
}
constexpr StackTraceUsage& operator|=(StackTraceUsage& left, StackTraceUsage right) noexcept {
  return left = left | right;
}
// Whether every flag of `flags` is set in `usage` (false for None).
constexpr bool HasFlags(StackTraceUsage usage, StackTraceUsage flags) noexcept {
  return flags != StackTraceUsage::None && (usage & flags) == flags;
}

class IUsesStackTrace {
 public:
  virtual ~IUsesStackTrace() = default;
  // The stack capture this item needs when it renders or writes an event.
  virtual Inkwell::Config::StackTraceUsage StackTraceUsage() const = 0;

 protected:
  IUsesStackTrace() = default;
  IUsesStackTrace(const IUsesStackTrace&) = default;
  IUsesStackTrace& operator=(const IUsesStackTrace&) = default;
};

}  // namespace Inkwell::Config
