/*
 * Turns an exception argument into its full type name, ": " and its message, first unwrapping an
 * aggregate to its primary exception. ExceptionText accepts either an exception_ptr or a caught
 * exception reference, and Format picks between them by the argument's kind. Exceptions outside
 * the platform hierarchy are named by demangling their RTTI name.
 */
#include "logging/internal/ExceptionMessageFormatProvider.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <typeinfo>

#include "platform/CultureInfo.h"
#include "platform/Exception.h"

namespace Inkwell::Internal {

namespace {

const Platform::AggregateException* AsAggregate(const std::exception_ptr& error) noexcept {
  return dynamic_cast<const Platform::AggregateException*>(Platform::AsPlatformException(error));
}

// The primary exception of an aggregate (null when the aggregate itself is primary).
std::exception_ptr PrimaryOf(const Platform::AggregateException& aggregate) {
  const auto& inner = aggregate.InnerExceptions();
  // A single inner exception that is not an aggregate is taken without flattening; otherwise
  // flattening decides, and more than one remaining inner exception makes the aggregate its own
  // primary (null here).
  if (inner.size() == 1 && AsAggregate(inner.front()) == nullptr) return inner.front();
  const Platform::AggregateException flattened = aggregate.Flatten();
  if (flattened.InnerExceptions().size() == 1) return flattened.InnerExceptions().front();
  return nullptr;
}

std::string NameAndMessage(const std::exception_ptr& error) {
  return Platform::ExceptionTypeName(error) + ": " + Platform::ExceptionMessage(error);
}

std::string DemangledName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, hence std::free as deleter; a non-zero status or a
  // null buffer falls back to the raw name.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

const ExceptionMessageFormatProvider& ExceptionMessageFormatProvider::Instance() noexcept {
  static const auto* const instance = new ExceptionMessageFormatProvider();  // never destroyed: used at exit
  return *instance;
}

Platform::FormatProvider ExceptionMessageFormatProvider::Provider() {
  return Platform::FormatProvider(Platform::CultureInfo::CurrentCulture(), &Instance());
}

std::string ExceptionMessageFormatProvider::ExceptionText(const std::exception_ptr& error) {
  if (const Platform::AggregateException* aggregate = AsAggregate(error)) {
    // A null primary falls through, so the aggregate is written with its own name and message.
    if (std::exception_ptr primary = PrimaryOf(*aggregate)) return NameAndMessage(primary);
  }
  return NameAndMessage(error);
}

std::string ExceptionMessageFormatProvider::ExceptionText(const std::exception& error) {
  if (const auto* aggregate = dynamic_cast<const Platform::AggregateException*>(&error)) {
    if (std::exception_ptr primary = PrimaryOf(*aggregate)) return NameAndMessage(primary);
  }
  // Platform exceptions supply their own type name, so RTTI is not used for them.
  if (const auto* ours = dynamic_cast<const Platform::Exception*>(&error)) return ours->TypeName() + ": " + ours->Message();
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    // A caught bad_alloc is rebuilt as an exception_ptr so its text matches the exception_ptr
    // overload's; a derived type such as std::bad_array_new_length is therefore written as plain
    // bad_alloc.
    return NameAndMessage(std::make_exception_ptr(std::bad_alloc()));
  }
  return DemangledName(typeid(error)) + ": " + error.what();
}

std::optional<std::string> ExceptionMessageFormatProvider::Format(std::string_view, const Platform::FormatArg& arg,
                                                                  const Platform::FormatProvider&) const {
  switch (arg.GetKind()) {
    case Platform::FormatArg::Kind::ExceptionPtr:
      return ExceptionText(arg.Object<std::exception_ptr>());
    case Platform::FormatArg::Kind::Exception:
      return ExceptionText(arg.Object<std::exception>());
    default: {
      std::string text;
      // Every other kind is written as "{0}" under a freshly read current culture; neither the
      // hole's format nor the provider parameter is consulted.
      Platform::AppendFormatArgs(text, Platform::CultureInfo::CurrentCulture(), "{0}",
                                 std::span<const Platform::FormatArg>(&arg, 1));
      return text;
    }
  }
}

}  // namespace Inkwell::Internal
