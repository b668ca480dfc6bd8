/*
 * Tests how a call site is resolved: the class, method and module names that StackTraceUsageUtils
 * reads from frames; which frames are hidden; CallSiteInformation's user-frame searches and
 * getters; and CallSiteCapture's capture decision, class-name cache and failure policy. Real
 * stacks come from the TestSupport functions, each of which keeps its own frame, so a trace has
 * one frame per call. Synthetic stacks come from Frame. Modules() registers the test modules and,
 * once per process, hides the HiddenFrames module and the Wrapper class. Every test that depends
 * on modules or hidden state calls it first, and all tests share that process-wide state.
 */
#include "logging/internal/CallSiteInformation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "logging/config/StackTraceUsage.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/internal/StackTraceUsageUtils.h"
#include "platform/Environment.h"
#include "platform/Exception.h"
#include "platform/ModuleBuilder.h"
#include "platform/Object.h"
#include "platform/StackTrace.h"
#include "platform/TypeOf.h"
#include "platform/TypeRegistry.h"
#include "testing/InternalLogCapture.h"
#include "testing/OwnFrame.h"

// Code whose frames the tests read. Each function keeps its own frame: never inlined or merged
// (noipa), and never left by a tail call (the barrier after the call).
#define CALLSITE_KEEP_FRAME() asm volatile("" ::: "memory")
#define CALLSITE_FRAME QUILLON_OWN_FRAME

namespace TestSupport::CallSiteFrames {

using Platform::StackTrace;

// The logger type passed to searches as LoggerType(). Write captures the trace itself, so Write is
// the innermost frame of the code shown here in every trace that goes through it.
class BaseLogger : public Platform::Object {
 public:
  CALLSITE_FRAME StackTrace Write() const {
    StackTrace trace = StackTrace::Capture();
    CALLSITE_KEEP_FRAME();
    return trace;
  }
};

// Registered at 475 with Base<BaseLogger>, so a search given BaseLogger as the logger type also
// skips the frame of Info.
class DerivedLogger : public BaseLogger {
 public:
  CALLSITE_FRAME StackTrace Info() const {
    StackTrace trace = Write();
    CALLSITE_KEEP_FRAME();
    return trace;
  }
};

// A class hidden from call sites by its type.
class Wrapper : public Platform::Object {
 public:
  // Its frame lies between the logger frames and Worker::RunThroughWrapper. It is never chosen
  // because its class type is hidden at 486, even though its module is visible.
  CALLSITE_FRAME static StackTrace Forward() {
    StackTrace trace = DerivedLogger().Info();
    CALLSITE_KEEP_FRAME();
    return trace;
  }
};

}  // namespace TestSupport::CallSiteFrames

// A module of its own, hidden from call sites; and one that stays visible.
namespace TestSupport::HiddenFrames {
// Its namespace falls under the HiddenFrames module's prefix, and that module is hidden at 485, so
// this frame is skipped like a logger frame would be.
struct Relay {
  CALLSITE_FRAME static Platform::StackTrace Forward() {
    Platform::StackTrace trace = TestSupport::CallSiteFrames::DerivedLogger().Info();
    CALLSITE_KEEP_FRAME();
    return trace;
  }
};
}  // namespace TestSupport::HiddenFrames

namespace TestSupport::VisibleFrames {
// Its module is registered but never hidden, so Forward is the first visible frame after the
// logger frames and is reported as the caller.
struct Relay {
  CALLSITE_FRAME static Platform::StackTrace Forward() {
    Platform::StackTrace trace = TestSupport::CallSiteFrames::DerivedLogger().Info();
    CALLSITE_KEEP_FRAME();
    return trace;
  }
};
}  // namespace TestSupport::VisibleFrames

namespace TestSupport::CallSiteFrames {

// Stands for user code. Each Run variant puts a different kind of frame between the logger frames
// and itself.
struct Worker {
  CALLSITE_FRAME static StackTrace Run() {
    StackTrace trace = DerivedLogger().Info();
    CALLSITE_KEEP_FRAME();
    return trace;
  }
  CALLSITE_FRAME static StackTrace RunThroughHiddenModule() {
    StackTrace trace = TestSupport::HiddenFrames::Relay::Forward();
    CALLSITE_KEEP_FRAME();
    return trace;
  }
  CALLSITE_FRAME static StackTrace RunThroughVisibleModule() {
    StackTrace trace = TestSupport::VisibleFrames::Relay::Forward();
    CALLSITE_KEEP_FRAME();
    return trace;
  }
  CALLSITE_FRAME static StackTrace RunThroughWrapper() {
    StackTrace trace = Wrapper::Forward();
    CALLSITE_KEEP_FRAME();
    return trace;
  }
  // Captures directly with no logger in between, so frame 0 of its trace is Step itself.
  CALLSITE_FRAME static StackTrace Step() {
    StackTrace trace = StackTrace::Capture();
    CALLSITE_KEEP_FRAME();
    return trace;
  }
  // The capture happens inside a lambda that is not inlined, so frame 0 is the lambda's call
  // operator and RunLambda is the frame that encloses it.
  CALLSITE_FRAME static StackTrace RunLambda() {
    StackTrace trace;
    auto capture = [&trace]() __attribute__((noinline)) {
      trace = StackTrace::Capture();
      CALLSITE_KEEP_FRAME();
    };
    capture();
    CALLSITE_KEEP_FRAME();
    return trace;
  }
  // Logs through the capture decision as the write path does, with the caller's file and line.
  CALLSITE_FRAME static void LogWithCallerInfo(Inkwell::Internal::CallSiteInformation& callSite,
                                               Inkwell::Internal::CallSiteClassNameCache& cache, int& captures) {
    using Inkwell::Internal::CallSiteCapture;
    // WithCallSiteClassName is set without WithStackTrace. Together with the caller file path set
    // by the test, this takes the class-name shortcut.
    const auto usage =
        Inkwell::Config::StackTraceUsage::WithCallSite | Inkwell::Config::StackTraceUsage::WithCallSiteClassName;
    // existing and callSite() point to the same object. The logger type is null, so no frames
    // count as logger frames and the first visible frame is used; the test expects that frame to
    // be this function's own, giving the class Worker.
    CallSiteCapture::CaptureCallSiteIfNeeded(
        usage, &callSite, [&]() -> Inkwell::Internal::CallSiteInformation& { return callSite; },
        [&]() -> Inkwell::Internal::CallSiteClassNameCache& { return cache; },
        Inkwell::Internal::CallSiteWriter{nullptr, "TestSupport.CallSiteFrames.Worker", nullptr});
    // Counts only real captures: a cache hit sets CallerClassName but stores no trace.
    if (callSite.HasStackTrace()) ++captures;
    CALLSITE_KEEP_FRAME();
  }
};

struct MyLog {
  CALLSITE_FRAME static std::string ClassNameFromOwnFrame() {
    const std::vector<Platform::StackFrame> frames = StackTrace::Capture().GetFrames(false);
    std::string name = Inkwell::Internal::StackTraceUsageUtils::GetClassFullName(&frames.at(0));
    CALLSITE_KEEP_FRAME();
    return name;
  }
  CALLSITE_FRAME static std::string ClassNameFromCurrentStack() {
    std::string name = Inkwell::Internal::StackTraceUsageUtils::GetClassFullName(nullptr);
    CALLSITE_KEEP_FRAME();
    return name;
  }
};

}  // namespace TestSupport::CallSiteFrames

namespace {

using Inkwell::Config::StackTraceUsage;
using Inkwell::Internal::CallSiteCapture;
using Inkwell::Internal::CallSiteInformation;
using Inkwell::Internal::StackTraceUsageUtils;
using Platform::StackFrame;
namespace Frames = TestSupport::CallSiteFrames;

// This file never exists. It is only matched as text against a frame's ModulePath when the module
// is looked up by location.
constexpr const char* kFakeLibrary = "/nonexistent/callsite/libwidgets.so";

// The four modules of Modules(). frames, hidden and visible share the program's file, and library
// owns kFakeLibrary.
struct TestModules {
  const Platform::ModuleInfo* frames;
  const Platform::ModuleInfo* hidden;
  const Platform::ModuleInfo* visible;
  const Platform::ModuleInfo* library;
};

// Registers the test code's modules once: "CallSiteFrames" with the logger classes, the hidden and
// the visible relay modules (all in the program's file, told apart by namespace), and a module in
// a shared library of its own.
const TestModules& Modules() {
  // A function-local static is built once, even when several threads call Modules() at the same
  // time, so the two hiding calls below run once per process.
  static const TestModules modules = [] {
    Platform::TypeRegistry& registry = Platform::TypeRegistry::Instance();
    const std::string program = Platform::Environment::ProcessPath();
    Platform::ModuleBuilder frames("CallSiteFrames", "1.0.0.0");
    frames.NamespacePrefix("TestSupport::CallSiteFrames::").Location(program);
    // The class names are registered with "." in them. GetFrameClassFullName then returns exactly
    // these strings for the frames of these classes.
    frames.Class<Frames::BaseLogger>("TestSupport.CallSiteFrames.BaseLogger");
    // Makes DerivedLogger a registered class derived from BaseLogger, which the logger-frame test
    // relies on.
    frames.Class<Frames::DerivedLogger>("TestSupport.CallSiteFrames.DerivedLogger").Base<Frames::BaseLogger>();
    frames.Class<Frames::Wrapper>("TestSupport.CallSiteFrames.Wrapper");
    Platform::ModuleBuilder hidden("HiddenFrames", "1.0.0.0");
    hidden.NamespacePrefix("TestSupport::HiddenFrames::").Location(program);
    Platform::ModuleBuilder visible("VisibleFrames", "1.0.0.0");
    visible.NamespacePrefix("TestSupport::VisibleFrames::").Location(program);
    // This module has no namespace prefix. Test NamesFromFrameTexts shows that it owns every frame
    // whose module path is its location.
    Platform::ModuleBuilder library("WidgetLibrary", "1.0.0.0");
    library.Location(kFakeLibrary);
    TestModules made{&registry.Register(std::move(frames)), &registry.Register(std::move(hidden)),
                     &registry.Register(std::move(visible)), &registry.Register(std::move(library))};
    CallSiteInformation::AddCallSiteHiddenAssembly(made.hidden);
    CallSiteInformation::AddCallSiteHiddenClassType(&Platform::TypeOf<Frames::Wrapper>());
    return made;
  }();
  return modules;
}

// Runs Modules() first so that BaseLogger and its derived class are registered before any search
// uses the logger type.
const Platform::TypeInfo* LoggerType() {
  Modules();
  return &Platform::TypeOf<Frames::BaseLogger>();
}

// With an empty scope the function text is just "method()", like a free function. The module path
// defaults to the program's own file.
StackFrame Frame(std::string scope, std::string method, std::string modulePath = Platform::Environment::ProcessPath()) {
  StackFrame frame;
  // Composes Function before scope and method are moved into the frame.
  frame.Function = (scope.empty() ? method : scope + "::" + method) + "()";
  frame.Scope = std::move(scope);
  frame.Method = std::move(method);
  frame.ModulePath = std::move(modulePath);
  return frame;
}

// Full class name with its namespace and plain method name, joined by "::". With nothing known,
// both parts are "" and the result is "::".
std::string CallerName(const CallSiteInformation& callSite) {
  return callSite.GetCallerClassName(nullptr, true, false, false) + "::" +
         callSite.GetCallerMethodName(nullptr, false, false, false);
}

// Each row gives the arguments of GetStackTraceUsage and its expected result, compared as the
// enum's integer value.
TEST(StackTraceUsageUtils, GetStackTraceUsageFollowsTheRendererRule) {
  struct Row {
    bool fileName;
    int skipFrames;
    bool capture;
    int expected;
  } rows[] = {{true, 2, false, 0}, {false, 0, false, 0}, {true, 1, true, 3},
              {false, 1, true, 1}, {true, 0, true, 6},   {false, 0, true, 4}};
  for (const Row& row : rows) {
    EXPECT_EQ(static_cast<int>(StackTraceUsageUtils::GetStackTraceUsage(row.fileName, row.skipFrames, row.capture)),
              row.expected)
        << row.fileName << " " << row.skipFrames << " " << row.capture;
  }
}

TEST(StackTraceUsageUtils, FramesOfKnownFunctionsNameTheirClassMethodModuleAndSource) {
  const TestModules& modules = Modules();
  // One trace is symbolised twice, once without file and line and once with them, so both results
  // come from the same frames.
  const Platform::StackTrace trace = Frames::Worker::Step();
  for (bool withFileAndLine : {false, true}) {
    SCOPED_TRACE(withFileAndLine);
    const std::vector<StackFrame> frames = trace.GetFrames(withFileAndLine);
    ASSERT_FALSE(frames.empty());
    const StackFrame& step = frames[0];
    EXPECT_EQ(StackTraceUsageUtils::GetFrameClassFullName(step), "TestSupport.CallSiteFrames.Worker");
    EXPECT_EQ(StackTraceUsageUtils::GetStackFrameMethodClassName(step, false, true, true), "Worker");
    EXPECT_EQ(StackTraceUsageUtils::GetStackFrameMethodName(step, false, true, true), "Step");
    EXPECT_EQ(StackTraceUsageUtils::LookupModuleOfFrame(step), modules.frames);
    EXPECT_FALSE(CallSiteInformation::IsHiddenFrame(step, modules.frames));
    // Only the symbolisation with file and line fills File and Line. Without it they stay "" and
    // 0.
    if (withFileAndLine) {
      EXPECT_TRUE(step.File.ends_with("CallSiteInformationTest.cpp")) << step.File;
      EXPECT_GT(step.Line, 0);
    } else {
      EXPECT_EQ(step.File, "");
      EXPECT_EQ(step.Line, 0);
    }
  }
}

TEST(StackTraceUsageUtils, ALambdaFrameReportsItsEnclosingFunction) {
  Modules();
  const std::vector<StackFrame> frames = Frames::Worker::RunLambda().GetFrames(false);
  ASSERT_FALSE(frames.empty());
  const StackFrame& lambda = frames[0];
  // Guards the rest of the test: if frame 0 were not the lambda, the checks below would be testing
  // RunLambda's own frame.
  ASSERT_NE(lambda.Function.find("{lambda("), std::string::npos) << lambda.Function;
  EXPECT_EQ(StackTraceUsageUtils::GetStackFrameMethodClassName(lambda, true, true, true),
            "TestSupport.CallSiteFrames.Worker");
  EXPECT_EQ(StackTraceUsageUtils::GetStackFrameMethodName(lambda, false, false, false), "RunLambda");
  // With anonymous-delegate cleaning on, method information still gives the enclosing function's
  // name and not the lambda's text.
  EXPECT_EQ(StackTraceUsageUtils::GetStackFrameMethodName(lambda, true, false, true), "RunLambda");
  // Asked for method information without cleaning, the frame's own text shows the lambda.
  EXPECT_EQ(StackTraceUsageUtils::GetStackFrameMethodName(lambda, true, false, false), lambda.Function);
}

TEST(StackTraceUsageUtils, NamesFromFrameTexts) {
  const TestModules& modules = Modules();
  struct Row {
    StackFrame frame;
    const char* fullClass;
    const char* shortClass;
    const char* method;       // async cleaning on
    const char* plainMethod;  // no cleaning
  } rows[] = {
      {Frame("Quillon::MyLog", "Init"), "Quillon.MyLog", "MyLog", "Init", "Init"},
      {Frame("Ns::Box<std::string>", "Put"), "Ns.Box<std::string>", "Box<std::string>", "Put", "Put"},
      {Frame("Ns::(anonymous namespace)::Helper", "Go"), "Ns.(anonymous namespace).Helper", "Helper", "Go", "Go"},
      {Frame("", "FreeFunction"), "", "", "FreeFunction", "FreeFunction"},
      // An asynchronous state machine's step reads as its method, in the class that declares it.
      {Frame("App::Worker::<Run>d__5", "MoveNext"), "App.Worker", "Worker", "Run", "MoveNext"},
      {Frame("App::Worker::<<Run>g__Local|0>d", "MoveNext"), "App.Worker", "Worker", "Run", "MoveNext"},
      {Frame("App::<>", "MoveNext"), "App.<>", "<>", "MoveNext", "MoveNext"},
  };
  // In each row, "::" in the scope becomes "." in the full class and the short class is the part
  // after the last separator. A step frame such as "<Run>d__5"::MoveNext reads as method Run in
  // the class Worker only when async cleaning is on. "App::<>" has no name inside the angle
  // brackets, so it stays as it is.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.frame.Function);
    EXPECT_EQ(StackTraceUsageUtils::GetStackFrameMethodClassName(row.frame, true, true, false), row.fullClass);
    EXPECT_EQ(StackTraceUsageUtils::GetStackFrameMethodClassName(row.frame, false, true, false), row.shortClass);
    EXPECT_EQ(StackTraceUsageUtils::GetStackFrameMethodName(row.frame, false, true, false), row.method);
    EXPECT_EQ(StackTraceUsageUtils::GetStackFrameMethodName(row.frame, false, false, false), row.plainMethod);
  }
  // Method information is the full function text, unless a name was cleaned.
  EXPECT_EQ(StackTraceUsageUtils::GetStackFrameMethodName(Frame("Quillon::MyLog", "Init"), true, true, true),
            "Quillon::MyLog::Init()");
  // A cleaned name replaces the method information, so the result is "Run" and not the frame's
  // function text.
  EXPECT_EQ(StackTraceUsageUtils::GetStackFrameMethodName(Frame("App::W::<Run>d__5", "MoveNext"), true, true, true),
            "Run");

  // A module in a library file of its own owns every frame of that file, and lends its name to a
  // class without namespace.
  const StackFrame widget = Frame("Widget", "Draw", kFakeLibrary);
  // The widget frame's class has no namespace, so the full class name is prefixed with the owning
  // module's name "WidgetLibrary".
  EXPECT_EQ(StackTraceUsageUtils::LookupModuleOfFrame(widget), modules.library);
  EXPECT_EQ(StackTraceUsageUtils::GetStackFrameMethodClassName(widget, true, true, true), "WidgetLibrary.Widget");
  EXPECT_EQ(StackTraceUsageUtils::GetStackFrameMethodClassName(widget, false, true, true), "Widget");
}

TEST(StackTraceUsageUtils, ModulesOfFramesAndWhichAreHidden) {
  const TestModules& modules = Modules();
  // The platform's own module and the logging library's module are both hidden in every process.
  const Platform::ModuleInfo* platform = &Platform::TypeRegistry::Instance().PlatformModule();
  const Platform::ModuleInfo* library = &Inkwell::Internal::RegisterLibrary();
  struct Row {
    StackFrame frame;
    const Platform::ModuleInfo* module;
    bool hidden;
  } rows[] = {
      {Frame("TestSupport::CallSiteFrames::Worker", "Run"), modules.frames, false},
      {Frame("TestSupport::Other", "Run"), Platform::TypeRegistry::Instance().EntryModule(), false},
      {Frame("TestSupport::HiddenFrames::Relay", "Forward"), modules.hidden, true},
      {Frame("TestSupport::VisibleFrames::Relay", "Forward"), modules.visible, false},
      {Frame("TestSupport::CallSiteFrames::Wrapper", "Forward"), modules.frames, true},  // hidden class
      {Frame("Inkwell::Logger", "Info"), library, true},
      {Frame("Platform::Stream", "Read"), platform, true},
      {Frame("std::_Function_handler<void ()>", "_M_invoke"), platform, true},
      {Frame("__gnu_cxx::__ops", "__pred"), platform, true},
      {Frame("testing::Test", "Run"), nullptr, true},  // code of no module
      {Frame("", "main"), nullptr, true},
      {Frame("Widget", "Draw", "/usr/lib/libunknown.so"), nullptr, true},
  };
  // Passes the looked-up module to IsHiddenFrame. A frame without a module counts as hidden, as do
  // the frames of the library, of the platform, of the hidden module and of the hidden class.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.frame.Function);
    const Platform::ModuleInfo* module = StackTraceUsageUtils::LookupModuleOfFrame(row.frame);
    EXPECT_EQ(module, row.module);
    EXPECT_EQ(CallSiteInformation::IsHiddenFrame(row.frame, module), row.hidden);
  }
  // The scope still matches the CallSiteFrames prefix, yet a frame with an empty Function finds no
  // module, so module lookup depends on the frame's function text.
  StackFrame noSymbol = Frame("TestSupport::CallSiteFrames::Worker", "Run");
  noSymbol.Function.clear();
  EXPECT_EQ(StackTraceUsageUtils::LookupModuleOfFrame(noSymbol), nullptr);
}

TEST(StackTraceUsageUtils, GetClassFullName) {
  const TestModules& modules = Modules();
  // The logger of a module's own code is named after its class, from its frame or from the stack.
  EXPECT_EQ(Frames::MyLog::ClassNameFromOwnFrame(), "TestSupport.CallSiteFrames.MyLog");
  EXPECT_EQ(Frames::MyLog::ClassNameFromCurrentStack(), "TestSupport.CallSiteFrames.MyLog");
  // Without a usable frame anywhere (the test body belongs to no module): the short class name.
  const StackFrame hidden = Frame("TestSupport::HiddenFrames::Relay", "Forward");
  ASSERT_TRUE(CallSiteInformation::IsHiddenModule(modules.hidden));
  // The frame's module is hidden and the test body belongs to no module, so no usable frame is
  // found and the result falls back to the short class name.
  EXPECT_EQ(StackTraceUsageUtils::GetClassFullName(&hidden), "Relay");
  EXPECT_EQ(StackTraceUsageUtils::GetClassFullName(nullptr), "");
  const StackFrame global = Frame("", "FreeFunction");
  EXPECT_EQ(StackTraceUsageUtils::GetClassFullName(&global), "");
  const StackFrame widget = Frame("Widget", "Draw", kFakeLibrary);
  // A frame in the library file gets the module name as its prefix, as in NamesFromFrameTexts.
  EXPECT_EQ(StackTraceUsageUtils::GetClassFullName(&widget), "WidgetLibrary.Widget");
}

// Each row runs real code. The expected caller is the first visible frame after the logger frames,
// with hidden modules and hidden classes skipped, as in the rows with a hidden module or class in
// between.
TEST(CallSiteInformation, TheUserFrameIsTheFirstVisibleFrameAfterTheLoggerFrames) {
  const Platform::TypeInfo* logger = LoggerType();
  struct Row {
    const char* name;
    Platform::StackTrace (*run)();
    const char* caller;
  } rows[] = {
      {"direct", &Frames::Worker::Run, "TestSupport.CallSiteFrames.Worker::Run"},
      {"hidden module between", &Frames::Worker::RunThroughHiddenModule,
       "TestSupport.CallSiteFrames.Worker::RunThroughHiddenModule"},
      {"hidden class between", &Frames::Worker::RunThroughWrapper,
       "TestSupport.CallSiteFrames.Worker::RunThroughWrapper"},
      {"visible module between", &Frames::Worker::RunThroughVisibleModule, "TestSupport.VisibleFrames.Relay::Forward"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (bool withFileAndLine : {false, true}) {
      CallSiteInformation callSite;
      // No explicit user frame is given, so the search runs with the logger type. The legacy index
      // stays unset because no real frame is a state machine's step.
      callSite.SetStackTrace(row.run(), withFileAndLine, std::nullopt, logger);
      ASSERT_TRUE(callSite.HasStackTrace());
      EXPECT_EQ(callSite.StackFramesHaveFileAndLine(), withFileAndLine);
      EXPECT_EQ(CallerName(callSite), row.caller);
      EXPECT_FALSE(callSite.UserStackFrameNumberLegacy().has_value());
      if (withFileAndLine) {
        // The caller gave no file or line, so both come from the user frame and are filled only
        // when withFileAndLine is set.
        EXPECT_TRUE(callSite.GetCallerFilePath(0).ends_with("CallSiteInformationTest.cpp"));
        EXPECT_GT(callSite.GetCallerLineNumber(0), 0);
      } else {
        EXPECT_EQ(callSite.GetCallerFilePath(0), "");
        EXPECT_EQ(callSite.GetCallerLineNumber(0), 0);
      }
    }
  }
}

TEST(CallSiteInformation, LoggerTypeExplicitFrameAndNoTrace) {
  const Platform::TypeInfo* logger = LoggerType();
  const Platform::StackTrace trace = Frames::Worker::Run();

  // Without a logger type the logger's own frames count: the innermost visible one is the caller.
  CallSiteInformation noLogger;
  // Without a logger type, nothing counts as a logger frame, so the innermost visible frame,
  // BaseLogger::Write, is the caller.
  noLogger.SetStackTrace(trace, false, std::nullopt, nullptr);
  EXPECT_EQ(CallerName(noLogger), "TestSupport.CallSiteFrames.BaseLogger::Write");

  // The derived logger's frames are skipped as the base type's are; the next frame outwards is
  // frame UserStackFrameNumber + 1.
  CallSiteInformation derived;
  derived.SetStackTrace(trace, false, std::nullopt, &Platform::TypeOf<Frames::DerivedLogger>());
  EXPECT_EQ(CallerName(derived), "TestSupport.CallSiteFrames.Worker::Run");
  CallSiteInformation base;
  base.SetStackTrace(trace, false, std::nullopt, logger);
  // Both logger types give the same index, because DerivedLogger is registered as derived from
  // BaseLogger.
  EXPECT_EQ(base.UserStackFrameNumber(), derived.UserStackFrameNumber());
  // skipFrames -1 goes one frame inwards from Worker::Run, which is DerivedLogger::Info.
  const StackFrame* inner = base.GetCallerStackFrameMethod(-1);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Method, "Info");
  // An index past the end of the frames gives nullptr.
  EXPECT_EQ(base.GetCallerStackFrameMethod(100000), nullptr);

  CallSiteInformation explicitFrame;
  // An explicit user frame is used as given, without any search: frame 1 is Info, the frame after
  // Write.
  explicitFrame.SetStackTrace(trace, false, 1, logger);
  EXPECT_EQ(explicitFrame.UserStackFrameNumber(), 1);
  EXPECT_EQ(CallerName(explicitFrame), "TestSupport.CallSiteFrames.DerivedLogger::Info");

  CallSiteInformation none;
  // An empty trace counts as no trace at all, whatever withFileAndLine says.
  none.SetStackTrace(Platform::StackTrace(), true, std::nullopt, logger);
  EXPECT_FALSE(none.HasStackTrace());
  EXPECT_EQ(none.StackTrace(), nullptr);
  EXPECT_EQ(none.UserStackFrameNumber(), 0);
  EXPECT_EQ(none.GetCallerStackFrameMethod(0), nullptr);
  EXPECT_EQ(CallerName(none), "::");
  EXPECT_EQ(none.GetCallerFilePath(0), "");
  EXPECT_EQ(none.GetCallerLineNumber(0), 0);
}

TEST(CallSiteInformation, CallerInfoGivenByTheCallerWins) {
  CallSiteInformation callSite;
  // The class, method, file and line given here are read in preference to the trace set on the
  // next line.
  callSite.SetCallerInfo("App.Worker", "Step", "/src/App/Worker.cpp", 42);
  callSite.SetStackTrace(Frames::Worker::Run(), true, std::nullopt, LoggerType());
  EXPECT_EQ(callSite.GetCallerClassName(nullptr, true, false, false), "App.Worker");
  // Without the namespace, the class name is the part after the last ".".
  EXPECT_EQ(callSite.GetCallerClassName(nullptr, false, false, false), "Worker");
  EXPECT_EQ(callSite.GetCallerMethodName(nullptr, true, false, false), "Step");
  EXPECT_EQ(callSite.GetCallerFilePath(0), "/src/App/Worker.cpp");
  // A line given by the caller is returned as it is; skipFrames is not used.
  EXPECT_EQ(callSite.GetCallerLineNumber(3), 42);
  // A frame passed in is read when the caller gave no class.
  CallSiteInformation frameOnly;
  // frameOnly has neither caller info nor a trace, so the names come from the frame passed in.
  const StackFrame frame = Frame("Quillon::MyLog", "Init");
  EXPECT_EQ(frameOnly.GetCallerClassName(&frame, false, false, false), "MyLog");
  EXPECT_EQ(frameOnly.GetCallerMethodName(&frame, false, false, false), "Init");
}

TEST(CallSiteInformation, LegacySearchSkipsAsynchronousStepMethods) {
  Modules();
  const std::vector<StackFrame> frames = {
      Frame("TestSupport::CallSiteFrames::Worker::<Run>d__5", "MoveNext"),
      Frame("System::Runtime::CompilerServices::AsyncMethodBuilderCore", "Start"),
      Frame("TestSupport::CallSiteFrames::Worker", "Run"),
  };
  // The plain search stops at the state machine's step frame (index 0). The legacy search goes
  // past that frame and the builder's Start frame to Worker::Run at index 2.
  EXPECT_EQ(CallSiteInformation::FindCallingMethodOnStackTrace(frames, LoggerType()), 0);
  EXPECT_EQ(CallSiteInformation::SkipToUserStackFrameLegacy(frames, 0), 2);
  // A "MoveNext" whose caller is not the builder is an ordinary method.
  const std::vector<StackFrame> plain = {Frame("TestSupport::CallSiteFrames::Worker::<Run>d__5", "MoveNext"),
                                         frames[2]};
  // Without the builder's Start frame outside it, the step frame stays the user frame.
  EXPECT_EQ(CallSiteInformation::SkipToUserStackFrameLegacy(plain, 0), 0);
  // Real frames never hold a state machine, so the legacy index stays unset.
  CallSiteInformation callSite;
  callSite.SetStackTrace(Frames::Worker::Run(), false, std::nullopt, LoggerType());
  EXPECT_FALSE(callSite.UserStackFrameNumberLegacy().has_value());
}

TEST(CallSiteInformation, FindCallingMethodOnSyntheticStacks) {
  Modules();
  // Synthetic frames. hidden belongs to the logging library, so it is never visible.
  const StackFrame logger = Frame("TestSupport::CallSiteFrames::BaseLogger", "Write");
  const StackFrame derived = Frame("TestSupport::CallSiteFrames::DerivedLogger", "Info");
  const StackFrame user = Frame("TestSupport::CallSiteFrames::Worker", "Run");
  const StackFrame outer = Frame("TestSupport::CallSiteFrames::Worker", "Main");
  const StackFrame hidden = Frame("Inkwell::Logger", "Info");
  struct Row {
    const char* name;
    std::vector<StackFrame> frames;
    int expected;
  } rows[] = {
      {"after the logger run", {hidden, logger, derived, user, outer}, 3},
      {"after the outermost run", {logger, user, derived, outer}, 3},
      {"no logger frames", {hidden, user, outer}, 1},
      {"outermost visible frame is a logger frame", {hidden, user, logger, hidden}, 1},
      {"only logger frames", {logger, derived}, 0},
      {"nothing visible", {hidden, hidden}, 0},
      {"empty", {}, 0},
  };
  for (const Row& row : rows) {
    // In "after the outermost run", the run of logger frames that counts is the outermost one
    // (derived, at 2), so the result is outer at 3 and not user at 1. When the outermost visible
    // frame is itself a logger frame, the result is the first visible frame (1). When no frame is
    // visible, or the stack is empty, the result is 0.
    EXPECT_EQ(CallSiteInformation::FindCallingMethodOnStackTrace(row.frames, LoggerType()), row.expected) << row.name;
  }
}

TEST(CallSiteInformation, HidingAModuleWritesATraceLineOnce) {
  static std::atomic<int> counter{0};
  // The name is new on every run, because the process-wide hidden set would otherwise already hold
  // the module from an earlier run.
  Platform::ModuleBuilder builder("TraceHidden" + std::to_string(counter++), "2.0.0.0");
  const Platform::ModuleInfo& module = Platform::TypeRegistry::Instance().Register(std::move(builder));
  TestSupport::InternalLogCapture log(Inkwell::LogLevel::Trace);
  EXPECT_FALSE(CallSiteInformation::IsHiddenModule(&module));
  CallSiteInformation::AddCallSiteHiddenAssembly(&module);
  // Hiding the same module a second time, or hiding null, adds nothing and writes no further line.
  CallSiteInformation::AddCallSiteHiddenAssembly(&module);
  CallSiteInformation::AddCallSiteHiddenAssembly(nullptr);
  EXPECT_TRUE(CallSiteInformation::IsHiddenModule(&module));
  // Exactly one Trace line is written, naming the module's full name.
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"Trace Assembly '" + module.FullName() +
                                                  "' will be hidden in callsite stacktrace"});
  EXPECT_TRUE(CallSiteInformation::IsHiddenModule(&Inkwell::Internal::RegisterLibrary()));
  EXPECT_TRUE(CallSiteInformation::IsHiddenModule(&Platform::TypeRegistry::Instance().PlatformModule()));
  // null stands for code of no known module, which counts as hidden.
  EXPECT_TRUE(CallSiteInformation::IsHiddenModule(nullptr));
}

TEST(CallSiteCapture, WhenToCaptureAndWhenToUseTheClassNameShortcut) {
  CallSiteInformation empty;
  CallSiteInformation withMethod;
  withMethod.SetCallerInfo("", "Run", "", std::nullopt);
  CallSiteInformation withFile;
  withFile.SetCallerInfo("", "", "/src/a.cpp", 3);
  CallSiteInformation withTrace;
  withTrace.SetCallerInfo("", "", "/src/a.cpp", 3);
  withTrace.SetStackTrace(Frames::Worker::Step(), false, std::nullopt, nullptr);
  const auto site = StackTraceUsage::WithCallSite;
  const auto className = StackTraceUsage::WithCallSiteClassName;
  const auto full = StackTraceUsage::WithStackTrace;
  struct Row {
    const char* name;
    StackTraceUsage usage;
    const CallSiteInformation* callSite;
    bool shortcut;
    bool capture;
  } rows[] = {
      {"nothing needed", StackTraceUsage::None, nullptr, false, false},
      {"call site, nothing known", site, nullptr, false, true},
      {"call site, empty information", site, &empty, false, true},
      {"call site, method known", site, &withMethod, false, false},
      {"call site, file known", site, &withFile, false, false},
      {"stack trace, method known", full, &withMethod, false, true},
      {"stack trace, trace present", full | site, &withTrace, false, false},
      {"class name, file known", site | className, &withFile, true, false},
      {"class name, nothing known", site | className, &empty, false, true},
      {"class name and stack trace", full | className, &withFile, false, true},
      {"class name, trace present", className, &withTrace, false, false},
  };
  // The shortcut needs WithCallSiteClassName without WithStackTrace, a caller file path, and no
  // trace yet. Without the shortcut, a capture is needed when WithStackTrace is set, or when
  // WithCallSite is set and neither method nor file is known. No row captures once a trace is
  // present.
  for (const Row& row : rows) {
    EXPECT_EQ(CallSiteCapture::TryCallSiteClassNameOptimization(row.usage, row.callSite), row.shortcut) << row.name;
    EXPECT_EQ(CallSiteCapture::MustCaptureStackTrace(row.usage, row.callSite), row.capture) << row.name;
  }
}

TEST(CallSiteCapture, ACallSiteIsCapturedOnceThenItsClassNameComesFromTheCache) {
  Modules();
  Inkwell::Internal::CallSiteClassNameCache cache(Inkwell::Internal::kCallSiteClassNameCacheSize);
  int captures = 0;
  // All three events share one call-site key (method, file and line). The first misses the cache,
  // captures and remembers the class name; the other two are served from the cache.
  for (int i = 0; i < 3; ++i) {
    CallSiteInformation callSite;
    callSite.SetCallerInfo("", "LogWithCallerInfo", "/src/Worker.cpp", 42);
    Frames::Worker::LogWithCallerInfo(callSite, cache, captures);
    // Every event gets the full class name, whether it came from a capture or from the cache.
    EXPECT_EQ(callSite.GetCallerClassName(nullptr, true, true, true), "TestSupport.CallSiteFrames.Worker");
  }
  EXPECT_EQ(captures, 1);
  std::string cached;
  // The key is exactly the caller info set at 843, and the value is the full class name without
  // cleaning marks.
  EXPECT_TRUE(cache.TryGetValue({"LogWithCallerInfo", "/src/Worker.cpp", 42}, cached));
  EXPECT_EQ(cached, "TestSupport.CallSiteFrames.Worker");
  // Another line of the same file is another call site.
  CallSiteInformation other;
  // Only the line differs, which gives a new key: a cache miss, so a second capture.
  other.SetCallerInfo("", "LogWithCallerInfo", "/src/Worker.cpp", 43);
  Frames::Worker::LogWithCallerInfo(other, cache, captures);
  EXPECT_EQ(captures, 2);
}

// A factory stub whose ThrowExceptions is fixed. ThrowConfigExceptions is left unset because the
// capture policy does not read it.
struct ThrowingSettings : Inkwell::ILogFactoryExceptionSettings {
  explicit ThrowingSettings(bool throwExceptions) : throw_(throwExceptions) {}
  bool ThrowExceptions() const override { return throw_; }
  std::optional<bool> ThrowConfigExceptions() const override { return std::nullopt; }
  bool throw_;
};

Platform::StackTrace FailingCapture() { throw Platform::InvalidOperationException("no stack here"); }
Platform::StackTrace OutOfMemoryCapture() { throw std::bad_alloc(); }

TEST(CallSiteCapture, AFailedCaptureIsWrittenAsAWarningOrThrownOnByPolicy) {
  const ThrowingSettings quiet(false);
  const ThrowingSettings throwing(true);
  {
    TestSupport::InternalLogCapture log(Inkwell::LogLevel::Warn);
    CallSiteInformation callSite;
    // With a quiet factory, the failure becomes one Warn record carrying the exception, and no
    // trace is stored. This outcome also depends on the global factory not having ThrowExceptions
    // set.
    CallSiteCapture::CaptureStackTrace(callSite, StackTraceUsage::WithCallSite, {nullptr, "App.Worker", &quiet},
                                       &FailingCapture);
    EXPECT_FALSE(callSite.HasStackTrace());
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message,
              "App.Worker Failed to capture CallSite. Platform might not support ${callsite}");
    EXPECT_EQ(log.Records()[0].level, Inkwell::LogLevel::Warn);
    EXPECT_NE(log.Records()[0].exception, nullptr);
  }
  CallSiteInformation callSite;
  // With a throwing factory, the exception thrown by the capture passes through with its own type.
  EXPECT_THROW(CallSiteCapture::CaptureStackTrace(callSite, StackTraceUsage::WithCallSite,
                                                  {nullptr, "App.Worker", &throwing}, &FailingCapture),
               Platform::InvalidOperationException);
  // Out of memory is one of the fatal kinds, so it is thrown even with the quiet factory.
  EXPECT_THROW(CallSiteCapture::CaptureStackTrace(callSite, StackTraceUsage::WithCallSite,
                                                  {nullptr, "App.Worker", &quiet}, &OutOfMemoryCapture),
               std::bad_alloc);
}

}  // namespace
