/*
 * Implements the length wrappers, which measure text in UTF-16 code units. Padding, left, right
 * and substring first render the inner layout into the shared builder. They then pad or cut only
 * the tail that starts at startLength, so text already in the builder before it stays untouched.
 * Their string-only Transform throws NotSupportedException. WrapLine works on a whole text through
 * Transform instead, putting the platform newline between its pieces.
 */
#include "logging/layouts/LengthWrappers.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "platform/Exception.h"
#include "platform/Text.h"

namespace Inkwell::LayoutRenderers::Wrappers {
namespace {

// The view aliases the builder, so any later change to builder invalidates it.
std::string_view TailOf(const std::string& builder, std::size_t startLength) {
  return std::string_view(builder).substr(startLength);
}

// Replaces the builder's tail from startLength on with `part` (a text of its own, never a view of
// the builder).
void ReplaceTail(std::string& builder, std::size_t startLength, const std::string& part) {
  builder.replace(startLength, std::string::npos, part);
}

// A code point above U+FFFF needs a surrogate pair in UTF-16, so it counts as two units.
std::size_t Utf16Width(char32_t character) noexcept { return character > 0xFFFF ? 2 : 1; }

}  // namespace

void PaddingLayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                           std::size_t startLength) {
  Inner()->Render(logEvent, builder);
  if (padding_ == 0) return;
  if (padding_ == INT32_MIN) throw Platform::OverflowException();  // its absolute value does not fit
  // This is the absolute value of Padding. For example, Padding -5 gives width 5 with the pad on
  // the right.
  const std::size_t width = static_cast<std::size_t>(padding_ < 0 ? -padding_ : padding_);
  std::size_t length = Platform::Utf16Length(TailOf(builder, startLength));
  if (length < width) {
    std::string pad;
    Platform::AppendUtf8(pad, padCharacter_);
    std::string padding;
    // Pad characters are added until the count reaches width, so a two-unit pad character can
    // overshoot by one. For example, length 4, width 5 and an emoji pad character end at 6 units.
    for (std::size_t units = length; units < width; units += Utf16Width(padCharacter_)) padding += pad;
    if (padding_ < 0) {
      builder += padding;
    } else {
      // A positive Padding puts the pad in front of the inner text at startLength, not at the
      // start of the builder.
      builder.insert(startLength, padding);
    }
    return;
  }
  // Without FixedLength, or when the text already equals the width, a longer text is kept whole.
  if (fixedLength_ && length > width) {
    const std::string_view part = TailOf(builder, startLength);
    // `kept` is a separate string because ReplaceTail must not be given a view into the builder it
    // rewrites. For example, width 3 over "abcdef" keeps "def" with Right alignment and "abc" with
    // Left.
    const std::string kept = alignmentOnTruncation_ == PaddingHorizontalAlignment::Right
                                 ? Platform::Utf16Suffix(part, width)
                                 : Platform::Utf16Prefix(part, width);
    ReplaceTail(builder, startLength, kept);
  }
}

std::string PaddingLayoutRendererWrapper::Transform(std::string) { throw Platform::NotSupportedException(); }

void LeftLayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                        std::size_t startLength) {
  // The inner layout is not rendered at all, so nothing is appended.
  if (length_ <= 0) return;
  Inner()->Render(logEvent, builder);
  const std::string_view part = TailOf(builder, startLength);
  // The text is cut only when it is longer than Length. For example, Length 2 over "abcdef" keeps
  // "ab".
  if (Platform::Utf16Length(part) > static_cast<std::size_t>(length_)) {
    ReplaceTail(builder, startLength, Platform::Utf16Prefix(part, static_cast<std::size_t>(length_)));
  }
}

std::string LeftLayoutRendererWrapper::Transform(std::string) { throw Platform::NotSupportedException(); }

void RightLayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                         std::size_t startLength) {
  if (length_ <= 0) return;
  Inner()->Render(logEvent, builder);
  const std::string_view part = TailOf(builder, startLength);
  if (Platform::Utf16Length(part) > static_cast<std::size_t>(length_)) {
    ReplaceTail(builder, startLength, Platform::Utf16Suffix(part, static_cast<std::size_t>(length_)));
  }
}

std::string RightLayoutRendererWrapper::Transform(std::string) { throw Platform::NotSupportedException(); }

void SubstringLayoutRendererWrapper::RenderInnerAndTransform(const LogEventInfo& logEvent, std::string& builder,
                                                             std::size_t startLength) {
  // Only an explicit Length of 0 skips rendering; an unset Length compares unequal to 0 and goes
  // on.
  if (length_ == 0) return;
  Inner()->Render(logEvent, builder);
  const std::string_view part = TailOf(builder, startLength);
  const auto units = static_cast<int64_t>(Platform::Utf16Length(part));
  // An empty inner text has nothing to cut.
  if (units == 0) return;
  // 64-bit arithmetic: start + Length cannot overflow, so a Length past the end takes the rest.
  const int64_t start = start_ >= 0 ? std::min<int64_t>(start_, units) : std::max<int64_t>(units + start_, 0);
  // For example, start 2 with Length INT32_MAX over 6 units takes the rest, 4 units. Start 1 with
  // Length -1 gives -1, which clears the tail.
  const int64_t length = length_ && start + *length_ < units ? *length_ : units - start;
  if (length <= 0) {
    // This drops everything the inner layout appended.
    builder.resize(startLength);
  } else if (start > 0 || length < units) {
    // The tail is rewritten only when the window is not the whole text.
    ReplaceTail(builder, startLength,
                Platform::Utf16Substring(part, static_cast<std::size_t>(start), static_cast<std::size_t>(length)));
  }
}

std::string SubstringLayoutRendererWrapper::Transform(std::string) { throw Platform::NotSupportedException(); }

std::string WrapLineLayoutRendererWrapper::Transform(std::string text) {
  // A WrapLine of 0 or less leaves the text as it is.
  if (wrapLine_ <= 0) return text;
  const auto width = static_cast<std::size_t>(wrapLine_);
  // A text that fits is returned unchanged, with no newline added.
  if (Platform::Utf16Length(text) <= width) return text;
  std::string wrapped;
  // Reserves room for roughly one newline per full piece.
  wrapped.reserve(text.size() + text.size() / width * Platform::NewLine.size());
  std::size_t units = 0;  // in the current piece
  for (const Platform::Utf8CodePoint c : Platform::CodePoints(text)) {
    const std::size_t characterUnits = Utf16Width(c.value);
    // A character that would cross the width starts the next piece (a pair moves whole).
    if (units > 0 && units + characterUnits > width) {
      wrapped += Platform::NewLine;
      units = 0;
    }
    if (c.valid) {
      wrapped.append(text, c.offset, c.length);
    } else {
      // A byte sequence that does not decode is written as the replacement character.
      Platform::AppendUtf8(wrapped, Platform::ReplacementCharacter);
    }
    units += characterUnits;
  }
  return wrapped;
}

}  // namespace Inkwell::LayoutRenderers::Wrappers
