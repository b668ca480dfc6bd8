#include "mime/MimeParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime/io/BoundStream.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"

namespace Missive {
namespace {

Platform::SharedBytes Shared(std::string_view text) {
  return std::make_shared<const Platform::Bytes>(text.begin(), text.end());
}

std::string Bytes(Platform::Stream& stream) {
  stream.SetPosition(0);
  std::string text;
  uint8_t block[256];
  for (int32_t n; (n = stream.Read(std::span<uint8_t>(block))) > 0;) text.append(block, block + n);
  return text;
}

std::string Written(MimeMessage& message) {
  Platform::MemoryStream memory;
  message.WriteTo(FormatOptions::Default(), memory, false);
  auto bytes = memory.ToArray();
  return std::string(bytes.begin(), bytes.end());
}

// Content-Length bounds mbox bodies only when asked for.
std::shared_ptr<ParserOptions> ContentLengthOptions() {
  auto options = ParserOptions::Default()->Clone();
  options->SetMboxContentLength(true);
  return options;
}

std::string LeafText(const std::shared_ptr<MimeEntity>& entity) {
  auto& part = dynamic_cast<MimePart&>(*entity);
  return part.Payload() ? Bytes(*part.Payload()->Stream()) : std::string();
}

TEST(MimeParserMbox, MessagesFollowTheirFromLinesAndContentLengthHidesFromLines) {
  const std::string mbox =
      "junk before the first marker\n"
      "From a@example.org Mon Jan  1 00:00:00 2024\n"
      "Subject: one\n"
      "Content-Length: 21\n"
      "\n"
      "line\n"
      "From inside body\n"
      "\n"
      "From b@example.org Tue Jan  2 00:00:00 2024\n"
      "Subject: two\n"
      "Content-Type: multipart/mixed; boundary=b\n"
      "\n"
      "--b\n"
      "\n"
      "part\n"
      "From c@example.org unclosed multipart ends here\n"
      "Subject: three\n"
      "\n"
      "last\n";
  Platform::MemoryStream stream(Shared(mbox));
  MimeParser parser(ContentLengthOptions(), stream, MimeFormat::MailboxFile);
  auto one = parser.ParseMessage();
  EXPECT_EQ(one->Subject(), "one");
  EXPECT_EQ(std::string(one->MboxFromLine().begin(), one->MboxFromLine().end()),
            "From a@example.org Mon Jan  1 00:00:00 2024\n");
  EXPECT_EQ(LeafText(one->MessageBody()), "line\nFrom inside body\n");
  EXPECT_FALSE(parser.IsInputExhausted());

  auto two = parser.ParseMessage();
  EXPECT_EQ(two->Subject(), "two");
  auto& multipart = dynamic_cast<Multipart&>(*two->MessageBody());
  EXPECT_TRUE(multipart.MissingEndBoundary());
  ASSERT_EQ(multipart.Count(), 1);
  EXPECT_EQ(LeafText(multipart[0]), "part");

  auto three = parser.ParseMessage();
  EXPECT_EQ(three->Subject(), "three");
  EXPECT_EQ(LeafText(three->MessageBody()), "last\n");
  EXPECT_TRUE(parser.IsInputExhausted());
  try {
    parser.ParseMessage();
    FAIL();
  } catch (const Platform::FormatException& e) {
    EXPECT_STREQ(e.what(), "End of stream.");
  }

  // By default the "From " line inside the first body starts a message.
  Platform::MemoryStream again(Shared(mbox));
  MimeParser plain(ParserOptions::Default(), again, MimeFormat::MailboxFile);
  EXPECT_EQ(LeafText(plain.ParseMessage()->MessageBody()), "line");
  EXPECT_EQ(plain.ParseMessage()->MboxFromLine().size(), std::string("From inside body\n").size());
}

TEST(MimeParserMbox, ContentLengthIsReadOnlyAsDigitsAndNeverPastTheInput) {
  for (std::string length : {"x12", "", "99999999999999999999999"}) {
    const std::string mbox = "From a\nContent-Length: " + length + "\n\nbody\nFrom b\nSubject: b\n\nx\n";
    Platform::MemoryStream stream(Shared(mbox));
    MimeParser parser(ContentLengthOptions(), stream, MimeFormat::MailboxFile);
    std::string body = LeafText(parser.ParseMessage()->MessageBody());
    if (length.size() > 3) {
      EXPECT_EQ(body, "body\nFrom b\nSubject: b\n\nx\n");  // the whole rest is content
      EXPECT_TRUE(parser.IsInputExhausted());
    } else {
      EXPECT_EQ(body, "body") << length;
      EXPECT_EQ(parser.ParseMessage()->Subject(), "b");
    }
  }
}

TEST(MimeParserMbox, MissingMarkerAndEmptyInput) {
  Platform::MemoryStream noMarker(Shared("Subject: s\n\nbody\n"));
  MimeParser parser(ParserOptions::Default(), noMarker, MimeFormat::MailboxFile);
  try {
    parser.ParseMessage();
    FAIL();
  } catch (const Platform::FormatException& e) {
    EXPECT_STREQ(e.what(), "Failed to find mbox From marker.");
  }
  Platform::MemoryStream empty(Shared(""));
  MimeParser none(ParserOptions::Default(), empty, MimeFormat::MailboxFile);
  EXPECT_THROW(none.ParseMessage(), Platform::FormatException);
}

struct Recorder : IMimeParserObserver {
  void OnMimeMessageBegin(const MimeMessageBeginEventArgs& e) override {
    events.push_back("message begin " + std::to_string(e.BeginOffset) + " line " + std::to_string(e.LineNumber) +
                     " headers end " + std::to_string(e.HeadersEndOffset) + (e.Parent ? " in part" : ""));
  }
  void OnMimeMessageEnd(const MimeMessageEndEventArgs& e) override {
    events.push_back("message end " + std::to_string(e.EndOffset));
  }
  void OnMimeEntityBegin(const MimeEntityBeginEventArgs& e) override {
    events.push_back("entity begin " + e.Entity->ContentTypeValue()->MimeType() + " " + std::to_string(e.BeginOffset) +
                     " line " + std::to_string(e.LineNumber) + " headers end " + std::to_string(e.HeadersEndOffset) +
                     (e.Parent ? " in multipart" : ""));
  }
  void OnMimeEntityEnd(const MimeEntityEndEventArgs& e) override {
    events.push_back("entity end " + e.Entity->ContentTypeValue()->MimeType() + " " + std::to_string(e.EndOffset) +
                     " lines " + std::to_string(e.Lines));
  }
  std::vector<std::string> events;
};

TEST(MimeParserEvents, OffsetsAndLineCountsOfASmallMessage) {
  // Offsets:  0 "Content-Type: multipart/mixed; boundary=b\r\n" (43), 43 "\r\n", 45 "--b\r\n",
  // 50 "Content-Type: text/plain\r\n" (26), 76 "\r\n", 78 "a\r\n", 81 "b\r\n", 84 "--b\r\n",
  // 89 "Content-Type: message/rfc822\r\n" (30), 119 "\r\n", 121 "Subject: in\r\n" (13), 134 "\r\n",
  // 136 "x\r\n", 139 "--b--\r\n" (146 is the end).
  const std::string text =
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\na\r\nb\r\n--b\r\n"
      "Content-Type: message/rfc822\r\n\r\nSubject: in\r\n\r\nx\r\n--b--\r\n";
  Platform::MemoryStream stream(Shared(text));
  MimeParser parser(ParserOptions::Default(), stream);
  Recorder recorder;
  parser.SetObserver(&recorder);
  parser.ParseMessage();
  const std::vector<std::string> expected = {
      "message begin 0 line 1 headers end 45",
      "entity begin multipart/mixed 0 line 1 headers end 45",
      "entity begin text/plain 50 line 4 headers end 78 in multipart",
      "entity end text/plain 82 lines 4",
      "entity begin message/rfc822 89 line 9 headers end 121 in multipart",
      "message begin 121 line 11 headers end 136 in part",
      "entity begin text/plain 121 line 11 headers end 136",
      "entity end text/plain 137 lines 3",
      "message end 137",
      "entity end message/rfc822 137 lines 5",
      "entity end multipart/mixed 146 lines 14",
      "message end 146",
  };
  EXPECT_EQ(recorder.events, expected);
}

TEST(MimeParserPersistent, LeafContentIsAWindowOntoTheInput) {
  const std::string text =
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "aGVsbG8=\r\n--b\r\n\r\nplain\r\n--b--\r\n";
  auto input = std::make_shared<Platform::MemoryStream>(Shared("prefix" + text));
  input->SetPosition(6);  // offsets count from where the parse starts
  auto persistent = MimeMessage::Load(ParserOptions::Default(), input, true);
  auto copied = MimeMessage::Load(ParserOptions::Default(), std::make_shared<Platform::MemoryStream>(Shared(text)));
  auto& multipart = dynamic_cast<Multipart&>(*persistent->MessageBody());
  ASSERT_EQ(multipart.Count(), 2);
  auto* window = dynamic_cast<IO::BoundStream*>(dynamic_cast<MimePart&>(*multipart[0]).Payload()->Stream().get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->BaseStream(), input);
  EXPECT_EQ(LeafText(multipart[0]), "aGVsbG8=");
  EXPECT_EQ(LeafText(multipart[1]), "plain");
  Platform::MemoryStream decoded;
  dynamic_cast<MimePart&>(*multipart[0]).Payload()->DecodeTo(decoded);
  EXPECT_EQ(Bytes(decoded), "hello");
  EXPECT_EQ(Written(*persistent), Written(*copied));
  EXPECT_EQ(Written(*persistent), text);
  auto& copiedLeaf = dynamic_cast<MimePart&>(*dynamic_cast<Multipart&>(*copied->MessageBody())[1]);
  EXPECT_EQ(dynamic_cast<IO::BoundStream*>(copiedLeaf.Payload()->Stream().get()), nullptr);
}

// Returns at most `chunk` bytes per read.
struct ChunkedStream : Platform::MemoryStream {
  ChunkedStream(Platform::SharedBytes bytes, size_t chunk) : Platform::MemoryStream(std::move(bytes)), chunk(chunk) {}
  int32_t Read(std::span<uint8_t> buffer) override {
    return Platform::MemoryStream::Read(buffer.subspan(0, std::min(buffer.size(), chunk)));
  }
  size_t chunk;
};

struct Outcome {
  std::string written;
  std::vector<std::string> events;
  std::vector<std::string> leaves;
};

Outcome ParseChunked(const std::string& text, size_t chunk) {
  ChunkedStream stream(Shared(text), chunk);
  MimeParser parser(ParserOptions::Default(), stream);
  Recorder recorder;
  parser.SetObserver(&recorder);
  auto message = parser.ParseMessage();
  Outcome outcome{Written(*message), recorder.events, {}};
  for (const auto& entity : dynamic_cast<Multipart&>(*message->MessageBody())) {
    auto* part = dynamic_cast<MimePart*>(entity.get());
    if (part == nullptr) continue;
    outcome.leaves.push_back(LeafText(entity));
    auto style = part->Payload() ? part->Payload()->NewLineFormat() : std::nullopt;
    outcome.leaves.push_back(style ? std::to_string(static_cast<int>(*style)) : "none");
  }
  return outcome;
}

TEST(MimeParserStreaming, LongLinesAndSplitLineBreaksGiveTheSameTreeForEveryReadSize) {
  // Lines longer than the buffer in a header, in content and before a boundary; a line that starts
  // like a boundary but runs on; CR LF and LF endings; a closing boundary without a line break.
  const std::string longLine(10000, 'x');
  const std::string text = "Content-Type: multipart/mixed; boundary=b\r\nX-Long: " + longLine +
                           "\r\n\r\npreamble\r\n--b\r\n\r\n" + longLine + "\r\nshort\r\n--b\r\n\r\n" + longLine +
                           "\r\n--b\r\n\r\n--b" + longLine + "\r\n--bx\nlf\n--b--";
  Outcome whole = ParseChunked(text, 1 << 20);
  ASSERT_EQ(whole.leaves.size(), 6u);
  EXPECT_EQ(whole.leaves[0], longLine + "\r\nshort");
  EXPECT_EQ(whole.leaves[1], std::to_string(static_cast<int>(LineEndingStyle::CrLf)));
  EXPECT_EQ(whole.leaves[2], longLine);
  EXPECT_EQ(whole.leaves[4], "--b" + longLine + "\r\n--bx\nlf");
  EXPECT_EQ(whole.leaves[5], std::to_string(static_cast<int>(LineEndingStyle::LfAndCrLf)));
  EXPECT_EQ(whole.written.substr(whole.written.size() - 9), "\r\n--b--\r\n");
  for (size_t chunk : {1, 2, 3, 5, 127, 4095, 4096}) {
    Outcome part = ParseChunked(text, chunk);
    EXPECT_EQ(part.written, whole.written) << chunk;
    EXPECT_EQ(part.events, whole.events) << chunk;
    EXPECT_EQ(part.leaves, whole.leaves) << chunk;
  }
}

TEST(MimeParserStreaming, ReadsNoFurtherThanTheMessageItReturns) {
  // A 1 MiB second message: parsing the first one reads at most one buffer past its end.
  std::string mbox = "From a\nSubject: first\n\nshort\n\nFrom b\nSubject: second\n\n";
  size_t firstEnd = mbox.find("From b");
  mbox += std::string(1 << 20, 'z') + "\n";
  ChunkedStream stream(Shared(mbox), 1 << 20);
  MimeParser parser(ParserOptions::Default(), stream, MimeFormat::MailboxFile);
  EXPECT_EQ(parser.ParseMessage()->Subject(), "first");
  EXPECT_LE(stream.Position(), static_cast<int64_t>(firstEnd + 4096));
  EXPECT_EQ(LeafText(parser.ParseMessage()->MessageBody()).size(), (1u << 20) + 1);
}

TEST(MimeParserStreaming, PersistentWindowsSurviveReadsBetweenMessages) {
  std::string mbox;
  for (int i = 0; i < 3; ++i) {
    mbox += "From m" + std::to_string(i) + "\nSubject: " + std::to_string(i) + "\n\n" + std::string(3000, 'a' + i) + "\n\n";
  }
  auto input = std::make_shared<Platform::MemoryStream>(Shared(mbox));
  MimeParser parser(ParserOptions::Default(), input, MimeFormat::MailboxFile, true);
  for (int i = 0; i < 3; ++i) {
    auto message = parser.ParseMessage();
    EXPECT_EQ(message->Subject(), std::to_string(i));
    // Reading the window moves the shared stream; the parser seeks back before its next read. The
    // last body runs to the end of the input and keeps its blank line.
    EXPECT_EQ(LeafText(message->MessageBody()), std::string(3000, 'a' + i) + (i == 2 ? "\n\n" : "\n"));
  }
  EXPECT_TRUE(parser.IsInputExhausted());
}

}  // namespace
}  // namespace Missive
