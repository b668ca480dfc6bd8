/*
 * Implements the scope-context renderers: each reads the rendering thread's ScopeContext when
 * Append runs and writes into the builder. The nested-states renderer picks a window of the state
 * list, then writes each state plainly or, with format "@", as a bracketed serialised list in
 * which text-keyed dictionaries with unique names become objects. The property renderer looks up
 * one named property. The indent renderer repeats a rendered layout once per nested state. The
 * timing renderer writes the innermost or outermost scope's duration as a start time, as a
 * formatted span, or as milliseconds.
 */
#include "logging/layouts/ScopeRenderers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/ScopeContext.h"
#include "logging/internal/AppendBuilderCreator.h"
#include "logging/layouts/SimpleLayout.h"
#include "logging/message_templates/CaptureType.h"
#include "logging/time/TimeSource.h"
#include "platform/Collections.h"
#include "platform/Format.h"

namespace Inkwell::LayoutRenderers {

// ---- scopenested ----------------------------------------------------------------------------------

void ScopeContextNestedStatesLayoutRenderer::SetSeparator(std::string value) {
  // The separator is evaluated as a layout at once, because rendering only reads
  // resolvedSeparator_. InitializeLayoutRenderer evaluates it again, so either call order leaves
  // the resolved text in step with separator_.
  resolvedSeparator_ = Layouts::SimpleLayout::Evaluate(value, LoggingConfiguration(), nullptr, false);
  separator_ = std::move(value);
}

void ScopeContextNestedStatesLayoutRenderer::InitializeLayoutRenderer() {
  resolvedSeparator_ = Layouts::SimpleLayout::Evaluate(separator_, LoggingConfiguration(), nullptr, std::nullopt);
}

void ScopeContextNestedStatesLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  // TopFrames 1 peeks only the most recent state, without copying the list. A null state writes
  // nothing, and this path writes no brackets even with "@".
  if (topFrames_ == 1) {
    const Platform::Value state = ScopeContext::PeekNestedState();
    if (!state.IsNull()) AppendFormattedValue(builder, logEvent, state, format_, culture_);
    return;
  }
  // Copies the whole list, in which index 0 is the most recent state; an empty list writes
  // nothing.
  const std::vector<Platform::Value> states = ScopeContext::GetAllNestedStateList();
  if (states.empty()) return;
  // The window is computed in 64 bits, so count - min(count, BottomFrames) cannot overflow for any
  // int32 option value.
  const auto count = static_cast<int64_t>(states.size());
  int64_t end = count;
  int64_t start = 0;
  // TopFrames wins when both options are set; -1 means unset for either of them.
  if (topFrames_ != -1) {
    end = std::min<int64_t>(count, topFrames_);
  } else if (bottomFrames_ != -1) {
    start = count - std::min<int64_t>(count, bottomFrames_);
  }
  // Example with three states: TopFrames -2 gives end = min(3, -2) = -2, and BottomFrames -5 gives
  // start = 3 - (-5) = 8. Both fail end > start, so nothing is written.
  if (start < 0 || end > count || end <= start) return;

  const bool structured = format_ == "@";
  std::string itemSeparator;
  if (structured) {
    // With the default single space, items are joined by ", "; otherwise by a comma and the
    // separator, so "|" gives ",|" and "" gives ",". The separator also pads the inside of the
    // brackets.
    itemSeparator = resolvedSeparator_ == " " ? std::string(", ") : "," + resolvedSeparator_;
    builder += '[';
    builder += resolvedSeparator_;
  }
  // Walks from end - 1 down to start, which is from the oldest selected state to the newest. The
  // separator goes before every state except the first one written.
  for (int64_t index = end - 1; index >= start; --index) {
    const Platform::Value& state = states[static_cast<std::size_t>(index)];
    if (structured) {
      if (index != end - 1) builder += itemSeparator;
      // The item separator is passed on so that pairs inside an object are joined the same way as
      // the states.
      AppendStructured(builder, logEvent, state, itemSeparator);
    } else {
      if (index != end - 1) builder += resolvedSeparator_;
      AppendPlain(builder, logEvent, state);
    }
  }
  if (structured) {
    builder += resolvedSeparator_;
    builder += ']';
  }
}

void ScopeContextNestedStatesLayoutRenderer::AppendPlain(std::string& builder, const LogEventInfo& logEvent,
                                                         const Platform::Value& state) {
  // Without Format, text states are copied unchanged and skip the formatter. Any other state, or
  // any state once Format is set, goes through AppendFormattedValue.
  if (format_.empty()) {
    if (const std::string* text = state.TryGet<std::string>()) {
      builder += *text;
      return;
    }
  }
  AppendFormattedValue(builder, logEvent, state, format_, culture_);
}

bool ScopeContextNestedStatesLayoutRenderer::AppendSerialized(std::string& builder, const LogEventInfo& logEvent,
                                                              const Platform::Value& value) {
  // A null Culture falls back to the invariant culture. The formatter gets no format string and
  // the Serialize capture, and its result tells callers whether to roll back.
  const Platform::CultureInfo& culture = culture_ != nullptr ? *culture_ : Platform::CultureInfo::InvariantCulture();
  (void)logEvent;
  const Platform::FormatProvider provider(culture);
  return ValueFormatter()->FormatValue(value, {}, MessageTemplates::CaptureType::Serialize, &provider, builder);
}

namespace {

// The entries of a state that is a dictionary keyed by text with unique names, else nullopt.
std::optional<std::vector<std::pair<Platform::Value, Platform::Value>>> UniqueNamedEntries(const Platform::Value& state) {
  // Only dictionaries that report text keys can become objects; for any other state the caller
  // serialises the state whole.
  const auto dictionary = state.AsObjectOf<Platform::IDictionary>();
  if (!dictionary || !dictionary->HasTextKeys()) return std::nullopt;
  std::vector<std::pair<Platform::Value, Platform::Value>> entries = dictionary->GetEntries();
  // A map from names to values qualifies at once; a list of pairs when its names are unique.
  if (std::dynamic_pointer_cast<Platform::KeyValueList>(dictionary) == nullptr || entries.size() < 2) return entries;
  // Lists of more than 10 pairs are serialised whole. Up to 10 names are compared pairwise by
  // their text, which is at most 45 comparisons.
  if (entries.size() > 10) return std::nullopt;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      // One repeated name, such as two "k" pairs, makes the caller serialise the whole state
      // instead.
      if (entries[i].first.ToString() == entries[j].first.ToString()) return std::nullopt;
    }
  }
  return entries;
}

}  // namespace

void ScopeContextNestedStatesLayoutRenderer::AppendStructured(std::string& builder, const LogEventInfo& logEvent,
                                                              const Platform::Value& state,
                                                              const std::string& itemSeparator) {
  const auto entries = UniqueNamedEntries(state);
  if (!entries) {
    // If serialisation fails, whatever the formatter wrote after mark is cut off.
    const std::size_t mark = builder.size();
    if (!AppendSerialized(builder, logEvent, state)) builder.resize(mark);
    return;
  }
  builder += '{';
  builder += resolvedSeparator_;
  // first stays true until a pair has been written in full, so skipped pairs never produce a
  // leading separator.
  bool first = true;
  for (const auto& [name, value] : *entries) {
    // A null or empty name drops the pair, like the "" entry in the structured test.
    const std::string nameText = name.IsNull() ? std::string() : name.ToString();
    if (nameText.empty()) continue;
    // mark is taken before the separator, so a pair whose name or value fails is removed together
    // with its separator.
    const std::size_t mark = builder.size();
    if (!first) builder += itemSeparator;
    if (!AppendSerialized(builder, logEvent, Platform::Value(nameText))) {
      builder.resize(mark);
      continue;
    }
    builder += ": ";
    if (!AppendSerialized(builder, logEvent, value)) {
      builder.resize(mark);
      continue;
    }
    first = false;
  }
  // The braces are padded by the separator, giving "{ " and " }" with the default space.
  builder += resolvedSeparator_;
  builder += '}';
}

// ---- scopeproperty --------------------------------------------------------------------------------

void ScopeContextPropertyLayoutRenderer::InitializeLayoutRenderer() {
  // An empty Item is rejected when the renderer is initialised, not when it renders.
  if (item_.empty()) {
    throw InkwellConfigurationException(
        "ScopeProperty-LayoutRenderer Item-property must be assigned. Lookup blank value not supported.");
  }
}

void ScopeContextPropertyLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  // A missing property writes nothing. The test finds RequestId by "requestid", so the lookup
  // ignores case.
  const std::optional<Platform::Value> value = ScopeContext::TryGetProperty(item_);
  if (value) AppendFormattedValue(builder, logEvent, *value, format_, culture_);
}

std::optional<std::string> ScopeContextPropertyLayoutRenderer::GetFormattedString(const LogEventInfo& logEvent) {
  // With "@" no direct text is offered, so callers use Append. Otherwise the direct text is
  // Append's output into a fresh string, so both paths agree, as RendererTestSupport::Render
  // checks.
  if (format_ == "@") return std::nullopt;
  std::string text;
  Append(text, logEvent);
  return text;
}

// ---- scopeindent ----------------------------------------------------------------------------------

ScopeContextIndentLayoutRenderer::ScopeContextIndentLayoutRenderer() : indent_(Layouts::Layout::FromLiteral("  ")) {}

void ScopeContextIndentLayoutRenderer::InitializeLayoutRenderer() {
  // The constructor's default is the literal two spaces. A null indent set through SetIndent is
  // skipped here, and Append then writes nothing.
  if (indent_) indent_->Initialize(LoggingConfiguration());
}

void ScopeContextIndentLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  if (!indent_) return;
  // The depth counts nested states only, not properties. The indent is rendered once and repeated,
  // so three states with "  " give six spaces.
  const std::size_t depth = ScopeContext::GetAllNestedStateList().size();
  if (depth == 0) return;
  const std::string indent = indent_->Render(logEvent);
  for (std::size_t level = 0; level < depth; ++level) builder += indent;
}

// ---- scopetiming ----------------------------------------------------------------------------------

void ScopeContextTimingLayoutRenderer::AppendMilliseconds(std::string& builder, Platform::TimeSpan duration,
                                                          const Platform::CultureInfo& culture) {
  // Negative durations clamp to zero. A millisecond is 10,000 ticks, so 15,000 ticks is 1.5 ms.
  const int64_t ticks = std::max<int64_t>(duration.Ticks(), 0);
  constexpr int64_t kTicksPerMillisecond = 10'000;
  // Other cultures use "0.###" with their own decimal mark and rounding: 15,000 ticks under it-IT
  // gives "1,5", and 12,345,678 ticks gives "1234,568".
  if (!culture.IsInvariant()) {
    builder += Platform::Format(culture, "{0:0.###}", static_cast<double>(ticks) / kTicksPerMillisecond);
    return;
  }
  char digits[24];
  // Twenty-four bytes hold any non-negative int64 in decimal, which is at most 19 digits.
  const std::to_chars_result whole = std::to_chars(digits, digits + sizeof digits, ticks / kTicksPerMillisecond);
  builder.append(digits, whole.ptr);
  // Truncates instead of rounding: 12,345,678 ticks leaves 5,678, and 5,678 / 10 = 567 gives
  // "1234.567"; 10 ticks gives 1, which is "0.001".
  const int64_t fraction = (ticks % kTicksPerMillisecond) / 10;  // thousandths of a millisecond
  // A zero fraction writes ".0", so 120,000 ticks prints "12.0".
  if (fraction == 0) {
    builder += ".0";
    return;
  }
  char thousandths[8];
  // %03d pads to three digits (500 is ".500", 1 is ".001"). The fraction is below 1000, so eight
  // bytes hold the dot, the digits and the terminator.
  std::snprintf(thousandths, sizeof thousandths, ".%03d", static_cast<int>(fraction));
  builder += thousandths;
}

void ScopeContextTimingLayoutRenderer::Append(std::string& builder, const LogEventInfo& logEvent) {
  std::optional<Platform::TimeSpan> duration =
      currentScope_ ? ScopeContext::PeekInnerNestedDuration() : ScopeContext::PeekOuterNestedDuration();
  if (!duration) return;
  if (duration->Ticks() < 0) duration = Platform::TimeSpan::Zero();
  if (startTime_) {
    // The start is the time source's current time minus the duration, formatted as a date with
    // Format and Culture.
    const Platform::DateTime start = Time::TimeSource::Current()->Time() - *duration;
    AppendFormattedValue(builder, logEvent, Platform::Value(start), format_, culture_);
  } else if (!format_.empty()) {
    AppendFormattedValue(builder, logEvent, Platform::Value(*duration), format_, culture_);
  } else {
    // The milliseconds form uses the culture GetCulture picks from the event and the Culture
    // option.
    AppendMilliseconds(builder, *duration, GetCulture(logEvent, culture_));
  }
}

}  // namespace Inkwell::LayoutRenderers
