/*
 * Tests WrapperTargetBase through PlainWrapper, a wrapper that overrides nothing. PlainWrapper is
 * registered once under the name "PlainWrapper", and MakeWrapper builds instances with an optional
 * name and wrapped target. The tests check the text form and its cache invalidation, the
 * initialisation error, flush forwarding and the refused synchronous write.
 */
#include "logging/targets/wrappers/WrapperTargetBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "logging/LogLevel.h"
#include "logging/internal/LibraryRegistration.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"
#include "testing/ContinuationCounter.h"
#include "testing/LogEventFixtures.h"
#include "testing/ProbeTarget.h"

namespace TestSupport::WrapperTargetBaseTests {
namespace {

using Inkwell::Targets::Wrappers::WrapperTargetBase;

// The base's behaviour alone: a wrapper that overrides nothing.
class PlainWrapper final : public WrapperTargetBase {};

// call_once keeps registration to a single run however many tests call MakeWrapper. The library is
// registered first because PlainWrapper names the library's WrapperTargetBase as its base.
void RegisterPlainWrapper() {
  static std::once_flag once;
  std::call_once(once, [] {
    Inkwell::Internal::RegisterLibrary();
    Platform::ModuleBuilder module("TestSupport.WrapperTargetBaseTests", "1.0.0.0");
    module.Class<PlainWrapper>("TestSupport.WrapperTargetBaseTests.PlainWrapper")
        .Base<WrapperTargetBase>()
        .Attribute(Inkwell::Targets::kTargetAttribute, {Platform::Value("PlainWrapper")},
                   {{"IsWrapper", Platform::Value(true)}});
    Platform::TypeRegistry::Instance().Register(std::move(module));
  });
}

std::shared_ptr<PlainWrapper> MakeWrapper(std::string name, std::shared_ptr<Inkwell::Targets::Target> wrapped) {
  RegisterPlainWrapper();
  auto wrapper = std::make_shared<PlainWrapper>();
  // An empty string leaves Name unset, so the cases can check the unnamed text forms.
  if (!name.empty()) wrapper->SetName(std::move(name));
  wrapper->SetWrappedTarget(std::move(wrapped));
  return wrapper;
}

TEST(WrapperTargetBaseTest, TextFormNamesTheWrapperAndTheWrappedTarget) {
  struct Case {
    std::string wrapperName;
    std::string wrappedName;  // "-": no wrapped target
    std::string expected;
  };
  // Trace of case three: the wrapper is named "w", so the probe is rendered with "w" instead of
  // "logfile". In the last case neither target is named, so the probe's own text "[unnamed]"
  // appears.
  const Case cases[] = {
      {"", "-", "PlainWrapper"},
      {"w", "-", "PlainWrapper(Name=w)"},
      {"w", "logfile", "PlainWrapper_ProbeTarget(Name=w)"},
      {"", "logfile", "PlainWrapper_ProbeTarget(Name=logfile)"},
      {"", "", "PlainWrapper_ProbeTarget([unnamed])"},
  };
  for (const Case& c : cases) {
    std::shared_ptr<ProbeTarget> wrapped;
    if (c.wrappedName != "-") wrapped = std::make_shared<ProbeTarget>(c.wrappedName);
    EXPECT_EQ(MakeWrapper(c.wrapperName, wrapped)->ToString(), c.expected) << c.wrapperName << "/" << c.wrappedName;
  }
}

TEST(WrapperTargetBaseTest, TextFormFollowsANewWrappedTargetAndANewName) {
  auto wrapper = MakeWrapper("", std::make_shared<ProbeTarget>("one"));
  EXPECT_EQ(wrapper->ToString(), "PlainWrapper_ProbeTarget(Name=one)");
  // The new wrapped target clears the cache, so the next ToString shows "two".
  wrapper->SetWrappedTarget(std::make_shared<ProbeTarget>("two"));
  EXPECT_EQ(wrapper->ToString(), "PlainWrapper_ProbeTarget(Name=two)");
  // Only the name changes here; the cache's name check fails and the text is rebuilt with "outer".
  wrapper->SetName("outer");
  EXPECT_EQ(wrapper->ToString(), "PlainWrapper_ProbeTarget(Name=outer)");
  // Nested wrappers: the inner one's text form built with the outer name.
  auto outer = MakeWrapper("", wrapper);
  // The unnamed outer wrapper uses the inner wrapper's own ToString, which already carries
  // "outer".
  EXPECT_EQ(outer->ToString(), "PlainWrapper_PlainWrapper_ProbeTarget(Name=outer)");
}

TEST(WrapperTargetBaseTest, InitializationFailsWithoutAWrappedTarget) {
  auto wrapper = MakeWrapper("x", nullptr);
  // Initialize does not throw; the failure is kept and read back through InitializeException.
  wrapper->Initialize(nullptr);
  const std::exception_ptr error = wrapper->InitializeException();
  ASSERT_TRUE(error);
  EXPECT_EQ(Platform::ExceptionTypeName(error), "Inkwell.InkwellConfigurationException");
  EXPECT_EQ(Platform::ExceptionMessage(error), "PlainWrapper(Name=x): No wrapped Target configured.");

  // Writes then report the failed initialisation.
  ContinuationCounter counter(1);
  wrapper->WriteAsyncLogEvent(counter.Item(LogEvents::MakeEvent(Inkwell::LogLevel::Info, "L", "m"), 0));
  EXPECT_EQ(Platform::ExceptionMessage(counter.Error(0)), "Target PlainWrapper(Name=x) failed to initialize.");
}

TEST(WrapperTargetBaseTest, FlushReachesTheWrappedTargetAndTheSynchronousWriteIsRefused) {
  auto probe = std::make_shared<ProbeTarget>("logfile");
  auto wrapper = MakeWrapper("w", probe);
  probe->Initialize(nullptr);
  wrapper->Initialize(nullptr);
  ASSERT_FALSE(wrapper->InitializeException());

  ContinuationCounter counter(2);
  wrapper->Flush(counter.Continuation(0));
  EXPECT_EQ(probe->FlushCount(), 1);
  EXPECT_EQ(counter.Calls(0), 1);
  EXPECT_FALSE(counter.Error(0));

  // A wrapper that does not handle events itself reaches the synchronous write, which refuses.
  wrapper->WriteAsyncLogEvent(counter.Item(LogEvents::MakeEvent(Inkwell::LogLevel::Info, "L", "m"), 1));
  EXPECT_EQ(Platform::ExceptionTypeName(counter.Error(1)), "System.NotSupportedException");
  EXPECT_EQ(Platform::ExceptionMessage(counter.Error(1)), "This target must not be invoked in a synchronous way.");
  EXPECT_EQ(probe->WriteCount(), 0);
}

TEST(WrapperTargetBaseTest, FlushWithoutAWrappedTargetCompletesAtOnce) {
  auto wrapper = MakeWrapper("w", nullptr);
  // Not initialised: the flush completes through the base with no error.
  ContinuationCounter counter(1);
  wrapper->Flush(counter.Continuation(0));
  EXPECT_EQ(counter.Calls(0), 1);
  EXPECT_FALSE(counter.Error(0));
}

}  // namespace
}  // namespace TestSupport::WrapperTargetBaseTests
