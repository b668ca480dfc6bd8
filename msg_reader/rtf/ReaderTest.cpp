/*
 * Tests the Reader's group layers, token history, close behaviour and ReadToEndOfGroup. It also
 * tests ByteBuffer growth and how TextContainer gathers the text of tokens fed from a Reader.
 */
#include "msg_reader/rtf/Reader.h"

#include <gtest/gtest.h>

#include <string>

#include "msg_reader/rtf/ByteBuffer.h"
#include "msg_reader/rtf/TextContainer.h"
#include "platform/Encoding.h"
#include "platform/Exception.h"

namespace {

using namespace RivUroraz::Rtf;

TEST(Reader, TracksGroupsAndTokens) {
  Reader reader("{\\uc2{\\b x}}\\uc3");
  EXPECT_EQ(reader.ActiveToken(), nullptr);
  reader.ReadToken();  // {
  ASSERT_EQ(reader.Layers().size(), 1u);
  EXPECT_EQ(reader.Layers().back().UnicodeSkipCount, 1);
  reader.ReadToken();  // \uc2
  EXPECT_EQ(reader.Layers().back().UnicodeSkipCount, 2);
  reader.ReadToken();  // { copies the enclosing layer
  ASSERT_EQ(reader.Layers().size(), 2u);
  EXPECT_EQ(reader.Layers().back().UnicodeSkipCount, 2);
  reader.ReadToken();  // \b
  const Token* x = reader.ReadToken();
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->Word(), "x");
  ASSERT_NE(reader.PriorToken(), nullptr);
  EXPECT_EQ(reader.PriorToken()->Word(), "b");
  reader.ReadToken();
  reader.ReadToken();
  EXPECT_TRUE(reader.Layers().empty());
  reader.ReadToken();  // \uc3 outside every group makes a layer
  ASSERT_EQ(reader.Layers().size(), 1u);
  EXPECT_EQ(reader.Layers().back().UnicodeSkipCount, 3);
  // The end returns null, and so does every later call.
  EXPECT_EQ(reader.ReadToken(), nullptr);
  EXPECT_EQ(reader.ActiveToken(), nullptr);
  EXPECT_EQ(reader.ReadToken(), nullptr);
  reader.Close();
  reader.Dispose();
  EXPECT_THROW(reader.ReadToken(), Platform::ObjectDisposedException);
}

TEST(Reader, ReadToEndOfGroup) {
  // After "{" and "\pntext " the skip goes through "a{b}\". The escaped "}" then takes the depth
  // below 0 and is left unread.
  Reader reader("{\\pntext a{b}\\}c}d");
  reader.ReadToken();
  reader.ReadToken();
  // Braces are counted character by character: the escaped one closes the group.
  EXPECT_EQ(reader.ReadToEndOfGroup(), '}');
  // The brace left unread is read as the group's close, and "c" follows as text.
  EXPECT_EQ(reader.ReadToken()->Kind(), TokenType::GroupClose);
  EXPECT_EQ(reader.ReadToken()->Word(), "c");

  Reader open("{\\pntext a{b");
  open.ReadToken();
  open.ReadToken();
  // With no closing brace, the skip runs to the end and returns -1.
  EXPECT_EQ(open.ReadToEndOfGroup(), -1);
}

TEST(ByteBuffer, GrowsAndClears) {
  ByteBuffer buffer;
  // An empty buffer's ToArray tests false.
  EXPECT_FALSE(buffer.ToArray());
  EXPECT_EQ(buffer.GetString(Platform::Encoding::UTF8()), "");
  for (int i = 0; i < 16; ++i) buffer.Add(static_cast<uint8_t>('a' + i));
  EXPECT_EQ(buffer.Capacity(), 16u);
  buffer.Add('q');
  // The seventeenth byte grows the capacity by half, from 16 to 24.
  EXPECT_EQ(buffer.Capacity(), 24u);
  EXPECT_EQ(buffer.Count(), 17u);
  EXPECT_EQ(buffer.ToArray(), Platform::Bytes({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
                                               'p', 'q'}));
  EXPECT_EQ(buffer.GetString(Platform::Encoding::ASCII()), "abcdefghijklmnopq");
  for (int i = 0; i < 8; ++i) buffer.Add('r');
  // 25 bytes exceed 24, so the capacity grows to 36.
  EXPECT_EQ(buffer.Capacity(), 36u);
  buffer.Clear();
  EXPECT_EQ(buffer.Count(), 0u);
  // Clear also resets the capacity to 16.
  EXPECT_EQ(buffer.Capacity(), 16u);
  try {
    buffer.GetString(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const Platform::ArgumentNullException& e) {
    // A null encoding raises ArgumentNullException naming "encoding".
    EXPECT_EQ(e.ParamName(), "encoding");
  }
}

// The text of a whole group as a TextContainer gathers it, token by token.
std::string Gather(std::string_view rtf, std::shared_ptr<const Platform::Encoding> encoding) {
  Reader reader(rtf);
  TextContainer container(std::move(encoding));
  while (const Token* token = reader.ReadToken()) container.Accept(token, reader);
  return container.Text();
}

TEST(TextContainer, GathersText) {
  const auto cp1252 = Platform::Encoding::GetEncoding(1252);
  struct Case {
    std::string_view rtf;
    std::string text;
  };
  const std::vector<Case> cases{
      {"caf\\'e9 au lait", "café au lait"},
      {"\\u-10179?\\u-8704?", "\xF0\x9F\x98\x80"},  // a pair split over two escapes joins
      {"a\\u-10179?b", "a\xEF\xBF\xBD" "b"},        // a lone surrogate becomes U+FFFD
      {"\\u-4064?", "\xEF\x80\xA0"},                // U+F020
      {"a\\tab b\\emdash c", "a\tb-c"},
      {"tab", "tab"},                                // a text run is text, whatever it reads
      {"x\\'e9", "xé"},                              // bytes pending at the end are kept
      {"{\\b bold}", "bold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    EXPECT_EQ(Gather(c.rtf, cp1252), c.text);
  }
  // The same "\'" bytes decode under whichever encoding the container is given, here code page
  // 1251.
  EXPECT_EQ(Gather("\\'c0\\'c1", Platform::Encoding::GetEncoding(1251)), "АБ");
}

}  // namespace
