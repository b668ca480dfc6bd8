// The message template parser and renderer on arbitrary templates. The first byte chooses how many
// arguments are passed (0 to 7, of mixed kinds: text, numbers, null, a list, a boolean) and whether
// template rendering is forced; the rest is the template. Parsing and rendering may raise only
// TemplateParserException and FormatException; the items must stay inside the template, holes
// within the alignment limit, and the captured parameters no more than the arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "logging/message_templates/LogMessageTemplateFormatter.h"
#include "logging/message_templates/TemplateEnumerator.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/TypeOf.h"
#include "platform/Value.h"

using Inkwell::MessageTemplates::LogMessageTemplateFormatter;
using Inkwell::MessageTemplates::TemplateEnumerator;
using Inkwell::MessageTemplates::TemplateParserException;

namespace {

// Walks the items as rendering does, adding up the padding the holes ask for (also when parsing
// stops with an error part way).
void CheckItems(std::string_view text, int64_t& padding) {
  TemplateEnumerator items(text);
  std::size_t position = 0;
  while (items.MoveNext()) {
    const auto& item = items.Current();
    position += item.Literal.Print;
    if (position > text.size()) std::abort();
    if (!item.HasHole()) {
      ++position;
      continue;
    }
    position += item.Literal.Skip;
    if (position > text.size()) std::abort();
    const auto& hole = item.Hole;
    if (hole.Alignment <= -TemplateEnumerator::kAlignmentLimit || hole.Alignment >= TemplateEnumerator::kAlignmentLimit) {
      std::abort();
    }
    if (hole.Index < -1) std::abort();
    padding += hole.Alignment < 0 ? -int64_t{hole.Alignment} : hole.Alignment;
  }
  if (position < text.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1024) return 0;
  const unsigned argumentCount = data[0] & 7;
  const bool force = (data[0] & 8) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  int64_t padding = 0;
  try {
    CheckItems(text, padding);
  } catch (const TemplateParserException& e) {
    if (e.Index() > text.size() || e.Template() != text) std::abort();
  } catch (...) {
    std::abort();
  }

  static const std::vector<Platform::Value> kArguments{
      Platform::Value("text"),
      Platform::Value(-42),
      Platform::Value(),
      Platform::Value(1.5),
      Platform::Value::From(std::vector<int>{1, 2}),
      Platform::Value("\xF0\x9F\x98\x80"),
      Platform::Value(true),
  };
  // Holes may each pad up to a million blanks: keep every run small.
  if (padding > 100000) return 0;
  static const auto* automatic = new LogMessageTemplateFormatter({}, false, false);
  static const auto* forced = new LogMessageTemplateFormatter({}, true, false);
  const LogMessageTemplateFormatter& formatter = force ? *forced : *automatic;
  const std::span<const Platform::Value> arguments(kArguments.data(), argumentCount);
  std::string output = "prefix";
  try {
    const auto captured =
        formatter.Render(text, Platform::FormatProvider(Platform::CultureInfo::InvariantCulture()), arguments, output);
    if (captured && captured->size() > arguments.size()) std::abort();
    if (output.compare(0, 6, "prefix") != 0) std::abort();
  } catch (const TemplateParserException&) {
  } catch (const Platform::FormatException&) {
  } catch (...) {
    std::abort();
  }
  return 0;
}
