/*
 * Exercises ObjectReflectionCache only through its public calls: each test builds its own cache,
 * looks values up, and compares the listed names and value texts, the lookups by name, the path
 * walks, the expando answers, the logging of failures, and the repository wiring. Fixture types
 * come from ReflectionFixtures and are registered at the start of every test that uses them.
 */
#include "logging/internal/ObjectReflectionCache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "logging/LogLevel.h"
#include "logging/config/ServiceRepositoryInternal.h"
#include "platform/Collections.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/OrderedMap.h"
#include "platform/TypeOf.h"
#include "platform/Uri.h"
#include "testing/InternalLogCapture.h"
#include "testing/ReflectionFixtures.h"

namespace TestSupport {
namespace {

using Inkwell::Internal::ObjectReflectionCache;
using Platform::TypeCode;
using Platform::Value;

using Item = std::pair<std::string, std::string>;  // name and value text

// Drives the list with range-for, so the Iterator steps an Enumerator; a null value becomes
// "<null>" so that it can be told from empty text, e.g. an order without a customer gives
// {"Customer", "<null>"}.
std::vector<Item> Items(const ObjectReflectionCache::ObjectPropertyList& list) {
  std::vector<Item> items;
  for (const ObjectReflectionCache::PropertyValue& property : list) {
    items.emplace_back(property.Name, property.Value.IsNull() ? "<null>" : property.Value.ToString());
  }
  return items;
}

// Runs the callable and returns what it threw as an exception_ptr, or null when it returns
// normally; this lets a case table hold a thrown std::bad_alloc as a Value.
std::exception_ptr Raised(auto raise) {
  try {
    raise();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// Moves the map into a shared Platform::MapObject so it can be boxed as a Value object and walked
// through the cache.
template <typename Map>
std::shared_ptr<Platform::MapObject<Map>> MakeMap(Map map) {
  return std::make_shared<Platform::MapObject<Map>>(std::move(map));
}

// A dictionary keyed by text whose entries cannot be read.
class FailingDictionary final : public Platform::Object, public Platform::IDictionary {
 public:
  // Every read of the entries throws, so the cache's handling of unreadable entries is the only
  // path this type can take.
  std::vector<std::pair<Value, Value>> GetEntries() const override {
    throw Platform::InvalidOperationException("entries unavailable");
  }
  // Reporting text keys sends the object down the dictionary path; a dictionary with other keys
  // would be reflected as an object instead, and GetEntries would not be called.
  bool HasTextKeys() const override { return true; }
};

// One case for each kind of simple value: null, a primitive, text, a date, a boxed URI, a type
// descriptor and a formattable object.
TEST(ObjectReflectionCache, SimpleValuesAreWrittenAsText) {
  ObjectReflectionCache cache;
  const struct {
    const char* what;
    Value value;
  } cases[] = {
      {"null", Value()},
      {"integer", Value(42)},
      {"text", Value("abc")},
      {"date", Value(Platform::DateTime(2024, 5, 1))},
      {"URI", Value::From(*Platform::Uri::TryCreate("http://example.com/a", Platform::UriKind::Absolute))},
      {"type descriptor", Value::From(&Platform::TypeOf<int32_t>())},
      {"formattable object", Value::From(Inkwell::LogLevel::Info)},
  };
  for (const auto& c : cases) {
    const ObjectReflectionCache::ObjectPropertyList list = cache.LookupObjectProperties(c.value);
    EXPECT_TRUE(list.IsSimpleValue()) << c.what;
    EXPECT_TRUE(Items(list).empty()) << c.what;
    ObjectReflectionCache::PropertyValue found;
    // A simple value has no items, so even a name that some of these values could answer to is not
    // found.
    EXPECT_FALSE(list.TryGetPropertyValue("Length", found)) << c.what;
  }
}

TEST(ObjectReflectionCache, ReflectsObjectsDictionariesAndExceptionsByTheirKind) {
  // Registration happens in each test that needs it, because the tests may run in any order.
  RegisterReflectionFixtures();
  ObjectReflectionCache cache;

  auto values = std::make_shared<Platform::ValueDictionary>();
  values->Add("a", Value(1));
  values->Add("b", Value("two"));
  Platform::OrderedMap<std::string, int32_t> numbers;
  numbers.Add("x", 10);
  numbers.Add("y", 20);
  // Integer keys make this map no text-keyed dictionary, so it is reflected as an object, and its
  // class has no readable properties.
  Platform::OrderedMap<int32_t, std::string> byNumber;
  byNumber.Add(1, "one");
  auto texts = std::make_shared<Platform::TextDictionary>();
  texts->Add("k", "v");

  // "indexer only" is simple because indexed properties are skipped and nothing else is readable.
  // "throwing getter" keeps its property order, with a null value in place of the property that
  // threw.
  const struct {
    const char* what;
    Value value;
    bool simple;
    std::vector<Item> items;
  } cases[] = {
      {"object", Value(MakeOrder(7, "")), false, {{"Id", "7"}, {"Customer", "<null>"}}},
      {"indexer only", Value(std::make_shared<IndexerOnly>()), true, {}},
      {"throwing getter", Value(std::make_shared<ThrowingGetter>()), false,
       {{"First", "first"}, {"Broken", "<null>"}, {"Last", "3"}}},
      {"text to value", Value(values), false, {{"a", "1"}, {"b", "two"}}},
      {"text to text", Value(texts), false, {{"k", "v"}}},
      {"text to integer, walked by entries", Value(MakeMap(numbers)), false, {{"x", "10"}, {"y", "20"}}},
      // No dictionary: reflected as an object, whose class has no readable properties.
      {"integer keys", Value(MakeMap(byNumber)), true, {}},
      {"list of pairs", Value(std::make_shared<Platform::KeyValueList>(std::vector<std::pair<Value, Value>>{
                            {Value("a"), Value(1)}})),
       true, {}},
      {"foreign exception", Value(Raised([] { throw std::bad_alloc(); })), false,
       {{"Type", "System.OutOfMemoryException"},
        {"Message", Platform::ExceptionMessage(std::make_exception_ptr(std::bad_alloc()))}}},
  };
  for (const auto& c : cases) {
    const ObjectReflectionCache::ObjectPropertyList list = cache.LookupObjectProperties(c.value);
    EXPECT_EQ(list.IsSimpleValue(), c.simple) << c.what;
    // The second lookup comes from the cached type entry and must give the same items.
    EXPECT_EQ(Items(list), c.items) << c.what;
    // The second lookup comes from the cache and answers the same.
    EXPECT_EQ(Items(cache.LookupObjectProperties(c.value)), c.items) << c.what;
  }
}

TEST(ObjectReflectionCache, ExceptionsListTheirTypeFirstThenTheirKindsProperties) {
  ObjectReflectionCache cache;
  // The exception carries the message "bad" and the parameter name "p".
  const Value error(std::make_exception_ptr(Platform::ArgumentException("bad", "p")));
  const ObjectReflectionCache::ObjectPropertyList list = cache.LookupObjectProperties(error);
  // A raw Enumerator is used here to check that the very first item is the extra "Type" entry,
  // whose Code is String.
  ObjectReflectionCache::ObjectPropertyList::Enumerator enumerator = list.GetEnumerator();
  ASSERT_TRUE(enumerator.MoveNext());
  EXPECT_EQ(enumerator.Current().Name, "Type");
  EXPECT_EQ(enumerator.Current().Value.ToString(), "System.ArgumentException");
  EXPECT_EQ(enumerator.Current().Code, TypeCode::String);

  std::vector<std::string> names;
  for (const auto& property : list) names.push_back(property.Name);
  // A superset check, because the full set depends on the properties registered for the kind and
  // their order is not fixed here.
  EXPECT_THAT(names, ::testing::IsSupersetOf({"Message", "ParamName", "HResult", "Source", "Data", "TargetSite"}));

  ObjectReflectionCache::PropertyValue found;
  ASSERT_TRUE(list.TryGetPropertyValue("ParamName", found));
  EXPECT_EQ(found.Value.ToString(), "p");
  EXPECT_EQ(found.Code, TypeCode::String);
  EXPECT_FALSE(list.TryGetPropertyValue("paramname", found));  // ordinal
}

TEST(ObjectReflectionCache, LookupsByNameUseTheObjectOrTheDictionaryItself) {
  RegisterReflectionFixtures();
  ObjectReflectionCache cache;
  ObjectReflectionCache::PropertyValue found;

  // The lookup by name below builds the type's name-hash table, which the later lookup for order 8
  // then reuses.
  const Value order(MakeOrder(7, "Ada"));
  ObjectReflectionCache::ObjectPropertyList list = cache.LookupObjectProperties(order);
  ASSERT_TRUE(list.TryGetPropertyValue("Id", found));
  EXPECT_EQ(found.Value.ToString(), "7");
  EXPECT_EQ(found.Code, TypeCode::Int32);
  EXPECT_FALSE(list.TryGetPropertyValue("id", found));
  EXPECT_FALSE(list.TryGetPropertyValue("Missing", found));
  // The table of names stays with the type: a later list of the type finds names too.
  EXPECT_TRUE(cache.LookupObjectProperties(Value(MakeOrder(8, ""))).TryGetPropertyValue("Customer", found));
  // MakeOrder with an empty name leaves Customer null, so the name is found but its value is null.
  EXPECT_TRUE(found.Value.IsNull());

  // A getter that throws is still found by name; only its value becomes null.
  ASSERT_TRUE(cache.LookupObjectProperties(Value(std::make_shared<ThrowingGetter>())).TryGetPropertyValue("Broken", found));
  EXPECT_TRUE(found.Value.IsNull());

  // The constructor argument true makes this dictionary ignore case, so "userid" finds "UserId"
  // even though the cache itself compares ordinally.
  auto values = std::make_shared<Platform::ValueDictionary>(true);  // ignoring case
  values->Add("UserId", Value(5));
  list = cache.LookupObjectProperties(Value(values));
  ASSERT_TRUE(list.TryGetPropertyValue("userid", found));  // the dictionary's own rule
  EXPECT_EQ(found.Value.ToString(), "5");
  EXPECT_FALSE(list.TryGetPropertyValue("other", found));
  // A dictionary is answered by the dictionary test alone, without needing the cache.
  ASSERT_TRUE(cache.TryLookupExpandoObject(Value(values), list));

  Platform::OrderedMap<std::string, int32_t> numbers;
  numbers.Add("x", 10);
  list = cache.LookupObjectProperties(Value(MakeMap(numbers)));
  ASSERT_TRUE(list.TryGetPropertyValue("x", found));
  EXPECT_EQ(found.Value.ToString(), "10");
  // A text-keyed map walked by entries keeps the ordinal rule, so "X" does not find "x".
  EXPECT_FALSE(list.TryGetPropertyValue("X", found));
}

TEST(ObjectReflectionCache, ExpandoLookupAnswersOnlyDictionariesAndCachedTypes) {
  RegisterReflectionFixtures();
  ObjectReflectionCache cache;
  ObjectReflectionCache::ObjectPropertyList list;
  const Value order(MakeOrder(1, "Ada"));
  // Before any full lookup the order's type is not cached yet, so the expando lookup declines.
  EXPECT_FALSE(cache.TryLookupExpandoObject(order, list));
  cache.LookupObjectProperties(order);
  EXPECT_TRUE(cache.TryLookupExpandoObject(order, list));
  EXPECT_FALSE(list.IsSimpleValue());

  Platform::OrderedMap<int32_t, std::string> byNumber;
  // An integer-keyed map and a list of pairs are no dictionaries, and neither type has been cached
  // here, so both answers are false.
  EXPECT_FALSE(cache.TryLookupExpandoObject(Value(MakeMap(byNumber)), list));
  EXPECT_FALSE(cache.TryLookupExpandoObject(Value(std::make_shared<Platform::KeyValueList>()), list));
  // Even an empty TextDictionary counts as a dictionary.
  EXPECT_TRUE(cache.TryLookupExpandoObject(Value(std::make_shared<Platform::TextDictionary>()), list));
}

TEST(ObjectReflectionCache, PathsFollowPropertiesAndFailOnNullOrMissingNames) {
  RegisterReflectionFixtures();
  ObjectReflectionCache cache;
  const Value order(MakeOrder(7, "Ada"));
  const struct {
    std::vector<std::string> path;
    bool found;
    std::string text;
  } cases[] = {
      {{"Customer", "Name"}, true, "Ada"},
      {{"Id"}, true, "7"},
      {{}, true, ""},  // the object itself
      {{"Customer", "Missing"}, false, ""},
      {{"customer", "Name"}, false, ""},
  };
  for (const auto& c : cases) {
    Value value;
    EXPECT_EQ(cache.TryGetObjectProperty(order, c.path, value), c.found) << ::testing::PrintToString(c.path);
    if (!c.found) continue;
    if (c.path.empty()) {
      // An empty path hands back the object itself, so identity is compared rather than text.
      EXPECT_EQ(value.Identity(), order.Identity());
    } else {
      EXPECT_EQ(value.ToString(), c.text);
    }
  }
  // A: null, then B: nothing to read B from.
  Value value;
  const std::vector<std::string> throughNull = {"Customer", "Name"};
  // Customer is null here, so there is no value left to read "Name" from.
  EXPECT_FALSE(cache.TryGetObjectProperty(Value(MakeOrder(8, "")), throughNull, value));
  // A null starting value fails at once.
  EXPECT_FALSE(cache.TryGetObjectProperty(Value(), throughNull, value));
}

TEST(ObjectReflectionCache, UnreadableEntriesAreLoggedAndNothingReachesTheCaller) {
  // Captures the library's internal log at Debug, the level at which the cache reports entries it
  // cannot read.
  InternalLogCapture log(Inkwell::LogLevel::Debug);
  ObjectReflectionCache cache;
  const ObjectReflectionCache::ObjectPropertyList list =
      cache.LookupObjectProperties(Value(std::make_shared<FailingDictionary>()));
  // The object is still treated as a dictionary, so it is not simple; yet no items come out and no
  // exception reaches the test.
  EXPECT_FALSE(list.IsSimpleValue());
  EXPECT_TRUE(Items(list).empty());
  ObjectReflectionCache::PropertyValue found;
  EXPECT_FALSE(list.TryGetPropertyValue("a", found));
  EXPECT_TRUE(log.Contains("Failed to get property value for object"));
}

TEST(ObjectReflectionCache, IsTheRepositorysDefaultTransformerAndTransformsNothing) {
  auto repository = Inkwell::Config::ServiceRepositoryInternal::Create();
  // The repository registers the cache as its default IObjectTypeTransformer.
  const auto transformer = repository->TryGetService<Inkwell::Config::IObjectTypeTransformer>();
  const auto* cache = dynamic_cast<ObjectReflectionCache*>(transformer.get());
  ASSERT_NE(cache, nullptr);
  // Both pointers are compared as IServiceProvider pointers, so the check does not depend on the
  // repository's own type.
  EXPECT_EQ(cache->ServiceProvider().get(), static_cast<Inkwell::Config::IServiceProvider*>(repository.get()));
  EXPECT_FALSE(transformer->TryTransformObject(Value(1)).has_value());
  // The cache does not keep its repository alive.
  std::weak_ptr<Inkwell::Config::ServiceRepositoryInternal> watch = repository;
  repository.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(cache->ServiceProvider(), nullptr);
}

}  // namespace
}  // namespace TestSupport
