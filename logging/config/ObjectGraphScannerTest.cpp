/*
 * Tests ObjectGraphScanner on fixture configuration items: discovery order, the effect of
 * aggressive search, repeated listing of shared leaves, single visits on cycles, the first-element
 * rule for lists, failing getters and trace output. `Find` turns each result into its ToString
 * name so the order can be compared as a list. The last test covers ObjectPropertyPath's splitting
 * and joining.
 */
#include "logging/config/ObjectGraphScanner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logging/config/ConfigurationItemFactory.h"
#include "logging/config/ObjectPropertyPath.h"
#include "testing/ConfigItemFixtures.h"
#include "testing/InternalLogCapture.h"

namespace TestSupport {
namespace {

using Inkwell::Config::ConfigurationItemFactory;
using Inkwell::Config::ObjectGraphScanner;
using namespace ConfigItems;

class ObjectGraphScannerTest : public ::testing::Test {
 protected:
  // Registers the fixture item types before each test, so their property tables can be built.
  void SetUp() override { RegisterConfigItemFixtures(); }

  template <typename T>
  std::vector<std::string> Find(bool aggressive, std::initializer_list<std::shared_ptr<Platform::Object>> roots) {
    std::vector<std::string> names;
    for (const auto& found : ObjectGraphScanner::FindReachableObjects<T>(factory_, aggressive, roots)) {
      names.push_back(found->ToString());
    }
    return names;
  }

  // Declared before `factory_`, which binds to it, so the pointer is set when the reference is
  // made.
  std::unique_ptr<ConfigurationItemFactory> registry_ = MakeConfigItemFactory();
  ConfigurationItemFactory& factory_ = *registry_;
};

using Names = std::vector<std::string>;

TEST_F(ObjectGraphScannerTest, ListsParentsBeforeChildren) {
  auto target = std::make_shared<TestTarget>("target");
  target->layout_ = std::make_shared<TestLayout>("layout");
  target->layout_->inner_ = std::make_shared<TestLayout>("inner");
  target->footer_ = std::make_shared<TestLayout>("footer");
  // Every object is of kind Object, so with aggressive search each reached item is listed, parents
  // before children: target, layout, then layout's inner, then footer.
  EXPECT_EQ(Find<Platform::Object>(true, {target}), (Names{"target", "layout", "inner", "footer"}));
  // Without aggressive search a found layout is not searched inside.
  EXPECT_EQ(Find<TestLayout>(false, {target}), (Names{"layout", "footer"}));
  EXPECT_EQ(Find<TestLayout>(true, {target}), (Names{"layout", "inner", "footer"}));
  // Roots that are no configuration items are skipped.
  class Loose : public Platform::Object {};
  // The null root and the Loose root, which is no configuration item, are skipped; footer is
  // listed because it is a root itself.
  EXPECT_EQ(Find<Platform::Object>(true, {nullptr, std::make_shared<Loose>(), target->footer_}), (Names{"footer"}));
}

TEST_F(ObjectGraphScannerTest, SharedLeafIsListedOncePerPath) {
  auto target = std::make_shared<TestTarget>("target");
  target->layout_ = target->footer_ = std::make_shared<TestLayout>("shared");
  // The shared layout has no item properties of its own, so it is never marked visited and is
  // listed once for each property that reaches it.
  EXPECT_EQ(Find<TestLayout>(false, {target}), (Names{"shared", "shared"}));
}

TEST_F(ObjectGraphScannerTest, CyclesAreScannedOnce) {
  auto target = std::make_shared<TestTarget>("wrapper");
  target->wrapped_ = target;
  auto other = std::make_shared<TestTarget>("inner");
  other->wrapped_ = target;
  // The target lists itself, then finds its own wrapped_ already marked, so it appears once.
  // Starting from `other` lists inner, then wrapper, and stops at wrapper's self-reference.
  EXPECT_EQ(Find<TestTarget>(true, {target}), (Names{"wrapper"}));
  EXPECT_EQ(Find<TestTarget>(true, {other}), (Names{"inner", "wrapper"}));
  // Breaking the cycle lets the target's shared pointers release it when the test ends.
  target->wrapped_.reset();  // break the ownership cycle
}

TEST_F(ObjectGraphScannerTest, ListsAreSearchedOnlyWhenTheirFirstElementIsAnItem) {
  auto target = std::make_shared<TestTarget>("target");
  target->entries_ = {Platform::Value("text"), Platform::Value(std::make_shared<TestLayout>("hidden"))};
  // The first entry is text, so the whole list is skipped, including the layout after it.
  EXPECT_EQ(Find<TestLayout>(false, {target}), Names{});
  target->entries_ = {Platform::Value(std::make_shared<TestLayout>("first")), Platform::Value(),
                      Platform::Value(std::make_shared<TestLayout>("second"))};
  // The null entry in the middle is passed over, while both layouts are listed.
  EXPECT_EQ(Find<TestLayout>(false, {target}), (Names{"first", "second"}));
}

TEST_F(ObjectGraphScannerTest, FailingGetterIsReportedAndSkipped) {
  InternalLogCapture log(Inkwell::LogLevel::Warn);
  auto target = std::make_shared<TestTarget>("target");
  target->failingGetter_ = true;
  target->layout_ = std::make_shared<TestLayout>("layout");
  // The broken property is read as absent, and the walk still reaches the layout.
  EXPECT_EQ(Find<TestLayout>(false, {target}), (Names{"layout"}));
  ASSERT_EQ(log.Records().size(), 1u);
  EXPECT_EQ(log.Records()[0].message, "Failed scanning property: TestTarget.Broken");
  EXPECT_EQ(Platform::ExceptionMessage(log.Records()[0].exception), "The broken property cannot be read.");
}

TEST_F(ObjectGraphScannerTest, TracesTheWalkOnlyAtTrace) {
  auto target = std::make_shared<TestTarget>("target");
  target->layout_ = std::make_shared<TestLayout>("layout");
  // The first walk builds the property tables, which writes Debug lines of its own.
  Find<TestLayout>(false, {target});
  {
    InternalLogCapture log(Inkwell::LogLevel::Debug);
    Find<TestLayout>(false, {target});
    // The scanner writes only Trace lines, so a Debug capture stays empty.
    EXPECT_TRUE(log.Records().empty());
  }
  InternalLogCapture log(Inkwell::LogLevel::Trace);
  Find<TestLayout>(false, {target});
  EXPECT_TRUE(log.Contains("FindReachableObject<TestSupport.ConfigItems.TestLayout>:"));
  EXPECT_TRUE(log.Contains("Scanning TestTarget 'target'"));
  // Property lines sit one level deeper than their owner, hence the single leading space.
  EXPECT_TRUE(log.Contains(" Scanning Property Layout 'layout' TestSupport.ConfigItems.TestLayout"));
}

TEST(ObjectPropertyPathTest, SplitsAndJoinsNames) {
  Inkwell::Config::ObjectPropertyPath path;
  path.SetValue(" a . b. ");
  // Each part is trimmed and the empty part after the trailing dot is dropped: " a . b. " gives
  // {"a", "b"}.
  EXPECT_EQ(path.PathNames(), (Names{"a", "b"}));
  EXPECT_EQ(path.Value(), "a.b");
  path.SetValue("single");
  EXPECT_EQ(path.Value(), "single");
  for (const std::optional<std::string_view> blank : {std::optional<std::string_view>(" "),
                                                      std::optional<std::string_view>()}) {
    path.SetValue(blank);
    EXPECT_TRUE(path.PathNames().empty());
    // Both the blank and the absent value clear the names.
    EXPECT_EQ(path.Value(), std::nullopt);
  }
}

}  // namespace
}  // namespace TestSupport
