/*
 * Keeps a dotted property path as trimmed names and rebuilds the dotted text from them.
 */
#include "logging/config/ObjectPropertyPath.h"

#include "logging/internal/StringHelpers.h"
#include "platform/Text.h"

namespace Inkwell::Config {

std::optional<std::string> ObjectPropertyPath::Value() const {
  if (pathNames_.empty()) return std::nullopt;
  std::string joined = pathNames_.front();
  for (std::size_t i = 1; i < pathNames_.size(); ++i) {
    joined += '.';
    joined += pathNames_[i];
  }
  return joined;
}

void ObjectPropertyPath::SetValue(std::optional<std::string_view> value) {
  if (!value || Platform::IsNullOrWhiteSpace(*value)) {
    pathNames_.clear();
    return;
  }
  // For example, " a . b. " gives {"a", "b"}, with the trailing empty part dropped.
  pathNames_ = Internal::StringHelpers::SplitAndTrimTokens(*value, '.');
}

}  // namespace Inkwell::Config
