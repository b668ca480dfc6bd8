// XmlParserConfigurationElement: a configuration element over one element of XmlParser's tree.
//
// Built once, when constructed (the whole subtree is copied into elements of this class):
// - Name: the parser element's name without its namespace prefix (the part after the first ':').
// - Attributes: on an element that is not nested (the document root, and a child of it that is
//   itself named inkwell) the schema bookkeeping is dropped: names starting with "xmlns" or
//   "schemaLocation" or "xsi:", or containing ":xmlns" or ":schemaLocation" (ignoring case). On
//   every element a name holding ':' keeps only the part after the first ':' (so "xsi:type" on a
//   target becomes "type").
// - Single-value children: a child with no children, no attributes and a present text is a value,
//   not an element: <fileName>app.log</fileName> means fileName="app.log".
//   Values = the attributes, then (child name, child text) of each single-value child in order;
//   children = the other children, in order.
//
// Example:
//   XmlParser parser(reader);
//   auto root = std::make_shared<XmlParserConfigurationElement>(parser.LoadDocument(), false);
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logging/config/ILoggingConfigurationElement.h"
#include "logging/config/XmlParser.h"

namespace Inkwell::Config {

class XmlParserConfigurationElement final : public ILoggingConfigurationElement {
 public:
  // `nestedElement` false for the document root.
  XmlParserConfigurationElement(const XmlParser::XmlParserElement& element, bool nestedElement);

  const std::string& Name() const override { return name_; }
  // The element's own text (absent or text).
  const std::optional<std::string>& Value() const noexcept { return value_; }
  const std::vector<ValuePair>& Values() const override { return values_; }
  std::size_t ChildCount() const override { return children_.size(); }
  LoggingConfigurationElementPtr ChildAt(std::size_t index) override { return children_.at(index); }

 private:
  std::string name_;
  std::optional<std::string> value_;
  std::vector<ValuePair> values_;
  std::vector<std::shared_ptr<XmlParserConfigurationElement>> children_;
};

}  // namespace Inkwell::Config
