/*
 * Tests StreamReader over memory streams and a file. The cases cover detection from each
 * byte-order mark (also with one byte per read), characters and marks split across reads,
 * replacement of invalid bytes, each kind of line end at several buffer sizes, mixing Peek, Read,
 * ReadLine and ReadToEnd, and disposal and argument errors. One StringReader test follows.
 */
#include "platform/StreamReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "platform/TextReader.h"
#include "testing/ScratchFolder.h"
#include "testing/ShortReadStream.h"

namespace {

using Platform::Bytes;
using Platform::StreamReader;

// Wraps a copy of the bytes in a shared memory stream, which a reader can then share or borrow.
std::shared_ptr<Platform::MemoryStream> Over(const Bytes& bytes) {
  return std::make_shared<Platform::MemoryStream>(std::make_shared<const Bytes>(bytes));
}

// Joins the parts in order, e.g. a mark followed by an encoded body.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

const std::string kText = "a\u20AC\U0001F600\n";  // one, three and four UTF-8 bytes, then a line end

TEST(StreamReader, ByteOrderMarksChooseTheEncodingEvenThroughOneByteReads) {
  struct Case {
    const char* name;
    Bytes mark;
    int codePage;
  } cases[] = {
      {"none", {}, 65001},
      {"UTF-8", {0xEF, 0xBB, 0xBF}, 65001},
      {"UTF-16LE", {0xFF, 0xFE}, 1200},
      {"UTF-16BE", {0xFE, 0xFF}, 1201},
      {"UTF-32LE", {0xFF, 0xFE, 0x00, 0x00}, 12000},
      {"UTF-32BE", {0x00, 0x00, 0xFE, 0xFF}, 12001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The body is kText in the case's encoding, so ReadToEnd yields kText only if the reader
    // settles on that encoding.
    const Bytes body = Platform::Encoding::GetEncoding(c.codePage)->GetBytes(kText);
    const Bytes bytes = Cat({c.mark, body});
    for (const bool shortReads : {false, true}) {
      auto memory = Over(bytes);
      std::shared_ptr<Platform::Stream> stream = memory;
      if (shortReads) stream = std::make_shared<TestSupport::ShortReadStream>(memory, 1);
      // A one-byte buffer makes every stream read one byte, so a mark is gathered across several
      // Fill passes before detection.
      StreamReader reader(stream, nullptr, true, shortReads ? 1 : 1024);
      EXPECT_EQ(reader.ReadToEnd(), kText);
      // The "none" case expects 65001 because a null encoding falls back to UTF-8.
      EXPECT_EQ(reader.CurrentEncoding()->CodePage(), c.codePage);
    }
  }
}

TEST(StreamReader, CharactersAndMarksSplitAcrossReadsJoin) {
  // A UTF-16LE mark alone (the text is empty) and a mark cut short by the end of the input.
  StreamReader markOnly(Over({0xFF, 0xFE}), nullptr, true, 1);
  // The input ends after the two mark bytes, so detection runs at the end on fewer than four
  // bytes, chooses UTF-16LE and yields no text.
  EXPECT_EQ(markOnly.Peek(), -1);
  EXPECT_EQ(markOnly.CurrentEncoding()->CodePage(), 1200);
  // Every code point of a UTF-8 text, one byte per read.
  auto memory = Over(Platform::Encoding::UTF8()->GetBytes(kText));
  StreamReader reader(std::make_shared<TestSupport::ShortReadStream>(memory, 1), nullptr, true, 1);
  std::vector<int32_t> points;
  for (int32_t c = reader.Read(); c >= 0; c = reader.Read()) points.push_back(c);
  // 0x20AC takes three bytes and 0x1F600 four. Each arrives over separate reads, yet each comes
  // back as one code point.
  EXPECT_EQ(points, (std::vector<int32_t>{'a', 0x20AC, 0x1F600, '\n'}));
}

TEST(StreamReader, InvalidBytesBecomeReplacementCharacters) {
  // With a two-byte buffer, 0xFF is invalid on its own. E2 82 is a cut-off three-byte sequence
  // decoded at the end. Each becomes one U+FFFD.
  StreamReader reader(Over({'a', 0xFF, 'b', 0xE2, 0x82}), nullptr, true, 2);
  EXPECT_EQ(reader.ReadToEnd(), "a\uFFFDb\uFFFD");
  // Without detection a UTF-16 mark is just two invalid UTF-8 bytes.
  StreamReader plain(Over({0xFF, 0xFE, 'x'}), nullptr, false);
  EXPECT_EQ(plain.ReadToEnd(), "\uFFFD\uFFFDx");
}

TEST(StreamReader, LinesEndAtEachKindOfLineEndAlsoWhenSplit) {
  const std::string text = "one\ntwo\r\nthree\rfour\r\n\r\nlast\r";
  // Sizes 1 to 3 split "\r\n" across reads at different places, exercising the look-ahead after
  // '\r'.
  for (const int32_t bufferSize : {1, 2, 3, 1024}) {
    SCOPED_TRACE(bufferSize);
    StreamReader reader(Over(Bytes(text.begin(), text.end())), nullptr, true, bufferSize);
    std::vector<std::string> lines;
    while (auto line = reader.ReadLine()) lines.push_back(*line);
    // "\r\n\r\n" gives exactly one empty line, and the final "\r" ends "last" without adding an
    // empty line after it.
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "", "last"}));
    EXPECT_EQ(reader.Peek(), -1);
    EXPECT_EQ(reader.Read(), -1);
    EXPECT_EQ(reader.ReadToEnd(), "");
    EXPECT_TRUE(reader.EndOfStream());
  }
}

TEST(StreamReader, PeekDoesNotTakeAndMixedReadsContinueWhereTheOthersStopped) {
  StreamReader reader(Over({'x', 'y', '\n', 'z'}), nullptr, true, 1);
  EXPECT_EQ(reader.Peek(), 'x');
  EXPECT_EQ(reader.Peek(), 'x');
  EXPECT_EQ(reader.Read(), 'x');
  // After Read takes 'x', ReadLine returns the rest of that line, and ReadToEnd continues after
  // its '\n'.
  EXPECT_EQ(reader.ReadLine(), "y");
  EXPECT_EQ(reader.ReadToEnd(), "z");
  EXPECT_EQ(reader.ReadLine(), std::nullopt);
}

TEST(StreamReader, DisposeClosesTheStreamUnlessLeftOpenAndLaterReadsFail) {
  auto closed = Over({'a'});
  auto open = Over({'a'});
  StreamReader closing(closed);
  StreamReader leaving(*open, nullptr, true, 1024, true);
  closing.Dispose();
  leaving.Close();
  // A second Dispose returns at once without touching the stream again.
  closing.Dispose();
  EXPECT_FALSE(closed->CanRead());
  EXPECT_TRUE(open->CanRead());
  try {
    closing.Read();
    FAIL() << "read after Dispose";
  } catch (const Platform::ObjectDisposedException& e) {
    EXPECT_EQ(e.Message(), "Cannot read from a closed TextReader.");
  }
  EXPECT_THROW(leaving.ReadLine(), Platform::ObjectDisposedException);
  EXPECT_THROW(StreamReader(Over({}), nullptr, true, 0), Platform::ArgumentOutOfRangeException);
  // closed was disposed through the reader, so it can no longer read and a new reader over it is
  // rejected.
  EXPECT_THROW(StreamReader{closed}, Platform::ArgumentException);
}

TEST(StreamReader, ReadsAFileByPath) {
  TestSupport::ScratchFolder folder;
  // The FF FE mark precedes the body, so detection picks the encoding from the file's first bytes,
  // and "\r\n" ends the first line.
  const Bytes bytes = Cat({{0xFF, 0xFE}, Platform::Encoding::Unicode()->GetBytes("r\u00E9sum\u00E9\r\nzwei")});
  const std::string path = folder.WriteFile("notes.txt", bytes);
  StreamReader reader(path);
  EXPECT_EQ(reader.ReadLine(), "r\u00E9sum\u00E9");
  EXPECT_EQ(reader.ReadLine(), "zwei");
  EXPECT_EQ(reader.ReadLine(), std::nullopt);
  // The path constructor passes on the exception from opening a missing file.
  EXPECT_THROW(StreamReader{folder.File("missing.txt")}, Platform::FileNotFoundException);
}

TEST(StringReader, ReadsCodePointsLinesAndTheRest) {
  // \xFF is not valid UTF-8 and reads as U+FFFD, and a lone '\r' also ends a line.
  Platform::StringReader reader("\u00E9\r\nx\xFFy\rtail");
  EXPECT_EQ(reader.Peek(), 0xE9);
  EXPECT_EQ(reader.Read(), 0xE9);
  // Read has already taken é, so ReadLine meets "\r\n" at once and returns an empty line.
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_EQ(reader.ReadLine(), "x\uFFFDy");
  EXPECT_EQ(reader.Read(), 't');
  EXPECT_EQ(reader.ReadToEnd(), "ail");
  EXPECT_EQ(reader.Peek(), -1);
  EXPECT_EQ(reader.ReadLine(), std::nullopt);
  reader.Dispose();
  EXPECT_THROW(reader.Peek(), Platform::ObjectDisposedException);
}

}  // namespace
