// LogEventInfo: one log event. Loggers make it, targets receive it, filters and conditions test it,
// layouts render it. Events are shared as std::shared_ptr<LogEventInfo> across targets and threads.
//
// What it holds: level, logger name, time stamp (from the current time source when made), the
// message or message template with its parameters and format provider, the exception it reports,
// the message formatter the logger chose, and, each made on first use, the formatted message, the
// properties (PropertiesDictionary: explicit ones and those captured from template holes), the
// sequence number, the per-layout cache and the call-site information.
//
// Formatting: FormattedMessage() formats once, with MessageFormatter() (the logger's choice, else
// DefaultMessageFormatter()), and keeps the result. A formatter that fails leaves the raw message
// as the formatted one, writes the internal Warn "Error when formatting a message." and throws on
// only when the exception policy (ExceptionHelper::MustBeRethrown) asks for it. Without parameters
// a library formatter's result is the message itself, so it is given without formatting.
//
// Threads. The writing thread fills the event before sharing it: setters of level, logger name,
// parameters, format provider, exception, time stamp, formatter and call-site information are for
// that thread only. After sharing, any number of threads may read, and:
//   - the formatted message is published with a compare-exchange (racing readers may both format;
//     the results are equal and the first one stays); SetMessage and ResetFormattedMessage publish
//     the same way, so a filter may change the message while another thread renders the event;
//   - every message and formatted-message text the event ever held stays alive until the event is
//     destroyed, so the references Message() and FormattedMessage() return never dangle (an event
//     whose message is reset over and over keeps every version);
//   - the properties dictionary is created first-wins; a change of its template parameters after
//     formatting (message reset, re-capture) replaces it as a whole, never edits it under a reader;
//     replacements are compare-and-swap loops, so two threads replacing it at once lose nothing.
//     Readers keep what Properties() gave them. Explicit properties are written by the writing
//     thread before sharing, or afterwards only through PublishProperty (copy and replace);
//   - the sequence number is taken from a process-wide counter on first read (compare-exchange);
//   - the layout cache is created first-wins and then locked for every access. Its keys are layout
//     identity numbers (NewLayoutIdentity), never addresses: a layout made later at the address of
//     a destroyed one must not find the old layout's values on an event still waiting in a queue.
//
// Example:
//   auto event = std::make_shared<LogEventInfo>(LogLevel::Info, "App", nullptr, "Hello {name}",
//                                               std::vector<Platform::Value>{"World"});
//   event->FormattedMessage();        // "Hello World"
//   event->Properties()->ContainsKey("name");  // true
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/PropertiesDictionary.h"
#include "logging/internal/CallSiteInformation.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/message_templates/ILogMessageFormatter.h"
#include "logging/message_templates/MessageTemplateParameter.h"
#include "platform/DateTime.h"
#include "platform/Format.h"
#include "platform/Object.h"
#include "platform/StackTrace.h"
#include "platform/Value.h"

namespace Inkwell {

class LogEventInfo final : public Platform::Object {
 public:
  using ParameterList = std::vector<MessageTemplates::MessageTemplateParameter>;
  using MessageFormatterPtr = std::shared_ptr<const ILogMessageFormatter>;

  // ---- Construction ---------------------------------------------------------------------------

  // Level Off, empty logger name and message, the current time.
  LogEventInfo();
  // A plain message.
  LogEventInfo(const LogLevel& level, std::string loggerName, std::string message);
  // A message whose template parameters are already known (they become the properties).
  LogEventInfo(const LogLevel& level, std::string loggerName, std::string message, ParameterList templateParameters);
  // The write path's event: a message with parameters under a format provider (null: none; copied),
  // and the exception the event reports (null: none).
  LogEventInfo(const LogLevel& level, std::string loggerName, const Platform::FormatProvider* formatProvider,
               std::string message, std::vector<Platform::Value> parameters, std::exception_ptr exception = nullptr);
  LogEventInfo(const LogEventInfo&) = delete;
  LogEventInfo& operator=(const LogEventInfo&) = delete;
  ~LogEventInfo() override;

  // CreateNullEvent: level Off, empty logger name and message, no parameters, no exception, the
  // current time (for headers and footers).
  static std::shared_ptr<LogEventInfo> CreateNullEvent();
  // Create: an event with the message "{0}" and `value` as its one parameter. An exception value
  // also becomes Exception(), and without a format provider ExceptionMessageFormatProvider formats
  // it ("<full type name>: <message>"). A value holding a LogEventInfo gives that event back,
  // with the level set, the logger name set when one is given and the format provider replaced
  // when one is given (a change clears its formatted message).
  static std::shared_ptr<LogEventInfo> Create(const LogLevel& level, std::optional<std::string_view> loggerName,
                                              const Platform::FormatProvider* formatProvider,
                                              const Platform::Value& value);

  // ---- Plain facts ------------------------------------------------------------------------------

  const LogLevel& Level() const noexcept { return level_; }
  void SetLevel(const LogLevel& level) noexcept { level_ = level; }
  const std::string& LoggerName() const noexcept { return loggerName_; }
  void SetLoggerName(std::string loggerName) { loggerName_ = std::move(loggerName); }
  Platform::DateTime TimeStamp() const noexcept { return timeStamp_; }
  void SetTimeStamp(Platform::DateTime timeStamp) noexcept { timeStamp_ = timeStamp; }
  const std::exception_ptr& Exception() const noexcept { return exception_; }
  void SetException(std::exception_ptr exception) noexcept { exception_ = std::move(exception); }

  // SequenceID: 0 until first read; then the next value of the process-wide counter, the same on
  // every later read. Numbers follow the order of first reading.
  int32_t SequenceID() const noexcept;
  // The UTC time at which the first event was made (or ZeroDate first asked for).
  static Platform::DateTime ZeroDate();

  // ---- Message ----------------------------------------------------------------------------------

  // The message or template as given. The reference stays valid while the event lives.
  const std::string& Message() const noexcept { return *message_.load(std::memory_order_acquire); }
  // Replaces the message: template parameters leave the properties, the formatted message is
  // cleared (unless a custom formatter made it) and, when properties remain, formatted again.
  void SetMessage(std::string message);
  std::span<const Platform::Value> Parameters() const noexcept { return parameters_; }
  // Replaces the parameters, with the same resets as SetMessage. Writing thread only.
  void SetParameters(std::vector<Platform::Value> parameters);
  // The format provider, or null for none.
  const Platform::FormatProvider* FormatProvider() const noexcept { return formatProvider_ ? &*formatProvider_ : nullptr; }
  // Replaces the format provider (null: none); a different one clears the formatted message.
  void SetFormatProvider(const Platform::FormatProvider* formatProvider);

  // The formatter the event uses: the one set, else DefaultMessageFormatter().
  MessageFormatterPtr MessageFormatter() const;
  // Whether a formatter was set on the event.
  bool HasMessageFormatter() const noexcept { return messageFormatter_.Load() != nullptr; }
  // The write path's choice: without a formatter yet, `formatter` is set; when the parameters need
  // no preformatting and a single-target formatter is given (the logger has one target) and the
  // event has parameters and a message shorter than 256 bytes, that one replaces it. Otherwise (a
  // formatter was already set, or the parameters need it) the message is formatted now.
  void SetMessageFormatter(MessageFormatterPtr formatter, MessageFormatterPtr singleTargetFormatter);

  // The formatted message (formatted on first read). The reference stays valid while the event
  // lives, also across a later reset.
  const std::string& FormattedMessage() const;
  // Whether a formatted message is cached.
  bool HasFormattedMessage() const noexcept { return formatted_.load(std::memory_order_acquire) != nullptr; }
  // Appends the formatted message to builder: the cached one; without one, when the event has
  // parameters and a message, a template formatter renders straight into builder; else
  // FormattedMessage(). A failure cuts builder back, appends the raw message and follows the rule
  // of FormattedMessage().
  void AppendFormattedMessage(const ILogMessageFormatter& formatter, std::string& builder) const;
  // Clears the formatted message when the formatter is absent or a library formatter; then, when
  // rebuild is set and the message has template parameters, formats it again at once.
  void ResetFormattedMessage(bool rebuildMessageTemplateParameters);
  // Drops the properties that came from the template (the rest stay); true when any remain.
  bool ResetMessageTemplateParameters();

  // NeedToPreformatMessage: false for no parameters, true for 6 or more, else true when any
  // parameter is of a non-simple kind (type code Object).
  static bool NeedToPreformatMessage(std::span<const Platform::Value> parameters) noexcept;
  // Whether the event can go to another thread as it is: false with an exception or with a
  // formatted message and parameters; true without properties; false with more than 5; true when
  // all are template parameters; else true exactly when no property value is of a non-simple kind.
  bool IsLogEventThreadAgnosticImmutable() const;

  // ---- Properties -------------------------------------------------------------------------------

  // The properties, created on first use (formatting the message first when its template gives
  // properties, so they are captured). Never null.
  std::shared_ptr<PropertiesDictionary> Properties() const;
  // The properties when they exist, without creating them.
  std::shared_ptr<PropertiesDictionary> PropertiesIfCreated() const { return properties_.Load(); }
  // Whether the event has a property, counting those its template would give.
  bool HasProperties() const;
  // Sets an explicit property on an event that other threads may already be reading (a filter on
  // the write path): the template's properties are captured first, then a new dictionary with the
  // current entries and this one replaces the old as a whole. Readers on other threads see the old
  // dictionary or the new one, never one being changed. One writer at a time (the logging thread).
  void PublishProperty(Platform::Value key, Platform::Value value);
  // The formatters' hook. A given list (captured by formatting; empty when nothing was) becomes the
  // template parameters, replacing the dictionary when it exists. Without a list, a template that
  // gives properties is formatted first to capture them. forceCreate makes an empty dictionary when
  // there is none; otherwise the result may be null.
  std::shared_ptr<PropertiesDictionary> CreateOrUpdatePropertiesInternal(
      bool forceCreate, std::optional<ParameterList> templateParameters) const;

  // ---- Layout cache -----------------------------------------------------------------------------

  // A new layout identity number: process-wide, never 0, never reused. A layout takes one when made.
  static uint64_t NewLayoutIdentity() noexcept;
  void AddCachedLayoutValue(uint64_t layoutIdentity, Platform::Value value) const;
  // False (value untouched) when the layout has no cached value.
  bool TryGetCachedLayoutValue(uint64_t layoutIdentity, Platform::Value& value) const;

  // ---- Call site --------------------------------------------------------------------------------

  // The call-site information when it exists, else null.
  const Internal::CallSiteInformation* CallSiteInformation() const noexcept {
    return callSite_.load(std::memory_order_acquire);
  }
  // The call-site information, created on first use. Writing thread only.
  Internal::CallSiteInformation& GetCallSiteInformationInternal();
  void SetCallerInfo(std::string callerClassName, std::string callerMethodName, std::string callerFilePath,
                     std::optional<int32_t> callerLineNumber);
  // Stores a captured stack trace with the index of the user's frame.
  void SetStackTrace(Platform::StackTrace stackTrace, int32_t userStackFrame);
  bool HasStackTrace() const noexcept;
  // "" / none without call-site information.
  std::string CallerClassName() const;
  std::string CallerMemberName() const;
  std::string CallerFilePath() const;
  int32_t CallerLineNumber() const;

  // ---- Text -------------------------------------------------------------------------------------

  // "Log Event: Logger='<logger>' Level=<level> Message='<formatted message>'".
  std::string ToString() const override;

 private:
  struct Text;
  class LayoutCache;

  void Init(std::string message);
  // Whether the formatter is one of the library's two.
  static bool IsLibraryFormatter(const ILogMessageFormatter* formatter) noexcept;
  // Formats with the event's formatter and publishes the result (first wins).
  void CalcFormattedMessage() const;
  // Publishes text as the formatted message unless one is there; returns the one that stays.
  const std::string* PublishFormatted(const std::string* text) const;
  // Keeps text alive until the event dies; returns its stable address.
  const std::string* Retain(std::string text) const;
  // Parameters present, nothing formatted yet and the formatter says the template gives properties.
  bool HasMessageTemplateParameters() const;
  // Replaces the dictionary with change(current) (which may return current: no change), again with
  // the newer dictionary when another thread replaced it meanwhile, so no replacement is lost.
  // Returns the dictionary the event holds afterwards.
  template <typename Change>
  std::shared_ptr<PropertiesDictionary> ReplaceProperties(Change change) const;
  // A dictionary with the explicit properties of `from` and `templateParameters`.
  static std::shared_ptr<PropertiesDictionary> CopyWithParameters(const PropertiesDictionary& from,
                                                                  ParameterList templateParameters);

  LogLevel level_;
  std::string loggerName_;
  Platform::DateTime timeStamp_;
  std::exception_ptr exception_;
  std::vector<Platform::Value> parameters_;
  std::optional<Platform::FormatProvider> formatProvider_;
  std::string initialMessage_;
  std::atomic<const std::string*> message_{&initialMessage_};
  mutable std::atomic<const std::string*> formatted_{nullptr};
  mutable std::atomic<Text*> retained_{nullptr};
  mutable Internal::PublishedPointer<const ILogMessageFormatter> messageFormatter_;
  mutable Internal::PublishedPointer<PropertiesDictionary> properties_;
  mutable std::atomic<int32_t> sequenceId_{0};
  mutable std::atomic<LayoutCache*> layoutCache_{nullptr};
  std::atomic<Internal::CallSiteInformation*> callSite_{nullptr};
};

}  // namespace Inkwell
