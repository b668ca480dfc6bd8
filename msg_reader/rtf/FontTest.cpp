/*
 * Tests the mapping from RTF character sets to code pages and from code pages to platform
 * encodings. It also tests how FontTable looks fonts up by number and caches its code-page
 * answers.
 */
#include "msg_reader/rtf/Font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msg_reader/rtf/FontTable.h"
#include "platform/Exception.h"

namespace {

using namespace RivUroraz::Rtf;

TEST(Font, CodePagesOfCharacterSets) {
  struct Case {
    int32_t charset;
    int codePage;
  };
  // Charsets 1, 82 and -1 all give code page 0, as do charsets outside the table.
  for (const Case& c : {Case{0, 1252}, Case{1, 0}, Case{2, 42}, Case{77, 10000}, Case{78, 10001}, Case{82, 0},
                        Case{128, 932}, Case{130, 1361}, Case{204, 1251}, Case{222, 874}, Case{255, 850},
                        Case{-1, 0}}) {
    SCOPED_TRACE(c.charset);
    EXPECT_EQ(Font::GetCodePage(c.charset), c.codePage);
  }
  // Every page a character set names is provided by the platform.
  for (int32_t charset = 0; charset < 256; ++charset) {
    SCOPED_TRACE(charset);
    const int codePage = Font::GetCodePage(charset);
    const auto encoding = Font::EncodingFromCodePage(codePage);
    ASSERT_TRUE(encoding);
    EXPECT_EQ(encoding->CodePage(), codePage == 0 || codePage == 42 ? 1252 : codePage);
  }
}

TEST(Font, EncodingsOfCodePages) {
  EXPECT_EQ(Font::EncodingFromCodePage(1251)->CodePage(), 1251);
  EXPECT_EQ(Font::EncodingFromCodePage(65001)->CodePage(), 65001);
  // Two rows name a page by a name that belongs to another one.
  EXPECT_EQ(Font::EncodingFromCodePage(20932)->CodePage(), 51932);
  EXPECT_EQ(Font::EncodingFromCodePage(50222)->CodePage(), 50220);
  EXPECT_THROW(Font::EncodingFromCodePage(99999), Platform::KeyNotFoundException);
  // 20000 has a row, but the platform lacks its name, so it raises ArgumentException. 99999 has no
  // row, so it raises KeyNotFoundException.
  EXPECT_THROW(Font::EncodingFromCodePage(20000), Platform::ArgumentException);
  EXPECT_FALSE(Font::TryEncodingFromCodePage(99999));
  EXPECT_FALSE(Font::TryEncodingFromCodePage(20000));
  EXPECT_EQ(Font::TryEncodingFromCodePage(42)->CodePage(), 1252);

  // The names the platform does not provide (listed in msg_reader/README.md).
  std::vector<std::string> missing;
  // Walks all rows and records each one the Try form turns into null.
  for (const Font::CodePageName& row : Font::CodePageNames()) {
    if (!Font::TryEncodingFromCodePage(row.codePage)) missing.push_back(std::to_string(row.codePage) + " " + std::string(row.name));
  }
  EXPECT_EQ(missing, (std::vector<std::string>{"20000 x-Chinese-CNS", "20001 x-cp20001", "20002 x-Chinese-Eten",
                                               "20003 x-cp20003", "20004 x-cp20004", "20005 x-cp20005", "20105 x-IA5",
                                               "20833 x-EBCDIC-KoreanExtended", "20924 IBM00924", "29001 x-Europa",
                                               "65000 utf-7"}));
  EXPECT_EQ(Font::CodePageNames().size(), 140u);
}

TEST(FontTable, ItemsAndMixedEncodings) {
  auto font = [](int32_t number, int codePage) {
    Font f;
    f.SetNumber(number);
    f.SetFaceName("F" + std::to_string(number));
    // A code page of 0 leaves the font's encoding null.
    if (codePage != 0) f.SetFontEncoding(Font::EncodingFromCodePage(codePage));
    return f;
  };
  FontTable table;
  table.Add(font(3, 0));
  table.Add(font(1, 1252));
  table.Add(font(1, 1251));
  EXPECT_EQ(table.Item(1)->FontEncoding()->CodePage(), 1252);  // the first font of that number
  EXPECT_EQ(table.Item(7), nullptr);
  EXPECT_EQ(table.Item(3)->ToString(), "3:F3 Charset:0");
  // Fonts 0 .. 2 by number: only the first font 1 has an encoding (font 3 lies beyond the count).
  EXPECT_TRUE(table.NumberedFontUsesCodePage(1252));
  EXPECT_FALSE(table.NumberedFontUsesCodePage(1251));
  EXPECT_TRUE(table.MixedEncodings());  // in table order, 1252 then 1251

  FontTable single;
  single.Add(font(0, 1252));
  single.Add(font(2, 1252));
  EXPECT_FALSE(single.MixedEncodings());
  single.Add(font(1, 1251));
  // Adding a 1251 font would make the table mixed, but the false from the first call is kept.
  EXPECT_FALSE(single.MixedEncodings());  // computed once and kept
  // No set was built before this call, so it is built now from numbers 0 to 2, which cover both
  // 1252 and 1251.
  EXPECT_TRUE(single.NumberedFontUsesCodePage(1251));
  single.Clear();
  EXPECT_EQ(single.Count(), 0u);
  EXPECT_EQ(single.Item(0), nullptr);
}

}  // namespace
