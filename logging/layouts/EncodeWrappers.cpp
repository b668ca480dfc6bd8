/*
 * Three wrappers rewrite the text that their inner layout appends to a shared builder. Each one
 * renders the inner layout and then rewrites only the part from startLength onward, so text
 * already in the builder before the call is never touched. Transform is the text-only route. The
 * JSON wrapper's Transform throws NotSupportedException, while the XML and URL wrappers apply the
 * same encoding to a standalone string.
 */
#include "logging/layouts/EncodeWrappers.h"

#include <string_view>

#include "logging/internal/UrlHelper.h"
#include "logging/internal/XmlHelper.h"
#include "logging/layouts/JsonEscaping.h"
#include "platform/Exception.h"

namespace Inkwell::LayoutRenderers::Wrappers {

void JsonEncodeLayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                              std::size_t startLength) {
  Inner()->Render(logEvent, builder);
  // Escaping runs in place from startLength. When JsonEncode is false, the inner text stays
  // exactly as rendered.
  if (jsonEncode_) Layouts::PerformJsonEscapeWhenNeeded(builder, startLength, escapeUnicode_);
}

std::string JsonEncodeLayoutRendererWrapper::Transform(std::string) { throw Platform::NotSupportedException(); }

void XmlEncodeLayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                             std::size_t startLength) {
  // partStart marks where the inner text begins. With CDataEncode it moves past the opening
  // marker, so cleaning and escaping never alter the marker itself.
  std::size_t partStart = startLength;
  if (cdataEncode_) {
    builder += "<![CDATA[";
    partStart = builder.size();
  }
  Inner()->Render(logEvent, builder);
  Internal::XmlHelper::RemoveInvalidXmlIfNeeded(builder, partStart);
  // CDataEncode takes precedence over XmlEncode, so XML escaping is skipped for CDATA output. With
  // both options off, only the invalid characters are removed.
  if (cdataEncode_) {
    Internal::XmlHelper::EscapeCDataIfNeeded(builder, partStart);
    builder += "]]>";
  } else if (xmlEncode_) {
    Internal::XmlHelper::PerformXmlEscapeWhenNeeded(builder, partStart, xmlEncodeNewlines_);
  }
}

std::string XmlEncodeLayoutRendererWrapper::Transform(std::string text) {
  Internal::TextResult clean = Internal::XmlHelper::RemoveInvalidXmlChars(text);
  // The text is replaced by the cleaned version only when the helper reports a copy. Otherwise the
  // original string is kept.
  if (clean.IsCopy()) text = std::move(clean).ToString();
  if (cdataEncode_) return Internal::XmlHelper::EscapeCData(text);
  if (xmlEncode_) {
    Internal::TextResult escaped = Internal::XmlHelper::EscapeXmlString(text, xmlEncodeNewlines_);
    // No copy reported means nothing needed escaping, so the cleaned text is returned as it is.
    if (!escaped.IsCopy()) return text;
    return std::move(escaped).ToString();
  }
  return text;
}

void UrlEncodeLayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                             std::size_t startLength) {
  Inner()->Render(logEvent, builder);
  // When the inner layout appended nothing, there is nothing to encode.
  if (builder.size() == startLength) return;
  // The inner part is copied out and the builder is cut back to startLength, because
  // EscapeDataEncode appends its output after what the builder already holds.
  const std::string part = builder.substr(startLength);
  builder.resize(startLength);
  Internal::UrlHelper::EscapeDataEncode(
      part, builder,
      Internal::UrlHelper::GetUriStringEncodingFlags(escapeDataInkwellLegacy_, spaceAsPlus_, escapeDataRfc3986_));
}

std::string UrlEncodeLayoutRendererWrapper::Transform(std::string text) {
  // Empty input returns early, which matches the render path writing nothing for an empty part.
  if (text.empty()) return text;
  std::string encoded;
  Internal::UrlHelper::EscapeDataEncode(
      text, encoded,
      Internal::UrlHelper::GetUriStringEncodingFlags(escapeDataInkwellLegacy_, spaceAsPlus_, escapeDataRfc3986_));
  return encoded;
}

}  // namespace Inkwell::LayoutRenderers::Wrappers
