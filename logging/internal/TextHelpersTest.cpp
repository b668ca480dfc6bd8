// Tests of the text and path helpers: SimpleStringReader, StringHelpers, StringSplitter,
// UrlHelper, PathHelpers, FileInfoHelper, Guard and ConversionHelpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/internal/ConversionHelpers.h"
#include "logging/internal/FileInfoHelper.h"
#include "logging/internal/Guard.h"
#include "logging/internal/PathHelpers.h"
#include "logging/internal/SimpleStringReader.h"
#include "logging/internal/StringHelpers.h"
#include "logging/internal/StringSplitter.h"
#include "logging/internal/UrlHelper.h"
#include "platform/DateTime.h"
#include "platform/Enum.h"
#include "platform/Exception.h"
#include "platform/FileStream.h"
#include "platform/Value.h"
#include "testing/FailingFileSystem.h"
#include "testing/ScratchFolder.h"

namespace {

using namespace Inkwell::Internal;

TEST(SimpleStringReader, ReadsCodePointsAndStopsAtTheEnd) {
  // 'a' takes 1 byte, é 2, the emoji 4 and the ill-formed 0xFF byte 1: 8 bytes in all.
  SimpleStringReader reader("a\u00E9\xF0\x9F\x98\x80\xFF");
  EXPECT_EQ(reader.Peek(), 'a');
  EXPECT_EQ(reader.Read(), 'a');
  EXPECT_EQ(reader.Read(), 0xE9);
  // Positions are byte offsets: after 'a' and é the reader is at 1 + 2 = 3.
  EXPECT_EQ(reader.Position(), 3);
  EXPECT_EQ(reader.Read(), 0x1F600);
  EXPECT_EQ(reader.Read(), 0xFFFD);  // an ill-formed byte
  EXPECT_EQ(reader.Peek(), -1);
  EXPECT_EQ(reader.Read(), -1);
  // Reading at the end returns -1 without moving the position.
  EXPECT_EQ(reader.Position(), 8);  // unchanged at the end
  reader.SetPosition(1);
  EXPECT_EQ(reader.Read(), 0xE9);
  // 9 lies past the 8-byte text.
  EXPECT_THROW(reader.SetPosition(9), Platform::ArgumentOutOfRangeException);
}

TEST(SimpleStringReader, ReadUntilMatchLeavesTheMatchUnread) {
  SimpleStringReader reader("${level:upper}");
  // A match at the current position gives an empty text and reads nothing.
  EXPECT_EQ(reader.ReadUntilMatch([](int32_t c) { return c == '$'; }), "");
  reader.Read();
  // The text starts after the '$' read just before, so "{level" is returned and ':' is the next
  // character.
  EXPECT_EQ(reader.ReadUntilMatch([](int32_t c) { return c == ':'; }), "{level");
  EXPECT_EQ(reader.Read(), ':');
  // Without a match the rest of the text is returned and the reader ends at the end.
  EXPECT_EQ(reader.ReadUntilMatch([](int32_t c) { return c == '#'; }), "upper}");
  EXPECT_EQ(reader.Peek(), -1);
}

TEST(StringHelpers, SplitsAndTrimsTokens) {
  EXPECT_EQ(StringHelpers::SplitAndTrimTokens(" a , ,b ", ','), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(StringHelpers::SplitAndTrimTokens(" x ", ','), (std::vector<std::string>{"x"}));
  // Only delimiters: every piece is blank and left out.
  EXPECT_EQ(StringHelpers::SplitAndTrimTokens(",,", ','), (std::vector<std::string>{}));
  // Blank text gives no tokens before any delimiter is looked for.
  EXPECT_EQ(StringHelpers::SplitAndTrimTokens(" \t", ','), (std::vector<std::string>{}));
}

TEST(StringHelpers, ReplacesWithTheGivenComparison) {
  struct Case {
    std::string_view text;
    std::string_view oldValue;
    StringComparison comparison;
    bool wholeWords;
    std::string_view expected;
  };
  const Case cases[] = {
      {"cat concat cat", "cat", StringComparison::Ordinal, true, "dog concat dog"},
      {"cat concat cat", "cat", StringComparison::Ordinal, false, "dog condog dog"},
      {"xcat", "cat", StringComparison::Ordinal, true, "xcat"},
      {"cat_x 1cat cat\u00E9 \u00E9cat", "cat", StringComparison::Ordinal, true, "dog_x 1cat cat\u00E9 \u00E9cat"},
      {"Cat CAT", "cat", StringComparison::Ordinal, false, "Cat CAT"},
      {"Cat CAT", "cat", StringComparison::OrdinalIgnoreCase, false, "dog dog"},
      {"\u017Fa sa", "SA", StringComparison::OrdinalIgnoreCase, false, "dog dog"},  // a 2-byte match of 2 bytes' value
      {"caf\u00E9 cafe\u0301", "caf\u00E9", StringComparison::InvariantCulture, false, "dog dog"},
      {"CAF\u00C9", "caf\u00E9", StringComparison::InvariantCultureIgnoreCase, true, "dog"},
      {"", "cat", StringComparison::Ordinal, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StringHelpers::Replace(c.text, c.oldValue, "dog", c.comparison, c.wholeWords).View(), c.expected);
  }
  const std::string unchanged = "nothing here";
  const auto result = StringHelpers::Replace(unchanged, "cat", "dog", StringComparison::Ordinal, false);
  // Nothing replaced: the result refers to the input's own bytes instead of a copy.
  EXPECT_FALSE(result.IsCopy());
  EXPECT_EQ(result.View().data(), unchanged.data());
  // An empty new value removes the matches.
  EXPECT_EQ(StringHelpers::Replace("a-b", "-", "", StringComparison::Ordinal, false).View(), "ab");
  EXPECT_THROW(StringHelpers::Replace("text", "", "x", StringComparison::Ordinal, false), Platform::ArgumentNullException);
}

TEST(StringHelpers, IsNullOrEmptyStringOnlyForTexts) {
  EXPECT_TRUE(StringHelpers::IsNullOrEmptyString(Platform::Value()));
  EXPECT_TRUE(StringHelpers::IsNullOrEmptyString(Platform::Value("")));
  EXPECT_FALSE(StringHelpers::IsNullOrEmptyString(Platform::Value(" ")));
  // A number is not a string, so it is never empty text.
  EXPECT_FALSE(StringHelpers::IsNullOrEmptyString(Platform::Value(0)));
}

std::vector<std::string> Split(std::string_view text) {
  std::vector<std::string> items;
  // Each item is copied into the vector because the iterator reuses its item_ on the next step.
  for (const std::string& item : StringSplitter::SplitQuoted(text, ',', '\'', '\\')) items.push_back(item);
  return items;
}

TEST(StringSplitter, SplitsQuotedItems) {
  struct Case {
    std::string_view text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a,b", {"a", "b"}},
      {"'a,b',c", {"a,b", "c"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {"'it\\'s'", {"it's"}},
      {"'abc", {"'abc"}},
      {"'", {"'"}},
      {"'',b", {"", "b"}},
      {"a\\,b", {"a\\", "b"}},
      {"a\\\\b", {"a\\\\b"}},
      {"'a\\nb'", {"anb"}},
      {"ab'c'", {"ab'c'"}},
      {"'x'y,z", {"x", "y", "z"}},
      {"end\\", {"end\\"}},
      {"\u00E9,'\u00E0,b'", {"\u00E9", "\u00E0,b"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Split(c.text), c.expected);
  }
}

TEST(StringSplitter, RejectsClashingCharactersBeforeAnyItem) {
  try {
    (void)StringSplitter::SplitQuoted("a,b", ',', ',', ',');
    FAIL();
  } catch (const Platform::NotSupportedException& e) {
    EXPECT_STREQ(e.what(), "Quote character should different from split character");
  }
  try {
    (void)StringSplitter::SplitQuoted("", ',', '\'', ',');
    FAIL();
  } catch (const Platform::NotSupportedException& e) {
    EXPECT_STREQ(e.what(), "Escape character should different from split character");
  }
}

TEST(UrlHelper, EncodesInEachStyle) {
  struct Case {
    std::string_view text;
    int flags;
    std::string_view expected;
  };
  const Case cases[] = {
      {"a b&\u00E9", 0x07, "a%20b%26%c3%a9"},
      {"a b&\u00E9", 0x0F, "a+b%26%c3%a9"},
      {"a b&\u00E9", 0x01, "a%20b%26%C3%A9"},
      {"a b&\u00E9", 0x17, "a%20b%26%e9"},
      {"\xF0\x9F\x98\x80", 0x01, "%F0%9F%98%80"},
      {"\xF0\x9F\x98\x80", 0x17, "%ud83d%ude00"},
      {"\u20AC", 0x17, "%u20ac"},
      {"x\xFFy", 0x01, "x%EF%BF%BDy"},
      {"-_.!~*'()", 0x07, "-_.!~*'()"},
      {"-_.!~*'()", 0x01, "-_.%21~%2A%27%28%29"},
      {";/?:@&=+$,#", 0x02, ";/?:@&=+$,%23"},
      {":/?#[]@!$&'()*+,;=~", 0x00, ":/?#[]@!$&'()*+,;=%7E"},
      {"", 0x01, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The target starts with '>' so each case checks that encoding appends after what is there.
    std::string target = ">";
    UrlHelper::EscapeDataEncode(c.text, target, static_cast<EscapeEncodingOptions>(c.flags));
    EXPECT_EQ(target, ">" + std::string(c.expected));
  }
  EXPECT_EQ(UrlHelper::GetUriStringEncodingFlags(true, false, true), EscapeEncodingOptions::LegacyUriString);
  EXPECT_EQ(UrlHelper::GetUriStringEncodingFlags(false, true, true),
            EscapeEncodingOptions::AllowUnreserved | EscapeEncodingOptions::SpaceAsPlus);
  EXPECT_EQ(UrlHelper::GetUriStringEncodingFlags(false, false, false), EscapeEncodingOptions::UriString);
}

TEST(PathHelpers, TrimsAndCombines) {
  // A root keeps its separator.
  EXPECT_EQ(PathHelpers::TrimDirectorySeparators("C:\\"), "C:\\");
  EXPECT_EQ(PathHelpers::TrimDirectorySeparators("/var/log/"), "/var/log");
  // Both separator kinds are trimmed from the end.
  EXPECT_EQ(PathHelpers::TrimDirectorySeparators("logs\\/"), "logs");
  EXPECT_EQ(PathHelpers::TrimDirectorySeparators(""), "");
  EXPECT_EQ(PathHelpers::CombinePaths("/var", "log", "app.log"), "/var/log/app.log");
  EXPECT_EQ(PathHelpers::CombinePaths("/var/", "", "app.log"), "/var/app.log");
  // An absolute second part replaces the first, and an empty third part adds nothing.
  EXPECT_EQ(PathHelpers::CombinePaths("/var", "/abs", ""), "/abs");
}

TEST(PathHelpers, TempFolderMatchesWholeFolders) {
  struct Case {
    std::string_view directory;
    std::string_view temp;
    bool expected;
  };
  const Case cases[] = {
      {"/var/scratch", "/var/scratch", true},
      {"/var/scratch/app", "/var/scratch/", true},
      {"/VAR/Scratch/app", "/var/scratch", true},
      {"/var/scratchdata/app", "/var/scratch", false},
      {"/var/scratchdata", "/var/scratch", false},
      {"/var/scratch/../other", "/var/scratch", false},
      {"/var/tmp/app", "/tmp", true},
      {"/var/tmp/", "/tmp", true},
      {"/var/tmp/app", "/scratch", false},
      {"/tmp/app", "", false},
      {"", "/tmp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.directory) + " in " + std::string(c.temp));
    EXPECT_EQ(PathHelpers::IsTempDir(c.directory, c.temp), c.expected);
  }
}

TEST(FileInfoHelper, CreationTimeFallsBackToLastWriteTime) {
  TestSupport::ScratchFolder folder;
  const std::string path = folder.WriteFile("a.log", std::vector<uint8_t>{'x'});
  TestSupport::FailingFileSystem files;
  const Platform::DateTime born(2021, 3, 4, 5, 6, 7, Platform::DateTimeKind::Utc);
  // The real last write time is read before the birth time is faked, as the fallback value
  // expected later.
  const Platform::DateTime lastWrite = Platform::FileSystemAccess::Current()->Stat(path)->lastWriteTimeUtc;
  files.SetBirthTime(path, born);
  EXPECT_EQ(FileInfoHelper::LookupValidFileCreationTimeUtc(path), born);
  // A birth time at 1970-01-01 UTC is expected to count as invalid, so the last write time is
  // returned.
  files.SetBirthTime(path, Platform::DateTime(1970, 1, 1, 0, 0, 0, Platform::DateTimeKind::Utc));
  EXPECT_EQ(FileInfoHelper::LookupValidFileCreationTimeUtc(path), lastWrite);
  files.SetBirthTime(path, std::nullopt);
  EXPECT_EQ(FileInfoHelper::LookupValidFileCreationTimeUtc(path), lastWrite);
  // A missing file gives no time at all.
  EXPECT_EQ(FileInfoHelper::LookupValidFileCreationTimeUtc(folder.File("missing.log")), std::nullopt);
}

TEST(FileInfoHelper, RecognisesRelativePaths) {
  EXPECT_TRUE(FileInfoHelper::IsRelativeFilePath("  ./logs"));
  EXPECT_TRUE(FileInfoHelper::IsRelativeFilePath("logs/a.log"));
  // The second code point is ':', so "é:" is taken like a drive prefix.
  EXPECT_FALSE(FileInfoHelper::IsRelativeFilePath("\u00E9:x"));  // the second character, not the second byte
  EXPECT_FALSE(FileInfoHelper::IsRelativeFilePath("C:logs"));
  // Leading spaces are skipped, so this is the absolute "/var/log".
  EXPECT_FALSE(FileInfoHelper::IsRelativeFilePath(" /var/log"));
  EXPECT_FALSE(FileInfoHelper::IsRelativeFilePath("\\\\server\\share"));
  // Only spaces: no path, so not relative.
  EXPECT_FALSE(FileInfoHelper::IsRelativeFilePath("   "));
}

TEST(Guard, ReturnsTheValueOrNamesTheParameter) {
  auto item = std::make_shared<int>(5);
  EXPECT_EQ(Guard::ThrowIfNull(item, "item").get(), item.get());
  try {
    Guard::ThrowIfNull(std::shared_ptr<int>(), "target");
    FAIL();
  } catch (const Platform::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "target");
  }
  EXPECT_THROW(Guard::ThrowIfNull(std::optional<int>()), Platform::ArgumentNullException);
  EXPECT_EQ(Guard::ThrowIfNullOrEmpty("text", "name"), "text");
  try {
    Guard::ThrowIfNullOrEmpty("");
    FAIL();
  } catch (const Platform::ArgumentNullException& e) {
    // Without a given name the parameter is reported as "arg".
    EXPECT_EQ(e.ParamName(), "arg");
  }
}

enum class Shade { Light = 1, Dark = 2 };
// Registers the names Light and Dark so ConversionHelpers can parse Shade.
PLATFORM_DECLARE_ENUM(Shade, "TestSupport.Shade", Light, Dark)

TEST(ConversionHelpers, ParsesEnumsIgnoringCase) {
  Shade shade = Shade::Light;
  EXPECT_TRUE(ConversionHelpers::TryParseEnum("dARK", shade));
  EXPECT_EQ(shade, Shade::Dark);
  // A number with surrounding spaces parses to the member with that value.
  EXPECT_TRUE(ConversionHelpers::TryParseEnum(" 1 ", shade));
  EXPECT_EQ(shade, Shade::Light);
  EXPECT_FALSE(ConversionHelpers::TryParseEnum("dim", shade));
  EXPECT_FALSE(ConversionHelpers::TryParseEnum("  ", shade));
  // A failed parse leaves the target as it was.
  EXPECT_EQ(shade, Shade::Light);
}

}  // namespace
