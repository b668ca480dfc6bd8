// The one exception hierarchy of the project, rooted at Platform::Exception.
//
// Every exception carries a message (composed once in the constructor), an optional inner exception
// and the call stack captured where it was raised. TypeName() gives the dotted full type name
// ("System.ArgumentException", "Cfb.FileFormatException"); ToString() the full text: type, message,
// inner exception and stack frames.
//
// An exception is an Object (Object.h): the platform's kinds are registered types whose members
// below are readable properties; a kind another library declares and does not register reads as
// its nearest registered base (GetType()) while TypeName() keeps its own name. The members of the
// original: Data() (an insertion-ordered, thread-safe dictionary shared by every copy of the
// exception, so an entry set before `throw e;` is still there after it), HResult() (each kind's
// default, see platform/README.md), Source() (the module whose code raised it), TargetSite() (the
// raising function), HelpLink() and GetBaseException().
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/StackTrace.h"

namespace Platform {

class ExceptionData;

class Exception : public std::exception, public Object {
 public:
  explicit Exception(std::string message = {}, std::exception_ptr inner = nullptr);

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  const std::exception_ptr& InnerException() const noexcept { return inner_; }
  const Platform::StackTrace& Trace() const noexcept { return trace_; }
  // The stack frames as text, one "   at ..." line per frame.
  std::string StackTraceText() const;

  virtual std::string TypeName() const { return "System.Exception"; }
  std::string ToString() const override;

  // Data: extra entries (key and value any Value but null keys) in insertion order; thread-safe;
  // shared by copies of this exception. See ExceptionData.h.
  ExceptionData& Data() const noexcept { return *data_; }
  const std::shared_ptr<ExceptionData>& DataObject() const noexcept { return data_; }
  // HResult: the value set, else the kind's default (the original's: 0x80070057 for
  // ArgumentException, 0x80131500 for the base kind; a kind without an entry has its nearest
  // registered base's).
  int32_t HResult() const;
  void SetHResult(int32_t value) noexcept { hresult_ = value; }
  // Source: the value set, else the simple name of the module whose namespace prefix owns the
  // raising function (ModuleInfo.h), else the entry module's name, else "".
  std::string Source() const;
  void SetSource(std::string value) { source_ = std::move(value); }
  // TargetSite: the raising function as symbolised from the first frame ("" when unknown), and
  // that frame itself.
  std::string TargetSite() const;
  std::optional<StackFrame> TargetSiteFrame() const;
  const std::string& HelpLink() const noexcept { return helpLink_; }
  void SetHelpLink(std::string value) { helpLink_ = std::move(value); }
  // The innermost exception of the inner chain, or null when this exception is its own base (it has
  // no inner exception). AggregateException stops at an aggregate with several inner exceptions.
  // The free function GetBaseException below answers for any exception_ptr.
  virtual std::exception_ptr GetBaseException() const;

 protected:
  // For derived kinds that compose their message (parameter or object names).
  void SetMessage(std::string message) { message_ = std::move(message); }

 private:
  std::string message_;
  std::exception_ptr inner_;
  Platform::StackTrace trace_;
  std::shared_ptr<ExceptionData> data_;
  std::optional<int32_t> hresult_;
  std::optional<std::string> source_;
  std::string helpLink_;
};

// Declares a kind whose constructors are (message = default text, inner = none).
#define PLATFORM_DECLARE_EXCEPTION(Name, Base, FullTypeName, DefaultText)                  \
  class Name : public Base {                                                            \
   public:                                                                              \
    explicit Name(std::string message = DefaultText, std::exception_ptr inner = nullptr) \
        : Base(std::move(message), std::move(inner)) {}                                 \
    std::string TypeName() const override { return FullTypeName; }                      \
  }

// ---- Argument kinds -------------------------------------------------------------------------

class ArgumentException : public Exception {
 public:
  ArgumentException();
  explicit ArgumentException(std::string message, std::exception_ptr inner = nullptr);
  ArgumentException(std::string message, std::string paramName, std::exception_ptr inner = nullptr);

  const std::string& ParamName() const noexcept { return paramName_; }
  std::string TypeName() const override { return "System.ArgumentException"; }

 private:
  std::string paramName_;
};

class ArgumentNullException : public ArgumentException {
 public:
  ArgumentNullException();
  explicit ArgumentNullException(std::string paramName);
  ArgumentNullException(std::string paramName, std::string message);
  std::string TypeName() const override { return "System.ArgumentNullException"; }
};

class ArgumentOutOfRangeException : public ArgumentException {
 public:
  ArgumentOutOfRangeException();
  explicit ArgumentOutOfRangeException(std::string paramName);
  ArgumentOutOfRangeException(std::string paramName, std::string message);
  std::string TypeName() const override { return "System.ArgumentOutOfRangeException"; }
};

// An unknown culture name (an argument kind).
class CultureNotFoundException : public ArgumentException {
 public:
  CultureNotFoundException(std::string paramName, std::string message);
  std::string TypeName() const override { return "System.Globalization.CultureNotFoundException"; }
};

// ---- Other kinds ----------------------------------------------------------------------------

PLATFORM_DECLARE_EXCEPTION(SystemException, Exception, "System.SystemException",
                           "System error.");
PLATFORM_DECLARE_EXCEPTION(FormatException, Exception, "System.FormatException",
                           "One of the identified items was in an invalid format.");
PLATFORM_DECLARE_EXCEPTION(IOException, Exception, "System.IO.IOException", "I/O error occurred.");
PLATFORM_DECLARE_EXCEPTION(EndOfStreamException, IOException, "System.IO.EndOfStreamException",
                           "Attempted to read past the end of the stream.");
PLATFORM_DECLARE_EXCEPTION(DirectoryNotFoundException, IOException,
                           "System.IO.DirectoryNotFoundException",
                           "Attempted to access a path that is not on the disk.");
PLATFORM_DECLARE_EXCEPTION(UnauthorizedAccessException, Exception,
                           "System.UnauthorizedAccessException",
                           "Attempted to perform an unauthorized operation.");
PLATFORM_DECLARE_EXCEPTION(NotSupportedException, Exception, "System.NotSupportedException",
                           "Specified method is not supported.");
PLATFORM_DECLARE_EXCEPTION(NotImplementedException, Exception, "System.NotImplementedException",
                           "The method or operation is not implemented.");
PLATFORM_DECLARE_EXCEPTION(InvalidOperationException, Exception,
                           "System.InvalidOperationException",
                           "Operation is not valid due to the current state of the object.");
PLATFORM_DECLARE_EXCEPTION(OperationCanceledException, Exception,
                           "System.OperationCanceledException", "The operation was canceled.");
PLATFORM_DECLARE_EXCEPTION(OutOfMemoryException, Exception, "System.OutOfMemoryException",
                           "Insufficient memory to continue the execution of the program.");
PLATFORM_DECLARE_EXCEPTION(KeyNotFoundException, Exception,
                           "System.Collections.Generic.KeyNotFoundException",
                           "The given key was not present in the dictionary.");
PLATFORM_DECLARE_EXCEPTION(IndexOutOfRangeException, Exception, "System.IndexOutOfRangeException",
                           "Index was outside the bounds of the array.");
PLATFORM_DECLARE_EXCEPTION(OverflowException, Exception, "System.OverflowException",
                           "Arithmetic operation resulted in an overflow.");
PLATFORM_DECLARE_EXCEPTION(ApplicationException, Exception, "System.ApplicationException",
                           "Error in the application.");

class FileNotFoundException : public IOException {
 public:
  explicit FileNotFoundException(std::string message = "Unable to find the specified file.",
                                 std::string fileName = {}, std::exception_ptr inner = nullptr);
  const std::string& FileName() const noexcept { return fileName_; }
  std::string TypeName() const override { return "System.IO.FileNotFoundException"; }

 private:
  std::string fileName_;
};

class ObjectDisposedException : public InvalidOperationException {
 public:
  // objectName may be empty; message empty means the platform's text.
  explicit ObjectDisposedException(std::string objectName, std::string message = {});
  const std::string& ObjectName() const noexcept { return objectName_; }
  std::string TypeName() const override { return "System.ObjectDisposedException"; }

 private:
  std::string objectName_;
};

PLATFORM_DECLARE_EXCEPTION(InvalidCastException, SystemException, "System.InvalidCastException",
                           "Specified cast is not valid.");
PLATFORM_DECLARE_EXCEPTION(TypeLoadException, SystemException, "System.TypeLoadException",
                           "Failure has occurred while loading a type.");

// Several exceptions at once: the message is "One or more errors occurred." (or the one given)
// followed by each inner message in parentheses; InnerException() is the first of them.
class AggregateException : public Exception {
 public:
  explicit AggregateException(std::vector<std::exception_ptr> innerExceptions);
  // A null inner exception is ArgumentException (parameter "innerExceptions").
  AggregateException(std::string message, std::vector<std::exception_ptr> innerExceptions);

  const std::vector<std::exception_ptr>& InnerExceptions() const noexcept { return innerExceptions_; }
  // One aggregate of the inner exceptions of this one and of every aggregate nested in it (level by
  // level), with this one's message before the inner texts.
  AggregateException Flatten() const;
  std::exception_ptr GetBaseException() const override;
  std::string TypeName() const override { return "System.AggregateException"; }
  // The base text (with the first inner exception), then each further inner exception as
  // "\n ---> (Inner Exception #i) <text><---".
  std::string ToString() const override;

 private:
  std::string baseMessage_;
  std::vector<std::exception_ptr> innerExceptions_;
};

class TypeInitializationException : public Exception {
 public:
  TypeInitializationException(std::string fullTypeName, std::exception_ptr inner);
  const std::string& FullTypeName() const noexcept { return fullTypeName_; }
  std::string TypeName() const override { return "System.TypeInitializationException"; }

 private:
  std::string fullTypeName_;
};

// ---- Kinds of the system services: HTTP, processes, the registry -------------------------------

PLATFORM_DECLARE_EXCEPTION(PlatformNotSupportedException, NotSupportedException,
                           "System.PlatformNotSupportedException",
                           "Operation is not supported on this platform.");
// A process that could not be started; the message names the program, its folder and the system's text.
PLATFORM_DECLARE_EXCEPTION(Win32Exception, SystemException, "System.ComponentModel.Win32Exception",
                           "Unknown error.");
// A failed HTTP request; the message names the cause (transport, status, time-out or body limit).
PLATFORM_DECLARE_EXCEPTION(HttpRequestException, Exception, "System.Net.Http.HttpRequestException",
                           "An error occurred while sending the request.");

// ---- Any exception, ours or foreign -------------------------------------------------------

// The message of any exception: ours, std::bad_alloc (as OutOfMemoryException) or another
// std::exception (its what()).
std::string ExceptionMessage(const std::exception_ptr& error);
// The stack text of our exceptions; empty for foreign ones.
std::string ExceptionStackTrace(const std::exception_ptr& error);
// The full text: our ToString(), or "<demangled type>: <what()>" for foreign exceptions.
std::string ExceptionToString(const std::exception_ptr& error);
// The dotted type name (foreign exceptions: their demangled C++ name).
std::string ExceptionTypeName(const std::exception_ptr& error);
// Our exception held by error (valid while error lives), or nullptr for foreign and null ones.
const Exception* AsPlatformException(const std::exception_ptr& error) noexcept;
// Whether error holds an E (or a type derived from it); false for a null error.
//   if (Platform::ExceptionIs<Platform::IOException>(error)) ...
template <typename E>
bool ExceptionIs(const std::exception_ptr& error) noexcept {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}
// The innermost exception of error's inner chain (error itself when it has none; see
// Exception::GetBaseException). Foreign exceptions are their own base.
std::exception_ptr GetBaseException(const std::exception_ptr& error);

}  // namespace Platform
