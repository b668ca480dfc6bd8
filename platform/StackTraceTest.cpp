#include "platform/StackTrace.h"
#include "testing/OwnFrame.h"
#include "testing/ProgramRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

namespace {

// Local to this file: named from the full symbol table only (the dynamic one leaves it out).
// noipa: neither folded into Inner (the same code) nor cloned.
QUILLON_OWN_FRAME Platform::StackTrace Hidden() {
  Platform::StackTrace trace = Platform::StackTrace::Capture();
  asm volatile("" ::: "memory");
  return trace;
}

}  // namespace

[[gnu::noinline]] Platform::StackTrace CallsHidden() {
  Platform::StackTrace trace = Hidden();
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
  // The lambda's own frame, named inside its enclosing function (each compiler names the closure
  // type its own way).
  EXPECT_THAT(frames[0].Function, ::testing::StartsWith("TestSupport::FrameProbe::WithLambda(int)::"));
  EXPECT_EQ(frames[0].Scope, "TestSupport::FrameProbe");
  EXPECT_EQ(frames[0].Method, "WithLambda");
  EXPECT_EQ(frames[1].Method, "WithLambda");
}

TEST(StackTrace, FunctionsLocalToTheirFileAreNamed) {
  const StackTrace trace = TestSupport::FrameProbe::CallsHidden();
  const std::vector<StackFrame> frames = trace.GetFrames(false);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].Function, "TestSupport::FrameProbe::(anonymous namespace)::Hidden()");
  EXPECT_EQ(frames[0].Scope, "TestSupport::FrameProbe::(anonymous namespace)");
  EXPECT_EQ(frames[1].Function, "TestSupport::FrameProbe::CallsHidden()");
}

// One file mapping of this process.
struct FileMapping {
  std::string start;  // the address, as /proc/self/maps writes it
  ino_t inode = 0;
  std::string path;
  bool operator==(const FileMapping& other) const { return start == other.start && inode == other.inode; }
};

std::vector<FileMapping> FileMappings() {
  std::vector<FileMapping> mappings;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, permissions, offset, device;
    unsigned long inode = 0;
    FileMapping mapping;
    fields >> range >> permissions >> offset >> device >> inode >> mapping.path;
    mapping.start = range.substr(0, range.find('-'));
    mapping.inode = static_cast<ino_t>(inode);
    if (inode != 0) mappings.push_back(std::move(mapping));
  }
  return mappings;
}

TEST(StackTrace, NamingFramesReadsOnlyTheModulesTheyAreIn) {
  // A symboliser that reads every loaded module (and the debug files installed for them) on its
  // first lookup makes one failure's text cost a start hundreds of milliseconds. A fresh copy of
  // the test program names its frames and reports every file it mapped for that; then, once the
  // modules have been looked up often enough to get a sorted index, it names them the same.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const auto before = FileMappings();
        const std::vector<StackFrame> frames = TestSupport::FrameProbe::Outer().GetFrames(false);
        std::set<ino_t> modules;
        for (const StackFrame& frame : frames) {
          struct stat info {};
          if (::stat(frame.ModulePath.c_str(), &info) == 0) modules.insert(info.st_ino);
        }
        int strays = 0;
        for (const auto& mapping : FileMappings()) {
          if (std::find(before.begin(), before.end(), mapping) == before.end() && modules.count(mapping.inode) == 0) {
            std::fprintf(stderr, "mapped a file of no frame: %s\n", mapping.path.c_str());
            ++strays;
          }
        }
        int renamed = 0;
        const StackTrace trace = TestSupport::FrameProbe::CallsHidden();
        const std::vector<StackFrame> scanned = trace.GetFrames(false);
        for (int i = 0; i < 100; ++i) {
          const std::vector<StackFrame> again = trace.GetFrames(false);
          for (size_t f = 0; f < scanned.size(); ++f) {
            if (again.size() != scanned.size() || again[f].Function != scanned[f].Function) ++renamed;
          }
        }
        std::fprintf(stderr, "%zu frames, %d renamed\n", frames.size(), renamed);
        ::_exit(strays == 0 && renamed == 0 && frames.size() >= 3 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StackTrace, AProgramWithoutLineTablesNeverStartsTheSymboliser) {
  // The release program is linked without line tables; were naming its frames to start
  // libbacktrace's symboliser, every start that names frames (a failed update check, a message
  // that cannot be read) would read every loaded module and its debug files first. The child is
  // linked the same way, with the symboliser's entry points counting their calls.
  const TestSupport::ProgramRun run =
      TestSupport::ProgramRunner(QUILLON_STACK_TRACE_CHILD).SetWatchdog(std::chrono::seconds(30)).Run();
  ASSERT_EQ(run.exitCode, 0) << run.error;
  EXPECT_THAT(run.out, ::testing::HasSubstr("symboliser calls: 0\n"));
  // The frames are still named, from the symbol table, without file and line.
  EXPECT_THAT(run.out, ::testing::HasSubstr("frame 0: StackTraceChild::Inner()\n"));
  EXPECT_THAT(run.out, ::testing::HasSubstr("frame 1: StackTraceChild::Outer()\n"));
  EXPECT_THAT(run.out, ::testing::HasSubstr("file and line: none\n"));
  EXPECT_THAT(run.out, ::testing::HasSubstr("   at StackTraceChild::Inner()\n   at StackTraceChild::Outer()\n"));
}

}  // namespace
