/*
 * Exercises MessageIdList: bracket stripping on Add and Insert, written output, counts of Changed,
 * Set with an equal id, Clear on an empty list, and the index errors.
 */
#include "mime/utils/MessageIdList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/ExpectedError.h"

namespace {

using Missive::MessageIdList;

TEST(MessageIdList, StoresIdsWithoutBracketsAndWritesThemWith) {
  MessageIdList ids;
  int changes = 0;
  Platform::ScopedEventConnection connection = ids.Changed().Add([&] { ++changes; });

  ids.Add("<a@b>");
  // "<>" becomes the empty id; a lone "<" has no closing bracket and is kept.
  ids.Add("<>");
  ids.Add("<");
  ids.Add("c@d");
  ids.Insert(0, "<first@x>");
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.end()),
            (std::vector<std::string>{"first@x", "a@b", "", "<", "c@d"}));
  EXPECT_EQ(ids.ToString(), "<first@x> <a@b> <> <<> <c@d>");
  // Four Adds and one Insert give five changes.
  EXPECT_EQ(changes, 5);

  EXPECT_FALSE(ids.Contains("<a@b>"));  // the argument is not normalised
  EXPECT_EQ(ids.IndexOf("a@b"), 1);

  ids.Set(1, "a@b");  // equal: nothing happens
  EXPECT_EQ(changes, 5);
  ids.Set(1, "<z@y>");
  EXPECT_EQ(ids[1], "z@y");
  ids.RemoveAt(0);
  EXPECT_EQ(ids.ToString(), "<z@y> <> <<> <c@d>");
  // The Set that changed the id and the RemoveAt bring the count to 7.
  EXPECT_EQ(changes, 7);

  ids.Clear();
  ids.Clear();  // raised even when already empty
  EXPECT_EQ(changes, 9);
  EXPECT_EQ(ids.ToString(), "");

  const TestSupport::ExpectedError badIndex{
      "System.ArgumentOutOfRangeException",
      TestSupport::WithParameter("Specified argument was out of the range of valid values.", "index")};
  // The list is empty now, so only index 0 is valid for Insert.
  EXPECT_TRUE(TestSupport::Raises(badIndex, [&] { ids.Insert(1, "x"); }));
  EXPECT_TRUE(TestSupport::Raises(badIndex, [&] { ids.RemoveAt(0); }));
  EXPECT_TRUE(TestSupport::Raises(badIndex, [&] { (void)ids[0]; }));
}

}  // namespace
