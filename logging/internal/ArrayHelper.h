// ArrayHelper::Empty<T>(): the one shared empty list of an element type (never destroyed).
#pragma once

#include <vector>

namespace Inkwell::Internal {

class ArrayHelper {
 public:
  ArrayHelper() = delete;

  template <typename T>
  static const std::vector<T>& Empty() {
    static const auto* empty = new std::vector<T>();
    return *empty;
  }
};

}  // namespace Inkwell::Internal
