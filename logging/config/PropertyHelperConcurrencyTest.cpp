/*
 * Stresses PropertyHelper from several threads at once: six workers each run 200 rounds of
 * property lookup, text conversion into a fresh TestItem, a read of the conversion table and a
 * scan of one shared object graph, while one more thread keeps re-registering the conversion row
 * for Marker. A latch holds all seven threads until each has arrived, so the lookups and
 * registrations overlap from the start. Any wrong result sets a shared atomic flag, which is
 * checked once after every thread is joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "logging/config/ObjectGraphScanner.h"
#include "logging/config/PropertyHelper.h"
#include "testing/ConfigItemFixtures.h"

namespace TestSupport {
namespace {

using Inkwell::Config::ConfigurationItemFactory;
using Inkwell::Config::ObjectGraphScanner;
using Inkwell::Config::PropertyConversionMapper;
using Inkwell::Config::PropertyHelper;
using namespace ConfigItems;

// A type with no conversion row until the registering thread adds one; generation records which
// registration built the value.
class Marker : public Platform::Object {
 public:
  explicit Marker(int generation = 0) : generation_(generation) {}
  int generation_;
};

// Threads make their first table lookups, set properties from text and scan one shared graph at
// once, while another thread keeps replacing a row of the conversion table.
TEST(PropertyHelperConcurrencyTest, FirstLookupsConversionsAndScansRunTogether) {
  const std::unique_ptr<ConfigurationItemFactory> registry = MakeConfigItemFactory();
  auto root = std::make_shared<TestTarget>("root");
  root->layout_ = std::make_shared<TestLayout>("layout");
  root->layout_->inner_ = std::make_shared<TestLayout>("inner");
  // The listed layout sits inside a Value of a collection, so the scan must look into collection
  // items; with layout_ and inner_ this gives the three layouts expected below.
  root->entries_ = {Platform::Value(std::make_shared<TestLayout>("listed"))};

  constexpr int kWorkers = 6;
  constexpr int kRounds = 200;
  // Counts the workers plus the registering thread, so none starts before all exist.
  std::latch start(kWorkers + 1);
  std::atomic<bool> failed{false};
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    start.arrive_and_wait();
    // Runs without bound until done is set; each pass replaces the Marker row, so a worker's
    // TryConvert may see any generation.
    for (int generation = 0; !done.load(); ++generation) {
      PropertyConversionMapper::Instance().Register(
          Platform::TypeOf<Marker>(), [generation](std::string_view, ConfigurationItemFactory&) {
            return Platform::Value(std::make_shared<Marker>(generation));
          });
    }
  });
  for (int worker = 0; worker < kWorkers; ++worker) {
    threads.emplace_back([&, worker] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        TestItem item;
        const auto* number = PropertyHelper::TryGetPropertyInfo(*registry, item, "number");
        const auto* names = PropertyHelper::TryGetPropertyInfo(*registry, item, "names");
        const auto* child = PropertyHelper::TryGetPropertyInfo(*registry, item, "child");
        // A missing property stops this worker at once, because the dereferences below would need
        // a descriptor.
        if (number == nullptr || names == nullptr || child == nullptr) {
          failed = true;
          return;
        }
        // The value differs per worker and round, e.g. worker 2, round 5 gives 2005, so a stale or
        // mixed store is caught.
        PropertyHelper::SetPropertyFromString(item, *number, std::to_string(worker * 1000 + round), *registry);
        // "a,b,<round>" goes through the flat-list step and must give exactly three items.
        PropertyHelper::SetPropertyFromString(item, *names, "a,b," + std::to_string(round), *registry);
        if (item.number_ != worker * 1000 + round || item.names_.size() != 3) failed = true;
        // Until the other thread registers the row there is none; afterwards some generation's.
        if (auto marker = PropertyConversionMapper::Instance().TryConvert(Platform::TypeOf<Marker>(), "x", *registry)) {
          if (!marker->AsObjectOf<Marker>()) failed = true;
        }
        const auto layouts = ObjectGraphScanner::FindReachableObjects<TestLayout>(*registry, true, {root});
        if (layouts.size() != 3) failed = true;
      }
    });
  }
  // Workers are joined first; setting done before joining the registering thread is required,
  // since its loop only ends on done.
  for (std::size_t i = 1; i < threads.size(); ++i) threads[i].join();
  done = true;
  threads[0].join();
  EXPECT_FALSE(failed.load());
}

}  // namespace
}  // namespace TestSupport
