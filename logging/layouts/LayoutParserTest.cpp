/*
 * Checks LayoutParser against a test factory: tables of layout text are compiled, shown by
 * Describe and rendered for one fixed event, and error messages are compared under each throw
 * policy. Further cases cover the 64-level nesting limit, the condition hook, the internal log
 * lines and compiling layout-typed options from text. The last group runs Layout::FromString and
 * SimpleLayout::Evaluate over the shared default registry. Those cases call
 * RegisterSharedTestRenderers first and swap in global exception settings through
 * ScopedGlobalSettings, which puts the previous accessor back when its scope ends.
 */
#include "logging/layouts/LayoutParser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/LogFactory.h"
#include "logging/LogFactoryExceptionSettings.h"
#include "logging/LogLevel.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/PropertyHelper.h"
#include "logging/internal/SimpleStringReader.h"
#include "logging/layouts/LiteralLayoutRenderer.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"
#include "testing/ExpectedError.h"
#include "testing/InternalLogCapture.h"
#include "testing/LayoutParserFixtures.h"
#include "testing/LogEventFixtures.h"

namespace Inkwell::Layouts {
namespace {

using namespace std::string_literals;
using LayoutRenderers::LayoutRenderer;
using LayoutRenderers::LiteralLayoutRenderer;
using LayoutRenderers::LiteralWithRawValueLayoutRenderer;
using LayoutRenderers::WrapperLayoutRendererBase;
using TestSupport::Raises;

// The exception type name handed to Raises, together with the expected message, for every
// configuration error checked here.
constexpr const char* kConfigError = "Inkwell.InkwellConfigurationException";

// Declared ahead because the overload for one renderer calls it for a wrapper's inner layout, and
// the two overloads recurse into each other.
std::string Describe(const SimpleLayout::RendererList& renderers);

// A renderer as the test fixtures show it: literals quoted (with their raw value), other renderers
// by their ToString (which shows their options), wrappers followed by their inner layout.
std::string Describe(const std::shared_ptr<LayoutRenderer>& renderer) {
  // Literals are tested first so that folded and plain text show quoted, not through ToString;
  // merged literals show as one quoted run, such as 'x4242'.
  if (const auto* literal = dynamic_cast<const LiteralLayoutRenderer*>(renderer.get())) {
    std::string text = "'" + literal->Text() + "'";
    // Only literals that offer a raw value get "=value"; a folded processid shows as '4242'=4242,
    // while one merged with a neighbour has dropped it.
    if (renderer->OffersRawValue()) {
      Platform::Value raw;
      if (renderer->TryGetRawValue(*LogEventInfo::CreateNullEvent(), raw)) {
        // The invariant culture keeps the formatted raw value the same whatever the thread's
        // culture is.
        text += "=" + raw.ToString("", Platform::CultureInfo::InvariantCulture());
      }
    }
    return text;
  }
  std::string text = renderer->ToString();
  // A wrapper shows its own ToString, then its inner renderers in parentheses, so
  // "${message:uppercase=true}" gives "uppercase(message)"; an inner layout that is no
  // SimpleLayout shows as "?".
  if (const auto* wrapper = dynamic_cast<const WrapperLayoutRendererBase*>(renderer.get())) {
    const auto inner = std::dynamic_pointer_cast<SimpleLayout>(wrapper->Inner());
    text += "(" + (inner ? Describe(inner->LayoutRenderers()) : "?") + ")";
  }
  return text;
}

std::string Describe(const SimpleLayout::RendererList& renderers) {
  std::string text;
  // Renderers are joined by single spaces, with no leading space before the first.
  for (const auto& renderer : renderers) text += (text.empty() ? "" : " ") + Describe(renderer);
  return text;
}

// Builds `levels` copies of `open` around `innermost` and closes each with '}'; Nest(2, "${pad:",
// "${message}") is "${pad:${pad:${message}}}", three references deep.
std::string Nest(int levels, const std::string& open, const std::string& innermost) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  text += innermost;
  for (int i = 0; i < levels; ++i) text += "}";
  return text;
}

class LayoutParserTest : public ::testing::Test {
 protected:
  // Each test gets a fresh factory holding the fixture renderers and ambient wrappers, so
  // registrations never leak between tests.
  std::unique_ptr<Config::ConfigurationItemFactory> factory_ = TestSupport::LayoutParserItems::MakeLayoutParserFactory();
  // The one event that every expected `rendered` value in the tables refers to.
  std::shared_ptr<LogEventInfo> event_ = TestSupport::LogEvents::MakeEvent(LogLevel::Info, "Quillon.MyLog", "abc");

  LayoutParser::CompiledLayout Compile(const std::string& text, std::optional<bool> policy) {
    // The policy is passed through unchanged, so nullopt leaves the decision to the exception
    // policy.
    return LayoutParser::CompileLayout(text, *factory_, policy);
  }
  std::string Render(const LayoutParser::CompiledLayout& compiled) {
    // Builds the layout the way the header's example does, from the compiled renderers and the
    // consumed text.
    SimpleLayout layout(compiled.Renderers, compiled.Text);
    return layout.Render(*event_);
  }
};

// One case: the input text, its throw policy, the expected Describe output and the expected
// rendering.
struct Row {
  std::string text;
  std::optional<bool> policy;
  std::string renderers;  // as Describe gives them
  std::string rendered;   // for the Info event "abc" of "Quillon.MyLog"
};

TEST_F(LayoutParserTest, CompilesTextIntoRenderersWithTheirOptions) {
  // Exactly kQuickPathLength characters, one more than the quick path accepts, so this text goes
  // through the full parser and must still come out as one literal.
  const std::string plain128(128, 'x');
  const std::vector<Row> rows = {
      // Plain text: the quick path, a special character, and 128 characters through the full parser.
      {"abc", false, "'abc'", "abc"},
      {"a:b", false, "'a:b'", "a:b"},
      {"a}b\\c", false, "'a}b\\c'", "a}b\\c"},
      {plain128, false, "'" + plain128 + "'", plain128},
      {"a$b${", false, "'a$b'", "a$b"},
      {"${message}", false, "message", "abc"},
      {"a${message}b", false, "'a' message 'b'", "aabcb"},
      // Escapes: kept at the top level, decoded in option values, \: and \} protect the separators.
      {"a\\n${message}", false, "'a\\n' message", "a\\nabc"},
      {"${literal:text=a\\nb\\t\\\\}", false, "'a\nb\t\\'", "a\nb\t\\"},
      {"${literal:a\\u0041\\x42}", false, "'aAB'", "aAB"},
      {"${literal:text=a\\:b}", false, "'a:b'", "a:b"},
      {"${literal:text=a\\}b}", false, "'a}b'", "a}b"},
      {"${literal:text=\\u}", false, "'\0'"s, "\0"s},
      {"${literal:text=\\0x}", false, "'\0x'"s, "\0x"s},
      {"${pad:padding=4:padcharacter=\\:}", false, "pad[4,':']()", "::::"},
      // Code points above the basic plane, surrogate pairs written as two escapes, lone surrogates.
      {"${literal:text=\\U0001F600}", false, "'\U0001F600'", "\U0001F600"},
      {"${literal:text=\\ud83d\\uDE00!}", false, "'\U0001F600!'", "\U0001F600!"},
      {"${literal:text=\\ud83dx\\ude00}", false, "'\uFFFDx\uFFFD'", "\uFFFDx\uFFFD"},
      {"${literal:text=\\U00110000}", false, "'\uFFFD'", "\uFFFD"},
      // Own options win over ambient ones; a nested reference keeps its own options.
      {"${level:uppercase=true}", false, "level[uppercase]", "INFO"},
      {"${message:uppercase=true}", false, "uppercase(message)", "ABC"},
      {"${pad:padding=8:padcharacter=*:inner=${message:padding=5:padcharacter=-}}", false,
       "pad[8,'*'](pad[5,'-'](message))", "***--abc"},
      {"${pad:${message:padding=5}}", false, "pad[0](pad[5](message))", "  abc"},
      // Ambient wrappers: the option written first is the outermost wrapper.
      {"${message:uppercase=true:padding=6:padcharacter=x}", false, "uppercase(pad[6,'x'](message))", "XXXABC"},
      {"${message:padding=6:uppercase=true:padcharacter=x}", false, "pad[6,'x'](uppercase(message))", "xxxABC"},
      {"${message:padding=4:padding=-6}", false, "pad[-6](message)", "abc   "},
      // Errors that parsing passes over under policy false.
      {"x${nosuch:text=a:padding=3}y", false, "'xy'", "xy"},
      {"${message:abc}", false, "message", "abc"},
      {"${message:nosuch=1:uppercase=true}", false, "uppercase(message)", "ABC"},
      {"${message: = }", true, "message", "abc"},
      {"${level:uppercase=maybe}", false, "level", "Info"},
      {"${fail-init}", false, "''", ""},
      // Folding: fixed output becomes a literal keeping its raw value; merged literals drop it.
      {"${processid}", false, "'4242'=4242", "4242"},
      {"x${processid}", false, "'x4242'", "x4242"},
      {"${derived-fixed}", false, "derived-fixed", "4242"},
      {"${uppercase:${processid}}", false, "uppercase('4242'=4242)", "4242"},
      {"${processid:padding=6}", false, "pad[6]('4242'=4242)", "  4242"},
      // The program's line.
      {"${longdate}|${level:uppercase=true}|${logger}|${message:withexception=true}", std::nullopt,
       "longdate '|' level[uppercase] '|' logger '|' message[withexception]",
       "2024-03-05 14:07:09.1234|INFO|Quillon.MyLog|abc"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const LayoutParser::CompiledLayout compiled = Compile(row.text, row.policy);
    // The consumed text must equal the whole input in every row, since top-level compilation
    // always reads to the end.
    EXPECT_EQ(compiled.Text, row.text);
    EXPECT_EQ(Describe(compiled.Renderers), row.renderers);
    EXPECT_EQ(Render(compiled), row.rendered);
  }
  // Empty text yields no renderers at all, not an empty literal.
  EXPECT_TRUE(Compile("", false).Renderers.empty());
}

// Each row compiled under policy true must throw a configuration error whose message matches
// exactly.
TEST_F(LayoutParserTest, ReportsConfigurationErrorsUnderPolicyTrue) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"${message:padding=4:padding=6}", "'TestMessageRenderer' has same property 'padding=' assigned twice"},
      {"x${nosuch}",
       "Failed to create LayoutRenderer with unknown type-alias: 'nosuch' - Verify type-alias and check extension is "
       "included."},
      {"${message:abc}", "'TestMessageRenderer' has no default property to assign value abc"},
      {"${message:nosuch=1}", "${message} cannot assign unknown property 'nosuch='"},
      {"${fail-init}", "Failed to create LayoutRenderer of type: 'fail-init' - The renderer cannot be made."},
      {Nest(LayoutParser::kMaxNestingDepth, "${pad:inner=", "${message}"), "Layout nested too deeply: more than 64 levels"},
      {Nest(LayoutParser::kMaxNestingDepth, "${pad:", "${message}"), "Layout nested too deeply: more than 64 levels"},
  };
  for (const auto& [text, message] : rows) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(Raises({kConfigError, message}, [&] { Compile(text, true); }));
  }
  // A failed conversion keeps the converter's own message.
  try {
    // The level renderer's own bool option wins over the ambient uppercase option, so "maybe"
    // fails conversion instead of being taken as a wrapper.
    Compile("${level:uppercase=maybe}", true);
    ADD_FAILURE() << "no error";
  } catch (const InkwellConfigurationException& error) {
    // rfind from position 0 checks only the prefix; the converter's own message that follows is
    // left unchecked.
    EXPECT_EQ(error.Message().rfind("'TestLevelRenderer' cannot assign property 'Uppercase'='maybe'.", 0), 0u)
        << error.Message();
  }
}

TEST_F(LayoutParserTest, NestingStopsAt64LevelsAndSkipsTheDeeperReference) {
  struct DeepRow {
    std::string text;
    std::string rendered;
  };
  // At the limit, 63 wrappers plus the message make 64 references and still compile; one more
  // level makes the message the 65th reference.
  const int limit = LayoutParser::kMaxNestingDepth;
  const std::vector<DeepRow> rows = {
      // 63 wrappers and the message are 64 references: still compiled.
      {Nest(limit - 1, "${pad:inner=", "${message}"), "abc"},
      {Nest(limit - 1, "${pad:", "${message}"), "abc"},
      // One more: the message is the 65th and renders nothing; what follows it stays.
      {Nest(limit, "${pad:inner=", "${message:padding=3}x"), "x"},
      {Nest(limit, "${pad:", "${message}") + "tail", "tail"},
  };
  for (const DeepRow& row : rows) {
    // Only the last 20 characters are traced, because each nested text runs to hundreds of
    // characters.
    SCOPED_TRACE(row.text.substr(row.text.size() - 20));
    // Under policy false the too-deep reference is logged and skipped by counting braces, so text
    // after it, such as "x" or "tail", still renders.
    EXPECT_EQ(Render(Compile(row.text, false)), row.rendered);
  }
  // The count belongs to the compilation: a later one on the same thread starts from zero again.
  EXPECT_EQ(Render(Compile(Nest(limit - 1, "${pad:", "${message}"), true)), "abc");
}

TEST_F(LayoutParserTest, ConditionOptionsGoThroughTheHook) {
  using TestSupport::LayoutParserItems::TestCondition;
  LayoutParser::ConditionOptionParser parser;
  // TypeInfo objects are compared by address, so only TestCondition itself counts as a condition
  // type, not any class derived from it.
  parser.IsConditionType = [](const Platform::TypeInfo& type) { return &type == &Platform::TypeOf<TestCondition>(); };
  // Reads up to the first ':' or '}', so "level>=Warn" stops before ":inner"; unlike the hook
  // described in the header, this reader ignores quotes.
  parser.Parse = [](Internal::SimpleStringReader& reader, Config::ConfigurationItemFactory&) {
    return Platform::Value(
        std::make_shared<TestCondition>(reader.ReadUntilMatch([](int32_t c) { return c == ':' || c == '}'; })));
  };
  // The replaced hook is kept and put back at the end; no expectation in between aborts the test,
  // so the restore always runs.
  const LayoutParser::ConditionOptionParser installed = LayoutParser::SetConditionOptionParser(parser);
  const auto compiled = Compile("${choose:when=level>=Warn:inner=${message}}", true);
  EXPECT_EQ(Describe(compiled.Renderers), "choose[level>=Warn](message)");

  // Without a parser: not supported; under policy false the option stays unset and its text is passed over.
  parser.Parse = nullptr;
  // With Parse null the parser reports "not supported" for any condition option.
  LayoutParser::SetConditionOptionParser(parser);
  EXPECT_TRUE(Raises({kConfigError, "${choose} cannot parse ConditionExpression for property 'when='. Error: Specified "
                                    "method is not supported."},
                     [&] { Compile("${choose:when=level>=Warn:inner=${message}}", true); }));
  // Under policy false the condition is skipped, and so is its text, which is why the renderer
  // shows no condition while its inner layout is still set.
  EXPECT_EQ(Describe(Compile("${choose:when=level>=Warn:inner=${message}}", false).Renderers), "choose(message)");
  LayoutParser::SetConditionOptionParser(installed);
}

TEST_F(LayoutParserTest, WritesTheWrappingAndUnknownRendererLines) {
  // Captures down to Trace, because the wrapping lines are written at Trace and the
  // unknown-renderer line at Debug.
  TestSupport::InternalLogCapture log(LogLevel::Trace);
  Compile("${message:uppercase=true:padding=2}${nosuch}", false);
  // The padding wrapper wraps the message first, then uppercase wraps the padding, because the
  // option written first becomes the outermost wrapper.
  EXPECT_TRUE(log.Contains("Trace Wrapping TestMessageRenderer with TestPaddingWrapper")) << log.Text();
  EXPECT_TRUE(log.Contains("Trace Wrapping TestPaddingWrapper with TestUppercaseWrapper")) << log.Text();
  EXPECT_TRUE(log.Contains("Debug Failed to create LayoutRenderer with unknown type-alias: 'nosuch'")) << log.Text();
}

TEST_F(LayoutParserTest, LayoutOptionsSetFromTextCompileThroughTheConversion) {
  TestSupport::LayoutParserItems::TestUppercaseWrapper wrapper;
  // The wrapper's "inner" property is found by name in the factory's view of the wrapper class, as
  // the conversion from text finds it.
  const Platform::PropertyDescriptor* inner = Config::PropertyHelper::TryGetPropertyInfo(*factory_, wrapper, "inner");
  ASSERT_NE(inner, nullptr);
  // The layout conversion compiles the text; processid folds to a literal, which merges with '-'
  // into '-4242' and drops its raw value.
  Config::PropertyHelper::SetPropertyFromString(wrapper, *inner, "${level}-${processid}", *factory_);
  const auto layout = std::dynamic_pointer_cast<SimpleLayout>(wrapper.Inner());
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->OriginalText(), "${level}-${processid}");
  EXPECT_EQ(Describe(layout->LayoutRenderers()), "level '-4242'");
  // Empty text converts to the shared Layout::Empty instance rather than a new empty SimpleLayout.
  Config::PropertyHelper::SetPropertyFromString(wrapper, *inner, "", *factory_);
  EXPECT_EQ(wrapper.Inner(), Layout::Empty());
}

// ---- Layout::FromString and SimpleLayout::Evaluate over the shared registry ----

// Fixed output that fails when rendered: folding renders it while compiling, and with the global
// ThrowExceptions set the failure leaves the compilation as it is (no configuration error).
class ThrowingFixedRenderer final : public LayoutRenderer {
 protected:
  // Every render throws, so any path that renders at compile time, such as folding, meets this
  // failure.
  void Append(std::string&, const LogEventInfo&) override {
    throw Platform::InvalidOperationException("The value cannot be rendered.");
  }
};

// Returns whatever the fields currently hold, so a scope can change the answers after this object
// has been installed.
class GlobalSettings final : public ILogFactoryExceptionSettings {
 public:
  bool ThrowExceptions() const override { return throwExceptions; }
  std::optional<bool> ThrowConfigExceptions() const override { return throwConfigExceptions; }
  bool throwExceptions = false;
  std::optional<bool> throwConfigExceptions;
};

// A single shared instance: each ScopedGlobalSettings overwrites its fields, and the destructor
// restores only the accessor, not the field values.
GlobalSettings globalSettings;

// Plugs in a global log factory with the given settings for one scope.
class ScopedGlobalSettings {
 public:
  ScopedGlobalSettings(bool throwExceptions, std::optional<bool> throwConfigExceptions)
      : previous_(SetGlobalLogFactoryAccessor([]() -> const ILogFactoryExceptionSettings* { return &globalSettings; })) {
    globalSettings.throwExceptions = throwExceptions;
    globalSettings.throwConfigExceptions = throwConfigExceptions;
  }
  ~ScopedGlobalSettings() { SetGlobalLogFactoryAccessor(previous_); }
  // Copying is deleted so the previous accessor is restored exactly once.
  ScopedGlobalSettings(const ScopedGlobalSettings&) = delete;
  ScopedGlobalSettings& operator=(const ScopedGlobalSettings&) = delete;

 private:
  GlobalLogFactoryAccessor previous_;
};

void RegisterSharedTestRenderers() {
  static std::once_flag once;
  // The default registry lives for the whole process, so registration runs at most once, whichever
  // test gets here first.
  std::call_once(once, [] {
    TestSupport::LayoutParserItems::RegisterLayoutParserItems();
    Platform::ModuleBuilder module("LayoutParserTest", "1.0.0.0");
    // The AppDomainFixedOutput attribute sits on this class itself, not on a base, so the parser
    // folds it and renders it while compiling.
    module.Class<ThrowingFixedRenderer>("LayoutParserTest.ThrowingFixedRenderer")
        .Base<LayoutRenderer>()
        .Attribute(std::string(LayoutTraits::AppDomainFixedOutput));
    Platform::TypeRegistry::Instance().Register(std::move(module));
    auto& renderers = Config::ConfigurationItemFactory::Default().LayoutRendererFactory();
    // Names prefixed "parser-test-" are registered in the default factory, which FromString and
    // Evaluate use.
    renderers.RegisterType<ThrowingFixedRenderer>("parser-test-throwing");
    renderers.RegisterType<TestSupport::LayoutParserItems::TestMessageRenderer>("parser-test-message");
  });
}

TEST_F(LayoutParserTest, UnsetPolicyFollowsTheExceptionPolicy) {
  {
    // Global ThrowConfigExceptions true with the policy unset makes the unknown-option error
    // throw.
    ScopedGlobalSettings global(false, true);
    EXPECT_TRUE(Raises({kConfigError, "${message} cannot assign unknown property 'x='"},
                       [&] { Compile("${message:x=1}", std::nullopt); }));
  }
  // Global ThrowExceptions true but ThrowConfigExceptions false: the same error is written at
  // Warn, the option is skipped, and the message still renders.
  ScopedGlobalSettings global(true, false);
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  EXPECT_EQ(Render(Compile("${message:x=1}", std::nullopt)), "abc");
  EXPECT_TRUE(log.Contains("${message} cannot assign unknown property 'x='")) << log.Text();
}

TEST(LayoutFromString, CompilesIntoASimpleLayoutAndWrapsOtherFailures) {
  RegisterSharedTestRenderers();
  // Empty text gives the shared empty layout whatever the flag is.
  EXPECT_EQ(Layout::FromString(""), Layout::Empty());
  EXPECT_EQ(Layout::FromString("", true), Layout::Empty());

  const auto layout = std::dynamic_pointer_cast<SimpleLayout>(Layout::FromString("[${parser-test-message}]"));
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->OriginalText(), "[${parser-test-message}]");
  EXPECT_EQ(layout->Render(*TestSupport::LogEvents::MakeEvent(LogLevel::Warn, "L", "hi")), "[hi]");

  const std::string throwing = "<${parser-test-throwing}>";
  // ThrowExceptions true lets the folding render failure leave FromString instead of being
  // swallowed.
  ScopedGlobalSettings global(true, false);
  // With the flag true, the render failure comes back as a configuration error naming the whole
  // layout text.
  EXPECT_TRUE(Raises({kConfigError, "Invalid Layout: " + throwing}, [&] { Layout::FromString(throwing, true); }));
  // With the flag false, the original InvalidOperationException passes through unwrapped.
  EXPECT_TRUE(Raises({"System.InvalidOperationException", "The value cannot be rendered."},
                     [&] { Layout::FromString(throwing, false); }));
  // Configuration errors pass unchanged.
  EXPECT_TRUE(Raises({kConfigError, "${literal} cannot assign unknown property 'x='"},
                     [&] { Layout::FromString("${literal:x=1}", true); }));
}

TEST(SimpleLayoutEvaluate, RendersOnceOrGivesTheTextBack) {
  RegisterSharedTestRenderers();
  const auto event = TestSupport::LogEvents::MakeEvent(LogLevel::Warn, "L", "hi");
  struct EvaluateRow {
    std::string text;
    std::optional<bool> flag;
    bool withEvent;
    std::string result;
  };
  // Columns are text, throw flag, whether an event is passed, and result. An unclosed "${nosuch"
  // comes back unchanged even with the flag true, and without an event the message renders empty.
  const std::vector<EvaluateRow> rows = {
      {"", false, false, ""},
      {"abc", true, false, "abc"},
      {"a$b", true, false, "a$b"},
      {"${nosuch", true, false, "${nosuch"},
      {"<${parser-test-message}>", false, true, "<hi>"},
      {"<${parser-test-message}>", std::nullopt, false, "<>"},
      {"x${nosuch}y", false, false, "xy"},
      {"x${nosuch}y", std::nullopt, false, "xy"},
  };
  for (const EvaluateRow& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(SimpleLayout::Evaluate(row.text, nullptr, row.withEvent ? event.get() : nullptr, row.flag), row.result);
  }
  // With the flag true, the unknown renderer's configuration error reaches the caller.
  EXPECT_TRUE(Raises({kConfigError, "Failed to create LayoutRenderer with unknown type-alias: 'nosuch' - Verify "
                                    "type-alias and check extension is included."},
                     [&] { SimpleLayout::Evaluate("x${nosuch}y", nullptr, nullptr, true); }));

  // A failure that is no configuration error is written and gives the text back.
  ScopedGlobalSettings global(true, false);
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  // A failure that is no configuration error is written at Warn, and the original text comes back
  // even under ThrowExceptions true.
  EXPECT_EQ(SimpleLayout::Evaluate("<${parser-test-throwing}>", nullptr, nullptr, false), "<${parser-test-throwing}>");
  EXPECT_TRUE(log.Contains("Warn Failed to Evaluate SimpleLayout: <${parser-test-throwing}>")) << log.Text();
  // Without a flag the global settings decide: ThrowConfigExceptions false keeps configuration errors in.
  EXPECT_EQ(SimpleLayout::Evaluate("x${nosuch}y"), "xy");
}

TEST(SimpleLayoutEvaluate, CompilesUnderTheConfigurationsOwnFactory) {
  RegisterSharedTestRenderers();
  // The configuration's factory decides how the text compiles; only the flag or the global
  // settings make a configuration error reach the caller.
  struct Row {
    std::optional<bool> own;  // the configuration's factory's ThrowConfigExceptions
    bool globalThrowConfig;
    std::string result;  // "" for a thrown configuration error
    bool warned;
  };
  // Own true gives the text back with a warning instead of throwing; otherwise the unknown
  // renderer drops out, unless nothing is set and the global ThrowConfigExceptions is true, in
  // which case the error is thrown.
  const std::vector<Row> rows = {
      {true, false, "x${nosuch}y", true},
      {false, true, "xy", false},
      {std::nullopt, false, "xy", false},
      {std::nullopt, true, "", false},
  };
  const std::string text = "x${nosuch}y";
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "own " << (row.own ? (*row.own ? "true" : "false") : "unset") << ", global "
                                    << row.globalThrowConfig);
    // Each row gets its own LogFactory, disposed at the end of the row, so its
    // ThrowConfigExceptions setting never carries into the next row.
    auto factory = std::make_shared<LogFactory>();
    factory->SetThrowConfigExceptions(row.own);
    Config::LoggingConfiguration configuration(factory.get());
    ScopedGlobalSettings global(false, row.globalThrowConfig);
    TestSupport::InternalLogCapture log(LogLevel::Warn);
    // An empty expected result marks the row where the configuration error must reach the caller.
    if (row.result.empty()) {
      EXPECT_THROW(SimpleLayout::Evaluate(text, &configuration), InkwellConfigurationException);
    } else {
      EXPECT_EQ(SimpleLayout::Evaluate(text, &configuration), row.result);
    }
    EXPECT_EQ(log.Contains("Warn Failed to Evaluate SimpleLayout: " + text), row.warned) << log.Text();
    factory->Dispose();
  }
}

}  // namespace
}  // namespace Inkwell::Layouts
