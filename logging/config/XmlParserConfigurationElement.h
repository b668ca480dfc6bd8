// XmlParserConfigurationElement: a configuration element over one element of an XmlParser
// document.
//
// The document is shared by the elements made from it; an element is made when it is asked for
// (the root by its constructor, each child by ChildAt, anew on every call), so the parts of a
// document nobody reads cost only the document itself.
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
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/config/ILoggingConfigurationElement.h"
#include "logging/config/XmlParser.h"

namespace Inkwell::Config {

class XmlParserConfigurationElement final : public ILoggingConfigurationElement {
 public:
  // The document's root; `nestedElement` false for the root of a configuration file.
  XmlParserConfigurationElement(XmlParser::XmlParserDocument document, bool nestedElement);
  // The element `index` of the shared document.
  XmlParserConfigurationElement(std::shared_ptr<const XmlParser::XmlParserDocument> document, uint32_t index,
                                bool nestedElement);

  const std::string& Name() const override { return name_; }
  // The element's own text (absent or text).
  std::optional<std::string_view> Value() const noexcept { return document_->ElementAt(index_).InnerText(); }
  const std::vector<ValuePair>& Values() const override { return values_; }
  std::size_t ChildCount() const override { return children_.size(); }
  // Made on each call.
  LoggingConfigurationElementPtr ChildAt(std::size_t index) override;

 private:
  void Read();

  std::shared_ptr<const XmlParser::XmlParserDocument> document_;
  uint32_t index_;
  bool nestedElement_;
  std::string name_;
  std::vector<ValuePair> values_;
  std::vector<uint32_t> children_;  // the document's indices of the children that are no values
};

}  // namespace Inkwell::Config
