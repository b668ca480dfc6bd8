/*
 * Renders the exception of a log event as text. The format option is compiled into a list of parts
 * (message, type, stack trace, data and others). Each part is written in order, with the separator
 * only between parts that produced text. Inner exceptions are then followed down to
 * maxInnerExceptionLevel_, each preceded by innerExceptionSeparator_ and written with
 * innerFormats_, or with formats_ when no inner format is set. An aggregate can be reduced to a
 * primary exception, with its other members appended as further inner exceptions. Member accessors
 * that throw are caught, logged as warnings and replaced by a short note, except for the kinds
 * that must be rethrown. InitializeLayoutRenderer has to run before Append so that the format
 * lists and separators are in place. ExceptionDataLayoutRenderer writes a single entry of the
 * exception's Data.
 */
#include "logging/layouts/ExceptionLayoutRenderer.h"

#include <array>
#include <utility>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/config/ConfigurationLogFactory.h"
#include "logging/internal/ExceptionHelper.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/ExceptionData.h"
#include "platform/Format.h"
#include "platform/TypeInfo.h"

namespace Inkwell::LayoutRenderers {

namespace {

// A word of the format option and the part it selects.
struct FormatToken {
  std::string_view token;
  ExceptionRenderingFormat part;
};

// Matched after trimming and ignoring case; METHOD and TARGETSITE both select Method, and "@"
// selects Serialize.
constexpr std::array<FormatToken, 12> kFormatTokens{{
    {"MESSAGE", ExceptionRenderingFormat::Message},
    {"TYPE", ExceptionRenderingFormat::Type},
    {"SHORTTYPE", ExceptionRenderingFormat::ShortType},
    {"TOSTRING", ExceptionRenderingFormat::ToString},
    {"METHOD", ExceptionRenderingFormat::Method},
    {"TARGETSITE", ExceptionRenderingFormat::Method},
    {"STACKTRACE", ExceptionRenderingFormat::StackTrace},
    {"DATA", ExceptionRenderingFormat::Data},
    {"@", ExceptionRenderingFormat::Serialize},
    {"SOURCE", ExceptionRenderingFormat::Source},
    {"HRESULT", ExceptionRenderingFormat::HResult},
    {"PROPERTIES", ExceptionRenderingFormat::Properties},
}};

// Properties every exception has, written by their own parts or not at all.
constexpr std::array<std::string_view, 9> kFixedPropertyNames{
    "Type", "Data", "HelpLink", "HResult", "InnerException", "Message", "Source", "StackTrace", "TargetSite"};

// A linear, case-sensitive search of the fixed names.
bool IsFixedPropertyName(std::string_view name) {
  for (std::string_view fixed : kFixedPropertyNames) {
    if (fixed == name) return true;
  }
  return false;
}

// The type name without its namespace: what follows the last '.' or "::".
std::string_view ShortTypeName(std::string_view fullName) {
  // For "System.IO.IOException" the start is after the last dot, giving "IOException"; for
  // "Inkwell::Config::Bad" it is after the last "::". A name with neither is returned whole.
  const std::size_t dot = fullName.rfind('.');
  const std::size_t colons = fullName.rfind("::");
  std::size_t start = 0;
  if (dot != std::string_view::npos) start = dot + 1;
  // When both separators occur, the one that comes later decides where the short name begins.
  if (colons != std::string_view::npos && colons + 2 > start) start = colons + 2;
  return fullName.substr(start);
}

// Null when the exception is not a platform exception or not an aggregate.
const Platform::AggregateException* AsAggregate(const std::exception_ptr& exception) {
  return dynamic_cast<const Platform::AggregateException*>(Platform::AsPlatformException(exception));
}

// Only platform exceptions expose an inner exception; any other kind yields null and ends a chain.
std::exception_ptr InnerExceptionOf(const std::exception_ptr& exception) {
  const Platform::Exception* ours = Platform::AsPlatformException(exception);
  return ours != nullptr ? ours->InnerException() : nullptr;
}

// The exception to write for an aggregate: its one inner exception when that is no aggregate
// itself; else the one exception of the flattened aggregate, or the flattened aggregate.
std::exception_ptr GetPrimaryException(const Platform::AggregateException& aggregate) {
  const auto& inner = aggregate.InnerExceptions();
  // A single null or aggregate member does not qualify, so the code falls through to flattening.
  if (inner.size() == 1 && inner.front() && AsAggregate(inner.front()) == nullptr) return inner.front();
  Platform::AggregateException flattened = aggregate.Flatten();
  if (flattened.InnerExceptions().size() == 1) return flattened.InnerExceptions().front();
  // Several members: the flattened copy itself becomes the exception to write.
  return std::make_exception_ptr(std::move(flattened));
}

// Inside a catch block: lets the fatal kinds pass, writes the warning naming the exception's type
// and returns the failure's type name.
std::string ReportMemberFailure(std::string_view warning, const std::exception_ptr& exception) {
  // Must be called inside a catch block. The current exception is the accessor's failure, which is
  // distinct from the exception being rendered.
  const std::exception_ptr failure = std::current_exception();
  // Fatal kinds escape the renderer instead of being written as a note.
  if (Internal::ExceptionHelper::MustBeRethrownImmediately(failure)) std::rethrow_exception(failure);
  InternalLogger::Warn(failure, warning, Platform::ExceptionTypeName(exception));
  return Platform::ExceptionTypeName(failure);
}

void AppendValueText(std::string& builder, const Platform::Value& value) {
  Platform::AppendFormat(builder, Platform::CultureInfo::CurrentCulture(), "{0}", value);
}

// A rough test: '$', '{' and '}' anywhere in any order; text without all three is never evaluated.
bool HasLayoutReference(std::string_view text) {
  return text.find('$') != std::string_view::npos && text.find('{') != std::string_view::npos &&
         text.find('}') != std::string_view::npos;
}

// A separator's text with its layout references rendered once (SimpleLayout::Evaluate).
std::string EvaluateSeparator(const std::string& text, Config::LoggingConfiguration* configuration,
                              std::optional<bool> throwConfigExceptions) {
  // Plain text is returned unchanged; text such as "${newline}" is rendered once against the
  // configuration.
  if (!HasLayoutReference(text)) return text;
  return Layouts::SimpleLayout::Evaluate(text, configuration, nullptr, throwConfigExceptions);
}

}  // namespace

// ---- ExceptionLayoutRenderer ----------------------------------------------------------------

ExceptionLayoutRenderer::ExceptionLayoutRenderer() = default;

// Unknown words give nullopt, which CompileFormat reports as a configuration error.
std::optional<ExceptionRenderingFormat> ExceptionLayoutRenderer::ParseFormatToken(std::string_view token) {
  const std::string_view trimmed = Platform::Trim(token);
  for (const FormatToken& entry : kFormatTokens) {
    if (Platform::EqualsOrdinalIgnoreCase(entry.token, trimmed)) return entry.part;
  }
  return std::nullopt;
}

// The compiled list stays empty until InitializeLayoutRenderer recompiles it; until then Append
// writes no parts.
void ExceptionLayoutRenderer::SetFormat(std::string value) {
  format_ = std::move(value);
  formats_.clear();
}

void ExceptionLayoutRenderer::SetInnerFormat(std::string value) {
  innerFormat_ = std::move(value);
  innerFormats_.clear();
}

// Resolved at once with configuration errors never thrown. The raw text is kept so that
// initialisation can resolve it again under the configuration's own policy.
void ExceptionLayoutRenderer::SetSeparator(std::string value) {
  resolvedSeparator_ = EvaluateSeparator(value, LoggingConfiguration(), false);
  separator_ = std::move(value);
}

// Used between Data entries and between Properties entries.
void ExceptionLayoutRenderer::SetExceptionDataSeparator(std::string value) {
  resolvedExceptionDataSeparator_ = EvaluateSeparator(value, LoggingConfiguration(), false);
  exceptionDataSeparator_ = std::move(value);
}

// nullopt lets the configuration decide whether separator errors throw. An empty inner format
// leaves innerFormats_ empty, so inner exceptions use formats_.
void ExceptionLayoutRenderer::InitializeLayoutRenderer() {
  resolvedSeparator_ = EvaluateSeparator(separator_, LoggingConfiguration(), std::nullopt);
  resolvedExceptionDataSeparator_ = EvaluateSeparator(exceptionDataSeparator_, LoggingConfiguration(), std::nullopt);
  formats_ = CompileFormat(format_, "Format");
  innerFormats_ = innerFormat_.empty() ? FormatList{} : CompileFormat(innerFormat_, "InnerFormat");
}

// For example, "Message, ,type,Bogus" compiles to [Message, Type]; Bogus either throws or is
// skipped.
ExceptionLayoutRenderer::FormatList ExceptionLayoutRenderer::CompileFormat(std::string_view text,
                                                                           std::string_view optionName) const {
  // Tokens between commas, trimmed; empty ones ("a,,b", a trailing comma) name nothing.
  FormatList formats;
  std::size_t start = 0;
  // The <= also handles a last token with no trailing comma; empty text yields one empty token and
  // an empty list. After the last token, start is size + 1 and the loop ends.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view token = Platform::Trim(text.substr(start, comma - start));
    start = comma + 1;
    if (token.empty()) continue;
    if (const std::optional<ExceptionRenderingFormat> part = ParseFormatToken(token)) {
      formats.push_back(*part);
      continue;
    }
    const std::exception_ptr error = std::make_exception_ptr(InkwellConfigurationException(
        "Exception-LayoutRenderer assigned unknown " + std::string(optionName) + ": " + std::string(token)));
    // Thrown when the configuration's own factory asks for configuration errors or the exception
    // policy says so (either writes it to the internal log); otherwise the token is skipped.
    if (Config::MustBeRethrownUnderConfiguration(error, LoggingConfiguration())) std::rethrow_exception(error);
  }
  return formats;
}

std::exception_ptr ExceptionLayoutRenderer::GetTopException(const LogEventInfo& logEvent) const {
  const std::exception_ptr& exception = logEvent.Exception();
  // A null exception passes through; with baseException_ set, the innermost exception replaces the
  // top one.
  if (!exception || !baseException_) return exception;
  return Platform::GetBaseException(exception);
}

// Always succeeds; the raw value is the exception object itself, or a null Value when there is
// none.
bool ExceptionLayoutRenderer::TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  const std::exception_ptr top = GetTopException(logEvent);
  value = top ? Platform::Value(top) : Platform::Value();
  return true;
}

void ExceptionLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  const std::exception_ptr& eventException = logEvent.Exception();
  // An event without an exception writes nothing.
  if (!eventException) return;

  const Platform::AggregateException* aggregate = AsAggregate(eventException);
  if (aggregate == nullptr) {
    const std::exception_ptr top = GetTopException(logEvent);
    AppendException(top, formats_, builder, nullptr);
    if (maxInnerExceptionLevel_ > 0) AppendInnerExceptionTree(top, 0, builder);
    return;
  }

  // With flattening off, the aggregate itself is written and its InnerException chain follows.
  const std::exception_ptr primary = flattenException_ ? GetPrimaryException(*aggregate) : eventException;
  // The event's exception is passed as the aggregate, so the Data part can also write the
  // aggregate's own entries.
  AppendException(primary, formats_, builder, eventException);
  if (maxInnerExceptionLevel_ > 0) {
    const int32_t level = AppendInnerExceptionTree(primary, 0, builder);
    // The remaining members are written only while levels remain and the aggregate has more than
    // one member.
    if (level < maxInnerExceptionLevel_ && aggregate->InnerExceptions().size() > 1) {
      AppendAggregateException(*aggregate, level, builder);
    }
  }
}

void ExceptionLayoutRenderer::AppendException(const std::exception_ptr& exception, const FormatList& formats,
                                              std::string& builder, const std::exception_ptr& aggregate) {
  // keptLength marks the end of the last text a part wrote, before the separator that followed it.
  // The final resize drops that trailing separator; parts that write nothing add none. Example
  // with [Message, Data], message "boom", no data and separator " ": "boom " is cut back to
  // "boom".
  std::size_t keptLength = builder.size();
  for (const ExceptionRenderingFormat part : formats) {
    const std::size_t before = builder.size();
    AppendPart(part, builder, exception, aggregate);
    if (builder.size() != before) {
      keptLength = builder.size();
      builder += resolvedSeparator_;
    }
  }
  builder.resize(keptLength);
}

void ExceptionLayoutRenderer::AppendInnerException(const std::exception_ptr& exception, std::string& builder) {
  // The separator is written even when the inner exception renders no text.
  builder += innerExceptionSeparator_;
  AppendException(exception, innerFormats_.empty() ? formats_ : innerFormats_, builder, nullptr);
}

int32_t ExceptionLayoutRenderer::AppendInnerExceptionTree(const std::exception_ptr& exception, int32_t level,
                                                          std::string& builder) {
  // Starts from the inner exception, not the exception itself, and returns the level reached;
  // callers compare it with the maximum.
  std::exception_ptr current = InnerExceptionOf(exception);
  while (current && level < maxInnerExceptionLevel_) {
    AppendInnerException(current, builder);
    ++level;
    current = InnerExceptionOf(current);
  }
  return level;
}

void ExceptionLayoutRenderer::AppendAggregateException(const Platform::AggregateException& aggregate, int32_t level,
                                                       std::string& builder) {
  // Members come from the flattened copy, while firstInner is taken from the unflattened
  // aggregate.
  const Platform::AggregateException flattened = aggregate.Flatten();
  const std::exception_ptr& firstInner = aggregate.InnerException();
  const auto& members = flattened.InnerExceptions();
  // The loop's increment runs for skipped members too, and after a written member it adds one to
  // the level that the tree call returned.
  for (std::size_t i = 0; i < members.size() && level < maxInnerExceptionLevel_; ++i, ++level) {
    const std::exception_ptr& member = members[i];
    if (member == firstInner) continue;
    // Null members are logged at Debug and written as nothing.
    if (!member) {
      InternalLogger::Debug("Skipping rendering exception as exception is null");
      continue;
    }
    AppendInnerException(member, builder);
    level = AppendInnerExceptionTree(member, level + 1, builder);
  }
}

void ExceptionLayoutRenderer::AppendPart(ExceptionRenderingFormat part, std::string& builder,
                                         const std::exception_ptr& exception, const std::exception_ptr& aggregate) {
  // Each case writes its text or nothing; an empty result adds no separator in AppendException.
  switch (part) {
    case ExceptionRenderingFormat::Message: AppendMessage(builder, exception); break;
    case ExceptionRenderingFormat::Type: AppendType(builder, exception); break;
    case ExceptionRenderingFormat::ShortType: AppendShortType(builder, exception); break;
    case ExceptionRenderingFormat::ToString: AppendToString(builder, exception); break;
    case ExceptionRenderingFormat::Method: AppendMethod(builder, exception); break;
    case ExceptionRenderingFormat::StackTrace: AppendStackTrace(builder, exception); break;
    case ExceptionRenderingFormat::Data: AppendData(builder, exception, aggregate); break;
    case ExceptionRenderingFormat::Serialize: AppendSerializeObject(builder, exception); break;
    case ExceptionRenderingFormat::Source: AppendSource(builder, exception); break;
    case ExceptionRenderingFormat::HResult: AppendHResult(builder, exception); break;
    case ExceptionRenderingFormat::Properties: AppendProperties(builder, exception); break;
  }
}

// On failure, the note reads "<Type> Message-property threw <failure type>" after the warning is
// logged.
void ExceptionLayoutRenderer::AppendMessage(std::string& builder, const std::exception_ptr& exception) {
  try {
    builder += Platform::ExceptionMessage(exception);
  } catch (...) {
    const std::string failure =
        ReportMemberFailure("Exception-LayoutRenderer Could not output Message for Exception: {0}", exception);
    builder += Platform::ExceptionTypeName(exception) + " Message-property threw " + failure;
  }
}

void ExceptionLayoutRenderer::AppendMethod(std::string& builder, const std::exception_ptr& exception) {
  try {
    // Exceptions that are not platform exceptions have no target site, so nothing is written.
    if (const Platform::Exception* ours = Platform::AsPlatformException(exception)) builder += ours->TargetSite();
  } catch (...) {
    const std::string failure =
        ReportMemberFailure("Exception-LayoutRenderer Could not output TargetSite for Exception: {0}", exception);
    builder += Platform::ExceptionTypeName(exception) + " TargetSite-property threw " + failure;
  }
}

void ExceptionLayoutRenderer::AppendStackTrace(std::string& builder, const std::exception_ptr& exception) {
  try {
    builder += Platform::ExceptionStackTrace(exception);
  } catch (...) {
    const std::string failure =
        ReportMemberFailure("Exception-LayoutRenderer Could not output StackTrace for Exception: {0}", exception);
    builder += Platform::ExceptionTypeName(exception) + " StackTrace-property threw " + failure;
  }
}

// The fallback writes "Type: message" and then, on a new line, the same for each inner exception
// in turn.
void ExceptionLayoutRenderer::AppendToString(std::string& builder, const std::exception_ptr& exception) {
  try {
    builder += Platform::ExceptionToString(exception);
  } catch (...) {
    ReportMemberFailure("Exception-LayoutRenderer Could not output ToString for Exception: {0}", exception);
    Platform::AppendFormat(builder, Platform::CultureInfo::CurrentCulture(), "{0}: {1}",
                           Platform::ExceptionTypeName(exception), Platform::ExceptionMessage(exception));
    if (const std::exception_ptr inner = InnerExceptionOf(exception)) {
      builder += Platform::NewLine;
      AppendToString(builder, inner);
    }
  }
}

void ExceptionLayoutRenderer::AppendType(std::string& builder, const std::exception_ptr& exception) {
  builder += Platform::ExceptionTypeName(exception);
}

void ExceptionLayoutRenderer::AppendShortType(std::string& builder, const std::exception_ptr& exception) {
  builder += ShortTypeName(Platform::ExceptionTypeName(exception));
}

void ExceptionLayoutRenderer::AppendSource(std::string& builder, const std::exception_ptr& exception) {
  try {
    if (const Platform::Exception* ours = Platform::AsPlatformException(exception)) builder += ours->Source();
  } catch (...) {
    const std::string failure =
        ReportMemberFailure("Exception-LayoutRenderer Could not output Source for Exception: {0}", exception);
    builder += Platform::ExceptionTypeName(exception) + " Source-property threw " + failure;
  }
}

// Nothing is written for exceptions that are not platform exceptions or for the values 0 and 1.
// Other values are written as "0x" and eight upper-case hex digits, e.g. 4660 gives "0x00001234".
void ExceptionLayoutRenderer::AppendHResult(std::string& builder, const std::exception_ptr& exception) {
  const Platform::Exception* ours = Platform::AsPlatformException(exception);
  if (ours == nullptr) return;
  const int32_t hresult = ours->HResult();
  if (hresult == 0 || hresult == 1) return;
  Platform::AppendFormat(builder, Platform::CultureInfo::InvariantCulture(), "0x{0:X8}", hresult);
}

void ExceptionLayoutRenderer::AppendDataEntries(std::string& builder, const Platform::ExceptionData& data) const {
  // Empty before the first entry, then the data separator: each entry is written as "key: value"
  // using the current culture.
  std::string_view separator;
  for (const auto& [key, value] : data.GetEntries()) {
    builder += separator;
    separator = resolvedExceptionDataSeparator_;
    AppendValueText(builder, key);
    builder += ": ";
    AppendValueText(builder, value);
  }
}

void ExceptionLayoutRenderer::AppendData(std::string& builder, const std::exception_ptr& exception,
                                         const std::exception_ptr& aggregate) {
  try {
    const Platform::Exception* ours = Platform::AsPlatformException(exception);
    const Platform::Exception* outer = Platform::AsPlatformException(aggregate);
    // The aggregate's entries come first, followed by the main separator, but only when the
    // aggregate is a different object and has entries.
    if (outer != nullptr && outer != ours && !outer->Data().Empty()) {
      AppendDataEntries(builder, outer->Data());
      builder += resolvedSeparator_;
    }
    if (ours != nullptr) AppendDataEntries(builder, ours->Data());
  } catch (...) {
    // Any text already appended stays in place; only the warning is added.
    ReportMemberFailure("Exception-LayoutRenderer Could not output Data-collection for Exception: {0}", exception);
  }
}

void ExceptionLayoutRenderer::AppendSerializeObject(std::string& builder, const std::exception_ptr& exception) {
  // Serialized through the configured value formatter, using the Serialize capture type.
  ValueFormatter()->FormatValue(Platform::Value(exception), {}, MessageTemplates::CaptureType::Serialize, nullptr,
                                builder);
}

void ExceptionLayoutRenderer::AppendProperties(std::string& builder, const std::exception_ptr& exception) {
  const Platform::Exception* ours = Platform::AsPlatformException(exception);
  if (ours == nullptr) return;
  try {
    std::string_view separator;
    std::string text;
    for (const Platform::PropertyDescriptor* property : ours->GetType().AllProperties()) {
      // Readable, non-indexed properties other than the fixed ones; those whose text is empty are
      // left out. Each is written as "Name: value", joined by the data separator.
      if (!property->CanRead() || property->IsIndexed() || IsFixedPropertyName(property->Name())) continue;
      text.clear();
      AppendValueText(text, property->GetValue(*ours));
      if (text.empty()) continue;
      builder += separator;
      separator = resolvedExceptionDataSeparator_;
      builder += property->Name();
      builder += ": ";
      builder += text;
    }
  } catch (...) {
    ReportMemberFailure("Exception-LayoutRenderer Could not output Property-collection for Exception: {0}", exception);
  }
}

// ---- ExceptionDataLayoutRenderer ------------------------------------------------------------

void ExceptionDataLayoutRenderer::InitializeLayoutRenderer() {
  // A blank item is rejected when the renderer is initialised, not when it renders.
  if (item_.empty()) {
    throw InkwellConfigurationException(
        "ExceptionData-LayoutRenderer Item-property must be assigned. Lookup blank value not supported.");
  }
}

void ExceptionDataLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  std::exception_ptr exception = logEvent.Exception();
  if (!exception) return;
  // With baseException_ set, the lookup uses the innermost exception.
  if (baseException_) exception = Platform::GetBaseException(exception);
  const Platform::Exception* ours = Platform::AsPlatformException(exception);
  if (ours == nullptr) return;
  // The key is the item text wrapped as a Value; a missing entry or a null value writes nothing.
  const std::optional<Platform::Value> value = ours->Data().TryGetValue(Platform::Value(item_));
  if (!value || value->IsNull()) return;

  // The value is written with format_ and culture_ applied.
  AppendFormattedValue(builder, logEvent, *value, format_, culture_);
}

}  // namespace Inkwell::LayoutRenderers
