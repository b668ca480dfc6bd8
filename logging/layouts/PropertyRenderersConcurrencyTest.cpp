/*
 * Stress tests for three shared caches and contexts under threads: the cached wrapper's text, the
 * global diagnostics context and the object reflection cache. Each test arms a watchdog, runs
 * worker lambdas through RunThreads, counts wrong results in an atomic and checks the count only
 * after every thread has joined. The second test writes two global context keys and removes them
 * at its end, so other tests do not see them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "logging/GlobalDiagnosticsContext.h"
#include "logging/LogEventInfo.h"
#include "logging/LogLevel.h"
#include "logging/internal/LibraryRegistration.h"
#include "logging/internal/ObjectReflectionCache.h"
#include "logging/layouts/Layout.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Collections.h"
#include "platform/Exception.h"
#include "testing/LogEventFixtures.h"
#include "testing/ReflectionFixtures.h"
#include "testing/RunThreads.h"
#include "testing/Watchdog.h"

namespace Inkwell::LayoutRenderers {
namespace {

using Platform::Value;

// Every layout in these tests is compiled here, so library registration always comes before
// FromString parses a renderer name.
std::shared_ptr<Layouts::Layout> Compile(const std::string& text) {
  Internal::RegisterLibrary();
  return Layouts::Layout::FromString(text, true);
}

// The event has level Info, logger "L" and message "m", plus the one property the cached key
// reads.
std::shared_ptr<LogEventInfo> EventWith(const std::string& name, Value value) {
  auto event = TestSupport::LogEvents::MakeEvent(LogLevel::Info, "L", "m");
  event->Properties()->Set(Value(name), std::move(value));
  return event;
}

// Threads render a cached GUID under two keys while one thread closes the wrapper again and again
// (each close drops the text, the next render initialises and refills it). Every render gives a
// whole GUID; without closing, one key gives one GUID to every thread.
TEST(PropertyRenderersConcurrencyTest, CachedTextUnderRendersAndClears) {
  // Bounds the whole test at 120 seconds, so a lost wakeup or a deadlock fails the test instead of
  // hanging it.
  TestSupport::Watchdog watchdog(std::chrono::seconds(120));
  constexpr int kThreads = 6;
  constexpr int kRenders = 400;
  // The cache key renders the "k" property, so events a and b keep separate cached GUIDs.
  const auto layout = Compile("${cached:inner=${guid}:cacheKey=${event-properties:item=k}}");
  // Reference dynamic_cast throws std::bad_cast if the compiled layout is not a SimpleLayout;
  // element 0 is the cached wrapper that thread 0 closes later.
  const auto& wrapper = dynamic_cast<Layouts::SimpleLayout&>(*layout).Renderers()[0];
  const std::shared_ptr<LogEventInfo> events[] = {EventWith("k", Value("a")), EventWith("k", Value("b"))};

  std::mutex seenLock;
  std::set<std::string> seenForA;
  // Each thread gathers its GUIDs locally and merges them once under the lock, so the lock does
  // not serialise the renders.
  TestSupport::RunThreads(kThreads, [&](int) {
    std::set<std::string> mine;
    for (int i = 0; i < kRenders; ++i) mine.insert(layout->Render(*events[0]));
    std::lock_guard<std::mutex> guard(seenLock);
    seenForA.insert(mine.begin(), mine.end());
  });
  // 6 threads times 400 renders of event a, with no close in between, must produce exactly one
  // distinct GUID.
  EXPECT_EQ(seenForA.size(), 1u);

  std::atomic<int> malformed{0};
  TestSupport::RunThreads(kThreads, [&](int thread) {
    for (int i = 0; i < kRenders; ++i) {
      // Thread 0 closes on every fourth step: 100 closes and 300 renders; the other five threads
      // render all 400 times, alternating events a and b.
      if (thread == 0 && i % 4 == 0) {
        wrapper->Close();
        continue;
      }
      const std::string text = layout->Render(*events[i % 2]);
      // Any length other than 32 counts as a torn or partial GUID.
      if (text.size() != 32) malformed.fetch_add(1);
    }
  });
  EXPECT_EQ(malformed.load(), 0);
}

// Threads render global-context values while another thread keeps changing them; each thread sees
// every value as a whole number, never older than one it saw before.
TEST(PropertyRenderersConcurrencyTest, GdcUnderContextChanges) {
  TestSupport::Watchdog watchdog(std::chrono::seconds(120));
  constexpr int kReaders = 5;
  constexpr int kChanges = 2000;
  // Seeding 0 before the readers start means every render yields digits; std::stoll would throw on
  // an empty rendering.
  GlobalDiagnosticsContext::Set("race-counter", Value(int64_t{0}));
  const auto layout = Compile("${gdc:item=race-counter}");
  // race-order is only set on every 50th change, so until then this renders empty, which the check
  // below accepts.
  const auto objectPath = Compile("${gdc:item=race-order:objectPath=Customer.Name}");
  const auto event = TestSupport::LogEvents::MakeEvent(LogLevel::Info, "L", "m");
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};

  // Thread 0 is the only writer; threads 1 to 5 read until it sets done.
  TestSupport::RunThreads(kReaders + 1, [&](int thread) {
    if (thread == 0) {
      for (int64_t i = 1; i <= kChanges; ++i) {
        GlobalDiagnosticsContext::Set("race-counter", Value(i));
        // Sets 40 orders, named "n50" through "n2000".
        if (i % 50 == 0) GlobalDiagnosticsContext::Set("race-order", Value(TestSupport::MakeOrder(1, "n" + std::to_string(i))));
      }
      done.store(true);
      return;
    }
    // Starting at -1 lets the first value read, 0, pass the ordering check.
    int64_t last = -1;
    while (!done.load()) {
      const int64_t seen = std::stoll(layout->Render(*event));
      if (seen < last) failures.fetch_add(1);
      last = seen;
      const std::string name = objectPath->Render(*event);
      // A non-empty name must be one of the "n..." names written above.
      if (!name.empty() && name[0] != 'n') failures.fetch_add(1);
    }
  });
  EXPECT_EQ(failures.load(), 0);
  // After the join the writer's last value, 2000, must be what renders.
  EXPECT_EQ(layout->Render(*event), std::to_string(kChanges));
  GlobalDiagnosticsContext::Remove("race-counter");
  GlobalDiagnosticsContext::Remove("race-order");
}

// Threads reflect objects of more types than a small cache holds, so entries are pruned and
// replaced (and gain their name tables) while others read them.
TEST(PropertyRenderersConcurrencyTest, ReflectionCacheUnderPruning) {
  TestSupport::Watchdog watchdog(std::chrono::seconds(120));
  TestSupport::RegisterReflectionFixtures();
  // The 2 is fewer than the five kinds of value below, so lookups keep pruning and replacing
  // entries while other threads read them.
  Internal::ObjectReflectionCache cache({}, 2);
  auto dictionary = std::make_shared<Platform::ValueDictionary>();
  dictionary->Add("Name", Value("dict"));
  const Value values[] = {
      Value(TestSupport::MakeOrder(3, "Ada")),
      Value(std::make_shared<TestSupport::ThrowingGetter>()),
      Value(std::make_exception_ptr(Platform::ArgumentException("bad", "p"))),
      Value(dictionary),
      Value(42),
  };
  const std::string customerName[] = {"Customer", "Name"};
  std::atomic<int> failures{0};
  TestSupport::RunThreads(6, [&](int thread) {
    for (int i = 0; i < 500; ++i) {
      // Offsetting by the thread index makes threads look up different types at the same moment,
      // which is what forces concurrent replacement.
      const Value& value = values[(i + thread) % 5];
      const auto list = cache.LookupObjectProperties(value);
      int count = 0;
      // Counts only the properties with a name.
      for (const auto& property : list) count += property.Name.empty() ? 0 : 1;
      Internal::ObjectReflectionCache::PropertyValue found;
      switch ((i + thread) % 5) {
        case 0: {
          Value name;
          // Case 0 walks the Customer.Name path on the order made with name "Ada".
          if (!cache.TryGetObjectProperty(value, customerName, name) || name.ToString() != "Ada") failures++;
          break;
        }
        case 1:
          // The throwing getter must still list three named properties and read Last as "3".
          if (count != 3 || !list.TryGetPropertyValue("Last", found) || found.Value.ToString() != "3") failures++;
          break;
        case 2:
          // The exception's ParamName comes from the "p" passed to its constructor.
          if (!list.TryGetPropertyValue("ParamName", found) || found.Value.ToString() != "p") failures++;
          break;
        case 3:
          if (!list.TryGetPropertyValue("Name", found) || found.Value.ToString() != "dict") failures++;
          break;
        default:
          // The plain 42 must be reported as a simple value rather than a property list.
          if (!list.IsSimpleValue()) failures++;
      }
    }
  });
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace Inkwell::LayoutRenderers
