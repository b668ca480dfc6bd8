/*
 * Writes text as JSON string content. A scan first finds the first byte that needs escaping or
 * UTF-8 repair. The bytes before it are copied in one piece and only the rest goes through the
 * escaping loop, so clean text costs one scan and one append. Both public entry points share this
 * scan-then-escape path: one appends from a separate string, the other rewrites the tail of the
 * builder itself.
 */
#include "logging/layouts/JsonEscaping.h"

#include "platform/Text.h"

namespace Inkwell::Layouts {
namespace {

// The byte offset of the first character from `start` on that must be escaped or repaired, or npos.
std::size_t FindFirstToEscape(std::string_view text, std::size_t start, bool escapeUnicode) noexcept {
  std::size_t offset = start;
  while (offset < text.size()) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    // ASCII bytes are checked one at a time against RequiresJsonEscape, so 0x7F passes even with
    // escapeUnicode.
    if (byte < 0x80) {
      if (RequiresJsonEscape(byte, escapeUnicode)) return offset;
      ++offset;
      continue;
    }
    // With escapeUnicode, every non-ASCII character is escaped, so the first such byte ends the
    // scan without decoding.
    if (escapeUnicode) return offset;
    const Platform::Utf8CodePoint c = Platform::DecodeUtf8At(text, offset);
    // A character that is not escaped must still be well-formed UTF-8; an ill-formed sequence
    // stops the scan so that it can be replaced.
    if (!c.valid) return offset;
    offset += c.length;
  }
  return std::string_view::npos;
}

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& builder, char32_t unit) {
  builder += "\\u";
  builder += kHexDigits[(unit >> 12) & 0xF];
  builder += kHexDigits[(unit >> 8) & 0xF];
  builder += kHexDigits[(unit >> 4) & 0xF];
  builder += kHexDigits[unit & 0xF];
}

// Appends text[from..] escaped; ill-formed sequences become U+FFFD.
void AppendEscapedFrom(std::string& builder, std::string_view text, std::size_t from, bool escapeUnicode) {
  std::size_t offset = from;
  while (offset < text.size()) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80) {
      switch (byte) {
        case '"': builder += "\\\""; break;
        case '\\': builder += "\\\\"; break;
        case '\b': builder += "\\b"; break;
        case '\t': builder += "\\t"; break;
        case '\n': builder += "\\n"; break;
        case '\f': builder += "\\f"; break;
        case '\r': builder += "\\r"; break;
        default:
          if (byte < 32) {
            AppendUnicodeEscape(builder, byte);
          } else {
            builder += static_cast<char>(byte);
          }
      }
      ++offset;
      continue;
    }
    // An ill-formed sequence comes back with valid false. Its length moves offset past the part
    // that is replaced, so each ill-formed part yields one U+FFFD.
    const Platform::Utf8CodePoint c = Platform::DecodeUtf8At(text, offset);
    if (!escapeUnicode) {
      if (c.valid) {
        builder.append(text.substr(offset, c.length));
      } else {
        // The replacement is written as UTF-8, which keeps the output valid UTF-8 without escaping
        // anything else.
        Platform::AppendUtf8(builder, Platform::ReplacementCharacter);
      }
    } else if (c.value > 0xFFFF) {
      // Worked example: U+1F600 minus 0x10000 is 0xF600. Its top 10 bits, 0x3D, give 0xD83D, and
      // its low 10 bits, 0x200, give 0xDE00.
      const char32_t value = c.value - 0x10000;
      AppendUnicodeEscape(builder, 0xD800 + (value >> 10));
      AppendUnicodeEscape(builder, 0xDC00 + (value & 0x3FF));
    } else {
      AppendUnicodeEscape(builder, c.value);
    }
    offset += c.length;
  }
}

}  // namespace

void AppendStringEscape(std::string& builder, std::string_view text, bool escapeUnicode) {
  const std::size_t first = FindFirstToEscape(text, 0, escapeUnicode);
  if (first == std::string_view::npos) {
    builder.append(text);
    return;
  }
  // The prefix before the first hit is known to need no change, so it is copied unchanged.
  builder.append(text.substr(0, first));
  AppendEscapedFrom(builder, text, first, escapeUnicode);
}

void PerformJsonEscapeWhenNeeded(std::string& builder, std::size_t start, bool escapeUnicode) {
  // A start at or past the end leaves nothing to escape; this also keeps substr from being called
  // with an offset past the end.
  if (start >= builder.size()) return;
  const std::size_t first = FindFirstToEscape(builder, start, escapeUnicode);
  if (first == std::string_view::npos) return;
  // The tail is copied out because AppendEscapedFrom appends to builder while reading the text.
  // Reading from builder itself could see its storage move during the appends.
  const std::string tail = builder.substr(first);
  builder.resize(first);
  AppendEscapedFrom(builder, tail, 0, escapeUnicode);
}

}  // namespace Inkwell::Layouts
