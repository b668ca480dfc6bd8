/*
 * Tests of LogEventInfo used from one thread (creation, formatting, properties, sequence numbers,
 * formatter choice, thread-agnostic checks and the layout cache), followed by two small tests of
 * AsyncLogEventInfo equality and ReusableAsyncLogEventList reuse. The helpers work together:
 * MakeEvent builds events with an invariant-culture provider, StubFormatter counts its calls and
 * can throw, TemplateFormatter builds the library's template formatter, and Describe prints a
 * dictionary in iteration order so tests can compare whole property sets. Only the
 * failing-formatter test changes global state: it installs ThrowingGlobalFactory and puts the
 * previous accessor back before it ends.
 */
#include "logging/LogEventInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/config/MethodFactory.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/LogFactoryExceptionSettings.h"
#include "logging/internal/ReusableAsyncLogEventList.h"
#include "logging/message_templates/LogMessageStringFormatter.h"
#include "logging/message_templates/LogMessageTemplateFormatter.h"
#include "platform/CultureInfo.h"
#include "platform/Exception.h"
#include "testing/InternalLogCapture.h"
#include "testing/LogFormattingDoubles.h"

namespace Inkwell {
namespace {

using MessageTemplates::LogMessageStringFormatter;
using MessageTemplates::LogMessageTemplateFormatter;
using Platform::Value;

// A formatter that counts its calls and either writes "stub:<message>" or throws.
class StubFormatter final : public ILogMessageFormatter {
 public:
  // fail_ is fixed at construction, so one instance either always formats or always throws. Tests
  // share one instance across several events, so calls keeps counting across them.
  explicit StubFormatter(bool fail = false) : fail_(fail) {}
  // The count is raised before the throw, so a failed call is counted too; the failing test relies
  // on this to see exactly one call after two reads.
  std::string MessageFormatter(const LogEventInfo& logEvent) const override {
    calls.fetch_add(1);
    if (fail_) throw std::runtime_error("formatter broke");
    return "stub:" + logEvent.Message();
  }
  // Gives no setting for the template parser.
  std::optional<bool> EnableMessageTemplateParser() const override { return std::nullopt; }
  // Appending goes through MessageFormatter, so it is counted and throws in the same way as a
  // direct formatting call.
  void AppendFormattedMessage(const LogEventInfo& logEvent, std::string& builder) const override {
    builder += MessageFormatter(logEvent);
  }
  // Reporting false means events using this formatter have no template properties, so Properties()
  // does not format the message first.
  bool HasProperties(const LogEventInfo&) const override { return false; }
  // Mutable atomic so the const formatter can count from const calls; tests compare it directly
  // with plain integers.
  mutable std::atomic<int> calls{0};

 private:
  bool fail_;
};

// With ThrowExceptions true, a formatting failure is thrown on to the reader instead of only being
// logged.
class ThrowingFactory final : public ILogFactoryExceptionSettings {
 public:
  bool ThrowExceptions() const override { return true; }
  std::optional<bool> ThrowConfigExceptions() const override { return std::nullopt; }
};
// A function-local static gives the accessor a pointer that stays valid for the rest of the
// process.
const ILogFactoryExceptionSettings* ThrowingGlobalFactory() {
  static const ThrowingFactory factory;
  return &factory;
}

// Built with an empty weak factory pointer; singleTarget is passed through unchanged, and the
// single-target tests pass the true variant as SetMessageFormatter's second argument.
std::shared_ptr<const LogMessageTemplateFormatter> TemplateFormatter(bool singleTarget = false) {
  return std::make_shared<const LogMessageTemplateFormatter>(std::weak_ptr<const ILogFactoryFormatting>(), false,
                                                             singleTarget);
}

// The invariant provider is what makes 1234.5 render as "1234.5"; only the explicit it-IT provider
// in the Create test gives "1234,5".
std::shared_ptr<LogEventInfo> MakeEvent(std::string message, std::vector<Value> parameters) {
  static const Platform::FormatProvider invariant(Platform::CultureInfo::InvariantCulture());
  return std::make_shared<LogEventInfo>(LogLevel::Info, "Test.Logger", &invariant, std::move(message),
                                        std::move(parameters));
}

// Keys keep the dictionary's iteration order, and expected strings depend on it: template
// properties come first, then explicit ones in the order they were set, e.g. "name=World,
// extra=5".
std::string Describe(const PropertiesDictionary& properties) {
  std::string text;
  for (const auto& [key, value] : properties) {
    if (!text.empty()) text += ", ";
    text += key.ToString() + "=" + value.ToString();
  }
  return text;
}

// Create turns the exception into the single "{0}" parameter; the Identity check shows the event
// holds that same exception value, and the exception provider formats it as type name plus
// message.
TEST(LogEventInfo, CreateFromIOExceptionFormatsTypeAndMessageAndKeepsException) {
  const std::exception_ptr diskFull = std::make_exception_ptr(Platform::IOException("disk full"));
  const std::shared_ptr<LogEventInfo> event = LogEventInfo::Create(LogLevel::Error, "Quillon.MyLog", nullptr, Value(diskFull));
  EXPECT_EQ(event->FormattedMessage(), "System.IO.IOException: disk full");
  EXPECT_EQ(event->Exception(), diskFull);
  EXPECT_EQ(event->Message(), "{0}");
  ASSERT_EQ(event->Parameters().size(), 1U);
  EXPECT_EQ(event->Parameters()[0].Identity(), Value(diskFull).Identity());
  EXPECT_EQ(event->LoggerName(), "Quillon.MyLog");
  EXPECT_EQ(event->Level(), LogLevel::Error);
}

// HasProperties is true before anything is formatted, because the template's hole already counts
// as a property.
TEST(LogEventInfo, HelloNameTemplateFormatsAndCapturesNameProperty) {
  const std::shared_ptr<LogEventInfo> event = MakeEvent("Hello {name}", {"World"});
  EXPECT_TRUE(event->HasProperties());
  EXPECT_EQ(event->FormattedMessage(), "Hello World");
  const std::shared_ptr<PropertiesDictionary> properties = event->Properties();
  Value name;
  ASSERT_TRUE(properties->TryGetValue(Value("name"), name));
  EXPECT_EQ(name, Value("World"));
  EXPECT_EQ(properties->Count(), 1U);
}

// Asking for properties first forces formatting, so the captured values appear and the formatted
// message is cached as a side effect.
TEST(LogEventInfo, PropertiesReadBeforeFormattingCaptureTheTemplate) {
  const std::shared_ptr<LogEventInfo> event = MakeEvent("{user} from {ip}", {"ann", "10.0.0.1"});
  EXPECT_EQ(Describe(*event->Properties()), "user=ann, ip=10.0.0.1");
  EXPECT_TRUE(event->HasFormattedMessage());
  EXPECT_EQ(event->FormattedMessage(), "ann from 10.0.0.1");

  const std::shared_ptr<LogEventInfo> plain = MakeEvent("no holes", {});
  EXPECT_FALSE(plain->HasProperties());
  EXPECT_TRUE(plain->Properties()->IsEmpty());
}

// Numbers follow the order of first reading, not creation: second is read first, so it gets the
// smaller number. The +1 holds only when no other thread draws from the counter between the two
// reads.
TEST(LogEventInfo, SequenceIdIsTakenOnFirstReadAndKept) {
  const auto first = MakeEvent("a", {});
  const auto second = MakeEvent("b", {});
  const int32_t secondId = second->SequenceID();  // read first: the smaller number
  const int32_t firstId = first->SequenceID();
  EXPECT_GT(secondId, 0);
  EXPECT_EQ(firstId, secondId + 1);
  EXPECT_EQ(first->SequenceID(), firstId);
  EXPECT_EQ(second->SequenceID(), secondId);
}

// The boundaries: five simple values do not need preformatting, six do; a time span needs it
// because its type code is Object, not because of how many values there are.
TEST(LogEventInfo, NeedToPreformatMessageByCountAndKind) {
  const std::vector<Value> six{1, 2, 3, 4, 5, 6};
  struct Case {
    const char* name;
    std::vector<Value> parameters;
    bool expected;
  };
  const Case cases[] = {
      {"none", {}, false},
      {"number and text", {42, "text"}, false},
      {"null, bool, double, date", {Value(), true, 1.5, Platform::DateTime(2020, 1, 2)}, false},
      {"five numbers", {1, 2, 3, 4, 5}, false},
      {"six numbers", six, true},
      {"class object", {Value(TestSupport::TestList::Of({1}))}, true},
      {"time span (type code Object)", {Platform::TimeSpan(int64_t{10})}, true},
      {"exception", {Value(std::make_exception_ptr(std::runtime_error("x")))}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LogEventInfo::NeedToPreformatMessage(c.parameters), c.expected);
  }
}

// A class-typed parameter needs preformatting, so choosing the formatter formats at once, and
// later reads reuse that text without calling the stub again.
TEST(LogEventInfo, ChoosingTheFormatterPreformatsOnlyWhatNeedsIt) {
  const auto stub = std::make_shared<const StubFormatter>();
  const auto withObject = MakeEvent("{0}", {Value(TestSupport::TestList::Of({1}))});
  withObject->SetMessageFormatter(stub, nullptr);
  EXPECT_EQ(stub->calls, 1);  // formatted at once
  EXPECT_EQ(withObject->FormattedMessage(), "stub:{0}");
  EXPECT_EQ(stub->calls, 1);

  // Simple parameters defer formatting: the shared stub's count goes from 1 to 2 only on the first
  // read, and stays at 2 on the second.
  const auto simple = MakeEvent("{0} {1}", {7, "x"});
  simple->SetMessageFormatter(stub, nullptr);
  EXPECT_EQ(stub->calls, 1);  // not yet
  EXPECT_EQ(simple->FormattedMessage(), "stub:{0} {1}");
  EXPECT_EQ(simple->FormattedMessage(), "stub:{0} {1}");
  EXPECT_EQ(stub->calls, 2);  // once

  // A formatter already set: the second choice formats now and keeps the first formatter.
  const auto chosen = MakeEvent("{0}", {1});
  chosen->SetMessageFormatter(stub, nullptr);
  // A second choice does not replace the first formatter; it only forces formatting now.
  chosen->SetMessageFormatter(TemplateFormatter(), nullptr);
  EXPECT_EQ(chosen->MessageFormatter(), stub);
  EXPECT_TRUE(chosen->HasFormattedMessage());
}

// The length limit is exclusive: 251 + 4 = 255 bytes still qualifies for the single-target
// formatter, while 252 + 4 = 256 bytes does not.
TEST(LogEventInfo, SingleTargetFormatterChoice) {
  const auto shared = TemplateFormatter();
  const auto single = TemplateFormatter(true);
  struct Case {
    const char* name;
    std::string message;
    std::vector<Value> parameters;
    bool expectSingle;
  };
  const Case cases[] = {
      {"simple parameters", "{a} and {b}", {1, "x"}, true},
      {"no parameters", "{a}", {}, false},
      {"class-typed parameter", "{a}", {Value(TestSupport::TestList::Of({1}))}, false},
      {"255-byte message", std::string(251, 'm') + "{a}x", {1}, true},
      {"256-byte message", std::string(252, 'm') + "{a}x", {1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto event = MakeEvent(c.message, c.parameters);
    event->SetMessageFormatter(shared, single);
    EXPECT_EQ(event->MessageFormatter() == single, c.expectSingle);
  }
  // The single-target formatter renders into the builder and leaves the event unformatted.
  const auto event = MakeEvent("{a} and {b}", {1, "x"});
  // With the single-target formatter chosen, appending writes straight after the existing "> " and
  // caches nothing on the event.
  event->SetMessageFormatter(shared, single);
  std::string builder = "> ";
  event->AppendFormattedMessage(*event->MessageFormatter(), builder);
  EXPECT_EQ(builder, "> 1 and x");
  EXPECT_FALSE(event->HasFormattedMessage());
}

// Two reads but one formatter call: after the failure the raw message is cached as the formatted
// one.
TEST(LogEventInfo, FailingFormatterLeavesRawMessageAndWarns) {
  TestSupport::InternalLogCapture log(LogLevel::Warn);
  const auto failing = std::make_shared<const StubFormatter>(true);
  const auto event = MakeEvent("Raw {x}", {1});
  event->SetMessageFormatter(failing, nullptr);
  EXPECT_EQ(event->FormattedMessage(), "Raw {x}");
  EXPECT_EQ(event->FormattedMessage(), "Raw {x}");
  EXPECT_EQ(failing->calls, 1);
  EXPECT_TRUE(log.Contains("Warn Error when formatting a message."));

  // Appending: the builder is cut back to where it was and the raw message appended.
  const auto throwingTemplate = MakeEvent("{a} {b}", {1});  // more holes than arguments
  throwingTemplate->SetMessageFormatter(TemplateFormatter(true), nullptr);
  std::string builder = "> ";
  // The template formatter fails partway; the builder is cut back to "> " before the raw message
  // is appended, so no partial output remains.
  throwingTemplate->AppendFormattedMessage(*throwingTemplate->MessageFormatter(), builder);
  EXPECT_EQ(builder, "> {a} {b}");

  // With ThrowExceptions the failure reaches the reader, and the raw message stays cached.
  const GlobalLogFactoryAccessor previous = SetGlobalLogFactoryAccessor(&ThrowingGlobalFactory);
  const auto strict = MakeEvent("Strict {x}", {1});
  strict->SetMessageFormatter(failing, nullptr);
  // The first read throws; the second returns the raw message that the failed attempt had already
  // cached.
  EXPECT_THROW(strict->FormattedMessage(), std::runtime_error);
  EXPECT_EQ(strict->FormattedMessage(), "Strict {x}");
  SetGlobalLogFactoryAccessor(previous);
}

TEST(LogEventInfo, CreateWithPlainValueAndWithAnExistingEvent) {
  const auto number = LogEventInfo::Create(LogLevel::Info, "L", nullptr, Value(1234.5));
  EXPECT_EQ(number->Message(), "{0}");
  EXPECT_EQ(number->Exception(), nullptr);
  EXPECT_EQ(number->FormatProvider(), nullptr);

  const auto original = MakeEvent("{0}", {1234.5});
  EXPECT_EQ(original->FormattedMessage(), "1234.5");
  // No logger name and no provider are given, so the event keeps "Test.Logger" and its provider,
  // and with them its cached text.
  const auto kept = LogEventInfo::Create(LogLevel::Warn, std::nullopt, nullptr, Value(original));
  EXPECT_EQ(kept, original);
  EXPECT_EQ(kept->LoggerName(), "Test.Logger");
  EXPECT_EQ(kept->Level(), LogLevel::Warn);
  EXPECT_TRUE(kept->HasFormattedMessage());  // same provider: cache kept

  const Platform::FormatProvider italian(Platform::CultureInfo::GetCultureInfo("it-IT"));
  // A different provider clears the cached text, so the next read formats again with it-IT and
  // gives a decimal comma.
  const auto renamed = LogEventInfo::Create(LogLevel::Debug, "Other", &italian, Value(original));
  EXPECT_EQ(renamed, original);
  EXPECT_EQ(renamed->LoggerName(), "Other");
  EXPECT_EQ(renamed->FormattedMessage(), "1234,5");  // provider changed: formatted again
}

TEST(LogEventInfo, NullEventAndText) {
  const auto before = Platform::DateTime::UtcNow();
  const auto nullEvent = LogEventInfo::CreateNullEvent();
  EXPECT_EQ(nullEvent->Level(), LogLevel::Off);
  EXPECT_EQ(nullEvent->LoggerName(), "");
  EXPECT_EQ(nullEvent->Message(), "");
  EXPECT_TRUE(nullEvent->Parameters().empty());
  EXPECT_EQ(nullEvent->Exception(), nullptr);
  // TimeStamp is converted to UTC before the comparison, and the check allows a margin of
  // 10,000,000 ticks before `before`.
  EXPECT_GE(nullEvent->TimeStamp().ToUniversalTime().Ticks(), before.Ticks() - 10'000'000);
  EXPECT_LE(LogEventInfo::ZeroDate().Ticks(), Platform::DateTime::UtcNow().Ticks());

  EXPECT_EQ(MakeEvent("Hi {who}", {"you"})->ToString(), "Log Event: Logger='Test.Logger' Level=Info Message='Hi you'");
}

// Condition functions find their event argument by the event's registered type.
TEST(LogEventInfo, BoxedEventHasTheRegisteredEventType) {
  // Registration must come before boxing, or the boxed value may have no registered type to
  // report.
  Internal::RegisterLibrary();
  const Value boxed(LogEventInfo::CreateNullEvent());
  ASSERT_NE(boxed.GetType(), nullptr);
  EXPECT_EQ(boxed.GetType()->FullName(), Config::MethodFactory::kLogEventTypeName);
}

TEST(LogEventInfo, ResetRebuildsTemplateParametersAndKeepsExplicitProperties) {
  const auto event = MakeEvent("Hello {name}", {"World"});
  EXPECT_EQ(event->FormattedMessage(), "Hello World");
  event->Properties()->Set("extra", 5);
  const std::shared_ptr<PropertiesDictionary> before = event->Properties();

  // Replacing the message removes "name", but the explicit "extra" remains, so the message is
  // formatted again at once and captures "who" from the same parameter "World".
  event->SetMessage("Bye {who}");
  EXPECT_TRUE(event->HasFormattedMessage());  // rebuilt at once: explicit properties remain
  EXPECT_EQ(event->FormattedMessage(), "Bye World");
  EXPECT_EQ(Describe(*event->Properties()), "who=World, extra=5");
  EXPECT_EQ(Describe(*before), "name=World, extra=5");  // a reader's copy is never changed

  // Without a rebuild the message is only cleared, and formatted again on the next read.
  event->ResetFormattedMessage(false);
  EXPECT_FALSE(event->HasFormattedMessage());
  EXPECT_EQ(event->FormattedMessage(), "Bye World");

  // A custom formatter's message is not cleared.
  const auto custom = MakeEvent("{0}", {1});
  custom->SetMessageFormatter(std::make_shared<const StubFormatter>(), nullptr);
  EXPECT_EQ(custom->FormattedMessage(), "stub:{0}");
  custom->ResetFormattedMessage(false);
  EXPECT_TRUE(custom->HasFormattedMessage());

  const auto onlyTemplate = MakeEvent("{a}", {1});
  EXPECT_EQ(onlyTemplate->FormattedMessage(), "1");
  // Only template properties existed, so removing them leaves nothing and the call returns false.
  EXPECT_FALSE(onlyTemplate->ResetMessageTemplateParameters());
  EXPECT_TRUE(onlyTemplate->Properties()->IsEmpty());
}

TEST(LogEventInfo, PublishPropertyReplacesTheDictionaryAndKeepsTheTemplate) {
  const auto event = MakeEvent("Hello {name}", {"World"});
  event->Properties()->Set("extra", 5);
  const std::shared_ptr<PropertiesDictionary> before = event->Properties();
  // Each call replaces the dictionary; "extra" keeps its position and takes the new value 6, while
  // "count" is added at the end.
  event->PublishProperty("count", 2);
  event->PublishProperty("extra", 6);
  EXPECT_EQ(Describe(*event->Properties()), "name=World, extra=6, count=2");
  EXPECT_EQ(Describe(*before), "name=World, extra=5");  // a reader's copy is never changed
  event->SetMessage("Bye {who}");
  EXPECT_EQ(Describe(*event->Properties()), "who=World, extra=6, count=2");

  // Before anything was formatted, the template's properties are captured first.
  const auto fresh = MakeEvent("Hello {name}", {"World"});
  // Nothing was formatted yet, so the template's "name" is captured before "count" and comes first
  // in the dictionary.
  fresh->PublishProperty("count", 1);
  EXPECT_EQ(Describe(*fresh->Properties()), "name=World, count=1");
  const auto plain = MakeEvent("plain", {});
  plain->PublishProperty("count", 1);
  EXPECT_EQ(Describe(*plain->Properties()), "count=1");
}

TEST(LogEventInfo, ThreadAgnosticImmutable) {
  struct Case {
    const char* name;
    std::shared_ptr<LogEventInfo> event;
    bool expected;
  };
  const auto withException = LogEventInfo::Create(LogLevel::Error, "L", nullptr,
                                                   Value(std::make_exception_ptr(std::runtime_error("x"))));
  const auto formatted = MakeEvent("{0}", {1});
  formatted->FormattedMessage();
  // Reading Properties formats this event, which makes it "formatted with parameters", so the
  // object-valued parameter is never even considered.
  const auto templateOnly = MakeEvent("{a} {b}", {1, Value(TestSupport::TestList::Of({1}))});
  templateOnly->Properties();
  const auto simpleExplicit = MakeEvent("text", {});
  simpleExplicit->Properties()->Set("n", 1);
  const auto objectExplicit = MakeEvent("text", {});
  objectExplicit->Properties()->Set("list", Value(TestSupport::TestList::Of({1})));
  const auto many = MakeEvent("text", {});
  for (int i = 0; i < 6; ++i) many->Properties()->Set("p" + std::to_string(i), i);
  const Case cases[] = {
      {"exception", withException, false},
      {"formatted with parameters", formatted, false},
      {"no properties", MakeEvent("{0}", {1}), true},
      {"template parameters only", templateOnly, false},  // formatted with parameters
      {"simple explicit", simpleExplicit, true},
      {"object explicit", objectExplicit, false},
      {"six properties", many, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.event->IsLogEventThreadAgnosticImmutable(), c.expected);
  }
  // Template parameters only, with the formatted message not kept: immutable even with an object.
  const auto capturedOnly = std::make_shared<LogEventInfo>(
      LogLevel::Info, "L", "{a}",
      LogEventInfo::ParameterList{{"a", Value(TestSupport::TestList::Of({1})), std::nullopt, {}}});
  EXPECT_TRUE(capturedOnly->IsLogEventThreadAgnosticImmutable());
}

TEST(LogEventInfo, LayoutCacheIsKeyedByLayoutIdentity) {
  const uint64_t first = LogEventInfo::NewLayoutIdentity();
  const uint64_t second = LogEventInfo::NewLayoutIdentity();
  EXPECT_NE(first, 0U);
  EXPECT_NE(first, second);

  const auto event = MakeEvent("x", {});
  Value value = "untouched";
  EXPECT_FALSE(event->TryGetCachedLayoutValue(first, value));
  event->AddCachedLayoutValue(first, "rendered");
  EXPECT_TRUE(event->TryGetCachedLayoutValue(first, value));
  EXPECT_EQ(value, Value("rendered"));
  EXPECT_FALSE(event->TryGetCachedLayoutValue(second, value));
  // Adding again under the same identity overwrites the earlier value instead of keeping both.
  event->AddCachedLayoutValue(first, "again");
  EXPECT_TRUE(event->TryGetCachedLayoutValue(first, value));
  EXPECT_EQ(value, Value("again"));
}

TEST(LogEventInfo, StringFormatterCapturesNothing) {
  const auto event = MakeEvent("{0} of {1}", {1, 2});
  // The string formatter captures no properties, so neither HasProperties nor formatting creates a
  // dictionary, as the null from PropertiesIfCreated shows.
  event->SetMessageFormatter(LogMessageStringFormatter::Default(), nullptr);
  EXPECT_FALSE(event->HasProperties());
  EXPECT_EQ(event->FormattedMessage(), "1 of 2");
  EXPECT_EQ(event->PropertiesIfCreated(), nullptr);
}

TEST(AsyncLogEventInfo, EqualOnlyWithTheSameEventAndContinuation) {
  const auto event = MakeEvent("x", {});
  // Two continuations built from identical-looking lambdas still compare unequal, so equality
  // needs the same continuation object as well as the same event.
  const AsyncContinuation one([](const std::exception_ptr&) {});
  const AsyncContinuation other([](const std::exception_ptr&) {});
  const AsyncLogEventInfo a(event, one);
  EXPECT_EQ(a, AsyncLogEventInfo(event, one));
  EXPECT_EQ(a.Hash(), AsyncLogEventInfo(event, one).Hash());
  EXPECT_NE(a, AsyncLogEventInfo(event, other));
  EXPECT_NE(a, AsyncLogEventInfo(MakeEvent("x", {}), one));
}

TEST(ReusableAsyncLogEventList, ComesBackEmptyWithItsCapacity) {
  Internal::ReusableAsyncLogEventList lists(8);
  const auto event = MakeEvent("x", {});
  const std::vector<AsyncLogEventInfo>* address = nullptr;
  {
    // The lent list starts with capacity of at least the 8 given to the pool and grows past it
    // here to hold 20 events.
    auto lent = lists.Allocate();
    EXPECT_GE(lent.Result().capacity(), 8U);
    for (int i = 0; i < 20; ++i) lent.Result().emplace_back(event, nullptr);
    address = &lent.Result();
  }
  // After the loan ends, the pool has cleared the list, so only the test's own pointer to the
  // event is left.
  EXPECT_EQ(event.use_count(), 1);  // the list let go of the events
  auto again = lists.Allocate();
  // The next loan hands back the same vector, now empty but keeping the capacity it grew to.
  EXPECT_EQ(&again.Result(), address);
  EXPECT_TRUE(again.Result().empty());
  EXPECT_GE(again.Result().capacity(), 20U);
}

}  // namespace
}  // namespace Inkwell
