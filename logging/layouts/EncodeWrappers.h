// Wrappers that encode the text of their inner layout for JSON, XML or URLs.
//
//   json-encode  JsonEncodeLayoutRendererWrapper  JsonEncode, EscapeUnicode, EscapeForwardSlash
//   xml-encode   XmlEncodeLayoutRendererWrapper   XmlEncode, CDataEncode, XmlEncodeNewlines
//   url-encode   UrlEncodeLayoutRendererWrapper   SpaceAsPlus, EscapeDataRfc3986, EscapeDataInkwellLegacy
//
// Each works in place on the part its inner layout appended. json-encode's text-only Transform
// raises NotSupportedException; xml-encode and url-encode also transform a text on its own.
//
// Example:
//   "${json-encode:inner=a\"b}"     a\"b
//   "${xml-encode:inner=<a>}"       &lt;a&gt;
//   "${url-encode:inner=a b&c}"     a+b%26c
#pragma once

#include <string>

#include "logging/layouts/WrapperLayoutRendererBase.h"

namespace Inkwell::LayoutRenderers::Wrappers {

// Escapes the inner text as the inside of a JSON string (logging/layouts/JsonEscaping.h), every
// character above U+007F too when EscapeUnicode; nothing when JsonEncode is false.
// EscapeForwardSlash is accepted and has no effect.
class JsonEncodeLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  bool JsonEncode() const noexcept { return jsonEncode_; }
  void SetJsonEncode(bool value) noexcept { jsonEncode_ = value; }
  bool EscapeUnicode() const noexcept { return escapeUnicode_; }
  void SetEscapeUnicode(bool value) noexcept { escapeUnicode_ = value; }
  bool EscapeForwardSlash() const noexcept { return escapeForwardSlash_; }
  void SetEscapeForwardSlash(bool value) noexcept { escapeForwardSlash_ = value; }

 protected:
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  std::string Transform(std::string text) override;

 private:
  bool jsonEncode_ = true;
  bool escapeUnicode_ = true;
  bool escapeForwardSlash_ = false;
};

// Removes the characters XML does not allow from the inner text, then either wraps it in a CDATA
// section (CDataEncode; a "]]>" inside is split) or XML-escapes it (XmlEncode; line breaks too with
// XmlEncodeNewlines).
class XmlEncodeLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  bool XmlEncode() const noexcept { return xmlEncode_; }
  void SetXmlEncode(bool value) noexcept { xmlEncode_ = value; }
  bool CDataEncode() const noexcept { return cdataEncode_; }
  void SetCDataEncode(bool value) noexcept { cdataEncode_ = value; }
  bool XmlEncodeNewlines() const noexcept { return xmlEncodeNewlines_; }
  void SetXmlEncodeNewlines(bool value) noexcept { xmlEncodeNewlines_ = value; }

 protected:
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  // CDATA escaping with CDataEncode, else XML escaping with XmlEncode, else the text unchanged.
  std::string Transform(std::string text) override;

 private:
  bool xmlEncode_ = true;
  bool cdataEncode_ = false;
  bool xmlEncodeNewlines_ = false;
};

// Percent-encodes the inner text (Internal::UrlHelper::EscapeDataEncode with the flags of
// GetUriStringEncodingFlags): a space as "+" with SpaceAsPlus, the RFC 3986 unreserved set with
// EscapeDataRfc3986, the legacy "%uXXXX" style with EscapeDataInkwellLegacy.
class UrlEncodeLayoutRendererWrapper : public WrapperLayoutRendererBase {
 public:
  bool SpaceAsPlus() const noexcept { return spaceAsPlus_; }
  void SetSpaceAsPlus(bool value) noexcept { spaceAsPlus_ = value; }
  bool EscapeDataRfc3986() const noexcept { return escapeDataRfc3986_; }
  void SetEscapeDataRfc3986(bool value) noexcept { escapeDataRfc3986_ = value; }
  bool EscapeDataInkwellLegacy() const noexcept { return escapeDataInkwellLegacy_; }
  void SetEscapeDataInkwellLegacy(bool value) noexcept { escapeDataInkwellLegacy_ = value; }

 protected:
  void RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder, std::size_t startLength) override;
  // The text encoded; empty for empty text.
  std::string Transform(std::string text) override;

 private:
  bool spaceAsPlus_ = true;
  bool escapeDataRfc3986_ = false;
  bool escapeDataInkwellLegacy_ = false;
};

}  // namespace Inkwell::LayoutRenderers::Wrappers
