/*
 * Checks that FindCallingMethodOnStackTrace and IsHiddenModule, run on several reader threads, see
 * the hidden-module set as one whole snapshot while a writer thread hides modules one at a time.
 * The frames are built by hand with the running program as their module file, so each frame's
 * module is decided by the namespace prefix its module was registered with. The readers record two
 * kinds of failure in a shared atomic counter: an index other than the two possible ones, and a
 * return to the relay's frame after the caller's frame has been seen.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "logging/internal/CallSiteInformation.h"
#include "logging/internal/StackTraceUsageUtils.h"
#include "platform/Environment.h"
#include "platform/ModuleBuilder.h"
#include "platform/TypeRegistry.h"

namespace {

using Inkwell::Internal::CallSiteInformation;

// Composes Function from scope before Scope takes scope by move, because the move leaves scope
// unspecified; the order of these two steps matters.
Platform::StackFrame Frame(std::string scope, std::string method) {
  Platform::StackFrame frame;
  frame.Function = scope + "::" + method + "()";
  frame.Scope = std::move(scope);
  frame.Method = std::move(method);
  frame.ModulePath = Platform::Environment::ProcessPath();
  return frame;
}

// Each module is registered in the program's own file under its own namespace prefix. The returned
// reference is the pointer the test later passes to AddCallSiteHiddenAssembly and IsHiddenModule.
const Platform::ModuleInfo& RegisterModule(const std::string& name, const std::string& prefix) {
  Platform::ModuleBuilder builder(name, "1.0.0.0");
  builder.NamespacePrefix(prefix).Location(Platform::Environment::ProcessPath());
  return Platform::TypeRegistry::Instance().Register(std::move(builder));
}

// Readers search a stack while the hidden sets are replaced: a relay module becomes hidden midway,
// and other modules are hidden around it. Every search sees one whole set: the relay's frame until
// it is hidden, the caller's frame from then on, never the other way back.
TEST(CallSiteInformationConcurrency, HiddenSetsReplacedWhileReadersSearch) {
  // The hidden sets are process-wide and only grow, so each repetition of this test in one process
  // needs fresh module names; a relay hidden by an earlier run would fail the assertion at the
  // start.
  static std::atomic<int> run{0};
  const std::string suffix = std::to_string(run++);
  const Platform::ModuleInfo& relay = RegisterModule("RaceRelay" + suffix, "TestSupport::RaceRelay" + suffix + "::");
  std::vector<const Platform::ModuleInfo*> others;
  for (int i = 0; i < 40; ++i) {
    others.push_back(&RegisterModule("RaceOther" + suffix + "_" + std::to_string(i),
                                     "TestSupport::RaceOther" + suffix + "_" + std::to_string(i) + "::"));
  }
  // The relay frame is at index 0 and the user frame at 1. With a null logger type there are no
  // logger frames, so the search gives the first visible frame: 0 while the relay is visible and 1
  // once it is hidden.
  const std::vector<Platform::StackFrame> frames = {
      Frame("TestSupport::RaceRelay" + suffix + "::Relay", "Forward"),
      Frame("TestSupport::RaceUser::Worker", "Run"),
  };
  // Precondition: the relay is not hidden yet, so readers start by seeing index 0.
  ASSERT_EQ(CallSiteInformation::FindCallingMethodOnStackTrace(frames, nullptr), 0);

  constexpr int kReaders = 4;
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      bool seenHidden = false;
      int searches = 0;
      // The loop runs until stop is set and at least 50 searches are done, so every reader
      // searches even if the writer finishes before the thread gets going.
      while (!stop.load(std::memory_order_acquire) || searches < 50) {
        const int found = CallSiteInformation::FindCallingMethodOnStackTrace(frames, nullptr);
        if (found != 0 && found != 1) ++failures;
        // Seeing 0 after 1 would mean a reader went back to an older set, which the snapshot
        // publishing must rule out.
        if (found == 0 && seenHidden) ++failures;
        seenHidden = seenHidden || found == 1;
        // Reads the other modules' hidden state, so those reads overlap the copies that replace
        // the set.
        for (const Platform::ModuleInfo* other : others) (void)CallSiteInformation::IsHiddenModule(other);
        ++searches;
      }
    });
  }
  // Hides the 40 other modules, and the relay right after the 21st (i == 20), so 21 replacements
  // come before the relay's and 19 after it.
  for (std::size_t i = 0; i < others.size(); ++i) {
    CallSiteInformation::AddCallSiteHiddenAssembly(others[i]);
    if (i == others.size() / 2) CallSiteInformation::AddCallSiteHiddenAssembly(&relay);
  }
  // The release store pairs with the readers' acquire loads.
  stop.store(true, std::memory_order_release);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(failures.load(), 0);
  // Once all threads have joined, the relay is hidden and all 40 others are too.
  EXPECT_EQ(CallSiteInformation::FindCallingMethodOnStackTrace(frames, nullptr), 1);
  for (const Platform::ModuleInfo* other : others) EXPECT_TRUE(CallSiteInformation::IsHiddenModule(other));
}

}  // namespace
