/*
 * Tests the template formatter's rendering, parameter capture, provider choice, lazy
 * value-formatter fetching, event members and HasProperties, and also covers the string formatter
 * and the default-formatter accessor. Formatting builds each formatter over a fake factory whose
 * value formatter sends '@' holes to a stub JSON converter, so "json(...)" shows up in the
 * expected text. Describe reduces a captured list to one comparable string. RenderCase rows drive
 * Render through a single loop, and each row gets a freshly made formatter.
 */
#include "logging/message_templates/LogMessageTemplateFormatter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logging/message_templates/LogMessageStringFormatter.h"
#include "logging/message_templates/ValueFormatter.h"
#include "platform/CultureInfo.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Wordings.h"
#include "testing/ExpectedError.h"
#include "testing/LogFormattingDoubles.h"

namespace {

using Inkwell::MessageTemplates::CaptureType;
using Inkwell::MessageTemplates::LogMessageStringFormatter;
using Inkwell::MessageTemplates::LogMessageTemplateFormatter;
using Inkwell::MessageTemplates::MessageTemplateParameter;
using Inkwell::MessageTemplates::ValueFormatter;
using Platform::CultureInfo;
using Platform::FormatProvider;
using Platform::Value;
using TestSupport::ExpectedError;

using ParameterList = std::vector<MessageTemplateParameter>;

// "name=value[:format][#capture]" joined by "; ", the capture shown only when not Normal.
std::string Describe(const std::optional<ParameterList>& parameters) {
  // A nullopt result prints "none", which keeps "no named hole met" distinct from an empty list;
  // an empty list prints as "" and the event test relies on that difference.
  if (!parameters) return "none";
  std::string text;
  for (const MessageTemplateParameter& parameter : *parameters) {
    if (!text.empty()) text += "; ";
    const Value& value = parameter.Value();
    // Collections print as a placeholder. Other values are written with no format under the
    // invariant culture, so the expected strings do not depend on the machine's culture.
    text += parameter.Name() + "=" +
            (Inkwell::MessageTemplates::IsCollectionValue(value) ? "[collection]"
                                                                 : value.ToString({}, CultureInfo::InvariantCulture()));
    if (parameter.Format()) text += ":" + *parameter.Format();
    // The capture kind prints as its integer. The table's rows show '@' holes as #2 and '$' holes
    // as #3.
    if (parameter.CaptureType() != CaptureType::Normal) text += "#" + std::to_string(static_cast<int>(parameter.CaptureType()));
  }
  return text;
}

// A factory whose value formatter serializes through the stub JSON converter.
struct Formatting {
  // The stub converter and a ValueFormatter built on this same factory are registered here, so
  // formatters made from it render '@' holes through the stub.
  Formatting() {
    factory->jsonConverter = json;
    factory->valueFormatter = std::make_shared<ValueFormatter>(factory, false);
  }
  // Each call builds a new formatter over the shared factory, so every formatter starts without a
  // fetched value formatter.
  LogMessageTemplateFormatter Make(bool force, bool singleTarget = false) const {
    return LogMessageTemplateFormatter(factory, force, singleTarget);
  }
  std::shared_ptr<TestSupport::FakeFormattingFactory> factory = std::make_shared<TestSupport::FakeFormattingFactory>();
  std::shared_ptr<TestSupport::StubJsonConverter> json = std::make_shared<TestSupport::StubJsonConverter>();
};

// A hole with no argument raises this error; the row for "{a} {b} {c}" with two arguments is one
// example.
const ExpectedError kIndexOutOfRange{"System.FormatException", Platform::Wordings::FormatIndexOutOfRange};
// This is raised when composite formatting meets a named hole, as in "{0} {user}" without forcing.
const ExpectedError kBadFormat{"System.FormatException", Platform::Wordings::FormatInvalidString};
// This is raised when a hole's index or alignment overflows the integer the parser reads, as in
// 99999999999 or 2000000000.
const ExpectedError kBadInteger{"Inkwell.MessageTemplates.TemplateParserException", "An integer is expected"};

struct RenderCase {
  const char* templateText;
  std::vector<Value> arguments;
  bool force;
  // The expected output is compared after the "<" the loop writes first.
  const char* output;      // with a null error
  const char* parameters;  // Describe() of the result
  std::optional<ExpectedError> error;
};

TEST(LogMessageTemplateFormatter, RendersTemplatesAndCapturesParameters) {
  // The echo value writes its format text and culture inside brackets, so the format a hole passes
  // to it becomes visible.
  const Value echo(std::make_shared<TestSupport::FormatEcho>());
  const Value dict(std::make_shared<Platform::KeyValueList>(
      std::vector<std::pair<Value, Value>>{{Value("a"), Value(1)}, {Value("b"), Value(2)}}));
  // The rows with this text check that alignment counts UTF-16 units: a width of -5 leaves three
  // blanks, so this character counts as two units.
  const std::string emoji = "\xF0\x9F\x98\x80";
  // The table keeps pointers: these texts live as long as it does.
  const std::string emojiPadded = emoji + "   |";
  const std::string emojiParameters = "count=" + emoji;
  // Rows that start with a normal positional hole go to the platform's composite formatting, so
  // "{0} {user}" fails unforced but restarts in template mode when forced. With '$' the template
  // path is taken even unforced. A null under "{0}" gives "" through composite formatting and
  // "NULL" through the template path. In "{x} {5}" the second hole takes the second argument as
  // parameter "5".
  const RenderCase cases[] = {
      {"Hello {name}", {"World"}, false, "Hello World", "name=World", {}},
      {"Hello", {"World"}, false, "Hello", "none", {}},
      {"", {1}, false, "", "none", {}},
      {"{{literal}} {x}", {1}, false, "{literal} 1", "x=1", {}},
      // Positional first: composite formatting as a whole, nothing captured.
      {"{0} and {1}", {1, 2}, false, "1 and 2", "none", {}},
      {"{0} and {1}", {1, 2}, true, "1 and 2", "none", {}},
      {"{1,-3}|{0:X2}", {255, "a"}, false, "a  |FF", "none", {}},
      // A named hole after a positional one restarts in template mode: holes take arguments in order.
      {"{0} {user}", {"a", "b"}, true, "a b", "0=a; user=b", {}},
      {"{0 } {user}", {"a", "b"}, true, "a b", "0 =a; user=b", {}},
      {"{1} {user}", {"a", "b"}, true, "a b", "1=a; user=b", {}},
      {"{0} {user}", {"a", "b"}, false, "", "", kBadFormat},
      {"{$0} {user}", {"a", "b"}, false, "\"a\" b", "0=a#3; user=b", {}},
      // Capture kinds.
      {"{@order}", {"x"}, false, "json(x)", "order=x#2", {}},
      {"{$order}", {"x"}, false, "\"x\"", "order=x#3", {}},
      {"{$order}", {nullptr}, false, "\"\"", "order=#3", {}},
      {"{order}", {nullptr}, false, "NULL", "order=", {}},
      {"{order}", {dict}, false, "a=1, b=2", "order=[collection]", {}},
      {"{flag} {$flag}", {true, true}, false, "true \"True\"", "flag=True; flag=True#3", {}},
      // Positional holes on the template path: text form, but null and '@' through the value formatter.
      {"{0}", {nullptr}, true, "NULL", "none", {}},
      {"{0}", {nullptr}, false, "", "none", {}},
      {"{$0}", {"x"}, false, "x", "none", {}},
      {"{@0}", {5}, false, "json(5)", "none", {}},
      // Alignment pads in UTF-16 units.
      {"{count,5}|", {42}, false, "   42|", "count=42", {}},
      {"{count,-5}|", {42}, false, "42   |", "count=42", {}},
      {"{count,5}|", {"\xC3\xA9"}, false, "    \xC3\xA9|", "count=\xC3\xA9", {}},
      {"{count,-5}|", {emoji}, false, emojiPadded.c_str(), emojiParameters.c_str(), {}},
      {"{count,2}", {"long"}, false, "long", "count=long", {}},
      {"{0,4}", {7}, true, "   7", "none", {}},
      // Formats reach the value's own formatting; "}}" in a format is one brace.
      {"{date:yyyy-MM-dd}", {Platform::DateTime(2024, 2, 29)}, false, "2024-02-29", "date=02/29/2024 00:00:00:yyyy-MM-dd", {}},
      {"{v:a}}b}", {echo}, false, "[a}b|]", "v=[|]:a}b", {}},
      // More arguments than holes: the list is cut to the holes.
      {"{a} {b}", {1, 2, 3}, false, "1 2", "a=1; b=2", {}},
      // Missing arguments and unparsable templates.
      {"{a} {b} {c}", {1, 2}, false, "", "", kIndexOutOfRange},
      {"{0} {1}", {1}, true, "", "", kIndexOutOfRange},
      {"{0} {1}", {1}, false, "", "", kIndexOutOfRange},
      {"{x} {5}", {1, 2}, false, "1 2", "x=1; 5=2", {}},
      {"{99999999999}", {1}, false, "", "", kBadInteger},
      {"{a,2000000000}", {1}, false, "", "", kBadInteger},
  };
  Formatting formatting;
  const FormatProvider invariant(CultureInfo::InvariantCulture());
  // Every row gets its own formatter, so one row's cached value formatter or thrown error cannot
  // leak into the next.
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(std::string(c.templateText) + (c.force ? " (forced)" : ""));
    const LogMessageTemplateFormatter formatter = formatting.Make(c.force);
    // The leading "<" shows that Render appends to the builder rather than replacing its contents.
    std::string text = "<";
    std::optional<ParameterList> captured;
    if (c.error) {
      // For error rows only the exception is checked; the partial output Render leaves behind is
      // not compared.
      EXPECT_TRUE(TestSupport::Raises(*c.error, [&] { formatter.Render(c.templateText, invariant, c.arguments, text); }));
      continue;
    }
    captured = formatter.Render(c.templateText, invariant, c.arguments, text);
    EXPECT_EQ(text, std::string("<") + c.output);
    EXPECT_EQ(Describe(captured), c.parameters);
  }
}

// Under it-IT, 1.5 renders with a decimal comma. The echo shows the culture name, proving the
// given provider reaches the value's own formatting both on the template path and on the composite
// path at 304.
TEST(LogMessageTemplateFormatter, FormatsUnderTheProviderItIsGiven) {
  Formatting formatting;
  const LogMessageTemplateFormatter formatter = formatting.Make(false);
  const FormatProvider italian(CultureInfo::GetCultureInfo("it-IT"));
  const std::vector<Value> arguments{1.5, 1.5, Value(std::make_shared<TestSupport::FormatEcho>())};
  std::string text;
  formatter.Render("{a} {b:F2} {c:x}", italian, arguments, text);
  EXPECT_EQ(text, "1,5 1,50 [x|it-IT]");
  text.clear();
  formatter.Render("{0} {1:F2}", italian, arguments, text);
  EXPECT_EQ(text, "1,5 1,50");
}

TEST(LogMessageTemplateFormatter, ChoosesTheProviderFromEventThenFactoryThenCurrentCulture) {
  Formatting formatting;
  const LogMessageTemplateFormatter formatter = formatting.Make(false);
  const FormatProvider german(CultureInfo::GetCultureInfo("de-DE"));
  // Cultures are compared by address, so this checks that the event's provider is the one used,
  // not merely an equal culture.
  EXPECT_EQ(&formatter.ResolveFormatProvider(&german).Culture(), &german.Culture());
  EXPECT_EQ(&formatter.ResolveFormatProvider(nullptr).Culture(), &CultureInfo::CurrentCulture());
  // The default culture is set after the formatter is built and still takes effect, so the factory
  // is consulted on each resolve while an event's own provider still wins at 316.
  formatting.factory->defaultCulture = &CultureInfo::GetCultureInfo("fr-FR");
  EXPECT_EQ(formatter.ResolveFormatProvider(nullptr).Culture().Name(), "fr-FR");
  EXPECT_EQ(&formatter.ResolveFormatProvider(&german).Culture(), &german.Culture());

  // Without its factory the formatter falls back to the current culture and the library's value formatter.
  const LogMessageTemplateFormatter orphan(std::weak_ptr<const Inkwell::ILogFactoryFormatting>(), false, false);
  EXPECT_EQ(&orphan.ResolveFormatProvider(nullptr).Culture(), &CultureInfo::CurrentCulture());
  EXPECT_EQ(orphan.ValueFormatter(), Inkwell::DefaultValueFormatter());
}

TEST(LogMessageTemplateFormatter, FetchesTheFactoryValueFormatterOnceRegistered) {
  Formatting formatting;
  auto registered = formatting.factory->valueFormatter;
  // The factory starts with no value formatter, so the first fetch finds none.
  formatting.factory->valueFormatter = nullptr;
  const LogMessageTemplateFormatter formatter = formatting.Make(false);
  // With nothing registered, the library default is returned and nothing is cached, so the next
  // call asks again.
  EXPECT_EQ(formatter.ValueFormatter(), Inkwell::DefaultValueFormatter());
  formatting.factory->valueFormatter = registered;
  EXPECT_EQ(formatter.ValueFormatter(), registered);
  formatting.factory->valueFormatter = std::make_shared<ValueFormatter>(formatting.factory, true);
  // The third call is answered from the kept pointer, even though the factory now offers a
  // different formatter.
  EXPECT_EQ(formatter.ValueFormatter(), registered);  // kept once fetched
  // Two requests were made: the first found nothing and the second found the registered formatter;
  // the third call never reached the factory.
  EXPECT_EQ(formatting.factory->valueFormatterRequests.load(), 2);
}

// The smallest event the formatters' Event templates need.
struct FakeEvent {
  FakeEvent(std::string message, std::vector<Value> parameters, const Platform::FormatProvider* provider)
      : message(std::move(message)), parameters(std::move(parameters)), provider(provider) {}

  std::string message;
  std::vector<Value> parameters;
  const Platform::FormatProvider* provider;
  // Both fields are mutable because the formatter hands over properties through a const event.
  mutable std::optional<ParameterList> properties;
  mutable int propertyCalls = 0;

  const std::string& Message() const { return message; }
  std::span<const Value> Parameters() const { return parameters; }
  const Platform::FormatProvider* FormatProvider() const { return provider; }
  // The "formatted:" prefix marks text taken from FormattedMessage, so the append tests can tell
  // it apart from freshly rendered output.
  std::string FormattedMessage() const { return "formatted:" + message; }
  void CreateOrUpdatePropertiesInternal(bool forceCreate, ParameterList templateParameters) const {
    // The formatter always passes false, and this check fails the test if it ever passes true.
    EXPECT_FALSE(forceCreate);
    ++propertyCalls;
    properties = std::move(templateParameters);
  }
};

TEST(LogMessageTemplateFormatter, FormatsEventsAndHandsThemTheirParameters) {
  Formatting formatting;
  const LogMessageTemplateFormatter formatter = formatting.Make(false);
  const FormatProvider invariant(CultureInfo::InvariantCulture());

  FakeEvent hello{"Hello {name}", {"World"}, &invariant};
  EXPECT_EQ(formatter.FormatEventMessage(hello), "Hello World");
  EXPECT_EQ(Describe(hello.properties), "name=World");

  FakeEvent positional{"{0}+{1}", {1, 2}, &invariant};
  EXPECT_EQ(formatter.FormatEventMessage(positional), "1+2");
  // Positional templates capture nothing, yet the event still receives an empty list instead of
  // being left without properties.
  EXPECT_EQ(Describe(positional.properties), "");  // an empty list, not none

  FakeEvent noArguments{"Hello {name}", {}, &invariant};
  // Without arguments the message comes back verbatim, and the event is never handed properties.
  EXPECT_EQ(formatter.FormatEventMessage(noArguments), "Hello {name}");
  EXPECT_EQ(noArguments.propertyCalls, 0);

  FakeEvent broken{"{a} {b}", {1}, &invariant};
  EXPECT_TRUE(TestSupport::Raises(kIndexOutOfRange, [&] { formatter.FormatEventMessage(broken); }));
  // Render throws before the properties are handed over, so a failed render leaves the event
  // untouched.
  EXPECT_EQ(broken.propertyCalls, 0);
}

TEST(LogMessageTemplateFormatter, SingleTargetFormatterRendersStraightIntoTheBuilder) {
  Formatting formatting;
  const FormatProvider invariant(CultureInfo::InvariantCulture());
  FakeEvent event{"Hi {name}", {"Bo"}, &invariant};
  std::string builder = "> ";
  // A single-target formatter renders straight into the builder after its existing text and hands
  // no parameters to the event.
  formatting.Make(false, true).AppendEventMessage(event, builder);
  EXPECT_EQ(builder, "> Hi Bo");
  EXPECT_EQ(event.propertyCalls, 0);

  builder = "> ";
  // A shared formatter appends the event's FormattedMessage without rendering anything itself.
  formatting.Make(false, false).AppendEventMessage(event, builder);
  EXPECT_EQ(builder, "> formatted:Hi {name}");
  builder = "> ";
  FakeEvent plain{"Hi", {}, &invariant};
  // A single-target formatter with no arguments also falls back to FormattedMessage.
  formatting.Make(false, true).AppendEventMessage(plain, builder);
  EXPECT_EQ(builder, "> formatted:Hi");
}

TEST(LogMessageTemplateFormatter, HasPropertiesByFlagsAndFirstItem) {
  Formatting formatting;
  const LogMessageTemplateFormatter shared = formatting.Make(false);
  const LogMessageTemplateFormatter single = formatting.Make(false, true);
  const std::vector<Value> one{1};
  struct Case {
    const char* message;
    bool withArguments;
    bool shared;
    bool single;
  };
  // Each row gives the message, whether one argument is passed, and the expected result for the
  // shared and single-target formatters. A leading literal before "{0}" still gives false for the
  // single formatter, while a template of escaped braces alone gives true.
  const Case cases[] = {
      {"{a}", false, false, false},  {"{a}", true, true, true},     {"{0}", true, true, false},
      {"{$0}", true, true, true},    {"", true, true, false},       {"x {0}", true, true, false},
      {"{{x}}", true, true, true},   {"} bad", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // A default span stands in for "no arguments", which forces false for both formatters.
    const std::span<const Value> arguments = c.withArguments ? std::span<const Value>(one) : std::span<const Value>();
    EXPECT_EQ(shared.HasProperties(c.message, arguments), c.shared);
    EXPECT_EQ(single.HasProperties(c.message, arguments), c.single);
  }
}

TEST(LogMessageTemplateFormatter, TemplateParserSettingFollowsTheForceFlag) {
  Formatting formatting;
  EXPECT_EQ(formatting.Make(true).EnableMessageTemplateParser(), std::optional<bool>(true));
  EXPECT_EQ(formatting.Make(false).EnableMessageTemplateParser(), std::nullopt);
  // The string formatter reports false, not unset, so callers can tell it apart from an unforced
  // template formatter.
  EXPECT_EQ(LogMessageStringFormatter::Default()->EnableMessageTemplateParser(), std::optional<bool>(false));
}

// Composite formatting happens only when there are arguments. Without arguments a named hole
// passes through as text, and with arguments it raises the format error. Default hands out one
// shared instance.
TEST(LogMessageStringFormatter, CompositeFormatsOnlyWithArguments) {
  const FormatProvider italian(CultureInfo::GetCultureInfo("it-IT"));
  const std::vector<Value> arguments{1.5, "x"};
  EXPECT_EQ(LogMessageStringFormatter::FormatMessage("{0} {1}", arguments, &italian), "1,5 x");
  EXPECT_EQ(LogMessageStringFormatter::FormatMessage("{name}", {}, &italian), "{name}");
  EXPECT_EQ(LogMessageStringFormatter::FormatMessage("", arguments, &italian), "");
  EXPECT_TRUE(TestSupport::Raises(kBadFormat, [&] { LogMessageStringFormatter::FormatMessage("{name}", arguments, &italian); }));
  FakeEvent event{"{1}{0}", {1, 2}, &italian};
  EXPECT_EQ(LogMessageStringFormatter::FormatEventMessage(event), "21");
  EXPECT_EQ(LogMessageStringFormatter::Default(), LogMessageStringFormatter::Default());
}

TEST(LogFactoryFormatting, DefaultFormatterComesFromTheInstalledAccessor) {
  const auto library = Inkwell::DefaultMessageFormatter();
  const auto* templateFormatter = dynamic_cast<const LogMessageTemplateFormatter*>(library.get());
  ASSERT_NE(templateFormatter, nullptr);
  EXPECT_FALSE(templateFormatter->ForceTemplateRenderer());
  EXPECT_FALSE(templateFormatter->SingleTargetOnly());

  // The variable is static so the capture-less accessor lambda can reach it and the test can
  // change its answer between calls.
  static std::shared_ptr<const Inkwell::ILogMessageFormatter> installed;
  installed = LogMessageStringFormatter::Default();
  const auto previous = Inkwell::SetDefaultMessageFormatterAccessor([] { return installed; });
  // A null previous accessor shows none was installed before this test.
  EXPECT_EQ(previous, nullptr);
  EXPECT_EQ(Inkwell::DefaultMessageFormatter(), installed);
  installed = nullptr;  // an accessor with no answer falls back to the library's
  EXPECT_EQ(Inkwell::DefaultMessageFormatter(), library);
  // Restoring the previous accessor puts back the library default for any later test.
  Inkwell::SetDefaultMessageFormatterAccessor(previous);
  EXPECT_EQ(Inkwell::DefaultMessageFormatter(), library);
}

}  // namespace
