/*
 * Tests Parse against tables of texts, each with either its expected flat entries or its exact
 * FormatException message. Tests Load against a scratch folder holding a good file, a bad file, a
 * missing file or folder, and a directory in place of the file. EntriesOf lists a map in iteration
 * order, so key order and missing values are compared together.
 */
#include "platform/JsonConfiguration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "testing/ExpectedError.h"
#include "testing/ScratchFolder.h"

namespace {

using Platform::JsonConfiguration::Load;
using Platform::JsonConfiguration::Parse;
using Entries = std::vector<std::pair<std::string, std::optional<std::string>>>;

Entries EntriesOf(const Platform::ConfigurationData& data) {
  Entries entries;
  for (const auto& [key, value] : data) entries.emplace_back(key, value);
  return entries;
}

// Makes file contents from the text, byte for byte.
Platform::Bytes BytesOf(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

TEST(JsonConfiguration, ParsesIntoFlatKeysInFileOrder) {
  struct Case {
    const char* name;
    std::string text;
    Entries expected;
  };
  // "d" fits an unsigned 64-bit integer, while "e" does not; the parser takes "e" as a float and
  // keeps its literal text. For the empty keys, the inner frame's key "" gives ":", and "x" gives
  // "x:" and then the element "x::0".
  const Case cases[] = {
      {"scalars", R"({"S": "text", "I": 42, "N": -7, "B": true, "F": false, "Z": null, "E": ""})",
       {{"S", "text"}, {"I", "42"}, {"N", "-7"}, {"B", "True"}, {"F", "False"}, {"Z", std::nullopt}, {"E", ""}}},
      {"numbers keep their text", R"({"a": 1.50, "b": 1e3, "c": -0.0, "d": 18446744073709551615, "e": 18446744073709551616})",
       {{"a", "1.50"}, {"b", "1e3"}, {"c", "-0.0"}, {"d", "18446744073709551615"}, {"e", "18446744073709551616"}}},
      {"nesting and arrays", R"({"A": {"B": {"C": 1}, "D": [10, {"E": "x"}, [true]]}, "F": 2})",
       {{"A:B:C", "1"}, {"A:D:0", "10"}, {"A:D:1:E", "x"}, {"A:D:2:0", "True"}, {"F", "2"}}},
      {"empty containers give no value", R"({"o": {}, "a": [], "n": {"e": {}}})",
       {{"o", std::nullopt}, {"a", std::nullopt}, {"n:e", std::nullopt}}},
      {"empty keys", R"({"": {"": 1}, "x": {"": [2]}})", {{":", "1"}, {"x::0", "2"}}},
      {"escapes", R"({"k\u00e9y": "line\nbreak \ud83d\ude00 \u0041"})", {{"k\xC3\xA9y", "line\nbreak \xF0\x9F\x98\x80 A"}}},
      {"byte-order mark and comments", "\xEF\xBB\xBF// settings\r\n{ /* the one */ \"Silent\": 0 // off\r\n}\r\n",
       {{"Silent", "0"}}},
      {"empty object", "{}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EntriesOf(Parse(c.text)), c.expected);
  }
}

// Lookups ignore case both in plain keys and in every segment of a flattened path.
TEST(JsonConfiguration, KeysCompareWithoutRegardToCase) {
  Platform::ConfigurationData data = Parse(R"({"Silent": "1", "Outer": {"Inner": 2}})");
  ASSERT_NE(data.Find("SILENT"), nullptr);
  EXPECT_EQ(*data.Find("silent"), "1");
  EXPECT_EQ(*data.Find("outer:INNER"), "2");
}

TEST(JsonConfiguration, RejectsTextsThatBreakARule) {
  // Under the root, 64 nested arrays exceed MaxDepth, while 63 reach it exactly and give a single
  // entry: the innermost empty array.
  const std::string tooDeep = "{\"a\":" + std::string(64, '[') + std::string(64, ']') + "}";
  const std::string deepest = "{\"a\":" + std::string(63, '[') + std::string(63, ']') + "}";
  // Checks the limit itself before the rejections.
  ASSERT_EQ(EntriesOf(Parse(deepest)).size(), 1u);
  struct Case {
    const char* name;
    std::string text;
    std::string reason;
  };
  // A duplicate is reported under its second spelling, and an empty container's entry counts as a
  // key for the duplicate check too.
  const Case cases[] = {
      {"duplicate differing in case", R"({"Silent": 0, "SILENT": 1})", "A duplicate key 'SILENT' was found."},
      {"duplicate after flattening", R"({"a": {"b": 1}, "A:B": 2})", "A duplicate key 'A:B' was found."},
      {"duplicate empty container", R"({"a": 1, "A": {}})", "A duplicate key 'A' was found."},
      {"root array", "[1]", "Top-level JSON element must be an object. Instead, 'Array' was found."},
      {"root string", R"("x")", "Top-level JSON element must be an object. Instead, 'String' was found."},
      {"root null", "null", "Top-level JSON element must be an object. Instead, 'Null' was found."},
      {"too deep", tooDeep, "The maximum configured depth of 64 has been exceeded."},
      {"invalid UTF-8 in a comment", "{\n  // caf\xE9\n}", "Invalid UTF-8 at line 2, column 9."},
      {"empty input", "",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', "
       "'{', or a literal"},
      {"trailing comma", "{\"a\": 1,}",
       "parse error at line 1, column 9: syntax error while parsing object key - unexpected '}'; expected string "
       "literal"},
      {"text after the object", "{} {}",
       "parse error at line 1, column 4: syntax error while parsing value - unexpected '{'; expected end of input"},
      {"number beyond a double", R"({"a": 1e400})", "number overflow parsing '1e400' at byte 11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(TestSupport::Raises({"System.FormatException", "Could not parse the JSON text. " + c.reason},
                                    [&] { Parse(c.text); }));
  }
}

// The good file uses CRLF line ends, which JSON takes as whitespace.
TEST(JsonConfiguration, LoadsAFileOfAFolder) {
  TestSupport::ScratchFolder folder;
  folder.WriteFile("appsettings.json", BytesOf("{\r\n  \"Silent\": 0\r\n}\r\n"));
  EXPECT_EQ(EntriesOf(Load(folder.Path(), "appsettings.json")), (Entries{{"Silent", "0"}}));

  const std::string bad = folder.WriteFile("bad.json", BytesOf("{\"Silent\": 0,}"));
  // The message quotes the full path that WriteFile returns.
  EXPECT_TRUE(TestSupport::Raises(
      {"System.FormatException", "Could not parse the JSON file '" + bad +
                                     "'. parse error at line 1, column 14: syntax error while parsing object key - "
                                     "unexpected '}'; expected string literal"},
      [&] { Load(folder.Path(), "bad.json"); }));
}

TEST(JsonConfiguration, AMissingFileIsNamedByItsPath) {
  TestSupport::ScratchFolder folder;
  // The first name hits a missing file and the second a missing folder, which reach the two catch
  // clauses of Load.
  for (const std::string& name : {std::string("appsettings.json"), std::string("absent/appsettings.json")}) {
    SCOPED_TRACE(name);
    const std::string path = folder.File(name);
    try {
      Load(folder.Path(), name);
      ADD_FAILURE() << "no exception";
    } catch (const Platform::FileNotFoundException& e) {
      EXPECT_EQ(e.Message(), "The configuration file '" + name +
                                 "' was not found and is not optional. The expected physical path was '" + path + "'.");
      EXPECT_EQ(e.FileName(), path);
    }
  }
}

TEST(JsonConfiguration, AFileThatCannotBeReadRaisesThePlatformsKind) {
  TestSupport::ScratchFolder folder;
  // A directory where the file should be cannot be opened for reading and is expected to raise
  // UnauthorizedAccessException.
  std::filesystem::create_directory(folder.File("appsettings.json"));
  EXPECT_THROW(Load(folder.Path(), "appsettings.json"), Platform::UnauthorizedAccessException);
}

}  // namespace
