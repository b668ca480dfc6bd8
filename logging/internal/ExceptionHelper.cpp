/*
 * Implements the library's exception policy in a fixed order: fatal out-of-memory kinds are
 * recognised first, then the context's and global factory settings give the answer, and only then
 * is the exception written to the internal log. A boolean true stored in a platform exception's
 * Data() under one fixed key serves as the mark that it has already been written.
 */
#include "logging/internal/ExceptionHelper.h"

#include <memory>
#include <new>
#include <optional>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "platform/Exception.h"
#include "platform/ExceptionData.h"

namespace Inkwell::Internal {

namespace {

constexpr std::string_view kLoggedKey = "Inkwell.ExceptionLoggedToInternalLogger";

// The context as a message argument: the Object itself, else its name.
Platform::Value ContextArgument(const IInternalLoggerContext* context) {
  // A context that is also a Platform::Object goes into the message through Borrow, so the line
  // shows the object's own text (the test's Item appears as "Item[item]"); any other context is
  // given by its Name().
  if (const auto* object = dynamic_cast<const Platform::Object*>(context)) return InternalLoggerDetail::Borrow(object);
  return Platform::Value(context->Name());
}

}  // namespace

bool ExceptionHelper::MustBeRethrownImmediately(const std::exception_ptr& exception) noexcept {
  if (!exception) return false;
  // Platform exceptions are judged by type without rethrowing; anything else is rethrown into a
  // local try so that catch clauses can match it, and std::bad_array_new_length counts because it
  // derives from std::bad_alloc.
  if (const Platform::Exception* ours = Platform::AsPlatformException(exception)) {
    return dynamic_cast<const Platform::OutOfMemoryException*>(ours) != nullptr;
  }
  try {
    std::rethrow_exception(exception);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

bool ExceptionHelper::MustBeRethrown(const std::exception_ptr& exception, const IInternalLoggerContext* context,
                                     std::string_view callerMemberName) {
  if (MustBeRethrownImmediately(exception)) return true;

  const std::shared_ptr<const ILogFactoryExceptionSettings> contextFactory =
      context != nullptr ? context->LogFactory() : nullptr;
  const ILogFactoryExceptionSettings* globalFactory = GlobalLogFactorySettings();
  // Either factory saying true is enough: a context factory whose ThrowExceptions is false does
  // not hide a global one that is true.
  const bool throwAll = (contextFactory != nullptr && contextFactory->ThrowExceptions()) ||
                        (globalFactory != nullptr && globalFactory->ThrowExceptions());

  bool result = throwAll;
  if (dynamic_cast<const InkwellConfigurationException*>(Platform::AsPlatformException(exception)) != nullptr) {
    std::optional<bool> throwConfig;
    if (contextFactory != nullptr) throwConfig = contextFactory->ThrowConfigExceptions();
    if (!throwConfig && globalFactory != nullptr) throwConfig = globalFactory->ThrowConfigExceptions();
    // Example: context ThrowConfigExceptions false with global ThrowExceptions true gives false,
    // because a set context value is taken before throwAll is looked at.
    result = throwConfig.value_or(throwAll);
  }

  // The mark is read only after the answer is settled, so a repeated call for the same exception
  // returns the same value but writes no second line.
  if (IsLoggedToInternalLogger(exception)) return result;

  const LogLevel& level = result ? LogLevel::Error : LogLevel::Warn;
  if (context == nullptr) {
    InternalLogger::Log(exception, level, "Error has been raised.");
  } else if (!callerMemberName.empty()) {
    InternalLogger::Log(exception, level, "{0}: Exception in {1}", ContextArgument(context), callerMemberName);
  } else {
    InternalLogger::Log(exception, level, "{0}: Error has been raised.", ContextArgument(context));
  }
  return result;
}

void ExceptionHelper::MarkAsLoggedToInternalLogger(const std::exception_ptr& exception) {
  if (const Platform::Exception* ours = Platform::AsPlatformException(exception)) {
    ours->Data().Set(Platform::Value(kLoggedKey), Platform::Value(true));
  }
}

bool ExceptionHelper::IsLoggedToInternalLogger(const std::exception_ptr& exception) noexcept {
  try {
    const Platform::Exception* ours = Platform::AsPlatformException(exception);
    // An empty Data() returns at once, without building the key Value.
    if (ours == nullptr || ours->Data().Empty()) return false;
    const std::optional<Platform::Value> mark = ours->Data().TryGetValue(Platform::Value(kLoggedKey));
    const bool* flag = mark ? mark->TryGet<bool>() : nullptr;
    return flag != nullptr && *flag;
  } catch (...) {
    return false;  // out of memory while boxing the key
  }
}

}  // namespace Inkwell::Internal
