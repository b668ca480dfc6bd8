#include "logging/config/XmlParserConfigurationElement.h"

#include <string_view>

#include "platform/Text.h"

namespace Inkwell::Config {

namespace {

std::string AfterFirstColon(std::string_view name) {
  const std::size_t colon = name.find(':');
  return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

bool ContainsIgnoreCase(std::string_view text, std::string_view part) {
  return Platform::IndexOfIgnoreCase(text, part) != std::string_view::npos;
}

bool IsSchemaAttribute(std::string_view name) {
  return Platform::StartsWithIgnoreCase(name, "xmlns") || ContainsIgnoreCase(name, ":xmlns") ||
         Platform::StartsWithIgnoreCase(name, "schemaLocation") || ContainsIgnoreCase(name, ":schemaLocation") ||
         Platform::StartsWithIgnoreCase(name, "xsi:");
}

bool IsSingleValue(const XmlParser::XmlParserElement& child) {
  return child.Children().empty() && child.Attributes().empty() && child.InnerText().has_value();
}

}  // namespace

XmlParserConfigurationElement::XmlParserConfigurationElement(const XmlParser::XmlParserElement& element,
                                                             bool nestedElement)
    : name_(AfterFirstColon(element.Name())), value_(element.InnerText()) {
  values_.reserve(element.Attributes().size());
  for (const auto& [name, value] : element.Attributes()) {
    if (!nestedElement && IsSchemaAttribute(name)) continue;
    values_.emplace_back(AfterFirstColon(name), value);
  }
  for (const auto& child : element.Children()) {
    if (IsSingleValue(child)) values_.emplace_back(AfterFirstColon(child.Name()), child.InnerText());
  }
  for (const auto& child : element.Children()) {
    if (IsSingleValue(child)) continue;
    // A inkwell element directly under the root is a root of its own for the clean-up.
    const bool childNested = nestedElement || !Platform::EqualsOrdinalIgnoreCase(AfterFirstColon(child.Name()), "inkwell");
    children_.push_back(std::make_shared<XmlParserConfigurationElement>(child, childNested));
  }
}

}  // namespace Inkwell::Config
