#include "platform/Exception.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <typeinfo>

#include "platform/Wordings.h"

namespace Platform {

namespace {

std::string WithParamName(std::string message, const std::string& paramName) {
  if (!paramName.empty()) {
    message += " (Parameter '" + paramName + "')";
  }
  return message;
}

std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

}  // namespace

Exception::Exception(std::string message, std::exception_ptr inner)
    : message_(std::move(message)), inner_(std::move(inner)), trace_(StackTrace::Capture()) {}

std::string Exception::StackTraceText() const { return trace_.ToString(); }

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

ArgumentException::ArgumentException(std::string message, std::string paramName, std::exception_ptr inner)
    : Exception(WithParamName(message, paramName), std::move(inner)), paramName_(std::move(paramName)) {}

ArgumentNullException::ArgumentNullException() : ArgumentException(Wordings::ArgumentNull) {}
ArgumentNullException::ArgumentNullException(std::string paramName)
    : ArgumentException(Wordings::ArgumentNull, std::move(paramName)) {}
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

ObjectDisposedException::ObjectDisposedException(std::string objectName, std::string message)
    : InvalidOperationException(message.empty() ? std::string(Wordings::ObjectDisposed) : message),
      objectName_(std::move(objectName)) {
  if (!objectName_.empty()) {
    SetMessage(Message() + "\nObject name: '" + objectName_ + "'.");
  }
}

TypeInitializationException::TypeInitializationException(std::string fullTypeName, std::exception_ptr inner)
    : Exception("The type initializer for '" + fullTypeName + "' threw an exception.", std::move(inner)),
      fullTypeName_(std::move(fullTypeName)) {}

namespace {

// Calls one of the visitors on the exception held by error.
template <typename Ours, typename BadAlloc, typename Foreign, typename Unknown>
std::string Visit(const std::exception_ptr& error, Ours ours, BadAlloc badAlloc, Foreign foreign, Unknown unknown) {
  if (!error) return {};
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

std::string ExceptionTypeName(const std::exception_ptr& error) {
  return Visit(
      error, [](const Exception& e) { return e.TypeName(); },
      [](const std::bad_alloc&) { return std::string("System.OutOfMemoryException"); },
      [](const std::exception& e) { return Demangle(typeid(e).name()); }, [] { return std::string("unknown"); });
}

std::string ExceptionToString(const std::exception_ptr& error) {
  return Visit(
      error, [](const Exception& e) { return e.ToString(); },
      [](const std::bad_alloc&) { return std::string("System.OutOfMemoryException: ") + kOutOfMemoryText; },
      [](const std::exception& e) { return Demangle(typeid(e).name()) + ": " + e.what(); },
      [] { return std::string("unknown: Unknown exception."); });
}

}  // namespace Platform
