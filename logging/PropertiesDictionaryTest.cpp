/*
 * Tests PropertiesDictionary's two modes. It starts as a plain list of message-template parameters
 * and switches to an event-properties table when explicit properties, renamed duplicates, removals
 * or enough entries need one. A data-driven case list covers the switch, insertion and enumeration
 * order, and key equality. Further tests cover duplicate-name rewriting, the enumerator, error
 * texts, CopyTo, the key and value views, removal and capacity, and unique-name generation.
 */
#include "logging/PropertiesDictionary.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/ExpectedError.h"

namespace Inkwell {
namespace {

using MessageTemplates::CaptureType;
using Parameter = PropertiesDictionary::Parameter;
using Key = PropertiesDictionary::IgnoreCasePropertyKey;
using Platform::Value;
using TestSupport::ExpectedError;
using TestSupport::Raises;

// Builds a parameter with no format and the normal capture type, so cases only spell out a name
// and a value.
Parameter P(std::string name, Value value) {
  return Parameter(std::move(name), std::move(value), std::nullopt, CaptureType::Normal);
}

// Enumeration as "key=value" texts.
std::vector<std::string> Entries(const PropertiesDictionary& properties) {
  // Each entry is rendered as key text, "=", then value text, so an expected order can be written
  // as plain strings.
  std::vector<std::string> entries;
  for (const auto& [key, value] : properties) entries.push_back(key.ToString() + "=" + value.ToString());
  return entries;
}

// Wrapping the name in an IgnoreCasePropertyKey value makes a lookup, or a stored key, match text
// keys of any letter case.
Value IgnoreCase(std::string name) { return Value(std::make_shared<Key>(std::move(name))); }

// One probe of a case: the key to look up and the expected value text.
struct Lookup {
  Value key;
  std::optional<std::string> found;  // the value's text, or nullopt for a miss
};

// One scenario: the starting parameters, an action on the dictionary, and the expected
// enumeration, mode and lookup results afterwards.
struct DictionaryCase {
  const char* name;
  std::vector<Parameter> parameters;
  std::function<void(PropertiesDictionary&)> act;
  std::vector<std::string> entries;  // in enumeration order
  bool hasTable;
  std::vector<Lookup> lookups;
};

TEST(PropertiesDictionaryTest, ModesInsertionRulesAndEnumerationOrder) {
  // Eleven parameters p0..p10 with values 0..10 exceed what list mode holds, so the constructor
  // builds the table immediately.
  std::vector<Parameter> eleven;
  std::vector<std::string> elevenEntries;
  for (int i = 0; i < 11; ++i) {
    eleven.push_back(P("p" + std::to_string(i), i));
    elevenEntries.push_back("p" + std::to_string(i) + "=" + std::to_string(i));
  }
  auto nothing = [](PropertiesDictionary&) {};
  // Across the cases, parameters enumerate before explicit properties. An explicit key hides a
  // parameter of the same name, and a removal or an explicit set switches to the table.
  const std::vector<DictionaryCase> cases = {
      {"x and y stay a list; text keys are case-sensitive",
       {P("x", 1), P("y", 2)},
       nothing,
       {"x=1", "y=2"},
       false,
       {{"x", "1"}, {"X", std::nullopt}, {IgnoreCase("X"), "1"}, {5, std::nullopt}, {Value(), std::nullopt}}},
      {"eleven parameters make a table at once", eleven, nothing, elevenEntries, true, {{"p10", "10"}, {IgnoreCase("P3"), "3"}}},
      {"an explicit x overrides parameter x and moves to the property phase",
       {P("x", 1), P("y", 2)},
       [](PropertiesDictionary& d) { d.Set("x", 9); },
       {"y=2", "x=9"},
       true,
       {{"x", "9"}}},
      {"replacing the parameters keeps the explicit x and drops the old ones",
       {P("x", 1), P("y", 2)},
       [](PropertiesDictionary& d) {
         // Setting x explicitly hides parameter x, so x now enumerates after y, in the
         // explicit-property phase.
         d.Set("x", 9);
         // Replacing the parameters drops y, and the new x=5 stays hidden by the explicit x=9, so
         // z=6 is followed by x=9.
         d.SetMessageProperties({P("x", 5), P("z", 6)});
       },
       {"z=6", "x=9"},
       true,
       {{"y", std::nullopt}, {"x", "9"}}},
      {"three holes named a become a, a_1, a_2",
       {P("a", 1), P("a", 2), P("a", 3)},
       nothing,
       {"a=1", "a_1=2", "a_2=3"},
       true,
       {{"a_2", "3"}}},
      {"an explicit a set before the parameters arrive wins",
       {},
       [](PropertiesDictionary& d) {
         // The explicit a is set on an empty dictionary first; the later parameter a is then
         // hidden, so only b enumerates as a parameter.
         d.Set("a", 0);
         d.SetMessageProperties({P("a", 1), P("b", 2)});
       },
       {"b=2", "a=0"},
       true,
       {{"a", "0"}}},
      {"Id and ID coexist; without a table the first wins ignoring case",
       {P("Id", 1), P("ID", 2)},
       nothing,
       {"Id=1", "ID=2"},
       false,
       {{"Id", "1"}, {"ID", "2"}, {IgnoreCase("id"), "1"}}},
      {"Id and ID coexist in a table",
       {P("Id", 1), P("ID", 2)},
       [](PropertiesDictionary& d) { d.Set("n", 3); },
       {"Id=1", "ID=2", "n=3"},
       true,
       {{"Id", "1"}, {"ID", "2"}, {"iD", std::nullopt}}},
      {"removing a parameter name drops it from the enumeration",
       {P("x", 1), P("y", 2)},
       [](PropertiesDictionary& d) { EXPECT_TRUE(d.Remove(Value("x"))); },
       {"y=2"},
       true,
       {{"x", std::nullopt}}},
      {"removing an absent key in list mode makes no table",
       {P("x", 1)},
       [](PropertiesDictionary& d) { EXPECT_FALSE(d.Remove(Value("z"))); },
       {"x=1"},
       false,
       {}},
      {"a freed position is taken by the next insertion",
       {},
       [](PropertiesDictionary& d) {
         // Positions a, b, c are filled, b is removed, and d then reuses b's freed slot, giving
         // a=1, d=4, c=3.
         d.Set("a", 1);
         d.Set("b", 2);
         d.Set("c", 3);
         d.Remove(Value("b"));
         d.Set("d", 4);
       },
       {"a=1", "d=4", "c=3"},
       true,
       {}},
      {"a stored ignore-case key meets text keys of any case",
       {},
       [](PropertiesDictionary& d) { d.Add(IgnoreCase("Name"), 1); },
       {"Name=1"},
       true,
       {{"NAME", "1"}, {IgnoreCase("name"), "1"}}},
      {"non-text keys use their own equality",
       {},
       [](PropertiesDictionary& d) {
         // Int 7 and int64 7 are unequal keys, so both entries coexist, and the text "7" matches
         // neither.
         d.Add(7, "seven");
         d.Add(int64_t{7}, "long seven");
       },
       {"7=seven", "7=long seven"},
       true,
       {{7, "seven"}, {int64_t{7}, "long seven"}, {"7", std::nullopt}}},
  };
  // SCOPED_TRACE prefixes every failure with the case name, and the inner trace adds the probed
  // key.
  for (const DictionaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    PropertiesDictionary properties(c.parameters);
    c.act(properties);
    EXPECT_EQ(Entries(properties), c.entries);
    EXPECT_EQ(properties.Count(), c.entries.size());
    EXPECT_EQ(properties.HasEventProperties(), c.hasTable);
    for (const Lookup& lookup : c.lookups) {
      SCOPED_TRACE(lookup.key.ToString());
      Value found;
      // Both TryGetValue and ContainsKey are checked, so the two must agree on every hit and miss.
      bool hit = properties.TryGetValue(lookup.key, found);
      EXPECT_EQ(hit ? std::optional<std::string>(found.ToString()) : std::nullopt, lookup.found);
      EXPECT_EQ(properties.ContainsKey(lookup.key), lookup.found.has_value());
    }
    EXPECT_EQ(properties.HasEventProperties(), c.hasTable) << "lookups must not build the table";
  }
}

// Duplicate template names are renamed with the smallest free suffix, and the new names are stored
// back into the parameter list. The second "a" becomes a_1, which then collides with the original
// a_1, so that one becomes a_1_1.
TEST(PropertiesDictionaryTest, DuplicateTemplateNamesAreWrittenBackToTheParameters) {
  PropertiesDictionary properties({Parameter("a", 1, "x2", CaptureType::Serialize), P("a", 2), P("a_1", 3)});
  std::vector<std::string> names;
  for (const Parameter& p : properties.MessageProperties()) names.push_back(p.Name());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "a_1", "a_1_1"}));
  EXPECT_EQ(Entries(properties), (std::vector<std::string>{"a=1", "a_1=2", "a_1_1=3"}));

  // The first parameter keeps its format "x2" and its Serialize capture type through renaming, as
  // read through CurrentParameter.
  auto e = properties.GetEnumerator();
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.CurrentParameter().Format(), "x2");
  EXPECT_EQ(e.CurrentParameter().CaptureType(), CaptureType::Serialize);
}

// An explicit property seen as a parameter takes the key's invariant text as its name ("1.5" for
// the double key, "" for a null key). It has no format and a default-constructed capture type.
TEST(PropertiesDictionaryTest, CurrentParameterOfAnExplicitPropertyUsesTheKeysInvariantText) {
  PropertiesDictionary properties({P("user", "alice")});
  properties.Set(1.5, "x");
  properties.Set(Value(), "null key");
  auto e = properties.GetEnumerator();
  // Current throws InvalidOperationException before the first MoveNext and again after MoveNext
  // has returned false.
  EXPECT_THROW(e.Current(), Platform::InvalidOperationException);
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.CurrentParameter().Name(), "user");
  EXPECT_EQ(e.CurrentParameter().CaptureType(), CaptureType::Normal);
  ASSERT_TRUE(e.MoveNext());
  Parameter explicitOne = e.CurrentParameter();
  EXPECT_EQ(explicitOne.Name(), "1.5");
  EXPECT_EQ(explicitOne.Value(), Value("x"));
  EXPECT_FALSE(explicitOne.Format().has_value());
  EXPECT_EQ(explicitOne.CaptureType(), CaptureType{});
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.CurrentParameter().Name(), "");
  EXPECT_FALSE(e.MoveNext());
  EXPECT_THROW(e.Current(), Platform::InvalidOperationException);
  // Once past the end, MoveNext keeps returning false until Reset moves back to before the first
  // entry.
  EXPECT_FALSE(e.MoveNext());
  e.Reset();
  EXPECT_TRUE(e.MoveNext());
}

// The error texts and exception type names are checked as exact strings through Raises.
TEST(PropertiesDictionaryTest, Errors) {
  const std::string duplicate = "An item with the same key has already been added. Key: x";
  const std::string tooSmall =
      "Destination array is not long enough to copy all the items in the collection. Check array index and length.";
  PropertiesDictionary properties({P("x", 1), P("y", 2)});
  std::vector<PropertiesDictionary::Entry> entries(2);
  std::vector<Value> values(3);
  // Add refuses an existing key with ArgumentException, while Set on the same key replaces the
  // value.
  EXPECT_TRUE(Raises({"System.ArgumentException", duplicate}, [&] { properties.Add("x", 5); }));
  EXPECT_TRUE(Raises({"System.Collections.Generic.KeyNotFoundException",
                      "The given key 'q' was not present in the dictionary."},
                     [&] { (void)properties["q"]; }));
  EXPECT_TRUE(Raises({"System.Collections.Generic.KeyNotFoundException",
                      "The given key 'X' was not present in the dictionary."},
                     [&] { (void)properties[Value("X")]; }));
  const ExpectedError negative{"System.ArgumentOutOfRangeException",
                               "Specified argument was out of the range of valid values. (Parameter 'arrayIndex')"};
  EXPECT_TRUE(Raises(negative, [&] { properties.CopyTo(entries, -1); }));
  EXPECT_TRUE(Raises(negative, [&] { properties.Keys().CopyTo(values, -1); }));
  // Two entries cannot fit at index 1 of a two-slot array, since only one slot remains.
  EXPECT_TRUE(Raises({"System.ArgumentException", tooSmall}, [&] { properties.CopyTo(entries, 1); }));
  // Only one slot remains at index 2 of the three values, which is too few for two.
  EXPECT_TRUE(Raises({"System.ArgumentException", tooSmall}, [&] { properties.Values().CopyTo(values, 2); }));
  EXPECT_TRUE(Raises({"System.ArgumentException", tooSmall}, [&] { properties.CopyTo({}, 0); }));
  EXPECT_EQ(values, std::vector<Value>(3)) << "a refused copy writes nothing";

  // Changing the dictionary while enumerating it.
  auto e = properties.GetEnumerator();
  ASSERT_TRUE(e.MoveNext());
  // Any change after enumeration starts makes the next MoveNext throw.
  properties.Set("z", 3);
  EXPECT_TRUE(Raises({"System.InvalidOperationException",
                      "Collection was modified; enumeration operation may not execute."},
                     [&] { e.MoveNext(); }));
}

TEST(PropertiesDictionaryTest, CopyToAndViews) {
  PropertiesDictionary properties({P("x", 1)});
  properties.Set("k", "v");
  std::vector<PropertiesDictionary::Entry> entries(3);
  // Copying at index 1 leaves slot 0 default-constructed, so its key is a null value.
  properties.CopyTo(entries, 1);
  EXPECT_TRUE(entries[0].first.IsNull());
  EXPECT_EQ(entries[1], PropertiesDictionary::Entry("x", 1));
  EXPECT_EQ(entries[2], PropertiesDictionary::Entry("k", "v"));
  PropertiesDictionary empty;
  empty.CopyTo({}, 0);  // nothing to copy into a zero-length array

  // The key and value views follow enumeration order: parameter x, then explicit k.
  std::vector<Value> keys(properties.Keys().begin(), properties.Keys().end());
  std::vector<Value> values(properties.Values().begin(), properties.Values().end());
  EXPECT_EQ(keys, (std::vector<Value>{"x", "k"}));
  EXPECT_EQ(values, (std::vector<Value>{1, "v"}));
  EXPECT_TRUE(properties.Keys().Contains("k"));
  // Key containment uses the same case-sensitive text equality as lookups.
  EXPECT_FALSE(properties.Keys().Contains("K"));
  EXPECT_TRUE(properties.Values().Contains(1));
  // Value containment uses Value equality, under which int 1 and int64 1 differ.
  EXPECT_FALSE(properties.Values().Contains(int64_t{1}));

  // Live views; the value view's Contains builds the table of a list-only dictionary.
  PropertiesDictionary list({P("a", 1)});
  // The view reads the dictionary live, so its Count follows a later SetMessageProperties.
  auto view = list.Values();
  EXPECT_EQ(view.Count(), 1u);
  list.SetMessageProperties({P("a", 1), P("b", 2)});
  EXPECT_EQ(view.Count(), 2u);
  // Replacing the parameters with two unique names keeps the dictionary in list mode.
  EXPECT_FALSE(list.HasEventProperties());
  EXPECT_TRUE(view.Contains(2));
  EXPECT_TRUE(list.HasEventProperties());
  // An empty dictionary's value view reports no null value.
  EXPECT_FALSE(empty.Values().Contains(Value()));
}

TEST(PropertiesDictionaryTest, RemoveClearAndCapacity) {
  PropertiesDictionary properties({P("x", 1), P("y", 2)});
  // Removing a pair needs both key and value to match, so x with 2 fails and x with 1 succeeds.
  EXPECT_FALSE(properties.Remove(PropertiesDictionary::Entry("x", 2)));
  EXPECT_TRUE(properties.Remove(PropertiesDictionary::Entry("x", 1)));
  EXPECT_FALSE(properties.Remove(Value("x")));
  EXPECT_EQ(Entries(properties), std::vector<std::string>{"y=2"});
  properties.Clear();
  EXPECT_TRUE(properties.IsEmpty());
  EXPECT_FALSE(properties.Remove(Value("y")));

  // A capacity of three keeps list mode, while four or more creates the table up front, still
  // empty.
  EXPECT_FALSE(PropertiesDictionary(3).HasEventProperties());
  EXPECT_TRUE(PropertiesDictionary(4).HasEventProperties());
  EXPECT_TRUE(PropertiesDictionary(4).IsEmpty());
  EXPECT_TRUE(PropertiesDictionary(std::vector<Parameter>{}).IsEmpty());
}

// GenerateUniquePropertyName always appends _N, starting at 1, even when the base name itself is
// free, and takes the first N the contains callback reports absent.
TEST(PropertiesDictionaryTest, GenerateUniquePropertyName) {
  PropertiesDictionary::EventPropertiesTable table;
  auto contains = [](const PropertiesDictionary::EventPropertiesTable& t, std::string_view name) {
    return t.ContainsKey(name);
  };
  EXPECT_EQ(PropertiesDictionary::GenerateUniquePropertyName("a", table, contains), "a_1");
  table.Add("a_1", {});
  table.Add("a_2", {});
  EXPECT_EQ(PropertiesDictionary::GenerateUniquePropertyName("a", table, contains), "a_3");
  // An empty base name still gets the suffix, giving "_1".
  EXPECT_EQ(PropertiesDictionary::GenerateUniquePropertyName("", table, contains), "_1");
}

}  // namespace
}  // namespace Inkwell
