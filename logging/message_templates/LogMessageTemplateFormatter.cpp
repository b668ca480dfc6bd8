/*
 * Renders message templates. Render walks the TemplateEnumerator items, copying literal text and
 * writing holes, and collects the arguments of named holes as MessageTemplateParameters; a
 * template whose first item is a positional hole is instead handed whole to composite formatting.
 * ValueFormatter and ResolveFormatProvider reach the factory through a weak reference and fall
 * back to defaults when it is gone. HasProperties predicts, without rendering, whether a message
 * will capture properties.
 */
#include "logging/message_templates/LogMessageTemplateFormatter.h"

#include <cstdlib>

#include "logging/internal/AppendBuilderCreator.h"
#include "logging/message_templates/TemplateEnumerator.h"
#include "logging/message_templates/ValueFormatter.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Text.h"
#include "platform/Wordings.h"

namespace Inkwell::MessageTemplates {

namespace {

[[noreturn]] void ThrowIndexOutOfRange() { throw Platform::FormatException(Platform::Wordings::FormatIndexOutOfRange); }

// Both a negative index and one past the end throw FormatException: "{2}" with two arguments
// throws.
const Platform::Value& ArgumentAt(std::span<const Platform::Value> parameters, int64_t index) {
  if (index < 0 || static_cast<uint64_t>(index) >= parameters.size()) ThrowIndexOutOfRange();
  return parameters[static_cast<std::size_t>(index)];
}

// Pads what a hole wrote (from holeStart on) to the alignment's width in UTF-16 units: after the
// text for a negative alignment, before it for a positive one.
void RenderPadding(std::string& builder, int32_t alignment, std::size_t holeStart) {
  // The int64 cast lets std::abs handle INT32_MIN without overflow.
  const std::size_t width = static_cast<std::size_t>(std::abs(static_cast<int64_t>(alignment)));
  // Width counts UTF-16 units, so a two-byte UTF-8 "é" counts as one. With alignment -5 and "ab"
  // written, three spaces follow ("ab   "); with +5 they are inserted before it ("   ab").
  const std::size_t written = Platform::Utf16Length(std::string_view(builder).substr(holeStart));
  if (written >= width) return;
  const std::size_t padding = width - written;
  if (alignment < 0) {
    builder.append(padding, ' ');
  } else {
    builder.insert(holeStart, padding, ' ');
  }
}

}  // namespace

Internal::StringBuilderPool& LogMessageTemplateFormatter::BuilderPool() {
  // Never destroyed: buffers may be given back while the process exits.
  static auto* pool = new Internal::StringBuilderPool(Internal::AppendBuilderCreator::PoolCapacity(),
                                                      Internal::AppendBuilderCreator::InitialBuilderCapacity,
                                                      Internal::AppendBuilderCreator::MaxBuilderCapacity);
  return *pool;
}

// Only a formatter taken from the factory is published. The default is not cached, so a formatter
// the factory registers later is still picked up.
std::shared_ptr<IValueFormatter> LogMessageTemplateFormatter::ValueFormatter() const {
  if (std::shared_ptr<IValueFormatter> formatter = valueFormatter_.Load()) return formatter;
  std::shared_ptr<IValueFormatter> formatter;
  if (const std::shared_ptr<const ILogFactoryFormatting> factory = factory_.lock()) formatter = factory->ValueFormatter();
  if (!formatter) return DefaultValueFormatter();  // asked again next time: the factory may register one
  return valueFormatter_.PublishIfEmpty(std::move(formatter));
}

// Precedence: the event's provider first, then the factory's DefaultCulture, then the current
// culture.
Platform::FormatProvider LogMessageTemplateFormatter::ResolveFormatProvider(
    const Platform::FormatProvider* eventProvider) const {
  if (eventProvider != nullptr) return *eventProvider;
  if (const std::shared_ptr<const ILogFactoryFormatting> factory = factory_.lock()) {
    if (const Platform::CultureInfo* culture = factory->DefaultCulture()) return Platform::FormatProvider(*culture);
  }
  return Platform::FormatProvider(Platform::CultureInfo::CurrentCulture());
}

bool LogMessageTemplateFormatter::HasProperties(std::string_view message,
                                                std::span<const Platform::Value> parameters) const {
  // Without arguments nothing can be captured.
  if (parameters.empty()) return false;
  if (!singleTargetOnly_) return true;
  try {
    // Only the first item is parsed. A positional first hole means Render will use composite
    // formatting, so no properties; a literal-only first item counts as capturing.
    TemplateEnumerator items(message);
    return items.MoveNext() && !items.Current().MaybePositionalTemplate();
  } catch (const TemplateParserException&) {
    return false;  // the message will keep its raw text and capture nothing
  }
}

std::optional<LogMessageTemplateFormatter::ParameterList> LogMessageTemplateFormatter::Render(
    std::string_view templateText, const Platform::FormatProvider& formatProvider,
    std::span<const Platform::Value> parameters, std::string& builder) const {
  // Kept so that a restart removes only what this call appended, never the caller's earlier text.
  const std::size_t originalLength = builder.size();
  std::optional<ParameterList> captured;
  std::size_t position = 0;
  std::size_t holeIndex = 0;
  bool firstItem = true;
  TemplateEnumerator items(templateText);
  while (items.MoveNext()) {
    const LiteralHole& item = items.Current();
    if (firstItem) {
      firstItem = false;
      // The first item alone decides this. "{0} {name}" goes entirely to AppendFormatValues, and
      // nullopt means no properties were captured.
      if (!forceTemplateRenderer_ && item.MaybePositionalTemplate()) {
        Platform::AppendFormatValues(builder, formatProvider, templateText, parameters);
        return std::nullopt;
      }
    }
    builder.append(templateText.substr(position, item.Literal.Print));
    position += item.Literal.Print;
    if (!item.HasHole()) {
      ++position;  // the second brace of an escape (or past the end)
      continue;
    }
    position += item.Literal.Skip;
    const Hole& hole = item.Hole;
    const std::size_t holeStart = builder.size();
    // holeIndex counts positional holes written so far, so a later named hole knows whether a
    // restart is needed.
    if (hole.Index != -1 && !captured) {
      ++holeIndex;
      RenderPositionalHole(builder, hole, formatProvider, ArgumentAt(parameters, hole.Index));
    } else {
      // Captured parameters are sized to the argument count; once they exist, every hole,
      // positional ones included, takes the template path. Traced: "{{a}} {0} {name}" with (1,
      // "x") first writes "{a} 1 ", then at {name} cuts back and restarts; "0" is captured as 1
      // and "name" as "x".
      if (!captured) {
        captured.emplace(parameters.size());
        if (holeIndex != 0) {
          // Positional holes were written before this named one: start again in template mode.
          builder.resize(originalLength);
          items = TemplateEnumerator(templateText);
          position = 0;
          holeIndex = 0;
          continue;
        }
      }
      // In template mode arguments are taken in hole order, not by a positional hole's number.
      const Platform::Value& value = ArgumentAt(parameters, static_cast<int64_t>(holeIndex));
      (*captured)[holeIndex++] = MessageTemplateParameter(hole.Name, value, hole.Format, hole.CaptureType);
      RenderTemplateHole(builder, hole, formatProvider, value);
    }
    if (hole.Alignment != 0) RenderPadding(builder, hole.Alignment, holeStart);
  }
  // Shrinks the list to the holes seen: three arguments and two holes give two parameters. More
  // holes than arguments have already thrown in ArgumentAt.
  if (captured && holeIndex != captured->size()) captured->resize(holeIndex);
  return captured;
}

void LogMessageTemplateFormatter::RenderPositionalHole(std::string& builder, const Hole& hole,
                                                       const Platform::FormatProvider& formatProvider,
                                                       const Platform::Value& value) const {
  // A Serialize capture always takes the template path, and so does null unless it is Stringify,
  // which makes a null print as "NULL".
  if (hole.CaptureType == CaptureType::Serialize || (value.IsNull() && hole.CaptureType != CaptureType::Stringify)) {
    RenderTemplateHole(builder, hole, formatProvider, value);
    return;
  }
  const std::string_view format = hole.Format ? std::string_view(*hole.Format) : std::string_view();
  MessageTemplates::ValueFormatter::FormatToString(value, format, &formatProvider, builder);
}

void LogMessageTemplateFormatter::RenderTemplateHole(std::string& builder, const Hole& hole,
                                                     const Platform::FormatProvider& formatProvider,
                                                     const Platform::Value& value) const {
  const std::string_view format = hole.Format ? std::string_view(*hole.Format) : std::string_view();
  // Stringify is checked before null, so a null is still formatted inside the quotes.
  if (hole.CaptureType == CaptureType::Stringify) {
    builder += '"';
    MessageTemplates::ValueFormatter::FormatToString(value, format, &formatProvider, builder);
    builder += '"';
    return;
  }
  if (value.IsNull()) {
    builder += "NULL";
    return;
  }
  // The capture type is passed on so that the value formatter can treat Serialize differently from
  // Normal.
  ValueFormatter()->FormatValue(value, format, hole.CaptureType, &formatProvider, builder);
}

}  // namespace Inkwell::MessageTemplates
