/*
 * Exercises the registry, the method factory and Default under concurrent first use. Each test
 * releases kThreads threads together through a latch, and most count failed checks in an atomic
 * while the threads run. After joining, the tests check that registrations ran once, property
 * tables are shared, method records are never read half-written and Default yields one instance.
 */
#include "logging/config/ConfigurationItemFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "logging/config/FactoryExtensions.h"
#include "logging/config/MethodFactory.h"
#include "testing/ItemFactoryFixtures.h"

namespace TestSupport::ItemFactoryTests {
namespace {

using Inkwell::Config::ConfigurationItemFactory;
using Inkwell::Config::FactoryExtensions;
using Inkwell::Config::MethodFactory;
using Platform::Value;

// Six threads split evenly both ways the tests divide them: three per t % 2 branch and two per t %
// 3 branch.
constexpr int kThreads = 6;

// First use of the kinds from many threads: each registration runs once; aliases are added and
// items created while others look up the same class's property table, which is built once.
TEST(ConfigurationItemFactoryConcurrencyTest, FirstUseRegistrationAndCreationFromManyThreads) {
  std::mutex callsLock;
  std::map<std::string, int> calls;
  ConfigurationItemFactory::KindRegistrations registrations;
  // Each registration counts its calls under callsLock; only the targets one registers anything,
  // TestTarget as File, which the threads then create as file.
  auto record = [&](const char* kind) {
    return [&, kind](ConfigurationItemFactory& f, bool) {
      {
        std::lock_guard lock(callsLock);
        ++calls[kind];
      }
      if (std::string(kind) == "targets") f.GetTargetFactory().RegisterType<TestTarget>("File");
    };
  };
  registrations.Targets = record("targets");
  registrations.Filters = record("filters");
  registrations.Layouts = record("layouts");
  registrations.LayoutRenderers = record("layoutrenderers");
  registrations.ConditionMethods = record("conditions");
  auto factory = MakeFactory(registrations);

  std::latch start(kThreads);
  std::atomic<int> failures{0};
  std::vector<const void*> tables(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < 200; ++i) {
        // Odd threads call FilterFactory first and discard its result, so filter initialisation
        // races with the targets chain started by even threads.
        auto& targets = t % 2 == 0 ? factory->TargetFactory() : (factory->FilterFactory(), factory->TargetFactory());
        if (!std::dynamic_pointer_cast<TestTarget>(FactoryExtensions::CreateInstance(targets, "file"))) ++failures;
        targets.RegisterType<OtherTarget>("other-" + std::to_string(t));
        std::shared_ptr<Platform::Object> item;
        if (!targets.TryCreateInstance("other" + std::to_string(t), item)) ++failures;
        // Only the last table pointer of each thread is kept; the check after the join expects all
        // six to be one object.
        tables[t] = factory->TryGetTypeProperties(Platform::TypeOf<TestTarget>()).get();
        if (factory->ItemTypes().empty()) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(std::set<const void*>(tables.begin(), tables.end()).size(), 1u);
  // Six threads making 200 accessor calls each still ran each registration exactly once; time
  // sources are absent because that function is empty.
  EXPECT_EQ(calls, (std::map<std::string, int>{
                       {"conditions", 1}, {"filters", 1}, {"layoutrenderers", 1}, {"layouts", 1}, {"targets", 1}}));
}

// A name's record is replaced as a whole: readers always see a complete record, and every form
// registered by any thread is present at the end.
TEST(ConfigurationItemFactoryConcurrencyTest, MethodRecordsAreReplacedWhole) {
  // Threads with t % 3 == 0 add the one-parameter form, those with t % 3 == 1 add the
  // many-parameter form with a maximum of 2, and the rest read. The ten names f0 to f9 are each
  // written 50 times per writer thread.
  MethodFactory methods("TestSupport.ItemFactoryTests.NoEvent");
  std::latch start(kThreads);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < 500; ++i) {
        const std::string name = "f" + std::to_string(i % 10);
        if (t % 3 == 0) {
          methods.RegisterOneParameter(name, [](const Value&, const Value& a) { return a; });
        } else if (t % 3 == 1) {
          methods.RegisterManyParameters(name, [](std::span<const Value>) { return Value(2); }, 1, 2, false);
        } else if (auto details = methods.TryGetMethodDetails(name)) {
          // A many-parameter record with a maximum other than 2 would mean a record was read while
          // half-written.
          if (details->ManyParameters && details->ManyParameterMaxCount != 2) ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  for (int i = 0; i < 10; ++i) {
    // Looked up in upper case; the test expects each record to hold both forms, although different
    // threads wrote them.
    auto details = methods.TryGetMethodDetails("F" + std::to_string(i));
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->OneParameter);
    EXPECT_TRUE(details->ManyParameters);
  }
}

// A named type resolved by many first callers at once.
TEST(ConfigurationItemFactoryConcurrencyTest, NamedTypeResolvesUnderConcurrentFirstUse) {
  auto factory = MakeFactory({});
  // The class is given by name only, so its first creation happens while all six threads try at
  // once; the lookups use LATE in upper case.
  factory->GetTargetFactory().RegisterNamedType("late", "TestSupport.ItemFactoryTests.TestTarget");
  std::latch start(kThreads);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < 100; ++i) {
        std::shared_ptr<Platform::Object> item;
        if (!factory->GetTargetFactory().TryCreateInstance("LATE", item)) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace TestSupport::ItemFactoryTests

namespace TestSupport::ItemFactoryTests {
namespace {

// The first use of Default from many threads at once yields one registry.
TEST(ConfigurationItemFactoryConcurrencyTest, DefaultIsOneInstanceUnderConcurrentFirstUse) {
  std::latch start(kThreads);
  std::vector<ConfigurationItemFactory*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      seen[t] = &ConfigurationItemFactory::Default();
      // Also runs the time-source registration of the one instance from every thread.
      seen[t]->TimeSourceFactory();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::set<ConfigurationItemFactory*>(seen.begin(), seen.end()).size(), 1u);
  // A call made after the race must return the same instance.
  EXPECT_EQ(seen[0], &ConfigurationItemFactory::Default());
}

}  // namespace
}  // namespace TestSupport::ItemFactoryTests
