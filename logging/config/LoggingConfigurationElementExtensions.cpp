/*
 * Reads settings from configuration elements. Element names are matched ignoring case after
 * trimming the element's own name. Values are looked up by key ignoring case, either plainly or
 * through the validated element's own lookup. The required and boolean readers build on the
 * optional one: a required value fails on absent or blank text, and a boolean that cannot be
 * parsed is logged and replaced by its default, unless the error must escape. Type attributes lose
 * any namespace prefix, and children are filtered by name.
 */
#include <exception>

#include "logging/InkwellConfigurationException.h"
#include "logging/InternalLogger.h"
#include "logging/config/ILoggingConfigurationElement.h"
#include "logging/config/ValidatedConfigurationElement.h"
#include "logging/internal/ExceptionHelper.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/Wordings.h"

namespace Inkwell::Config {

bool LoggingConfigurationElementExtensions::MatchesName(const ILoggingConfigurationElement* element,
                                                        std::string_view name) {
  // A null element never matches. Only the element's name is trimmed, not `name`, so " Target "
  // matches "target" but "target" does not match " target".
  return element != nullptr && Platform::EqualsOrdinalIgnoreCase(Platform::Trim(element->Name()), name);
}

void LoggingConfigurationElementExtensions::AssertName(const ILoggingConfigurationElement* element,
                                                       std::initializer_list<std::string_view> names) {
  // The names are joined with '|' only to build the error message. The first match returns at
  // once, so nothing is thrown.
  std::string joined;
  for (std::string_view name : names) {
    if (MatchesName(element, name)) return;
    if (!joined.empty()) joined += '|';
    joined += name;
  }
  // This is reached when no name matched, including when the list is empty, e.g. "Expected element
  // name 'target|wrapper', actual: 'rule'.". A null element shows an empty actual name.
  throw Platform::InvalidOperationException("Assertion failed. Expected element name '" + joined + "', actual: '" +
                                            (element != nullptr ? element->Name() : std::string()) + "'.");
}

std::optional<std::string> LoggingConfigurationElementExtensions::GetOptionalValue(
    const ILoggingConfigurationElement& element, std::string_view key, std::optional<std::string> defaultValue) {
  // A validated element answers through its own lookup instead of the plain scan below.
  if (const auto* validated = dynamic_cast<const ValidatedConfigurationElement*>(&element)) {
    return validated->GetOptionalValue(key, std::move(defaultValue));
  }
  for (const auto& [name, value] : element.Values()) {
    // The first key that matches ignoring case wins. A key that is present without a value gives
    // `defaultValue`, just as an absent key does.
    if (Platform::EqualsOrdinalIgnoreCase(name, key)) return value.has_value() ? value : defaultValue;
  }
  return defaultValue;
}

std::string LoggingConfigurationElementExtensions::GetRequiredValue(const ILoggingConfigurationElement& element,
                                                                    std::string_view key,
                                                                    std::string_view sectionName) {
  const std::optional<std::string> value = GetOptionalValue(element, key, std::nullopt);
  if (!value.has_value()) {
    throw InkwellConfigurationException("Expected " + std::string(key) + " on " + element.Name() + " in " +
                                        std::string(sectionName));
  }
  // A value of only spaces is rejected with its own message, separate from an absent key.
  if (Platform::IsNullOrWhiteSpace(*value)) {
    throw InkwellConfigurationException("Expected non-empty " + std::string(key) + " on " + element.Name() + " in " +
                                        std::string(sectionName));
  }
  return *value;
}

bool LoggingConfigurationElementExtensions::ParseBoolean(std::string_view text) {
  // Only the exact words, ignoring case and surrounding space, are accepted. "1" or "yes" throw,
  // and the message shows the untrimmed text.
  const std::string_view trimmed = Platform::Trim(text);
  if (Platform::EqualsOrdinalIgnoreCase(trimmed, "true")) return true;
  if (Platform::EqualsOrdinalIgnoreCase(trimmed, "false")) return false;
  throw Platform::FormatException(
      Platform::Format(Platform::CultureInfo::InvariantCulture(), Platform::Wordings::BooleanBadFormat, text));
}

bool LoggingConfigurationElementExtensions::GetOptionalBooleanValue(const ILoggingConfigurationElement& element,
                                                                    std::string_view key, bool defaultValue) {
  const std::optional<std::string> value = GetOptionalValue(element, key, std::nullopt);
  // An absent, empty or whitespace-only value gives `defaultValue` without any parsing.
  const std::string_view trimmed = value.has_value() ? Platform::Trim(*value) : std::string_view();
  if (trimmed.empty()) return defaultValue;
  try {
    return ParseBoolean(trimmed);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (Internal::ExceptionHelper::MustBeRethrownImmediately(error)) throw;
    const std::string message =
        Platform::Format(Platform::CultureInfo::InvariantCulture(), "'{0}' hasn't a valid boolean value '{1}'. {2} will be used",
                         key, *value, defaultValue ? "True" : "False");
    // The parse error is wrapped as the inner error, and the wrapper decides whether to escape.
    // Otherwise the error is logged and the default is used, e.g. key "async", text "yes", default
    // false gives "'async' hasn't a valid boolean value 'yes'. False will be used".
    const auto configError = std::make_exception_ptr(InkwellConfigurationException(message, error));
    if (Internal::ExceptionHelper::MustBeRethrown(configError)) std::rethrow_exception(configError);
    InternalLogger::Error(error, message);
    return defaultValue;
  }
}

std::string LoggingConfigurationElementExtensions::GetConfigItemTypeAttribute(
    const ILoggingConfigurationElement& element, std::optional<std::string_view> sectionName) {
  // With a section name the type is required and a missing or blank one throws. Without a section
  // name, an absent type gives an empty string.
  std::optional<std::string> type = sectionName.has_value() ? std::optional<std::string>(GetRequiredValue(element, "type", *sectionName))
                                                            : GetOptionalValue(element, "type", std::nullopt);
  if (!type.has_value()) return std::string();
  // The prefix is stripped before trimming, e.g. " xsi:File " becomes "File " and then "File".
  return std::string(Platform::Trim(StripOptionalNamespacePrefix(*type)));
}

std::vector<LoggingConfigurationElementPtr> LoggingConfigurationElementExtensions::FilterChildren(
    ILoggingConfigurationElement& element, std::string_view name) {
  std::vector<LoggingConfigurationElementPtr> children;
  for (const auto& child : element.Children()) {
    // Children keep their order and are shared, not copied, with `element`.
    if (MatchesName(child.get(), name)) children.push_back(child);
  }
  return children;
}

std::string LoggingConfigurationElementExtensions::StripOptionalNamespacePrefix(std::optional<std::string_view> text) {
  if (!text.has_value()) return std::string();
  // Only the first colon counts, so "a:b:c" gives "b:c". Text without a colon is returned whole.
  const std::size_t colon = text->find(':');
  return std::string(colon == std::string_view::npos ? *text : text->substr(colon + 1));
}

}  // namespace Inkwell::Config
