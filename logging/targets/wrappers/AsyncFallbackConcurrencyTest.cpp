// A configuration built in code, asynchronous wrapper around a fallback group of a failing and a
// recording target, under eight logging threads: no event is lost, every continuation runs once.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "logging/AsyncLogEventInfo.h"
#include "logging/LogFactory.h"
#include "logging/LogLevel.h"
#include "logging/Logger.h"
#include "logging/config/LoggingConfiguration.h"
#include "logging/layouts/Layout.h"
#include "logging/targets/wrappers/AsyncTargetWrapper.h"
#include "logging/targets/wrappers/FallbackGroupTarget.h"
#include "testing/ContinuationCounter.h"
#include "testing/LogEventFixtures.h"
#include "testing/ProbeTarget.h"
#include "testing/RunThreads.h"
#include "testing/Watchdog.h"

namespace TestSupport {
namespace {

using Inkwell::LogLevel;
using namespace Inkwell::Targets::Wrappers;

// 8 threads × 2500 messages = 20000 events, far more than the queue limit of 1000, so producers
// must block.
constexpr int kThreads = 8;
constexpr int kPerThread = 2500;

// Events flow from the async wrapper into the fallback group, which tries the failing member and
// then the recording one.
struct Pipeline {
  std::shared_ptr<ProbeTarget> failing = std::make_shared<ProbeTarget>("failing");
  std::shared_ptr<ProbeTarget> recording = std::make_shared<ProbeTarget>("recording");
  std::shared_ptr<FallbackGroupTarget> fallback;
  std::shared_ptr<AsyncTargetWrapper> async;

  Pipeline() {
    // Every write to this member fails, so every event must reach the recording member through the
    // fallback.
    failing->SetFailWrite(true);
    recording->SetLayout(Inkwell::Layouts::Layout::FromString("${message}"));
    fallback = std::make_shared<FallbackGroupTarget>(CompoundTargetBase::TargetList{failing, recording});
    fallback->SetReturnToFirstOnSuccess(true);  // every batch tries the failing member first
    async = std::make_shared<AsyncTargetWrapper>(fallback);
    async->SetName("async");
    async->SetOverflowAction(AsyncTargetWrapperOverflowAction::Block);  // a full queue waits: nothing is lost
    async->SetQueueLimit(1000);
  }

  // Every line the recording target received, counted.
  std::map<std::string, int> Received() const {
    std::map<std::string, int> lines;
    for (const std::string& line : recording->Lines()) ++lines[line];
    return lines;
  }
};

// The "thread:index" text is unique per event, for example "3:7", so a duplicate or a loss shows
// up as a count.
std::string Message(int thread, int i) { return std::to_string(thread) + ":" + std::to_string(i); }

// The size check catches extra or stray lines; the loop then asks for each expected message
// exactly once.
void ExpectEachMessageOnce(const std::map<std::string, int>& received) {
  ASSERT_EQ(received.size(), static_cast<std::size_t>(kThreads * kPerThread));
  for (int thread = 0; thread < kThreads; ++thread) {
    for (int i = 0; i < kPerThread; ++i) {
      const auto found = received.find(Message(thread, i));
      ASSERT_TRUE(found != received.end()) << "lost " << Message(thread, i);
      ASSERT_EQ(found->second, 1) << Message(thread, i);
    }
  }
}

TEST(AsyncFallbackConcurrencyTest, LoggersThroughAnAsyncWrapperAroundAFallbackGroupLoseNothing) {
  Watchdog watchdog(std::chrono::seconds(240));
  Pipeline pipeline;
  auto factory = std::make_shared<Inkwell::LogFactory>();
  auto configuration = std::make_shared<Inkwell::Config::LoggingConfiguration>(factory.get());
  // The whole Info to Fatal range goes to the async wrapper for every logger name.
  configuration->AddRule(LogLevel::Info, LogLevel::Fatal, pipeline.async, "*");
  factory->SetConfiguration(configuration);
  // Setting the configuration must already have initialized both the wrapper and the group it
  // wraps.
  ASSERT_TRUE(pipeline.async->IsInitialized());
  ASSERT_TRUE(pipeline.fallback->IsInitialized());

  RunThreads(kThreads, [&](int thread) {
    const auto logger = factory->GetLogger("Quillon.Thread" + std::to_string(thread));
    for (int i = 0; i < kPerThread; ++i) logger->Info(Message(thread, i));
  });
  // Waits up to 60 s for the queue to drain before counting what arrived.
  ASSERT_TRUE(factory->Flush(std::chrono::seconds(60)));
  ExpectEachMessageOnce(pipeline.Received());
  // With ReturnToFirstOnSuccess, each event was tried on the failing member before it was
  // recorded, so both counts match.
  EXPECT_EQ(pipeline.failing->Events().size(), pipeline.recording->Events().size());
  factory->Dispose();
}

TEST(AsyncFallbackConcurrencyTest, EveryContinuationRunsOnceUnderEightWritingThreads) {
  Watchdog watchdog(std::chrono::seconds(240));
  Pipeline pipeline;
  // Without a configuration, each target in the chain is initialized by hand.
  pipeline.async->Initialize(nullptr);
  pipeline.fallback->Initialize(nullptr);
  pipeline.failing->Initialize(nullptr);
  pipeline.recording->Initialize(nullptr);

  ContinuationCounter counter(kThreads * kPerThread);
  RunThreads(kThreads, [&](int thread) {
    for (int i = 0; i < kPerThread; ++i) {
      // A unique slot per event, thread × 2500 + index; thread 3, index 7 gives slot 7507.
      const std::size_t slot = static_cast<std::size_t>(thread * kPerThread + i);
      pipeline.async->WriteAsyncLogEvent(
          counter.Item(LogEvents::MakeEvent(LogLevel::Info, "Quillon.Threads", Message(thread, i)), slot));
    }
  });
  // Waits for all 20000 continuations, listing the ones still pending on timeout.
  ASSERT_TRUE(counter.WaitForCompleted(counter.Capacity(), std::chrono::seconds(60)))
      << "pending: " << counter.Pending().size();
  // The fallback recovered every failed write, so no continuation received an error.
  EXPECT_EQ(counter.FailedCount(), 0u);
  ExpectEachMessageOnce(pipeline.Received());
  pipeline.async->Close();
}

}  // namespace
}  // namespace TestSupport
