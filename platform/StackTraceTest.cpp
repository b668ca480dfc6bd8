#include "platform/StackTrace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace TestSupport::FrameProbe {

[[gnu::noinline]] Platform::StackTrace Inner() {
  Platform::StackTrace trace = Platform::StackTrace::Capture();
  asm volatile("" ::: "memory");  // keeps the call out of tail position
  return trace;
}

[[gnu::noinline]] Platform::StackTrace Outer() {
  Platform::StackTrace trace = Inner();
  asm volatile("" ::: "memory");
  return trace;
}

[[gnu::noinline]] Platform::StackTrace WithLambda(int depth) {
  auto capture = [depth]() __attribute__((noinline)) {
    Platform::StackTrace trace = Platform::StackTrace::Capture();
    asm volatile("" : : "r"(depth) : "memory");
    return trace;
  };
  Platform::StackTrace trace = capture();
  asm volatile("" ::: "memory");
  return trace;
}

}  // namespace TestSupport::FrameProbe

namespace {

using Platform::StackFrame;
using Platform::StackTrace;

TEST(StackTrace, SplitsFunctionNames) {
  struct Case {
    const char* function;
    const char* scope;
    const char* method;
  } cases[] = {
      {"Quillon::MyLog::Write(std::string const&)", "Quillon::MyLog", "Write"},
      {"void Quillon::MyLog::Write<int>(int) const", "Quillon::MyLog", "Write<int>"},
      {"std::vector<int, std::allocator<int> > Ns::Make(std::pair<int, int>)", "Ns", "Make"},
      {"Ns::Helper(int)::{lambda(int)#1}::operator()(int) const", "Ns", "Helper"},
      {"Ns::C::Run() const::{lambda()#2}::operator()() const", "Ns::C", "Run"},
      {"(anonymous namespace)::Foo(int)", "(anonymous namespace)", "Foo"},
      {"Ns::(anonymous namespace)::Foo()", "Ns::(anonymous namespace)", "Foo"},
      {"Ns::C::operator()(int)", "Ns::C", "operator()"},
      {"bool Ns::C::operator<(Ns::C const&) const", "Ns::C", "operator<"},
      {"Platform::Exception::~Exception()", "Platform::Exception", "~Exception"},
      {"Foo(int) [clone .cold]", "", "Foo"},
      {"main", "", "main"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string scope = "x";
    std::string method = "x";
    StackTrace::SplitFunctionName(c.function, scope, method);
    EXPECT_EQ(scope, c.scope) << c.function;
    EXPECT_EQ(method, c.method) << c.function;
  }
}

TEST(StackTrace, FramesNameScopeAndMethod) {
  const StackTrace trace = TestSupport::FrameProbe::Outer();
  const std::vector<StackFrame> bare = trace.GetFrames(false);
  ASSERT_GE(bare.size(), 3u);
  EXPECT_EQ(bare[0].Scope, "TestSupport::FrameProbe");
  EXPECT_EQ(bare[0].Method, "Inner");
  EXPECT_EQ(bare[0].Function, "TestSupport::FrameProbe::Inner()");
  EXPECT_EQ(bare[1].Method, "Outer");
  EXPECT_EQ(bare[0].File, "");  // no line tables read
  EXPECT_EQ(bare[0].Line, 0);
  EXPECT_THAT(bare[0].ModulePath, ::testing::EndsWith("platform_tests"));
  EXPECT_EQ(bare[0].ProgramCounter, trace.Frames()[0]);

  const std::vector<StackFrame> full = trace.GetFrames(true);
  ASSERT_GE(full.size(), 3u);
  EXPECT_EQ(full[0].Method, "Inner");
  EXPECT_THAT(full[0].File, ::testing::EndsWith("StackTraceTest.cpp"));
  EXPECT_GT(full[0].Line, 0);

  // The text is a rendering of the same frames.
  std::string expected;
  for (const StackFrame& frame : full) {
    if (!expected.empty()) expected += '\n';
    expected += "   at " + (frame.Function.empty() ? std::string("<unknown>") : frame.Function);
    if (!frame.File.empty() && frame.Line > 0) expected += " in " + frame.File + ":line " + std::to_string(frame.Line);
  }
  EXPECT_EQ(trace.ToString(), expected);
}

TEST(StackTrace, LambdaFrameNamesItsEnclosingFunction) {
  const std::vector<StackFrame> frames = TestSupport::FrameProbe::WithLambda(3).GetFrames(false);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_THAT(frames[0].Function, ::testing::HasSubstr("{lambda"));
  EXPECT_EQ(frames[0].Scope, "TestSupport::FrameProbe");
  EXPECT_EQ(frames[0].Method, "WithLambda");
  EXPECT_EQ(frames[1].Method, "WithLambda");
}

}  // namespace
