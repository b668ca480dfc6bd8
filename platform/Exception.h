// The one exception hierarchy of the project, rooted at Platform::Exception.
//
// Every exception carries a message (composed once in the constructor), an optional inner exception
// and the call stack captured where it was raised. TypeName() gives the dotted full type name
// ("System.ArgumentException", "Cfb.FileFormatException"); ToString() the full text: type, message,
// inner exception and stack frames.
#pragma once

#include <exception>
#include <string>

#include "platform/StackTrace.h"

namespace Platform {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message = {}, std::exception_ptr inner = nullptr);

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  const std::exception_ptr& InnerException() const noexcept { return inner_; }
  const Platform::StackTrace& Trace() const noexcept { return trace_; }
  // The stack frames as text, one "   at ..." line per frame.
  std::string StackTraceText() const;

  virtual std::string TypeName() const { return "System.Exception"; }
  virtual std::string ToString() const;

 protected:
  // For derived kinds that compose their message (parameter or object names).
  void SetMessage(std::string message) { message_ = std::move(message); }

 private:
  std::string message_;
  std::exception_ptr inner_;
  Platform::StackTrace trace_;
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

}  // namespace Platform
