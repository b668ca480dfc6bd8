/*
 * Renders an event's message as its template, its formatted message or its exception text, and
 * turns the event's exception into text through PrimaryException and AppendExceptionText.
 * GetFormattedString gives no text when exceptions are wanted. The layout then renders through
 * Append, which alone handles the exception-only case and the separator.
 */
#include "logging/layouts/MessageLayoutRenderer.h"

#include <string_view>
#include <utility>
#include <vector>

#include "logging/InternalLogger.h"
#include "logging/internal/ExceptionHelper.h"
#include "platform/Text.h"
#include "platform/Exception.h"

namespace Inkwell::LayoutRenderers {

namespace {

const Platform::AggregateException* AsAggregate(const std::exception_ptr& exception) noexcept {
  // Null when the exception is no AggregateException.
  return dynamic_cast<const Platform::AggregateException*>(Platform::AsPlatformException(exception));
}

// An event made from an exception alone: template "{0}" whose one parameter is the event's exception.
bool IsExceptionOnly(const LogEventInfo& logEvent) {
  // All three must hold: the event has an exception, it has exactly one parameter, and its
  // template is exactly "{0}".
  if (!logEvent.Exception() || logEvent.Parameters().size() != 1 || logEvent.Message() != "{0}") return false;
  const std::exception_ptr* parameter = logEvent.Parameters().front().TryGet<std::exception_ptr>();
  // exception_ptr equality means the very same exception object, so an equal exception made
  // separately does not count.
  return parameter != nullptr && *parameter == logEvent.Exception();
}

// The exception's full text; when producing it fails, "<type>: <message>" and the inner exception's
// text made the same way.
void AppendExceptionText(std::string& builder, const std::exception_ptr& exception) {
  try {
    builder += Platform::ExceptionToString(exception);
    return;
  } catch (...) {
    // The failure is logged with the type name, and the fallback below then writes the text.
    Internal::ExceptionHelper::HandleCaught(nullptr, [&](const std::exception_ptr& error) {
      InternalLogger::Warn(error, "Message-LayoutRenderer Could not output ToString for Exception: {0}",
                           Platform::ExceptionTypeName(exception));
    });
  }
  builder += Platform::ExceptionTypeName(exception);
  builder += ": ";
  builder += Platform::ExceptionMessage(exception);
  const Platform::Exception* ours = Platform::AsPlatformException(exception);
  // Recurses down the inner chain, one line per exception, and stops at the first one whose full
  // text can be produced.
  if (ours != nullptr && ours->InnerException()) {
    builder += Platform::NewLine;
    AppendExceptionText(builder, ours->InnerException());
  }
}

}  // namespace

std::exception_ptr MessageLayoutRenderer::PrimaryException(const std::exception_ptr& exception) {
  const Platform::AggregateException* aggregate = AsAggregate(exception);
  if (aggregate == nullptr) return exception;
  const std::vector<std::exception_ptr>& inner = aggregate->InnerExceptions();
  // An aggregate holding one non-aggregate gives that one. An aggregate holding one aggregate goes
  // on to Flatten instead.
  if (inner.size() == 1 && AsAggregate(inner.front()) == nullptr) return inner.front();
  Platform::AggregateException flattened = aggregate->Flatten();
  if (flattened.InnerExceptions().size() == 1) return flattened.InnerExceptions().front();
  // Several exceptions stay together as a new aggregate holding the flattened list.
  return std::make_exception_ptr(std::move(flattened));
}

std::optional<std::string> MessageLayoutRenderer::GetFormattedString(const LogEventInfo& logEvent) {
  // nullopt sends the layout to Append.
  if (withException_) return std::nullopt;
  if (raw_) return logEvent.Message();
  return logEvent.FormattedMessage();
}

void MessageLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  // The exception-only case counts only with WithException set. Without it, the "{0}" template is
  // formatted like any other.
  const bool exceptionOnly = withException_ && IsExceptionOnly(logEvent);
  if (raw_) {
    builder += logEvent.Message();
  } else if (!exceptionOnly) {
    logEvent.AppendFormattedMessage(*logEvent.MessageFormatter(), builder);
  }
  if (!withException_ || !logEvent.Exception()) return;
  const std::exception_ptr primary = PrimaryException(logEvent.Exception());
  // In the exception-only case the message was skipped, so no separator comes before the exception
  // text.
  if (!exceptionOnly) builder += exceptionSeparator_;
  AppendExceptionText(builder, primary);
}

}  // namespace Inkwell::LayoutRenderers
