/*
 * Turns one element of a shared parsed document into a configuration element. The constructor
 * reads its name, its values and the indices of its element children once. ChildAt then builds a
 * child element over the same document when asked.
 */
#include "logging/config/XmlParserConfigurationElement.h"

#include <string_view>
#include <utility>

#include "platform/Text.h"

namespace Inkwell::Config {

namespace {

// Only the first colon splits: "a:b:c" gives "b:c", and a name without a colon is returned whole.
std::string_view AfterFirstColon(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool ContainsIgnoreCase(std::string_view text, std::string_view part) {
  return Platform::IndexOfIgnoreCase(text, part) != std::string_view::npos;
}

bool IsSchemaAttribute(std::string_view name) {
  return Platform::StartsWithIgnoreCase(name, "xmlns") || ContainsIgnoreCase(name, ":xmlns") ||
         Platform::StartsWithIgnoreCase(name, "schemaLocation") || ContainsIgnoreCase(name, ":schemaLocation") ||
         Platform::StartsWithIgnoreCase(name, "xsi:");
}

// An empty element has no text, so <c/> stays a child while <b>1</b> becomes the value b="1".
bool IsSingleValue(const XmlParser::XmlParserElement& child) {
  return child.Children().empty() && child.Attributes().empty() && child.InnerText().has_value();
}

}  // namespace

// document_ is declared before index_, so it is already set when index_ reads the root from it.
XmlParserConfigurationElement::XmlParserConfigurationElement(XmlParser::XmlParserDocument document,
                                                             bool nestedElement)
    : document_(std::make_shared<const XmlParser::XmlParserDocument>(std::move(document))),
      index_(document_->Root().Index()),
      nestedElement_(nestedElement) {
  Read();
}

XmlParserConfigurationElement::XmlParserConfigurationElement(
    std::shared_ptr<const XmlParser::XmlParserDocument> document, uint32_t index, bool nestedElement)
    : document_(std::move(document)), index_(index), nestedElement_(nestedElement) {
  Read();
}

void XmlParserConfigurationElement::Read() {
  const XmlParser::XmlParserElement element = document_->ElementAt(index_);
  name_ = AfterFirstColon(element.Name());
  std::size_t singleValues = 0;
  std::size_t children = 0;
  // Counts both kinds first so the reserves below fit; the values reserve also counts schema
  // attributes that may be skipped.
  for (const XmlParser::XmlParserElement child : element.Children()) ++(IsSingleValue(child) ? singleValues : children);
  values_.reserve(element.Attributes().size() + singleValues);
  children_.reserve(children);
  for (const auto& [name, value] : element.Attributes()) {
    // Nested elements keep schema attributes, only without their prefix: xmlns:xsi becomes xsi.
    if (!nestedElement_ && IsSchemaAttribute(name)) continue;
    values_.emplace_back(AfterFirstColon(name), std::string(value));
  }
  for (const XmlParser::XmlParserElement child : element.Children()) {
    if (IsSingleValue(child)) {
      values_.emplace_back(AfterFirstColon(child.Name()), std::string(*child.InnerText()));
    } else {
      children_.push_back(child.Index());
    }
  }
}

LoggingConfigurationElementPtr XmlParserConfigurationElement::ChildAt(std::size_t index) {
  // at throws std::out_of_range for an index not below ChildCount.
  const uint32_t child = children_.at(index);
  // An inkwell element directly under the root is a root of its own for the clean-up.
  const bool nested = nestedElement_ ||
                      !Platform::EqualsOrdinalIgnoreCase(AfterFirstColon(document_->ElementAt(child).Name()), "inkwell");
  // Once nested is true it passes to every descendant; a root child named x:inkwell gets false and
  // drops its schema attributes.
  return std::make_shared<XmlParserConfigurationElement>(document_, child, nested);
}

}  // namespace Inkwell::Config
