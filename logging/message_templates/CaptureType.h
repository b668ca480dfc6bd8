// How a template hole captures its argument: as it is, serialized ('@' prefix) or as text ('$').
#pragma once

#include <cstdint>

namespace Inkwell::MessageTemplates {

enum class CaptureType : int32_t {
  Normal = 1,
  Serialize = 2,
  Stringify = 3,
};

}  // namespace Inkwell::MessageTemplates
