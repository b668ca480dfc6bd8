// LogMessageTemplateFormatter: formats a log event's message as a message template, capturing the
// arguments of named holes as the event's properties (template syntax: TemplateEnumerator.h).
//
// Rendering (Render):
//   - A template whose first item is a positional hole with normal capture ("{0} of {1}") is
//     composite-formatted as a whole by the platform (Format.h), unless template rendering is
//     forced; nothing is captured. An empty template writes nothing.
//   - Otherwise holes are rendered one by one. Positional holes take the argument at their index
//     and write its text form (Serialize and null arguments go through the value formatter as
//     template holes). The first named hole switches to template mode: if a positional hole was
//     already written, the output is cut back and rendering restarts, and from then on the k-th
//     hole takes the k-th argument and is captured as parameter k (name, value, format, capture).
//   - Template holes: '$' writes the text form in double quotes, a null argument "NULL", anything
//     else goes to the value formatter (with '@': JSON). A non-zero alignment pads what the hole
//     wrote with blanks to the alignment's width in UTF-16 units, before the text when positive.
//   - A hole whose argument does not exist (an index past the end, more holes than arguments) is
//     FormatException "Index (zero based) must be greater than or equal to zero and less than the
//     size of the argument list."; parse errors raise TemplateParserException. Either leaves
//     partial output in the builder.
//
// The format provider of an event without one is the factory's default culture (ILogFactoryFormatting),
// else the current culture. The value formatter is the factory's, fetched on first use and kept;
// without a factory it is DefaultValueFormatter(). Formatting buffers come from one process-wide
// pool (BuilderPool).
//
// The members that take a LogEventInfo are the Event templates below instantiated with it; they
// use of the event only Message(), Parameters(), FormatProvider(), FormattedMessage() and
// CreateOrUpdatePropertiesInternal(forceCreate, parameters).
//
// Example:
//   LogMessageTemplateFormatter formatter({}, false, false);
//   std::string text;
//   std::vector<Platform::Value> args{"World"};
//   auto captured = formatter.Render("Hello {name}", Platform::FormatProvider(), args, text);
//   // text == "Hello World", (*captured)[0].Name() == "name"
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/IValueFormatter.h"
#include "logging/LogFactoryFormatting.h"
#include "logging/internal/PublishedPointer.h"
#include "logging/internal/StringBuilderPool.h"
#include "logging/message_templates/ILogMessageFormatter.h"
#include "logging/message_templates/LiteralHole.h"
#include "logging/message_templates/MessageTemplateParameter.h"
#include "platform/Format.h"
#include "platform/Value.h"

namespace Inkwell::MessageTemplates {

class LogMessageTemplateFormatter final : public ILogMessageFormatter {
 public:
  using ParameterList = std::vector<MessageTemplateParameter>;

  // factory: the log factory's formatting side (empty: none). forceTemplateRenderer: render every
  // message as a template. singleTargetOnly: the formatter of loggers that write to one target,
  // which render straight into the target's builder and keep no parameters.
  LogMessageTemplateFormatter(std::weak_ptr<const ILogFactoryFormatting> factory, bool forceTemplateRenderer,
                              bool singleTargetOnly) noexcept
      : factory_(std::move(factory)), forceTemplateRenderer_(forceTemplateRenderer), singleTargetOnly_(singleTargetOnly) {}

  bool ForceTemplateRenderer() const noexcept { return forceTemplateRenderer_; }
  bool SingleTargetOnly() const noexcept { return singleTargetOnly_; }

  std::string MessageFormatter(const LogEventInfo& logEvent) const override;
  // True when rendering is forced, else unset.
  std::optional<bool> EnableMessageTemplateParser() const override {
    return forceTemplateRenderer_ ? std::optional<bool>(true) : std::nullopt;
  }
  void AppendFormattedMessage(const LogEventInfo& logEvent, std::string& builder) const override;
  bool HasProperties(const LogEventInfo& logEvent) const override;

  // Render: appends the rendered template to builder; returns the captured parameters, or nullopt
  // when no named hole was met.
  std::optional<ParameterList> Render(std::string_view templateText, const Platform::FormatProvider& formatProvider,
                                      std::span<const Platform::Value> parameters, std::string& builder) const;
  // HasProperties over a message and its arguments: false without arguments; true unless this is a
  // single-target formatter and the template is empty, unparsable or starts with a positional hole
  // with normal capture.
  bool HasProperties(std::string_view message, std::span<const Platform::Value> parameters) const;
  // The provider a message is formatted under: the event's (when not null), else the factory's
  // default culture, else the current culture.
  Platform::FormatProvider ResolveFormatProvider(const Platform::FormatProvider* eventProvider) const;
  // The value formatter: the factory's, fetched on first use; DefaultValueFormatter() without one.
  std::shared_ptr<IValueFormatter> ValueFormatter() const;

  // The process-wide pool of formatting buffers (2 x the processor count, 1024, 40960).
  static Internal::StringBuilderPool& BuilderPool();

  // ---- The event-taking members, over any event type with the members named above ----

  template <typename Event>
  std::string FormatEventMessage(const Event& logEvent) const {
    const std::span<const Platform::Value> parameters = logEvent.Parameters();
    const std::string_view message = logEvent.Message();
    if (parameters.empty() || message.empty()) return std::string(message);
    Internal::StringBuilderPool::ItemHolder holder = BuilderPool().Acquire();
    AppendEventToBuilder(logEvent, parameters, holder.Item());
    return holder.Item();
  }

  // Renders the event's message into builder and hands the captured parameters (an empty list
  // when none) to the event.
  template <typename Event>
  void AppendEventToBuilder(const Event& logEvent, std::span<const Platform::Value> parameters,
                            std::string& builder) const {
    std::optional<ParameterList> captured =
        Render(logEvent.Message(), ResolveFormatProvider(logEvent.FormatProvider()), parameters, builder);
    logEvent.CreateOrUpdatePropertiesInternal(false, captured ? std::move(*captured) : ParameterList());
  }

  template <typename Event>
  void AppendEventMessage(const Event& logEvent, std::string& builder) const {
    if (singleTargetOnly_ && !logEvent.Parameters().empty()) {
      Render(logEvent.Message(), ResolveFormatProvider(logEvent.FormatProvider()), logEvent.Parameters(), builder);
      return;
    }
    builder += logEvent.FormattedMessage();
  }

  template <typename Event>
  bool EventHasProperties(const Event& logEvent) const {
    return HasProperties(logEvent.Message(), logEvent.Parameters());
  }

 private:
  void RenderPositionalHole(std::string& builder, const Hole& hole, const Platform::FormatProvider& formatProvider,
                            const Platform::Value& value) const;
  void RenderTemplateHole(std::string& builder, const Hole& hole, const Platform::FormatProvider& formatProvider,
                          const Platform::Value& value) const;

  std::weak_ptr<const ILogFactoryFormatting> factory_;
  bool forceTemplateRenderer_;
  bool singleTargetOnly_;
  mutable Internal::PublishedPointer<IValueFormatter> valueFormatter_;
};

}  // namespace Inkwell::MessageTemplates
