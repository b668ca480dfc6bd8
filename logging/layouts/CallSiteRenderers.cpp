/*
 * Renders where a log event was logged from: class and method, source file, line number, or a
 * window of captured stack frames, all appended to a layout's output builder. Each renderer reads
 * the event's CallSiteInformation and skips its output when that is absent; callsite instead falls
 * back to the event's exception. StackTraceUsage tells the logger what capture each renderer
 * needs. StackTraceLayoutRenderer renders its separator layout when it is set and again at
 * initialisation, and Append only reads that resolved text.
 */
#include "logging/layouts/CallSiteRenderers.h"

#include <charconv>
#include <span>
#include <string_view>

#include "logging/internal/CallSiteInformation.h"
#include "logging/internal/StackTraceUsageUtils.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Exception.h"

namespace Inkwell::LayoutRenderers {

namespace {

using Internal::StackTraceUsageUtils;

// Returns the whole path when it has no '/', and "" when the path ends in one.
std::string_view FileNameOfPath(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// std::to_chars writes without any locale. Sixteen bytes hold any int32_t, the longest being
// "-2147483648" at eleven characters, so the text is never cut short.
void AppendInteger(std::string& builder, int32_t value) {
  char digits[16];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
  builder.append(digits, result.ptr);
}

}  // namespace

// ---- callsite ---------------------------------------------------------------------------------

Config::StackTraceUsage CallSiteLayoutRenderer::StackTraceUsage() const noexcept {
  // The shared helper turns the file-name wish, the skip count and the capture flag into the base
  // usage; the class-name need is added on top here.
  Config::StackTraceUsage usage = StackTraceUsageUtils::GetStackTraceUsage(fileName_, skipFrames_, captureStackTrace_);
  if (className_) usage |= Config::StackTraceUsage::WithCallSiteClassName;
  return usage;
}

void CallSiteLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  const Internal::CallSiteInformation* callSite = logEvent.CallSiteInformation();
  if (callSite == nullptr) {
    AppendExceptionCallSite(builder, logEvent);
    return;
  }
  // One frame lookup serves both names, so the class and the method always come from the same
  // frame.
  if (className_ || methodName_) {
    const Platform::StackFrame* method = callSite->GetCallerStackFrameMethod(skipFrames_);
    if (className_) {
      const std::string name = callSite->GetCallerClassName(method, includeNamespace_, cleanAsyncContinuations_,
                                                            cleanAnonymousDelegates_);
      // An empty class name is written as a placeholder, which keeps the "class.method" shape when
      // a method follows.
      builder += name.empty() ? std::string_view("<no type>") : std::string_view(name);
    }
    if (methodName_) {
      if (className_) builder += '.';
      const std::string name = callSite->GetCallerMethodName(method, false, cleanAsyncContinuations_,
                                                             cleanAnonymousDelegates_);
      builder += name.empty() ? std::string_view("<no method>") : std::string_view(name);
    }
  }
  if (fileName_) {
    const std::string path = callSite->GetCallerFilePath(skipFrames_);
    if (!path.empty()) {
      builder += '(';
      builder += includeSourcePath_ ? std::string_view(path) : FileNameOfPath(path);
      builder += ':';
      AppendInteger(builder, callSite->GetCallerLineNumber(skipFrames_));
      builder += ')';
    }
  }
}

void CallSiteLayoutRenderer::AppendExceptionCallSite(std::string& builder, const LogEventInfo& logEvent) const {
  const std::exception_ptr& exception = logEvent.Exception();
  if (!exception) return;
  // Only a platform exception can supply a target frame or a source; any other exception writes
  // nothing.
  const Platform::Exception* ours = Platform::AsPlatformException(exception);
  const std::optional<Platform::StackFrame> frame = ours != nullptr ? ours->TargetSiteFrame() : std::nullopt;
  // A frame without a method name falls through to the exception's source, which is written only
  // when class or file output is wanted, never for the method name alone.
  if (frame.has_value() && !frame->Method.empty()) {
    if (className_) builder += StackTraceUsageUtils::GetFrameClassFullName(*frame);
    if (methodName_) {
      if (className_) builder += '.';
      builder += frame->Method;
    }
    return;
  }
  if ((className_ || fileName_) && ours != nullptr) builder += ours->Source();
}

// ---- callsite-filename ------------------------------------------------------------------------

Config::StackTraceUsage CallSiteFileNameLayoutRenderer::StackTraceUsage() const noexcept {
  // File information is always requested, because the file is the only thing this renderer writes.
  return StackTraceUsageUtils::GetStackTraceUsage(true, skipFrames_, captureStackTrace_);
}

// Without call-site information the result is "". An empty path is returned as it is in either
// mode, so FileNameOfPath only ever sees a real path.
std::string CallSiteFileNameLayoutRenderer::FileNameOf(const LogEventInfo& logEvent) const {
  const Internal::CallSiteInformation* callSite = logEvent.CallSiteInformation();
  if (callSite == nullptr) return {};
  std::string path = callSite->GetCallerFilePath(skipFrames_);
  if (includeSourcePath_ || path.empty()) return path;
  return std::string(FileNameOfPath(path));
}

// Gives the same text that Append writes.
std::optional<std::string> CallSiteFileNameLayoutRenderer::GetFormattedString(const LogEventInfo& logEvent) {
  return FileNameOf(logEvent);
}

void CallSiteFileNameLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  builder += FileNameOf(logEvent);
}

// ---- callsite-linenumber ----------------------------------------------------------------------

Config::StackTraceUsage CallSiteLineNumberLayoutRenderer::StackTraceUsage() const noexcept {
  return StackTraceUsageUtils::GetStackTraceUsage(true, skipFrames_, captureStackTrace_);
}

// Returns false without call-site information; otherwise the value is set to the line number as
// reported, whatever it is.
bool CallSiteLineNumberLayoutRenderer::TryGetRawValue(const LogEventInfo& logEvent, Platform::Value& value) {
  const Internal::CallSiteInformation* callSite = logEvent.CallSiteInformation();
  if (callSite == nullptr) return false;
  value = Platform::Value(callSite->GetCallerLineNumber(skipFrames_));
  return true;
}

void CallSiteLineNumberLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  const Internal::CallSiteInformation* callSite = logEvent.CallSiteInformation();
  if (callSite != nullptr) AppendInteger(builder, callSite->GetCallerLineNumber(skipFrames_));
}

// ---- stacktrace -------------------------------------------------------------------------------

void StackTraceLayoutRenderer::SetSeparator(std::string value) {
  // The separator is rendered before the move, while value still holds the text. The stored
  // separator keeps the unrendered text, so InitializeLayoutRenderer can render it again.
  resolvedSeparator_ = Layouts::SimpleLayout::Evaluate(value, LoggingConfiguration(), nullptr, false);
  separator_ = std::move(value);
}

void StackTraceLayoutRenderer::InitializeLayoutRenderer() {
  // Renders the separator again with the configuration available at initialisation, replacing the
  // result computed in SetSeparator.
  resolvedSeparator_ = Layouts::SimpleLayout::Evaluate(separator_, LoggingConfiguration(), nullptr, std::nullopt);
}

Config::StackTraceUsage StackTraceLayoutRenderer::StackTraceUsage() const noexcept {
  // Raw asks for WithSource and the two flat formats for WithStackTrace; without capture, nothing
  // is asked for.
  if (!captureStackTrace_) return Config::StackTraceUsage::None;
  return format_ == StackTraceFormat::Raw ? Config::StackTraceUsage::WithSource : Config::StackTraceUsage::WithStackTrace;
}

std::string StackTraceLayoutRenderer::RawFrameText(const Platform::StackFrame& frame) {
  std::string text = frame.Function.empty() ? std::string("<unknown>") : frame.Function;
  if (!frame.File.empty() && frame.Line != 0) {
    text += " in " + frame.File + ":line ";
    AppendInteger(text, frame.Line);
  }
  return text;
}

void StackTraceLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  const Internal::CallSiteInformation* callSite = logEvent.CallSiteInformation();
  if (callSite == nullptr || !callSite->HasStackTrace()) return;
  const std::span<const Platform::StackFrame> frames = callSite->StackFrames();
  const auto count = static_cast<int64_t>(frames.size());
  // The legacy user frame number wins whenever it is set.
  const int64_t start = callSite->UserStackFrameNumberLegacy().value_or(callSite->UserStackFrameNumber());
  // Signed 64-bit arithmetic: no option value can wrap, and a window outside the frames is empty.
  const int64_t last = std::min<int64_t>(start + static_cast<int64_t>(topFrames_) - 1, count - 1);
  const int64_t first = start + skipFrames_;
  if (start < 0 || start >= count || first < 0 || first > last) return;

  // `written` drives the separator, which goes only between frames actually output. The flat
  // formats return before setting it for a frame without a method, so a skipped frame leaves no
  // doubled separator.
  bool written = false;
  const auto write = [&](const Platform::StackFrame& frame) {
    switch (format_) {
      case StackTraceFormat::Raw:
        if (written) builder += resolvedSeparator_;
        builder += RawFrameText(frame);
        break;
      case StackTraceFormat::Flat: {
        if (frame.Method.empty()) return;
        if (written) builder += resolvedSeparator_;
        const std::string type = StackTraceUsageUtils::GetStackFrameMethodClassName(frame, false, false, false);
        builder += type.empty() ? std::string_view("<no type>") : std::string_view(type);
        builder += '.';
        builder += frame.Method;
        break;
      }
      case StackTraceFormat::DetailedFlat:
        if (frame.Method.empty()) return;
        if (written) builder += resolvedSeparator_;
        builder += '[';
        // The method name stands in when the function name is empty.
        builder += frame.Function.empty() ? frame.Method : frame.Function;
        builder += ']';
        break;
    }
    written = true;
  };
  // The casts to std::size_t are sound because the check above keeps first and last within
  // 0..count-1.
  if (reverse_) {
    for (int64_t index = first; index <= last; ++index) write(frames[static_cast<std::size_t>(index)]);
  } else {
    for (int64_t index = last; index >= first; --index) write(frames[static_cast<std::size_t>(index)]);
  }
}

}  // namespace Inkwell::LayoutRenderers
