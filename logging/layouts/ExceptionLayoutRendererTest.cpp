/*
 * Tests ExceptionLayoutRenderer and ExceptionDataLayoutRenderer by building log events that carry
 * fixture exceptions and comparing the rendered text with expected strings. Table-driven tests
 * build a fresh renderer for each case, so compiled part lists and options never carry over
 * between cases. SetUp registers the library and the exception fixtures before every test, which
 * the alias lookups and the PROPERTIES part depend on. The policy tests either swap the global
 * log-factory accessor through a scoped guard or hand a configuration its own factory. They
 * capture the internal log to check the warnings written when a token is skipped or a member
 * fails.
 */
#include "logging/layouts/ExceptionLayoutRenderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/LogFactory.h"
#include "logging/LogFactoryExceptionSettings.h"
#include "logging/LogLevel.h"
#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/FactoryExtensions.h"
#include "logging/config/GlobalServiceRepository.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/config/PropertyHelper.h"
#include "logging/config/ServiceRepositoryExtensions.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/layouts/LiteralLayoutRenderer.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Exception.h"
#include "platform/ExceptionData.h"
#include "testing/ExceptionFixtures.h"
#include "testing/ExpectedError.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogEventFixtures.h"

namespace Inkwell::LayoutRenderers {
namespace {

using TestSupport::Raises;
using TestSupport::Exceptions::BrokenException;
using TestSupport::Exceptions::MakeAggregateOfTwo;
using TestSupport::Exceptions::MakeChain;
using TestSupport::Exceptions::MakeDetailedException;
using TestSupport::Exceptions::TestException;

using ExceptionMaker = std::function<std::exception_ptr()>;
using ExpectedText = std::function<std::string(const std::exception_ptr&)>;

// Exception settings that ask only for configuration errors to be thrown: ThrowExceptions stays
// false, so any throw seen under them comes from the ThrowConfigExceptions path alone.
class FactorySettings final : public ILogFactoryExceptionSettings {
 public:
  bool ThrowExceptions() const override { return false; }
  std::optional<bool> ThrowConfigExceptions() const override { return true; }
};

// Returns a function-local static, so the pointer stays valid for every later call; the function's
// shape lets it be installed as the global log-factory accessor.
const ILogFactoryExceptionSettings* ThrowingConfigFactory() {
  static const FactorySettings settings;
  return &settings;
}

// The global factory with ThrowConfigExceptions true, for one scope.
class ScopedThrowConfigExceptions {
 public:
  // Installs the throwing settings and keeps the accessor it replaced. The destructor puts that
  // accessor back when the scope ends, including when an ASSERT returns early, so later tests see
  // the previous policy. Copying is deleted so that only one guard restores it.
  ScopedThrowConfigExceptions() : previous_(SetGlobalLogFactoryAccessor(&ThrowingConfigFactory)) {}
  ~ScopedThrowConfigExceptions() { SetGlobalLogFactoryAccessor(previous_); }
  ScopedThrowConfigExceptions(const ScopedThrowConfigExceptions&) = delete;
  ScopedThrowConfigExceptions& operator=(const ScopedThrowConfigExceptions&) = delete;

 private:
  GlobalLogFactoryAccessor previous_;
};

// Wraps the exception in an Error event with a fixed logger name and message, so the renderer's
// output depends only on the exception and its options.
std::string RenderWith(ExceptionLayoutRenderer& renderer, const std::exception_ptr& exception) {
  const auto event = TestSupport::LogEvents::MakeEvent(LogLevel::Error, "Quillon.MyLog", "Failed", {}, exception);
  return renderer.Render(*event);
}

// An IOException, whose type renders as "System.IO.IOException" and whose short type renders as
// "IOException" in the expectations below.
std::exception_ptr Plain(std::string message) {
  return std::make_exception_ptr(Platform::IOException(std::move(message)));
}

class ExceptionLayoutRendererTest : public ::testing::Test {
 protected:
  // Registration must precede each test: the "exception" and "exception-data" aliases and the
  // fixture exception classes, whose class descriptions PROPERTIES reads, are looked up through
  // it.
  void SetUp() override {
    Internal::RegisterLibrary();
    TestSupport::Exceptions::RegisterExceptionFixtures();
  }
};

TEST_F(ExceptionLayoutRendererTest, WritesTheChosenPartsOfOneException) {
  struct Case {
    const char* name;
    std::string format;
    ExceptionMaker exception;
    ExpectedText expected;
  };
  // The expected text is computed from the same exception rather than written out, so it follows
  // whatever the platform's ToString produces.
  const auto fullText = [](const std::exception_ptr& e) { return Platform::ExceptionToString(e); };
  const auto fixed = [](std::string text) { return [text](const std::exception_ptr&) { return text; }; };
  // Cases of note: an empty message writes nothing and so leaves no separator on either side;
  // repeated tokens write their part again; empty tokens between commas compile to nothing;
  // HResult 5 is written as eight hex digits, while 0 and 1 write nothing; a std::runtime_error
  // writes its own type names and writes nothing for source, method, hresult, data or properties.
  const std::vector<Case> cases{
      {"defaults without data", "TOSTRING,DATA", [] { return Plain("Disk full"); }, fullText},
      {"defaults with data", "TOSTRING,DATA", [] { return MakeDetailedException(); },
       [](const std::exception_ptr& e) { return Platform::ExceptionToString(e) + " a: 1;b: 2"; }},
      {"empty message first", "message,type", [] { return Plain(""); }, fixed("System.IO.IOException")},
      {"empty message last", "type,message", [] { return Plain(""); }, fixed("System.IO.IOException")},
      {"tokens trimmed, any case, repeated", " Message , shortTYPE ,message", [] { return Plain("Disk full"); },
       fixed("Disk full IOException Disk full")},
      {"empty tokens name nothing", "message, ,type,", [] { return Plain("Disk full"); },
       fixed("Disk full System.IO.IOException")},
      {"foreign type names", "type,shorttype,message",
       [] { return std::make_exception_ptr(std::runtime_error("boom")); },
       fixed("std::runtime_error runtime_error boom")},
      {"out of memory", "type,message", [] { return std::make_exception_ptr(std::bad_alloc()); },
       [](const std::exception_ptr& e) { return "System.OutOfMemoryException " + Platform::ExceptionMessage(e); }},
      {"HResult 5", "hresult", [] { return MakeDetailedException(5); }, fixed("0x00000005")},
      {"HResult 1 writes nothing", "message,hresult", [] { return MakeDetailedException(1); }, fixed("Disk full")},
      {"HResult 0 writes nothing", "hresult", [] { return MakeDetailedException(0); }, fixed("")},
      {"negative HResult", "HRESULT", [] { return Plain("x"); }, fixed("0x80131620")},
      {"source", "SOURCE", [] { return MakeDetailedException(); }, fixed("Quillon.Reader")},
      {"source and method of a foreign exception", "source,method,hresult,data,properties",
       [] { return std::make_exception_ptr(std::runtime_error("boom")); }, fixed("")},
      {"method", "targetsite", [] { return Plain("x"); },
       [](const std::exception_ptr& e) { return Platform::AsPlatformException(e)->TargetSite(); }},
      {"stack trace", "stacktrace", [] { return Plain("x"); },
       [](const std::exception_ptr& e) { return Platform::ExceptionStackTrace(e); }},
      {"data alone", "data", [] { return MakeDetailedException(); }, fixed("a: 1;b: 2")},
      {"properties, the empty one left out", "PROPERTIES",
       [] { return std::make_exception_ptr(TestException("Bad", "disk 3", "")); }, fixed("Detail: disk 3")},
      {"properties, both", "properties,message",
       [] { return std::make_exception_ptr(TestException("Bad", "disk 3", "retry")); },
       fixed("Detail: disk 3;Hint: retry Bad")},
      {"properties of a platform kind", "properties",
       [] { return std::make_exception_ptr(Platform::ArgumentException("Bad", "path")); }, fixed("ParamName: path")},
      {"properties of a kind that adds none", "properties", [] { return MakeDetailedException(); }, fixed("")},
  };
  // Format is set before the first render, so the list is compiled once, at the initialisation
  // that the render triggers.
  for (const Case& c : cases) {
    ExceptionLayoutRenderer renderer;
    renderer.SetFormat(c.format);
    const std::exception_ptr exception = c.exception();
    EXPECT_EQ(RenderWith(renderer, exception), c.expected(exception)) << c.name;
  }
}

// Separator goes between parts, and ExceptionDataSeparator goes between data entries inside the
// DATA part: "a: 1, b: 2".
TEST_F(ExceptionLayoutRendererTest, SeparatorsAndTheSerialisedForm) {
  ExceptionLayoutRenderer renderer;
  renderer.SetFormat("message,type,data");
  renderer.SetSeparator(" | ");
  renderer.SetExceptionDataSeparator(", ");
  EXPECT_EQ(RenderWith(renderer, MakeDetailedException()), "Disk full | System.IO.IOException | a: 1, b: 2");

  // The value formatter's serialised form of the exception.
  ExceptionLayoutRenderer serialising;
  serialising.SetFormat("@");
  const std::exception_ptr exception = Plain("Disk full");
  std::string expected;
  // The expected "@" text comes from the global repository's IValueFormatter serialising the same
  // exception.
  const auto formatter =
      Config::ServiceRepositoryExtensions::GetService<IValueFormatter>(Config::GlobalServiceRepository().get());
  formatter->FormatValue(Platform::Value(exception), {}, MessageTemplates::CaptureType::Serialize, nullptr, expected);
  // Guards against an empty formatter result, which would also match a renderer that wrote
  // nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(RenderWith(serialising, exception), expected);
}

TEST_F(ExceptionLayoutRendererTest, InnerExceptionsUpToTheMaximumLevel) {
  struct Case {
    int32_t maxLevel;
    std::string innerFormat;
    std::string expected;
  };
  // MakeChain(3) gives the messages "Level 0" to "Level 2". A maximum of 5 stops at the end of the
  // chain. InnerFormat "type" applies to the inner exceptions only, while the outer one keeps
  // Format "message".
  const std::vector<Case> cases{
      {0, "", "Level 0"},
      {1, "", "Level 0\nLevel 1"},  // a chain of three: the outer one and the first inner one only
      {2, "", "Level 0\nLevel 1\nLevel 2"},
      {5, "", "Level 0\nLevel 1\nLevel 2"},
      {2, "type", "Level 0\nSystem.IO.IOException\nSystem.IO.IOException"},
  };
  for (const Case& c : cases) {
    ExceptionLayoutRenderer renderer;
    renderer.SetFormat("message");
    renderer.SetInnerFormat(c.innerFormat);
    renderer.SetMaxInnerExceptionLevel(c.maxLevel);
    EXPECT_EQ(RenderWith(renderer, MakeChain(3)), c.expected) << c.maxLevel << " " << c.innerFormat;
  }

  ExceptionLayoutRenderer renderer;
  renderer.SetFormat("message");
  renderer.SetMaxInnerExceptionLevel(1);
  // The inner separator replaces the default newline, giving "Level 0 <- Level 1".
  renderer.SetInnerExceptionSeparator(" <- ");
  EXPECT_EQ(RenderWith(renderer, MakeChain(3)), "Level 0 <- Level 1");

  // The base exception is the last of the chain.
  renderer.SetBaseException(true);
  // With BaseException the innermost exception becomes the top one. It has no inner exceptions, so
  // level 1 adds nothing and only "Level 2" is written.
  EXPECT_EQ(RenderWith(renderer, MakeChain(3)), "Level 2");
}

TEST_F(ExceptionLayoutRendererTest, AggregatesStartFromThePrimaryExceptionAndAddTheOtherMembers) {
  const std::string message = "One or more errors occurred. (First) (Second)";
  struct Case {
    const char* name;
    ExceptionMaker exception;
    int32_t maxLevel;
    bool flatten;
    std::string expected;
  };
  // message is the aggregate's own text, naming both members. With a single member, flattening
  // renders that member as the primary exception, with no aggregate text even at level 5. Nested
  // aggregates flatten down to their one leaf, "Deep".
  const std::vector<Case> cases{
      {"flattened aggregate alone", MakeAggregateOfTwo, 0, true, message},
      // Level 2: the flattened aggregate's first inner exception is its inner chain; the first member
      // is then skipped (not written again) and the level is used up.
      {"level 2", MakeAggregateOfTwo, 2, true, message + "\nFirst"},
      {"level 3 adds the second member", MakeAggregateOfTwo, 3, true, message + "\nFirst\nSecond"},
      {"not flattened", MakeAggregateOfTwo, 0, false, message},
      {"one member is the primary exception",
       [] {
         return std::make_exception_ptr(
             Platform::AggregateException(std::vector<std::exception_ptr>{Plain("Only")}));
       },
       5, true, "Only"},
      {"nested aggregates flatten to one member",
       [] {
         auto nested = std::make_exception_ptr(Platform::AggregateException(std::vector<std::exception_ptr>{
             Plain("Deep")}));
         return std::make_exception_ptr(Platform::AggregateException(std::vector<std::exception_ptr>{nested}));
       },
       0, true, "Deep"},
  };
  for (const Case& c : cases) {
    ExceptionLayoutRenderer renderer;
    renderer.SetFormat("message");
    renderer.SetMaxInnerExceptionLevel(c.maxLevel);
    renderer.SetFlattenException(c.flatten);
    EXPECT_EQ(RenderWith(renderer, c.exception()), c.expected) << c.name;
  }

  // The aggregate's own data comes before the member's.
  Platform::AggregateException aggregate(std::vector<std::exception_ptr>{MakeDetailedException()});
  // The aggregate's entry "batch: 7" and the member's entries are joined by a single space, not by
  // the data separator ";" used within each list.
  aggregate.Data().Set(Platform::Value("batch"), Platform::Value(7));
  ExceptionLayoutRenderer renderer;
  renderer.SetFormat("data");
  EXPECT_EQ(RenderWith(renderer, std::make_exception_ptr(aggregate)), "batch: 7 a: 1;b: 2");
}

TEST_F(ExceptionLayoutRendererTest, UnknownFormatTokenIsSkippedOrThrownByThePolicy) {
  {
    // Default policy: the unknown token is skipped with one warning, and the trailing empty token
    // produces no second warning.
    TestSupport::InternalLogCapture log(LogLevel::Warn);
    ExceptionLayoutRenderer renderer;
    renderer.SetFormat("message,nonsense,type,");
    EXPECT_EQ(RenderWith(renderer, Plain("Disk full")), "Disk full System.IO.IOException");
    // Formats() is read after the render has compiled it; before initialisation it would be empty.
    EXPECT_EQ(renderer.Formats(), (ExceptionLayoutRenderer::FormatList{ExceptionRenderingFormat::Message,
                                                                       ExceptionRenderingFormat::Type}));
    EXPECT_TRUE(log.Contains("Exception-LayoutRenderer assigned unknown Format: nonsense"));
    int unknown = 0;
    for (const std::string& line : log.Lines()) unknown += line.find("assigned unknown") != std::string::npos ? 1 : 0;
    EXPECT_EQ(unknown, 1);
  }
  {
    // Under the throwing global policy, an unknown InnerFormat token raises at
    // Initialize(nullptr). The message names the option that held the token, here InnerFormat.
    ScopedThrowConfigExceptions policy;
    TestSupport::InternalLogCapture log(LogLevel::Warn);
    ExceptionLayoutRenderer renderer;
    renderer.SetInnerFormat("message, bogus");
    EXPECT_TRUE(Raises({"Inkwell.InkwellConfigurationException",
                        "Exception-LayoutRenderer assigned unknown InnerFormat: bogus"},
                       [&] { renderer.Initialize(nullptr); }));
  }
}

// The global accessor is left untouched here, so every throw in this test comes from the
// configuration's own factory settings.
TEST_F(ExceptionLayoutRendererTest, UnknownFormatTokenFollowsTheConfigurationsOwnFactory) {
  // The global factory keeps configuration errors in; the configuration's own factory asks for them.
  auto factory = std::make_shared<LogFactory>();
  Config::LoggingConfiguration configuration(factory.get());
  const std::string text = "${exception:format=nonsense,message}";
  const auto exceptionRendererOf = [](const std::shared_ptr<Layouts::Layout>& layout) {
    const auto simple = std::dynamic_pointer_cast<Layouts::SimpleLayout>(layout);
    return simple != nullptr && simple->Renderers().size() == 1
               ? std::dynamic_pointer_cast<ExceptionLayoutRenderer>(simple->Renderers().front())
               : nullptr;
  };
  {
    factory->SetThrowConfigExceptions(true);
    TestSupport::InternalLogCapture log(LogLevel::Warn);
    // FromString only parses; the bad token surfaces later, when the renderer is initialised with
    // the configuration.
    const auto layout = Layouts::Layout::FromString(text);
    const auto renderer = exceptionRendererOf(layout);
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(Raises({"Inkwell.InkwellConfigurationException", "Exception-LayoutRenderer assigned unknown Format: nonsense"},
                       [&] { renderer->Initialize(&configuration); }));
    // Initialising the layout initialises its renderer under the same factory.
    EXPECT_THROW(Layouts::Layout::FromString(text)->Initialize(&configuration), InkwellConfigurationException);
  }
  {
    // Unset, the factory's ThrowExceptions counts.
    factory->SetThrowConfigExceptions(std::nullopt);
    // With ThrowConfigExceptions unset, the factory's ThrowExceptions decides, and true makes the
    // unknown token throw.
    factory->SetThrowExceptions(true);
    EXPECT_THROW(exceptionRendererOf(Layouts::Layout::FromString(text))->Initialize(&configuration),
                 InkwellConfigurationException);
  }
  {
    // Off, the token is skipped.
    factory->SetThrowConfigExceptions(false);
    TestSupport::InternalLogCapture log(LogLevel::Warn);
    const auto layout = Layouts::Layout::FromString(text);
    // With ThrowConfigExceptions false, initialising the layout succeeds; the compiled list keeps
    // only Message, and the skipped token is logged.
    layout->Initialize(&configuration);
    EXPECT_EQ(exceptionRendererOf(layout)->Formats(),
              (ExceptionLayoutRenderer::FormatList{ExceptionRenderingFormat::Message}));
    EXPECT_TRUE(log.Contains("Exception-LayoutRenderer assigned unknown Format: nonsense")) << log.Text();
  }
  // The factory is disposed at the end of the test.
  factory->Dispose();
}

TEST_F(ExceptionLayoutRendererTest, FailingMembersWriteWarningsAndFallbackTexts) {
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  const std::exception_ptr inner = Plain("Disk full");
  // BrokenException fails both when its ToString is read and when its properties are read, and it
  // carries a plain inner exception.
  const std::exception_ptr broken = std::make_exception_ptr(BrokenException("Cannot convert", inner));

  ExceptionLayoutRenderer renderer;
  renderer.SetFormat("tostring,properties,message");
  // The ToString fallback is the type name, ": " and the message, then a newline and the inner
  // exception's full text. The failing PROPERTIES part writes no text, so only one separator
  // appears before "Cannot convert".
  EXPECT_EQ(RenderWith(renderer, broken), "TestSupport.Exceptions.BrokenException: Cannot convert\n" +
                                              Platform::ExceptionToString(inner) + " Cannot convert");
  EXPECT_TRUE(log.Contains(
      "Warn Exception-LayoutRenderer Could not output ToString for Exception: TestSupport.Exceptions.BrokenException"));
  EXPECT_TRUE(log.Contains("Warn Exception-LayoutRenderer Could not output Property-collection for Exception: "
                           "TestSupport.Exceptions.BrokenException"));
}

TEST_F(ExceptionLayoutRendererTest, RawValueIsTheTopException) {
  ExceptionLayoutRenderer renderer;
  EXPECT_TRUE(renderer.OffersRawValue());
  const std::exception_ptr chain = MakeChain(2);
  const auto event = TestSupport::LogEvents::MakeEvent(LogLevel::Error, "Quillon.MyLog", "Failed", {}, chain);

  Platform::Value value;
  ASSERT_TRUE(renderer.TryGetRawValue(*event, value));
  // TryGet returns a pointer, null when the value holds no exception_ptr, so the comparison is
  // guarded before dereferencing.
  EXPECT_EQ(value.TryGet<std::exception_ptr>() ? *value.TryGet<std::exception_ptr>() : nullptr, chain);

  renderer.SetBaseException(true);
  ASSERT_TRUE(renderer.TryGetRawValue(*event, value));
  // With BaseException the raw value becomes the chain's base exception instead of the outer one.
  EXPECT_EQ(*value.TryGet<std::exception_ptr>(), Platform::GetBaseException(chain));

  const auto plain = TestSupport::LogEvents::MakeEvent(LogLevel::Info, "Quillon.MyLog", "Fine");
  // An event without an exception still yields a raw value, but a null one, and it renders as an
  // empty string.
  ASSERT_TRUE(renderer.TryGetRawValue(*plain, value));
  EXPECT_TRUE(value.IsNull());
  EXPECT_EQ(renderer.Render(*plain), "");
}

TEST_F(ExceptionLayoutRendererTest, RenderInsideALayoutWithTheirTraits) {
  auto exception = std::make_shared<ExceptionLayoutRenderer>();
  exception->SetFormat("shorttype,message");
  auto data = std::make_shared<ExceptionDataLayoutRenderer>();
  data->SetItem("b");
  // The layout mixes three renderers; its thread-agnostic traits below hold only when every
  // renderer in it has them.
  Layouts::SimpleLayout layout({exception, std::make_shared<LiteralLayoutRenderer>("|"), data},
                               "${exception:format=shorttype,message}|${exception-data:b}");
  const auto event =
      TestSupport::LogEvents::MakeEvent(LogLevel::Error, "Quillon.MyLog", "Failed", {}, MakeDetailedException());
  // Item "b" of the detailed exception holds 2, which renders without a format as "2".
  EXPECT_EQ(layout.Render(*event), "IOException Disk full|2");
  EXPECT_TRUE(layout.ThreadAgnostic());
  EXPECT_TRUE(layout.ThreadAgnosticImmutable());
  // ToString shows the first registered alias, so the data renderer appears as "exceptiondata",
  // not as "exception-data".
  EXPECT_EQ(exception->ToString(), "Layout Renderer: ${exception}");
  EXPECT_EQ(data->ToString(), "Layout Renderer: ${exceptiondata}");
}

// Made by alias and set from option text, as the layout parser and the configuration do.
TEST_F(ExceptionLayoutRendererTest, MadeByAliasWithOptionsFromText) {
  Config::ConfigurationItemFactory& registry = Config::ConfigurationItemFactory::Default();
  // Looks up a property by option name the way the layout parser does; an empty name reaches the
  // renderer's default option.
  const auto set = [&](Platform::Object& item, std::string_view name, std::string_view text) {
    const Platform::PropertyDescriptor* property = Config::PropertyHelper::TryGetPropertyInfo(registry, item, name);
    ASSERT_NE(property, nullptr) << name;
    Config::PropertyHelper::SetPropertyFromString(item, *property, text, registry);
  };
  const auto exception = Config::FactoryExtensions::CreateInstanceAs<LayoutRenderer>(
      registry.LayoutRendererFactory(), "exception");
  set(*exception, "", "message");  // the default option
  set(*exception, "maxInnerExceptionLevel", "1");
  set(*exception, "innerExceptionSeparator", " / ");
  set(*exception, "flattenException", "false");
  const auto data = Config::FactoryExtensions::CreateInstanceAs<LayoutRenderer>(
      registry.LayoutRendererFactory(), "exception-data");
  set(*data, "", "b");
  set(*data, "format", "F1");
  set(*data, "culture", "de-DE");

  const auto event = TestSupport::LogEvents::MakeEvent(LogLevel::Error, "Quillon.MyLog", "Failed", {}, MakeChain(3));
  // The options set from text take effect on the next render: maxInnerExceptionLevel 1 with " / "
  // gives two levels of the chain.
  EXPECT_EQ(exception->Render(*event), "Level 0 / Level 1");
  const auto detailed =
      TestSupport::LogEvents::MakeEvent(LogLevel::Error, "Quillon.MyLog", "Failed", {}, MakeDetailedException());
  // The value 2 formatted with "F1" under de-DE uses a decimal comma, giving "2,0".
  EXPECT_EQ(data->Render(*detailed), "2,0");
}

// Separators may hold layout references, rendered once.
TEST_F(ExceptionLayoutRendererTest, SeparatorsWithLayoutReferences) {
  ExceptionLayoutRenderer renderer;
  renderer.SetFormat("message,type,data");
  renderer.SetSeparator("${literal:text=-}");
  renderer.SetExceptionDataSeparator("${literal:text=+}");
  // The getter keeps the unrendered reference text, while rendering uses its result: "-" between
  // parts and "+" between data entries.
  EXPECT_EQ(renderer.Separator(), "${literal:text=-}");
  EXPECT_EQ(RenderWith(renderer, MakeDetailedException()), "Disk full-System.IO.IOException-a: 1+b: 2");
}

TEST_F(ExceptionLayoutRendererTest, ExceptionDataWritesOneEntry) {
  struct Case {
    std::string item;
    bool baseException;
    std::string format;
    std::string expected;
  };
  // "D3" pads 2 to "002"; an item the data does not hold renders as empty.
  const std::vector<Case> cases{
      {"a", false, "", "1"},
      {"b", false, "D3", "002"},
      {"missing", false, "", ""},
      {"a", true, "", ""},  // the base exception has no data
  };
  for (const Case& c : cases) {
    ExceptionDataLayoutRenderer renderer;
    renderer.SetItem(c.item);
    renderer.SetBaseException(c.baseException);
    renderer.SetFormat(c.format);
    const auto event =
        TestSupport::LogEvents::MakeEvent(LogLevel::Error, "Quillon.MyLog", "Failed", {}, MakeDetailedException());
    EXPECT_EQ(renderer.Render(*event), c.expected) << c.item << " " << c.format;
  }

  // Under the default policy an empty Item does not throw; Initialize writes the error to the
  // internal log instead.
  TestSupport::InternalLogCapture log(LogLevel::Error);
  ExceptionDataLayoutRenderer blank;
  blank.Initialize(nullptr);
  EXPECT_TRUE(
      log.Contains("ExceptionData-LayoutRenderer Item-property must be assigned. Lookup blank value not supported."));

  // The guard lasts until the end of the test; under it the same empty Item raises with the same
  // text.
  ScopedThrowConfigExceptions policy;
  ExceptionDataLayoutRenderer thrown;
  EXPECT_TRUE(Raises({"Inkwell.InkwellConfigurationException",
                      "ExceptionData-LayoutRenderer Item-property must be assigned. Lookup blank value not supported."},
                     [&] { thrown.Initialize(nullptr); }));
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
