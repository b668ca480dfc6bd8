#include "logging/config/ConfigVariablesDictionary.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/InkwellConfigurationException.h"
#include "logging/layouts/LiteralLayoutRenderer.h"
#include "logging/layouts/SimpleLayout.h"
#include "platform/Exception.h"

namespace TestSupport {
namespace {

using Inkwell::Config::ConfigVariablesDictionary;
using Inkwell::Layouts::Layout;
using Inkwell::Layouts::SimpleLayout;

// A simple layout of literal text, as the layout parser makes for text without renderers.
std::shared_ptr<SimpleLayout> Simple(const std::string& text) {
  return std::make_shared<SimpleLayout>(
      SimpleLayout::RendererList{std::make_shared<Inkwell::LayoutRenderers::LiteralLayoutRenderer>(text)}, text);
}

// A kind derived from SimpleLayout: not expanded as text.
class DerivedLayout final : public SimpleLayout {
 public:
  using SimpleLayout::SimpleLayout;
};

std::string Expand(const ConfigVariablesDictionary& variables, std::optional<std::string_view> text,
                   std::optional<std::string>& matching) {
  matching = "stale";
  return variables.ExpandSimpleVariables(text, matching);
}

TEST(ConfigVariablesDictionary, ProgramSetVariablesSurviveAReloadThatKeepsThem) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "keep" : "replace");
    ConfigVariablesDictionary old(nullptr);
    const auto programs = Simple("/from/program");
    old.Set("Dir", programs);
    old.InsertParsedConfigVariable("other", Simple("old file value"), keep);

    ConfigVariablesDictionary reloaded(nullptr);
    reloaded.PrepareForReload(old);
    const auto files = Simple("/from/file");
    reloaded.InsertParsedConfigVariable("dir", files, keep);
    reloaded.InsertParsedConfigVariable("other", Simple("new file value"), keep);

    EXPECT_EQ(reloaded.Get("DIR"), keep ? std::shared_ptr<Layout>(programs) : std::shared_ptr<Layout>(files));
    EXPECT_EQ(reloaded.Count(), 2U);  // file values of names the program never set are not carried over
    EXPECT_EQ(reloaded.Get("other")->ToString(), "new file value");
  }
}

TEST(ConfigVariablesDictionary, ExpandsSimpleVariablesInAnyLetterCase) {
  ConfigVariablesDictionary variables(nullptr);
  variables.Set("dir", Simple("/var/log"));
  variables.Set("Json", std::make_shared<DerivedLayout>(SimpleLayout::RendererList{}, "{json}"));
  variables.Set("none", nullptr);
  std::optional<std::string> matching;

  EXPECT_EQ(Expand(variables, "${dir}/app-${DIR}.log", matching), "/var/log/app-/var/log.log");
  EXPECT_EQ(matching, std::nullopt);
  // A whole-text reference to a variable that is not exactly a simple layout names it (as written).
  EXPECT_EQ(Expand(variables, " ${json} ", matching), " ${json} ");
  EXPECT_EQ(matching, "json");
  EXPECT_EQ(Expand(variables, "x ${Json}", matching), "x ${Json}");
  EXPECT_EQ(matching, std::nullopt);
  EXPECT_EQ(Expand(variables, "${none}", matching), "${none}");
  EXPECT_EQ(matching, std::nullopt);
  EXPECT_EQ(Expand(variables, std::nullopt, matching), "");
  EXPECT_EQ(Expand(variables, "  ", matching), "  ");
  EXPECT_EQ(Expand(variables, "no reference", matching), "no reference");
  EXPECT_EQ(Expand(ConfigVariablesDictionary(nullptr), "${dir}", matching), "${dir}");
}

TEST(ConfigVariablesDictionary, ExpandsValuesInTurnExceptInACycle) {
  // A value is expanded in turn, whichever variable came first into the map.
  ConfigVariablesDictionary forward(nullptr);
  forward.Set("a", Simple("<${b}>"));
  forward.Set("b", Simple("x"));
  ConfigVariablesDictionary backward(nullptr);
  backward.Set("b", Simple("x"));
  backward.Set("a", Simple("<${b}>"));
  std::optional<std::string> matching;
  EXPECT_EQ(Expand(forward, "${a}", matching), "<x>");
  EXPECT_EQ(Expand(backward, "${A}${a}", matching), "<x><x>");

  ConfigVariablesDictionary variables(nullptr);
  variables.Set("self", Simple("s${self}"));
  variables.Set("ping", Simple("(${pong})"));
  variables.Set("pong", Simple("[${ping}]"));
  variables.Set("b", Simple("x"));
  const struct {
    const char* text;
    const char* expanded;
  } cases[] = {
      {"${self}", "s${self}"},            // a reference inside its own value stays
      {"${ping}", "([${ping}])"},         // ... also through another variable
      {"${ping}${pong}", "([${ping}])[(${pong})]"},
      {"${a${b}", "${ax"},                // the reference is the innermost "${...}"
      {"${b", "${b"},
      {"$b}${}${ b}", "$b}${}${ b}"},
      {"}${b}}", "}x}"},
  };
  for (const auto& c : cases) EXPECT_EQ(Expand(variables, c.text, matching), c.expanded) << c.text;
}

// Variables that double each other: what one expansion may put in is bounded, whether the values
// grow or stay empty (each reference counts).
TEST(ConfigVariablesDictionary, AnExpansionPutsInAtMostTheLimit) {
  for (const char* seed : {"x", ""}) {
    SCOPED_TRACE(seed);
    ConfigVariablesDictionary variables(nullptr);
    variables.Set("v0", Simple(seed));
    for (int i = 1; i <= 40; ++i) {
      const std::string previous = "${v" + std::to_string(i - 1) + "}";
      variables.Set("v" + std::to_string(i), Simple(previous + previous));
    }
    std::optional<std::string> matching;
    // 2^17 - 1 references, putting in under 1 MiB together (values "${vN}${vN}" included).
    EXPECT_EQ(Expand(variables, "${v16}", matching).size(), *seed == 0 ? 0u : std::size_t{1} << 16);
    try {
      Expand(variables, "${v40}", matching);
      ADD_FAILURE() << "no limit";
    } catch (const Inkwell::InkwellConfigurationException& error) {
      EXPECT_EQ(error.Message(), "Expanding the variables in '${v40}' gives more than 1048576 characters "
                                 "(variables that repeat each other?)");
    }
  }
}

// What all the expansions of one dictionary put in is bounded too, at 8 MiB (each reference
// counting one more), an expansion that failed at its own limit counting what it had put in: past
// that every expansion that would put anything in fails at once.
TEST(ConfigVariablesDictionary, ExpansionsPutInAtMostTheTotalLimit) {
  ConfigVariablesDictionary variables(nullptr);
  variables.Set("half", Simple(std::string((std::size_t{1} << 19) - 1, 'h')));  // 2^19 with its reference
  variables.Set("s", Simple("s"));
  std::optional<std::string> matching;
  const auto message = [&](std::string_view text) {
    try {
      Expand(variables, text, matching);
      return std::string("<none>");
    } catch (const Inkwell::InkwellConfigurationException& error) {
      return error.Message();
    }
  };
  EXPECT_EQ(message("${half}${half}${half}"), "Expanding the variables in '${half}${half}${half}' gives more than "
                                              "1048576 characters (variables that repeat each other?)");
  for (int copy = 0; copy < 13; ++copy) {
    ASSERT_EQ(Expand(variables, "${half}", matching).size(), (1u << 19) - 1) << copy;
  }
  // 3 * 2^19 + 13 * 2^19 = 8 MiB: the limit itself is reached; one reference more passes it.
  const std::string past = "' makes the variables of this configuration expand to more than 8388608 characters in "
                           "all (variables that repeat each other?)";
  EXPECT_EQ(message("${s}"), "Expanding the variables in '${s}" + past);
  EXPECT_EQ(message("<${S}>"), "Expanding the variables in '<${S}>" + past);
  EXPECT_EQ(Expand(variables, "no $reference ${unknown}", matching), "no $reference ${unknown}");
}

TEST(ConfigVariablesDictionary, LookupInitialisesOnceAndForgetsOnChange) {
  ConfigVariablesDictionary variables(nullptr);
  std::shared_ptr<Layout> found;
  EXPECT_FALSE(variables.TryLookupDynamicVariable("dir", found));

  variables.Set("none", nullptr);
  found = Simple("stale");
  EXPECT_TRUE(variables.TryLookupDynamicVariable("NONE", found));
  EXPECT_EQ(found, nullptr);

  const auto first = Simple("first");
  variables.Set("dir", first);
  ASSERT_TRUE(variables.TryLookupDynamicVariable("Dir", found));
  EXPECT_EQ(found, first);
  EXPECT_TRUE(first->IsInitialized());
  first->Close();
  ASSERT_TRUE(variables.TryLookupDynamicVariable("dir", found));
  EXPECT_FALSE(first->IsInitialized());  // the kept layout is handed out without initialising again

  const auto second = Simple("second");
  variables.Set("DIR", second);
  ASSERT_TRUE(variables.TryLookupDynamicVariable("dir", found));
  EXPECT_EQ(found, second);
  EXPECT_TRUE(second->IsInitialized());

  const auto parsed = Simple("parsed");
  variables.InsertParsedConfigVariable("dir", parsed, false);
  ASSERT_TRUE(variables.TryLookupDynamicVariable("dir", found));
  EXPECT_EQ(found, parsed);

  EXPECT_TRUE(variables.Remove("Dir"));
  EXPECT_FALSE(variables.Remove("dir"));
  EXPECT_FALSE(variables.TryLookupDynamicVariable("dir", found));
}

TEST(ConfigVariablesDictionary, RemovingForgetsThatTheProgramSetTheName) {
  ConfigVariablesDictionary variables(nullptr);
  variables.Add("dir", Simple("program"));
  EXPECT_THROW(variables.Add("DIR", Simple("again")), Platform::ArgumentException);
  EXPECT_TRUE(variables.Remove(std::make_pair(std::string("dir"), std::shared_ptr<Layout>())));
  variables.InsertParsedConfigVariable("dir", Simple("file"), true);
  variables.InsertParsedConfigVariable("dir", Simple("file again"), true);
  EXPECT_EQ(variables.Get("dir")->ToString(), "file again");

  ConfigVariablesDictionary reloaded(nullptr);
  reloaded.PrepareForReload(variables);
  EXPECT_EQ(reloaded.Count(), 0U);
}

}  // namespace
}  // namespace TestSupport
