// GUID text parsing: any input either fails cleanly or gives a GUID whose text forms parse back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/Guid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Platform::Guid guid;
  if (Platform::Guid::TryParse(text, guid)) {
    for (const char* format : {"D", "N", "B", "P", "X"}) {
      Platform::Guid again;
      if (!Platform::Guid::TryParseExact(guid.ToString(format), format, again) || again != guid) std::abort();
    }
  }
  for (const char* format : {"D", "N", "B", "P", "X"}) {
    Platform::Guid exact;
    if (Platform::Guid::TryParseExact(text, format, exact) &&
        (!Platform::Guid::TryParse(text, guid) || guid != exact)) {
      std::abort();  // an exact form is always one the general parse accepts
    }
  }
  return 0;
}
