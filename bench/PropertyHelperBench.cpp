// Setting configuration options from text and scanning configured object graphs.
//
// SetPropertyFromString of an int ("42"), an enum ("green") and a list of texts ("a,b,c") on the
// test item of testing/ConfigItemFixtures.h (BM_SetFromString/<kind>), against parsing the same
// text with the platform's parser and assigning the member directly (BM_AssignParsed/<kind>).
// FindReachableObjects<TestLayout> over a generated graph of 1000 items (a root target listing 333
// targets, each holding a layout that holds an inner layout) (BM_FindReachableObjects), against a
// hand-written walk of the same members with a visited set (BM_HandWrittenWalk).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/ObjectGraphScanner.h"
#include "logging/config/PropertyHelper.h"
#include "logging/internal/StringSplitter.h"
#include "platform/Enum.h"
#include "platform/Number.h"
#include "platform/Text.h"
#include "testing/ConfigItemFixtures.h"

namespace {

using Inkwell::Config::ConfigurationItemFactory;
using Inkwell::Config::ObjectGraphScanner;
using Inkwell::Config::PropertyHelper;
using namespace TestSupport::ConfigItems;

ConfigurationItemFactory& Factory() {
  static ConfigurationItemFactory* factory = MakeConfigItemFactory().release();
  return *factory;
}

struct Kind {
  const char* property;
  const char* text;
};
constexpr Kind kKinds[] = {{"Number", "42"}, {"Color", "green"}, {"Names", "a,b,c"}};

void BM_SetFromString(benchmark::State& state) {
  const Kind& kind = kKinds[state.range(0)];
  TestItem item;
  ConfigurationItemFactory& factory = Factory();
  const Platform::PropertyDescriptor* property = PropertyHelper::TryGetPropertyInfo(factory, item, kind.property);
  for (auto _ : state) {
    PropertyHelper::SetPropertyFromString(item, *property, kind.text, factory);
    benchmark::DoNotOptimize(item);
  }
  state.SetLabel(kind.property);
}
BENCHMARK(BM_SetFromString)->DenseRange(0, 2);

void BM_AssignParsed(benchmark::State& state) {
  const Kind& kind = kKinds[state.range(0)];
  TestItem item;
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        item.number_ = Platform::Int32::Parse(Platform::Trim(kind.text));
        break;
      case 1:
        item.color_ = Platform::ParseEnum<TestColor>(Platform::Trim(kind.text), true);
        break;
      default: {
        std::vector<std::string> names;
        for (const std::string& part : Inkwell::Internal::StringSplitter::SplitQuoted(kind.text, ',', '\'', '\\')) {
          names.push_back(part);
        }
        item.names_ = std::move(names);
      }
    }
    benchmark::DoNotOptimize(item);
  }
  state.SetLabel(kind.property);
}
BENCHMARK(BM_AssignParsed)->DenseRange(0, 2);

std::shared_ptr<TestTarget> MakeGraph() {
  auto root = std::make_shared<TestTarget>("root");
  for (int i = 0; i < 333; ++i) {
    auto target = std::make_shared<TestTarget>("target");
    target->layout_ = std::make_shared<TestLayout>("layout");
    target->layout_->inner_ = std::make_shared<TestLayout>("inner");
    root->entries_.push_back(Platform::Value(target));
  }
  return root;
}

void BM_FindReachableObjects(benchmark::State& state) {
  ConfigurationItemFactory& factory = Factory();
  const std::shared_ptr<Platform::Object> root = MakeGraph();
  for (auto _ : state) {
    auto found = ObjectGraphScanner::FindReachableObjects<TestLayout>(factory, true, {root});
    if (found.size() != 666) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindReachableObjects);

// The same walk written for the classes at hand: members read directly, objects visited once.
void Walk(const std::shared_ptr<TestLayout>& layout, std::unordered_set<const void*>& visited,
          std::vector<std::shared_ptr<TestLayout>>& found) {
  if (!layout || !visited.insert(layout.get()).second) return;
  found.push_back(layout);
  Walk(layout->inner_, visited, found);
}
void Walk(const std::shared_ptr<TestTarget>& target, std::unordered_set<const void*>& visited,
          std::vector<std::shared_ptr<TestLayout>>& found) {
  if (!target || !visited.insert(target.get()).second) return;
  Walk(target->layout_, visited, found);
  Walk(target->footer_, visited, found);
  Walk(target->wrapped_, visited, found);
  for (const Platform::Value& entry : target->entries_) {
    if (auto child = entry.AsObjectOf<TestTarget>()) Walk(child, visited, found);
    if (auto child = entry.AsObjectOf<TestLayout>()) Walk(child, visited, found);
  }
}

void BM_HandWrittenWalk(benchmark::State& state) {
  const std::shared_ptr<TestTarget> root = MakeGraph();
  for (auto _ : state) {
    std::unordered_set<const void*> visited;
    std::vector<std::shared_ptr<TestLayout>> found;
    Walk(root, visited, found);
    if (found.size() != 666) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_HandWrittenWalk);

}  // namespace
