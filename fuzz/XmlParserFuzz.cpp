// The configuration XML parser on arbitrary bytes, read through the stream reader (byte-order marks
// detected, invalid bytes U+FFFD): a tree or an XmlParserException, nothing else. A failure's
// message is valid UTF-8 and ends with its line; a tree is at most 256 levels deep, its names are
// non-empty, its texts valid UTF-8, and written back as XML (texts as CDATA, attribute values
// escaped) it reads again as the same tree. The tree is then wrapped in the configuration element
// model and walked: every parser child is either a value or a child element, names carry no
// prefix, and the validating wrapper either walks it all or raises a configuration exception.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/config/ValidatedConfigurationElement.h"
#include "logging/config/XmlParser.h"
#include "logging/config/XmlParserConfigurationElement.h"
#include "logging/config/XmlParserException.h"
#include "platform/MemoryStream.h"
#include "platform/StreamReader.h"
#include "platform/Text.h"

namespace {

using Inkwell::Config::XmlParser;
using Inkwell::Config::XmlParserException;
using Element = XmlParser::XmlParserElement;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckTree(const Element& element, size_t depth) {
  Check(depth <= XmlParser::kMaxDepth);
  Check(!element.Name().empty() && Platform::IsValidUtf8(element.Name()));
  for (const auto& [name, value] : element.Attributes()) {
    Check(!name.empty() && Platform::IsValidUtf8(name) && Platform::IsValidUtf8(value));
  }
  if (element.InnerText()) Check(Platform::IsValidUtf8(*element.InnerText()));
  for (const Element child : element.Children()) CheckTree(child, depth + 1);
}

void AppendEscaped(std::string& out, std::string_view value) {
  for (const char c : value) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
}

// Writes the tree so that it reads back the same: a present empty text as a comment, any other
// text as CDATA sections (a "]]>" inside split across two), before the children.
void Write(std::string& out, const Element& element) {
  out += '<';
  out += element.Name();
  for (const auto& [name, value] : element.Attributes()) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendEscaped(out, value);
    out += '"';
  }
  if (!element.InnerText() && element.Children().empty()) {
    out += "/>";
    return;
  }
  out += '>';
  if (const std::optional<std::string_view> text = element.InnerText()) {
    if (text->empty()) {
      out += "<!---->";
    } else {
      out += "<![CDATA[";
      for (size_t start = 0;;) {
        const size_t end = text->find("]]>", start);
        if (end == std::string_view::npos) {
          out.append(text->substr(start));
          break;
        }
        out.append(text->substr(start, end - start));
        out += "]]]]><![CDATA[>";
        start = end + 3;
      }
      out += "]]>";
    }
  }
  for (const Element child : element.Children()) Write(out, child);
  out += "</";
  out += element.Name();
  out += '>';
}

std::vector<Element> ChildrenOf(const Element& element) {
  return std::vector<Element>(element.Children().begin(), element.Children().end());
}

bool SameTree(const Element& a, const Element& b) {
  if (a.Name() != b.Name() || a.InnerText() != b.InnerText() ||
      !std::ranges::equal(a.Attributes(), b.Attributes())) {
    return false;
  }
  const std::vector<Element> aChildren = ChildrenOf(a);
  const std::vector<Element> bChildren = ChildrenOf(b);
  if (aChildren.size() != bChildren.size()) return false;
  for (size_t i = 0; i < aChildren.size(); ++i) {
    if (!SameTree(aChildren[i], bChildren[i])) return false;
  }
  return true;
}

void CheckElement(const Element& parsed, Inkwell::Config::ILoggingConfigurationElement& element) {
  const std::string_view parsedName = parsed.Name();
  const std::vector<Element> children = ChildrenOf(parsed);
  Check(parsedName.ends_with(element.Name()));
  Check(element.Values().size() + element.ChildCount() <= parsed.Attributes().size() + children.size());
  for (const auto& [key, value] : element.Values()) Check(value.has_value());
  size_t next = 0;
  for (size_t i = 0; i < element.ChildCount(); ++i) {
    const auto child = element.ChildAt(i);
    // The element children are the parser children that are no single values, in order.
    while (next < children.size() && children[next].Children().empty() && children[next].Attributes().empty() &&
           children[next].InnerText()) {
      ++next;
    }
    Check(next < children.size());
    CheckElement(children[next++], *child);
  }
}

void WalkValidated(Inkwell::Config::ILoggingConfigurationElement& element) {
  for (const auto& child : element.Children()) WalkValidated(*child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Platform::MemoryStream stream(std::span<uint8_t>(const_cast<uint8_t*>(data), size), false);
  Platform::StreamReader reader(stream);
  XmlParser parser(reader);
  std::optional<XmlParser::XmlParserDocument> document;
  try {
    document.emplace(parser.LoadDocument());
  } catch (const XmlParserException& e) {
    const std::string& message = e.Message();
    Check(Platform::IsValidUtf8(message));
    Check(message.starts_with("Invalid XML document. "));
    const size_t line = message.rfind(" - Line: ");
    Check(line != std::string::npos && line + 9 < message.size());
    for (size_t i = line + 9; i < message.size(); ++i) Check(message[i] >= '0' && message[i] <= '9');
    return 0;
  } catch (...) {
    std::abort();
  }
  const auto shared = std::make_shared<const XmlParser::XmlParserDocument>(std::move(*document));
  const Element root = shared->Root();
  CheckTree(root, 1);

  auto element = std::make_shared<Inkwell::Config::XmlParserConfigurationElement>(shared, root.Index(), false);
  CheckElement(root, *element);
  try {
    Inkwell::Config::ValidatedConfigurationElement validated(element, true);
    WalkValidated(validated);
  } catch (const Inkwell::InkwellConfigurationException&) {
  } catch (...) {
    std::abort();
  }

  std::string written;
  Write(written, root);
  try {
    Platform::StringReader again(written);
    XmlParser reparser(again);
    Check(SameTree(root, reparser.LoadDocument().Root()));
  } catch (...) {
    std::abort();
  }
  return 0;
}
