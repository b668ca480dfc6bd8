// The settings file's line edit on arbitrary text, then the JSON settings reader on the edited text:
// an edited text and then a key map or FormatException, nothing else. The edit writes the key's line
// wherever the text has a line for it or a closing brace, and keeps every other line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/MyOptions.h"
#include "platform/Exception.h"
#include "platform/JsonConfiguration.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the value written: "1", "0" or a quoted text.
  if (size == 0) return 0;
  static constexpr std::string_view kValues[] = {"1", "0", "\"x\""};
  const std::string_view value = kValues[data[0] % 3];
  const std::string text = Platform::ToValidUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  std::string edited;
  try {
    edited = Quillon::MyOptions::EditAppSettings(text, "Silent", value);
  } catch (...) {
    std::abort();
  }
  if (Platform::IsNullOrWhiteSpace(text) != edited.empty()) std::abort();
  const std::string line = "  \"Silent\": " + std::string(value);
  if (!edited.empty() && edited.find(line) == std::string::npos && edited.find('}') != std::string::npos &&
      text.find("\"Silent\"") == std::string::npos) {
    // A closing brace takes the line unless it is only inside another line.
    bool braceLine = false;
    for (std::size_t start = 0; start <= edited.size();) {
      std::size_t end = edited.find("\r\n", start);
      if (end == std::string::npos) end = edited.size();
      if (Platform::Trim(std::string_view(edited).substr(start, end - start)) == "}") braceLine = true;
      start = end + 2;
    }
    if (braceLine) std::abort();
  }
  try {
    const Platform::ConfigurationData settings = Platform::JsonConfiguration::Parse(edited);
    for (const auto& [key, parsed] : settings) {
      if (!Platform::IsValidUtf8(key) || (parsed && !Platform::IsValidUtf8(*parsed))) std::abort();
    }
  } catch (const Platform::FormatException&) {
  } catch (...) {
    std::abort();
  }
  return 0;
}
