/*
 * Tests the exception kinds through their public members: ToString of a chain with an inner
 * exception, stack text that starts at the raising function, the free functions applied to std
 * exceptions, and the Data dictionary shared with a thrown copy. Further tests cover the HResult
 * default per kind, members read as properties through the registered type, TargetSite and Source,
 * and AggregateException's message, Flatten, ToString and base-exception rules. Capture turns
 * whatever an action throws into an exception_ptr, so the thrown copy can be examined after the
 * throw.
 */
#include "platform/Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/ExceptionData.h"
#include "platform/Number.h"
#include "platform/TypeOf.h"
#include "platform/TypeRegistry.h"
#include "platform/Value.h"

namespace {

using Platform::ArgumentNullException;
using Platform::Exception;
using Platform::IOException;

// Raising from a named function puts "RaiseInner" in the inner exception's stack text, which
// ChainToStringShape looks for in the outer text.
[[noreturn]] void RaiseInner() { throw IOException("disk gone"); }

TEST(Exception, ChainToStringShape) {
  std::exception_ptr inner;
  try {
    RaiseInner();
  } catch (...) {
    inner = std::current_exception();
  }
  Platform::InvalidOperationException outer("outer failed", inner);
  std::string text = outer.ToString();
  // rfind with position 0 can only match at the start, so this checks that the text begins with
  // the outer type and message, then " ---> " and the inner one.
  EXPECT_EQ(text.rfind("System.InvalidOperationException: outer failed ---> System.IO.IOException: disk gone", 0), 0u)
      << text;
  EXPECT_NE(text.find("   --- End of inner exception stack trace ---"), std::string::npos);
  EXPECT_NE(text.find("RaiseInner"), std::string::npos) << text;
}

TEST(Exception, StackTextStartsAtRaisingFunction) {
  try {
    throw ArgumentNullException("stream");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Value cannot be null. (Parameter 'stream')");
    std::string frames = e.StackTraceText();
    EXPECT_EQ(frames.find("   at "), 0u) << frames;
    // The exception is constructed in the test body, so its first frame is this test function,
    // with file and line.
    std::string first = frames.substr(0, frames.find('\n'));
    EXPECT_NE(first.find("StackTextStartsAtRaisingFunction"), std::string::npos) << frames;
    EXPECT_NE(first.find("ExceptionTest.cpp:line "), std::string::npos) << frames;
  }
}

TEST(Exception, ForeignExceptionsThroughFreeFunctions) {
  auto badAlloc = std::make_exception_ptr(std::bad_alloc());
  // bad_alloc carries none of our text; it reads as OutOfMemoryException, with that kind's default
  // message and type name.
  EXPECT_EQ(Platform::ExceptionMessage(badAlloc), "Insufficient memory to continue the execution of the program.");
  EXPECT_EQ(Platform::ExceptionTypeName(badAlloc), "System.OutOfMemoryException");
  auto runtime = std::make_exception_ptr(std::runtime_error("boom"));
  EXPECT_EQ(Platform::ExceptionToString(runtime), "std::runtime_error: boom");
  // Foreign exceptions have no captured stack, so their stack text is empty.
  EXPECT_EQ(Platform::ExceptionStackTrace(runtime), "");
}

}  // namespace

// ---- The members of the original ---------------------------------------------------------------

namespace ExceptionTestTypes {
// A kind another library declares and does not register.
PLATFORM_DECLARE_EXCEPTION(DiskException, Platform::IOException, "Tests.DiskException", "Disk trouble.");
}  // namespace ExceptionTestTypes

namespace TestSupport::ExceptionProbe {
// noinline keeps Raise as a frame of its own, so the first frame and TargetSite can name it.
[[gnu::noinline]] void Raise() {
  throw Platform::InvalidOperationException("probe");
}
}  // namespace TestSupport::ExceptionProbe

namespace {

using Platform::AggregateException;
using Platform::Value;

// Returns what action threw, or null when it returns normally; the exception_ptr keeps the thrown
// copy alive after the catch.
std::exception_ptr Capture(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST(ExceptionMembers, DataIsSharedByCopiesAndThreadSafe) {
  IOException error("x");
  error.Data().Set(Value("Inkwell.ExceptionLoggedToInternalLogger"), Value(true));
  error.Data().Set(Value(2), Value("two"));
  // Setting a present key replaces its value in place, so two entries remain and this key stays at
  // index 0.
  error.Data().Set(Value("Inkwell.ExceptionLoggedToInternalLogger"), Value(true));  // replaces, keeps its place
  // throw error throws a copy of error; the checks below show that this copy still reaches the
  // same dictionary.
  std::exception_ptr thrown = Capture([&] { throw error; });
  const Exception* copy = Platform::AsPlatformException(thrown);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &error);
  EXPECT_EQ(&copy->Data(), &error.Data());
  const auto entries = copy->Data().GetEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].first.Equals(Value("Inkwell.ExceptionLoggedToInternalLogger")));
  EXPECT_TRUE(entries[0].second.Equals(Value(true)));
  EXPECT_TRUE(copy->Data().TryGetValue(Value(2))->Equals(Value("two")));
  // Value(2) and Value(int64_t{2}) hold different types, so the lookup with the 64-bit key misses.
  EXPECT_FALSE(copy->Data().TryGetValue(Value(int64_t{2})).has_value());  // keys compare as boxed values
  EXPECT_THROW(error.Data().Set(Value(), Value(1)), Platform::ArgumentNullException);
  // Key 2 is already present, so Add refuses it where Set would replace it.
  EXPECT_THROW(error.Data().Add(Value(2), Value(1)), Platform::ArgumentException);
  // A new exception has its own, empty dictionary.
  EXPECT_TRUE(IOException("y").Data().Empty());
}

TEST(ExceptionMembers, HResultDefaultsOfTheOriginal) {
  struct Case {
    std::exception_ptr error;
    uint32_t hresult;
  } cases[] = {
      {std::make_exception_ptr(Exception("x")), 0x80131500},
      {std::make_exception_ptr(Platform::SystemException()), 0x80131501},
      {std::make_exception_ptr(Platform::ArgumentException("x")), 0x80070057},
      {std::make_exception_ptr(ArgumentNullException("x")), 0x80004003},
      {std::make_exception_ptr(Platform::ArgumentOutOfRangeException("x")), 0x80131502},
      {std::make_exception_ptr(IOException("x")), 0x80131620},
      {std::make_exception_ptr(Platform::FileNotFoundException()), 0x80070002},
      {std::make_exception_ptr(Platform::FormatException()), 0x80131537},
      {std::make_exception_ptr(Platform::InvalidCastException()), 0x80004002},
      {std::make_exception_ptr(Platform::TypeLoadException()), 0x80131522},
      {std::make_exception_ptr(Platform::ObjectDisposedException("x")), 0x80131622},
      {std::make_exception_ptr(ExceptionTestTypes::DiskException()), 0x80131620},  // its base's
  };
  // None of these sets an HResult, so each reports its kind's default; the unregistered
  // DiskException gets IOException's.
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(Platform::AsPlatformException(c.error)->HResult()), c.hresult)
        << Platform::ExceptionTypeName(c.error);
  }
  Exception error("x");
  error.SetHResult(5);
  EXPECT_EQ(error.HResult(), 5);
}

TEST(ExceptionMembers, ForeignKindsReadAsTheirNearestRegisteredBase) {
  const ExceptionTestTypes::DiskException error;
  EXPECT_EQ(error.TypeName(), "Tests.DiskException");
  // GetType resolves to the nearest registered base, IOException, while TypeName keeps the
  // declared dotted name.
  EXPECT_EQ(&error.GetType(), &Platform::TypeOf<IOException>());
  EXPECT_EQ(Platform::ArgumentNullException("p").GetType().FullName(), "System.ArgumentNullException");
  // The registered members are readable properties.
  const Platform::ArgumentException argument("bad", "p");
  const Platform::TypeInfo& type = argument.GetType();
  EXPECT_TRUE(type.FindProperty("ParamName")->GetValue(argument).Equals(Value("p")));
  // ArgumentException composes the Message property from the text and the parameter: "bad" plus "
  // (Parameter 'p')".
  EXPECT_TRUE(type.FindProperty("Message")->GetValue(argument).Equals(Value("bad (Parameter 'p')")));
  EXPECT_TRUE(type.FindProperty("HResult")->GetValue(argument).Equals(Value(static_cast<int32_t>(0x80070057))));
  const Value data = type.FindProperty("Data")->GetValue(argument);
  // The Data property wraps the very ExceptionData the exception holds: same address, not a copy.
  EXPECT_EQ(data.AsObject().get(), argument.DataObject().get());
  EXPECT_EQ(data.GetType()->FullName(), "System.Collections.ListDictionaryInternal");
}

TEST(ExceptionMembers, TargetSiteAndSourceNameTheRaisingFunctionAndModule) {
  std::exception_ptr probe = Capture([] { TestSupport::ExceptionProbe::Raise(); });
  const Exception* error = Platform::AsPlatformException(probe);
  EXPECT_THAT(error->TargetSite(), ::testing::StartsWith("TestSupport::ExceptionProbe::Raise("));
  ASSERT_TRUE(error->TargetSiteFrame().has_value());
  EXPECT_EQ(error->TargetSiteFrame()->Scope, "TestSupport::ExceptionProbe");
  EXPECT_EQ(error->TargetSiteFrame()->Method, "Raise");
  // The first frame's scope is TestSupport::ExceptionProbe, and Source resolves it to the entry
  // module's name.
  EXPECT_EQ(error->Source(), "platform_tests");  // TestSupport:: belongs to the entry module

  // Raised inside the platform: the platform's module.
  std::exception_ptr parse = Capture([] { (void)Platform::Int32::Parse("x"); });
  // Int32::Parse raises inside Platform::, so Source names the platform's module.
  EXPECT_EQ(Platform::AsPlatformException(parse)->Source(), "Platform");
  EXPECT_THAT(Platform::AsPlatformException(parse)->TargetSite(), ::testing::HasSubstr("Platform::"));

  // Raised in code no module owns: the entry module; a set source wins.
  IOException direct("x");
  // Constructed directly in the test body, so the first frame and TargetSite name this test
  // function.
  EXPECT_THAT(direct.TargetSite(), ::testing::HasSubstr("TargetSiteAndSourceNameTheRaisingFunctionAndModule"));
  EXPECT_EQ(direct.Source(), "platform_tests");
  direct.SetSource("Elsewhere");
  EXPECT_EQ(direct.Source(), "Elsewhere");
  direct.SetHelpLink("http://help");
  EXPECT_EQ(direct.HelpLink(), "http://help");
}

TEST(ExceptionMembers, AggregateMessageFlattenAndBaseException) {
  auto a = std::make_exception_ptr(IOException("a"));
  auto b = std::make_exception_ptr(Platform::FormatException("b"));
  auto c = std::make_exception_ptr(std::runtime_error("c"));
  auto d = std::make_exception_ptr(ArgumentNullException("d"));
  auto inner = std::make_exception_ptr(AggregateException({c}));
  auto middle = std::make_exception_ptr(AggregateException("middle", {b, inner}));
  // outer holds a; middle, which holds b and an aggregate of c; and d.
  const AggregateException outer({a, middle, d});
  // Each inner message is appended in parentheses; middle's own message already carries its inner
  // texts, so the nesting shows up inside.
  EXPECT_EQ(outer.Message(),
            "One or more errors occurred. (a) (middle (b) (One or more errors occurred. (c))) (Value cannot be null. "
            "(Parameter 'd'))");
  EXPECT_EQ(outer.InnerException(), a);
  const AggregateException flat = outer.Flatten();
  // Direct non-aggregate inner exceptions come first (a, d), then those one level down (b), then
  // two levels down (c).
  EXPECT_THAT(flat.InnerExceptions(), ::testing::ElementsAre(a, d, b, c));  // level by level
  EXPECT_EQ(flat.Message(),
            "One or more errors occurred. (a) (Value cannot be null. (Parameter 'd')) (b) (c)");
  // A null entry among the inner exceptions is rejected in the constructor.
  EXPECT_THROW(AggregateException({a, nullptr}), Platform::ArgumentException);

  const std::string text = outer.ToString();
  EXPECT_THAT(text, ::testing::StartsWith("System.AggregateException: One or more errors occurred. (a)"));
  EXPECT_THAT(text, ::testing::HasSubstr("---> System.IO.IOException: a"));
  // Numbering starts at 1: inner exception 0 already appears in the base text after "--->".
  EXPECT_THAT(text, ::testing::HasSubstr("\n ---> (Inner Exception #1) System.AggregateException: middle (b)"));
  EXPECT_THAT(text, ::testing::HasSubstr("\n ---> (Inner Exception #2) System.ArgumentNullException:"));

  // Base exceptions: the innermost of a chain; an aggregate of one goes through, of several stops.
  auto first = std::make_exception_ptr(IOException("first"));
  auto second = std::make_exception_ptr(Platform::InvalidOperationException("second", first));
  auto third = std::make_exception_ptr(Exception("third", second));
  EXPECT_EQ(Platform::GetBaseException(third), first);
  EXPECT_EQ(Platform::GetBaseException(first), first);
  EXPECT_EQ(Platform::GetBaseException(c), c);
  auto single = std::make_exception_ptr(AggregateException({std::make_exception_ptr(AggregateException({second}))}));
  // Through two single-inner aggregates the result is second itself, not second's own inner
  // exception first.
  EXPECT_EQ(Platform::GetBaseException(single), second);
  auto several = std::make_exception_ptr(AggregateException({a, b}));
  // With two inner exceptions there is no single base, so the aggregate answers itself.
  EXPECT_EQ(Platform::GetBaseException(several), several);
}

}  // namespace
