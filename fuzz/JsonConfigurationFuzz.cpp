// The JSON settings reader on arbitrary bytes: a key map or FormatException, nothing else. A map
// has valid UTF-8 keys and values and finds each of its keys in upper case.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/Exception.h"
#include "platform/JsonConfiguration.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Platform::ConfigurationData settings;
  try {
    settings = Platform::JsonConfiguration::Parse(text);
  } catch (const Platform::FormatException& e) {
    if (!Platform::IsValidUtf8(e.Message())) std::abort();
    return 0;
  } catch (...) {
    std::abort();
  }
  for (const auto& [key, value] : settings) {
    if (!Platform::IsValidUtf8(key) || (value && !Platform::IsValidUtf8(*value))) std::abort();
    if (settings.Find(Platform::ToUpperInvariant(key)) != &value) std::abort();
  }
  return 0;
}
