/*
 * Implements the platform exception hierarchy: a base Exception that captures a stack trace and
 * holds a message, an optional inner exception and shared ExceptionData, plus argument, I/O,
 * disposal, aggregate and type-initializer kinds that shape their messages when constructed.
 * HResult falls back from an explicit value through a name table and the registered base types,
 * and Source from an explicit value through the module of the top frame. The free Exception*
 * functions work on any std::exception_ptr by rethrowing it and catching by type, so platform
 * exceptions, std::bad_alloc, other std::exception types and unknown throws each get text. Inner
 * chains are walked through AsPlatformException, so a foreign exception always ends a chain.
 */
#include "platform/Exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>
#include <typeinfo>
#include <unordered_set>

#include "platform/ExceptionData.h"
#include "platform/Format.h"
#include "platform/ModuleInfo.h"
#include "platform/TypeInfo.h"
#include "platform/TypeRegistry.h"
#include "platform/Wordings.h"

namespace Platform {

namespace {

// Message "Bad" with paramName "x" becomes "Bad (Parameter 'x')"; an empty name leaves the message
// unchanged.
std::string WithParamName(std::string message, const std::string& paramName) {
  if (!paramName.empty()) {
    message += " (Parameter '" + paramName + "')";
  }
  return message;
}

// The demangler returns a malloc'd buffer that the unique_ptr frees with std::free; on a nonzero
// status or null result the raw name is returned.
std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

}  // namespace

// The stack trace is captured while the exception is constructed, and each exception gets its own
// ExceptionData.
Exception::Exception(std::string message, std::exception_ptr inner)
    : message_(std::move(message)),
      inner_(std::move(inner)),
      trace_(StackTrace::Capture()),
      data_(std::make_shared<ExceptionData>()) {}

namespace {

// The original's HResult of each kind, by full type name.
struct HResultEntry {
  std::string_view typeName;
  uint32_t hresult;
};
// Searched by exact full type name; several kinds share a value, and kinds not listed inherit one
// through HResult's base-type walk.
constexpr HResultEntry kHResults[] = {
    {"System.Exception", 0x80131500},
    {"System.SystemException", 0x80131501},
    {"System.ArgumentException", 0x80070057},
    {"System.ArgumentNullException", 0x80004003},
    {"System.ArgumentOutOfRangeException", 0x80131502},
    {"System.Globalization.CultureNotFoundException", 0x80070057},
    {"System.FormatException", 0x80131537},
    {"System.UriFormatException", 0x80131537},
    {"System.IO.IOException", 0x80131620},
    {"System.IO.EndOfStreamException", 0x80070026},
    {"System.IO.DirectoryNotFoundException", 0x80070003},
    {"System.IO.FileNotFoundException", 0x80070002},
    {"System.UnauthorizedAccessException", 0x80070005},
    {"System.NotSupportedException", 0x80131515},
    {"System.PlatformNotSupportedException", 0x80131539},
    {"System.NotImplementedException", 0x80004001},
    {"System.InvalidOperationException", 0x80131509},
    {"System.ObjectDisposedException", 0x80131622},
    {"System.OperationCanceledException", 0x8013153B},
    {"System.OutOfMemoryException", 0x8007000E},
    {"System.Collections.Generic.KeyNotFoundException", 0x80131577},
    {"System.IndexOutOfRangeException", 0x80131508},
    {"System.OverflowException", 0x80131516},
    {"System.ApplicationException", 0x80131600},
    {"System.TypeInitializationException", 0x80131534},
    {"System.InvalidCastException", 0x80004002},
    {"System.TypeLoadException", 0x80131522},
    {"System.AggregateException", 0x80131500},
    {"System.Text.DecoderFallbackException", 0x80070057},
    {"System.Text.EncoderFallbackException", 0x80070057},
    {"System.Security.Cryptography.CryptographicException", 0x80131430},
    {"System.ComponentModel.Win32Exception", 0x80004005},
    {"System.Net.Http.HttpRequestException", 0x80131500},
};

// The cast keeps the bits, so as every entry has the top bit set, each result is negative
// (two's-complement conversion, guaranteed from C++20).
std::optional<int32_t> HResultOf(std::string_view typeName) {
  for (const HResultEntry& entry : kHResults) {
    if (entry.typeName == typeName) return static_cast<int32_t>(entry.hresult);
  }
  return std::nullopt;
}

}  // namespace

// Precedence: an explicitly set value, then the exact type name, then each type from GetType() up
// through BaseType(), and last the same fixed value the table gives System.Exception.
int32_t Exception::HResult() const {
  if (hresult_) return *hresult_;
  if (auto own = HResultOf(TypeName())) return *own;
  // A kind without an entry of its own: its nearest registered base's.
  for (const TypeInfo* type = &GetType(); type != nullptr; type = type->BaseType()) {
    if (auto inherited = HResultOf(type->FullName())) return *inherited;
  }
  return static_cast<int32_t>(0x80131500);
}

// The first frame of the captured trace is taken as the site; an empty trace or a nameless frame
// gives none, which TargetSite turns into an empty string and Source skips.
std::optional<StackFrame> Exception::TargetSiteFrame() const {
  std::vector<StackFrame> frames = trace_.GetFrames(false);
  if (frames.empty() || frames.front().Function.empty()) return std::nullopt;
  return std::move(frames.front());
}

std::string Exception::TargetSite() const {
  std::optional<StackFrame> frame = TargetSiteFrame();
  return frame ? frame->Function : std::string();
}

// Order: explicit source, then the module holding the target-site frame, then the entry module's
// name, else empty.
std::string Exception::Source() const {
  if (source_) return *source_;
  TypeRegistry& registry = TypeRegistry::Instance();
  if (std::optional<StackFrame> frame = TargetSiteFrame()) {
    if (const ModuleInfo* module = registry.ModuleOfFrame(*frame)) return module->Name();
  }
  const ModuleInfo* entry = registry.EntryModule();
  return entry ? entry->Name() : std::string();
}

// Returns the last link while each is a platform Exception; a foreign inner ends the walk.
// Example: A with inner B with inner a std::runtime_error gives the runtime_error. With no inner
// it returns null, which the free GetBaseException replaces with the exception itself.
std::exception_ptr Exception::GetBaseException() const {
  std::exception_ptr base;
  std::exception_ptr current = inner_;
  while (current) {
    base = current;
    const Exception* ours = AsPlatformException(current);
    current = ours ? ours->InnerException() : nullptr;
  }
  return base;
}

std::string Exception::StackTraceText() const { return trace_.ToString(); }

// Builds "Type: message ---> inner text" plus the end-of-inner marker line, then this trace; ":
// message" is left out when the message is empty, and the inner's full text, trace included, nests
// inside.
std::string Exception::ToString() const {
  std::string text = TypeName();
  if (!message_.empty()) {
    text += ": " + message_;
  }
  if (inner_) {
    text += " ---> " + ExceptionToString(inner_) + "\n   --- End of inner exception stack trace ---";
  }
  std::string frames = trace_.ToString();
  if (!frames.empty()) {
    text += "\n" + frames;
  }
  return text;
}

ArgumentException::ArgumentException() : ArgumentException("Value does not fall within the expected range.") {}

ArgumentException::ArgumentException(std::string message, std::exception_ptr inner)
    : Exception(std::move(message), std::move(inner)) {}

// The message gets the name appended, while paramName_ keeps the bare name.
ArgumentException::ArgumentException(std::string message, std::string paramName, std::exception_ptr inner)
    : Exception(WithParamName(message, paramName), std::move(inner)), paramName_(std::move(paramName)) {}

ArgumentNullException::ArgumentNullException() : ArgumentException(Wordings::ArgumentNull) {}
ArgumentNullException::ArgumentNullException(std::string paramName)
    : ArgumentException(Wordings::ArgumentNull, std::move(paramName)) {}
// Argument order is parameter name, then message, the reverse of ArgumentException's.
ArgumentNullException::ArgumentNullException(std::string paramName, std::string message)
    : ArgumentException(std::move(message), std::move(paramName)) {}

ArgumentOutOfRangeException::ArgumentOutOfRangeException() : ArgumentException(Wordings::ArgumentOutOfRange) {}
ArgumentOutOfRangeException::ArgumentOutOfRangeException(std::string paramName)
    : ArgumentException(Wordings::ArgumentOutOfRange, std::move(paramName)) {}
ArgumentOutOfRangeException::ArgumentOutOfRangeException(std::string paramName, std::string message)
    : ArgumentException(std::move(message), std::move(paramName)) {}

CultureNotFoundException::CultureNotFoundException(std::string paramName, std::string message)
    : ArgumentException(std::move(message), std::move(paramName)) {}

FileNotFoundException::FileNotFoundException(std::string message, std::string fileName, std::exception_ptr inner)
    : IOException(std::move(message), std::move(inner)), fileName_(std::move(fileName)) {}

// An empty message falls back to the ObjectDisposed wording; a non-empty name such as "conn" then
// appends "\nObject name: 'conn'.".
ObjectDisposedException::ObjectDisposedException(std::string objectName, std::string message)
    : InvalidOperationException(message.empty() ? std::string(Wordings::ObjectDisposed) : message),
      objectName_(std::move(objectName)) {
  if (!objectName_.empty()) {
    SetMessage(Message() + "\nObject name: '" + objectName_ + "'.");
  }
}

namespace {

// Throws ArgumentException naming innerExceptions for any null entry; it runs in the member
// initializer, after the base Exception was built with the first inner.
std::vector<std::exception_ptr> CheckedInner(std::vector<std::exception_ptr> innerExceptions) {
  for (const std::exception_ptr& inner : innerExceptions) {
    if (!inner) throw ArgumentException(Wordings::AggregateNullInner, "innerExceptions");
  }
  return innerExceptions;
}

// Base "Failed" with inners whose messages are "a" and "b" gives "Failed (a) (b)".
std::string AggregateMessage(const std::string& message, const std::vector<std::exception_ptr>& inner) {
  std::string text = message;
  for (const std::exception_ptr& error : inner) text += " (" + ExceptionMessage(error) + ")";
  return text;
}

// Null for a null pointer, a foreign exception, or a platform exception that is not an aggregate.
const AggregateException* AsAggregate(const std::exception_ptr& error) {
  return dynamic_cast<const AggregateException*>(AsPlatformException(error));
}

}  // namespace

AggregateException::AggregateException(std::vector<std::exception_ptr> innerExceptions)
    : AggregateException(Wordings::AggregateDefault, std::move(innerExceptions)) {}

// The first inner becomes the base Exception's inner, so Exception::ToString shows it; the message
// is set only after the inners are checked, with the bare one kept in baseMessage_ for Flatten.
AggregateException::AggregateException(std::string message, std::vector<std::exception_ptr> innerExceptions)
    : Exception(std::string(), innerExceptions.empty() ? nullptr : innerExceptions.front()),
      baseMessage_(std::move(message)),
      innerExceptions_(CheckedInner(std::move(innerExceptions))) {
  SetMessage(AggregateMessage(baseMessage_, innerExceptions_));
}

// Breadth-first over nested aggregates: non-aggregate inners are kept in the order met, and the
// seen set visits each aggregate object once. Example: {x, B, z} with B = {y} gives {x, z, y},
// under this aggregate's bare message.
AggregateException AggregateException::Flatten() const {
  std::vector<std::exception_ptr> flattened;
  std::vector<const AggregateException*> pending{this};
  std::unordered_set<const AggregateException*> seen{this};
  for (size_t i = 0; i < pending.size(); ++i) {
    for (const std::exception_ptr& inner : pending[i]->innerExceptions_) {
      if (const AggregateException* nested = AsAggregate(inner)) {
        if (seen.insert(nested).second) pending.push_back(nested);
      } else {
        flattened.push_back(inner);
      }
    }
  }
  return AggregateException(baseMessage_, std::move(flattened));
}

// Descends only while the current aggregate has exactly one inner, stepping in when that inner is
// an aggregate. Example: {{e}} gives e; {a, b} gives null, so the free GetBaseException returns
// the aggregate itself.
std::exception_ptr AggregateException::GetBaseException() const {
  std::exception_ptr back;
  const AggregateException* aggregate = this;
  while (aggregate != nullptr && aggregate->innerExceptions_.size() == 1) {
    back = aggregate->innerExceptions_.front();
    aggregate = AsAggregate(back);
  }
  return back;
}

// Inner 0 is already in the base text as the base Exception's inner; the rest get a numbered
// heading, formatted with the invariant culture, and a closing "<---".
std::string AggregateException::ToString() const {
  std::string text = Exception::ToString();
  for (size_t i = 1; i < innerExceptions_.size(); ++i) {
    text += Format(CultureInfo::InvariantCulture(), Wordings::AggregateInnerException, i);
    text += ExceptionToString(innerExceptions_[i]);
    text += "<---";
  }
  return text;
}

TypeInitializationException::TypeInitializationException(std::string fullTypeName, std::exception_ptr inner)
    : Exception("The type initializer for '" + fullTypeName + "' threw an exception.", std::move(inner)),
      fullTypeName_(std::move(fullTypeName)) {}

namespace {

// Calls one of the visitors on the exception held by error.
template <typename Ours, typename BadAlloc, typename Foreign, typename Unknown>
std::string Visit(const std::exception_ptr& error, Ours ours, BadAlloc badAlloc, Foreign foreign, Unknown unknown) {
  // A null pointer gives an empty string without calling any visitor.
  if (!error) return {};
  // Rethrowing recovers the dynamic type; bad_alloc is caught before std::exception, from which it
  // derives, or the generic visitor would take it.
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return ours(e);
  } catch (const std::bad_alloc& e) {
    return badAlloc(e);
  } catch (const std::exception& e) {
    return foreign(e);
  } catch (...) {
    return unknown();
  }
}

const char* const kOutOfMemoryText = "Insufficient memory to continue the execution of the program.";

}  // namespace

std::string ExceptionMessage(const std::exception_ptr& error) {
  return Visit(
      error, [](const Exception& e) { return e.Message(); },
      [](const std::bad_alloc&) { return std::string(kOutOfMemoryText); },
      [](const std::exception& e) { return std::string(e.what()); }, [] { return std::string("Unknown exception."); });
}

std::string ExceptionStackTrace(const std::exception_ptr& error) {
  return Visit(
      error, [](const Exception& e) { return e.StackTraceText(); }, [](const std::bad_alloc&) { return std::string(); },
      [](const std::exception&) { return std::string(); }, [] { return std::string(); });
}

// Foreign exceptions are named by their demangled dynamic type; bad_alloc reports the name the
// table uses for out-of-memory.
std::string ExceptionTypeName(const std::exception_ptr& error) {
  return Visit(
      error, [](const Exception& e) { return e.TypeName(); },
      [](const std::bad_alloc&) { return std::string("System.OutOfMemoryException"); },
      [](const std::exception& e) { return Demangle(typeid(e).name()); }, [] { return std::string("unknown"); });
}

// Foreign exceptions render as "demangled type: what()".
std::string ExceptionToString(const std::exception_ptr& error) {
  return Visit(
      error, [](const Exception& e) { return e.ToString(); },
      [](const std::bad_alloc&) { return std::string("System.OutOfMemoryException: ") + kOutOfMemoryText; },
      [](const std::exception& e) { return Demangle(typeid(e).name()) + ": " + e.what(); },
      [] { return std::string("unknown: Unknown exception."); });
}

// The rethrow is caught entirely here, keeping the function noexcept; null for a null pointer or
// any non-platform exception.
const Exception* AsPlatformException(const std::exception_ptr& error) noexcept {
  if (!error) return nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return &e;
  } catch (...) {
    return nullptr;
  }
}

// Returns error itself when it is not a platform exception or its own walk finds nothing.
std::exception_ptr GetBaseException(const std::exception_ptr& error) {
  const Exception* ours = AsPlatformException(error);
  if (ours == nullptr) return error;
  std::exception_ptr base = ours->GetBaseException();
  return base ? base : error;
}

}  // namespace Platform
