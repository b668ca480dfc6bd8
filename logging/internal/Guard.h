// Guard: argument checks that return the checked value, so they can sit in member initialisers.
//
// Example:
//   explicit Wrapper(std::shared_ptr<Target> target) : target_(Guard::ThrowIfNull(std::move(target), "target")) {}
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/Exception.h"
#include "platform/TypeOf.h"

namespace Inkwell::Internal {

class Guard {
 public:
  Guard() = delete;

  // ThrowIfNull: value itself; a null value (pointer, smart pointer, empty optional) raises
  // ArgumentNullException naming paramName (the value's type name when none is given).
  template <typename T>
  static T&& ThrowIfNull(T&& value, std::string_view paramName = {}) {
    if (IsNull(value)) {
      throw Platform::ArgumentNullException(paramName.empty() ? Platform::NameOf<std::remove_cvref_t<T>>()
                                                              : std::string(paramName));
    }
    return std::forward<T>(value);
  }

  // ThrowIfNullOrEmpty: text itself; an empty text raises ArgumentNullException naming
  // paramName, "arg" when none is given.
  static std::string_view ThrowIfNullOrEmpty(std::string_view text, std::string_view paramName = {}) {
    if (text.empty()) throw Platform::ArgumentNullException(paramName.empty() ? "arg" : std::string(paramName));
    return text;
  }

 private:
  template <typename T>
  static bool IsNull(const std::optional<T>& value) noexcept {
    return !value.has_value();
  }
  template <typename T>
  static bool IsNull(const T& value) noexcept {
    return value == nullptr;
  }
};

}  // namespace Inkwell::Internal
