// ExceptionHelper: the one policy for exceptions the logging library catches.
//
//  - The fatal kinds (out of memory: std::bad_alloc and Platform::OutOfMemoryException) are never
//    swallowed and never written to the internal log (MustBeRethrownImmediately).
//  - Any other caught exception is written to the internal log once (the mark under
//    "Inkwell.ExceptionLoggedToInternalLogger" in its Data() keeps it from being written twice) and
//    thrown on only when the log factory's settings ask for it (MustBeRethrown).
//
// Every catch inside the library follows one convention, which HandleCaught spells out:
//
//   try {
//     ...
//   } catch (...) {
//     Internal::ExceptionHelper::HandleCaught(this, [&](const std::exception_ptr& error) {
//       InternalLogger::Error(error, "{0}: Failed to write the event.", *this);
//     });
//     // reached only when the exception was swallowed
//   }
//
// HandleCaught rethrows a fatal kind at once, otherwise lets the caller report it and then
// rethrows it when MustBeRethrown (with the item as context) says so.
#pragma once

#include <exception>
#include <string_view>
#include <utility>

#include "logging/IInternalLoggerContext.h"

namespace Inkwell::Internal {

class ExceptionHelper {
 public:
  ExceptionHelper() = delete;

  // True exactly for the fatal kinds; false for null.
  static bool MustBeRethrownImmediately(const std::exception_ptr& exception) noexcept;

  // Whether a caught exception is to be thrown on. Fatal kinds: true, nothing written. Otherwise
  // the context's factory's ThrowExceptions (when true), else the global factory's; for an
  // InkwellConfigurationException the first ThrowConfigExceptions that has a value (the context's
  // factory's, then the global one's), else that. Unless already marked, the exception is written
  // to the internal log, at Error when the answer is true and Warn when false, as "Error has been
  // raised." (no context), "{0}: Exception in {1}" (context and member name) or "{0}: Error has
  // been raised." (context only). Context and member name may be absent.
  static bool MustBeRethrown(const std::exception_ptr& exception, const IInternalLoggerContext* context = nullptr,
                             std::string_view callerMemberName = {});

  // Marks the exception as written to the internal log (nothing for null or for exceptions that
  // carry no Data(), such as std::bad_alloc).
  static void MarkAsLoggedToInternalLogger(const std::exception_ptr& exception);
  static bool IsLoggedToInternalLogger(const std::exception_ptr& exception) noexcept;

  // The catch convention: to be called inside a catch block. Rethrows a fatal kind at once;
  // otherwise calls report(exception) (which writes it to the internal log) and rethrows the
  // exception when MustBeRethrown(exception, context, callerMemberName) is true; else returns.
  template <typename Report>
  static void HandleCaught(const IInternalLoggerContext* context, Report&& report, std::string_view callerMemberName = {}) {
    const std::exception_ptr exception = std::current_exception();
    if (!exception) return;
    if (MustBeRethrownImmediately(exception)) std::rethrow_exception(exception);
    std::forward<Report>(report)(exception);
    if (MustBeRethrown(exception, context, callerMemberName)) std::rethrow_exception(exception);
  }
  // The same without a report of the caller's own (MustBeRethrown writes the exception).
  static void HandleCaught(const IInternalLoggerContext* context, std::string_view callerMemberName = {}) {
    HandleCaught(context, [](const std::exception_ptr&) {}, callerMemberName);
  }
};

}  // namespace Inkwell::Internal
