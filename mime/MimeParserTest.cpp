/*
 * Exercises MimeParser on in-memory inputs: mbox splitting with and without Content-Length, the
 * observer's offsets and line counts, persistent content windows, reads cut into small chunks,
 * round trips of written messages and sample files, rebinding with SetOptions and SetStream, the
 * message enumerator, and headers cut short at the end of the input. Most tests compare one whole
 * result against another: written bytes, recorded events, or a Describe dump of the tree. Parsing
 * the same text in two ways must give equal results. Bytes, LeafText, ParseChunked and Describe
 * turn parsed trees into strings that can be compared that way.
 */
#include "mime/MimeParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

#include "mime/BodyBuilder.h"
#include "mime/MailboxAddress.h"
#include "testing/MimeMessageChecks.h"
#include "mime/io/BoundStream.h"
#include "platform/CancellationToken.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"

namespace Missive {
namespace {

using TestSupport::MessageTesting::RandomBytes;
using TestSupport::MessageTesting::Shared;
using TestSupport::MessageTesting::Written;

// Rewinds first, so the result is always the whole stream whatever its position was, and the
// stream is left at its end; reads stop when Read returns 0 or less.
std::string Bytes(Platform::Stream& stream) {
  stream.SetPosition(0);
  std::string text;
  uint8_t block[256];
  for (int32_t n; (n = stream.Read(std::span<uint8_t>(block))) > 0;) text.append(block, block + n);
  return text;
}

// Content-Length bounds mbox bodies only when asked for.
std::shared_ptr<ParserOptions> ContentLengthOptions() {
  // A clone, so switching Content-Length counting on never touches the shared defaults; the setup
  // test relies on the defaults still having it off.
  auto options = ParserOptions::Default()->Clone();
  options->SetMboxContentLength(true);
  return options;
}

// The reference cast throws std::bad_cast when the entity is not a MimePart. A part without a
// payload reads as the empty string.
std::string LeafText(const std::shared_ptr<MimeEntity>& entity) {
  auto& part = dynamic_cast<MimePart&>(*entity);
  return part.Payload() ? Bytes(*part.Payload()->Stream()) : std::string();
}

// The first message's Content-Length of 21 covers "line\n" (5 bytes) and 16 bytes of the next
// line, so the "From inside body" line starts inside the counted length and stays content. The
// second message's multipart is cut off by the third "From " line, and its one child loses the
// line break before that marker. The last body runs to the end of the input and keeps its final
// line break.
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
  // Once the input is exhausted, a further call raises rather than returning null.
  try {
    parser.ParseMessage();
    FAIL();
  } catch (const Platform::FormatException& e) {
    EXPECT_STREQ(e.what(), "End of stream.");
  }

  // By default the "From " line inside the first body starts a message.
  Platform::MemoryStream again(Shared(mbox));
  MimeParser plain(ParserOptions::Default(), again, MimeFormat::MailboxFile);
  // Without Content-Length the body ends at the line break before "From inside body", and the next
  // call returns that line as its From line, LF included.
  EXPECT_EQ(LeafText(plain.ParseMessage()->MessageBody()), "line");
  EXPECT_EQ(plain.ParseMessage()->MboxFromLine().size(), std::string("From inside body\n").size());
}

// A value that is not all digits, or is empty, counts as no Content-Length: the next "From " line
// still ends the body. The 23-digit value is too large for the input, so the body runs to the end
// and swallows the second message.
TEST(MimeParserMbox, ContentLengthIsReadOnlyAsDigitsAndNeverPastTheInput) {
  for (std::string length : {"x12", "", "99999999999999999999999"}) {
    const std::string mbox = "From a\nContent-Length: " + length + "\n\nbody\nFrom b\nSubject: b\n\nx\n";
    Platform::MemoryStream stream(Shared(mbox));
    MimeParser parser(ContentLengthOptions(), stream, MimeFormat::MailboxFile);
    std::string body = LeafText(parser.ParseMessage()->MessageBody());
    // Only the 23-digit value is longer than three characters.
    if (length.size() > 3) {
      EXPECT_EQ(body, "body\nFrom b\nSubject: b\n\nx\n");  // the whole rest is content
      EXPECT_TRUE(parser.IsInputExhausted());
    } else {
      EXPECT_EQ(body, "body") << length;
      EXPECT_EQ(parser.ParseMessage()->Subject(), "b");
    }
  }
}

// A OneEntity-style message read as an mbox file has no "From " line to start from. An empty input
// fails too, though the text is not checked here.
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

// Flattens each event into one string holding its offsets and line numbers. A parent adds a
// suffix, so nesting shows when whole lists are compared.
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
  // The top-level message and its body entity both report offset 0 and headers end 45, because the
  // body's headers are the message's headers.
  EXPECT_EQ(recorder.events, expected);
}

// The same text is loaded once with a shared stream in persistent mode and once copied. Both must
// write back the input byte for byte, and only the persistent one holds a window onto the input.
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
  // In persistent mode the leaf's payload stream is a BoundStream over the very stream handed to
  // Load.
  auto* window = dynamic_cast<IO::BoundStream*>(dynamic_cast<MimePart&>(*multipart[0]).Payload()->Stream().get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->BaseStream(), input);
  // The window holds the raw base64 text; decoding happens only through DecodeTo, which yields
  // "hello".
  EXPECT_EQ(LeafText(multipart[0]), "aGVsbG8=");
  EXPECT_EQ(LeafText(multipart[1]), "plain");
  Platform::MemoryStream decoded;
  dynamic_cast<MimePart&>(*multipart[0]).Payload()->DecodeTo(decoded);
  EXPECT_EQ(Bytes(decoded), "hello");
  EXPECT_EQ(Written(*persistent), Written(*copied));
  EXPECT_EQ(Written(*persistent), text);
  auto& copiedLeaf = dynamic_cast<MimePart&>(*dynamic_cast<Multipart&>(*copied->MessageBody())[1]);
  // The copied load keeps its contents in memory, so its payload stream is no BoundStream.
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

// For each MimePart child, `leaves` holds two entries: its text, then its line-ending style as a
// number or "none".
struct Outcome {
  std::string written;
  std::vector<std::string> events;
  std::vector<std::string> leaves;
};

// The top-level body must be a Multipart, or the reference cast throws. Children that are not
// MimeParts add nothing to `leaves`.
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

// The 10000-byte lines exceed the 4228-byte buffer. "--b" followed by more text, and "--bx", are
// content, not boundaries. The last part mixes CR LF and LF, so its style is LfAndCrLf. A 1 MiB
// chunk hands over the whole input at once and serves as the reference result.
TEST(MimeParserStreaming, LongLinesAndSplitLineBreaksGiveTheSameTreeForEveryReadSize) {
  // Lines longer than the buffer in a header, in content and before a boundary; a line that starts
  // like a boundary but runs on; CR LF and LF endings; a closing boundary without a line break.
  const std::string longLine(10000, 'x');
  const std::string text = "Content-Type: multipart/mixed; boundary=b\r\nX-Long: " + longLine +
                           "\r\n\r\npreamble\r\n--b\r\n\r\n" + longLine + "\r\nshort\r\n--b\r\n\r\n" + longLine +
                           "\r\n--b\r\n\r\n--b" + longLine + "\r\n--bx\nlf\n--b--";
  Outcome whole = ParseChunked(text, 1 << 20);
  // Three leaves give six entries. The style of the second leaf (index 3) is not checked on its
  // own, only through the comparison with the chunked reads.
  ASSERT_EQ(whole.leaves.size(), 6u);
  EXPECT_EQ(whole.leaves[0], longLine + "\r\nshort");
  EXPECT_EQ(whole.leaves[1], std::to_string(static_cast<int>(LineEndingStyle::CrLf)));
  EXPECT_EQ(whole.leaves[2], longLine);
  EXPECT_EQ(whole.leaves[4], "--b" + longLine + "\r\n--bx\nlf");
  EXPECT_EQ(whole.leaves[5], std::to_string(static_cast<int>(LineEndingStyle::LfAndCrLf)));
  // The closing boundary had no line break in the input; the writer adds CR LF after it.
  EXPECT_EQ(whole.written.substr(whole.written.size() - 9), "\r\n--b--\r\n");
  // Read sizes of one byte, a few bytes, and sizes next to the 128-byte margin and the 4096-byte
  // read area must all give the same bytes, events and leaves.
  for (size_t chunk : {1, 2, 3, 5, 127, 4095, 4096}) {
    Outcome part = ParseChunked(text, chunk);
    EXPECT_EQ(part.written, whole.written) << chunk;
    EXPECT_EQ(part.events, whole.events) << chunk;
    EXPECT_EQ(part.leaves, whole.leaves) << chunk;
  }
}

// The stream would hand over 1 MiB in one read. After the first message, the position stays within
// 4096 bytes of that message's end, so the parser itself limits how much it asks for.
TEST(MimeParserStreaming, ReadsNoFurtherThanTheMessageItReturns) {
  // A 1 MiB second message: parsing the first one reads at most one buffer past its end.
  std::string mbox = "From a\nSubject: first\n\nshort\n\nFrom b\nSubject: second\n\n";
  size_t firstEnd = mbox.find("From b");
  mbox += std::string(1 << 20, 'z') + "\n";
  ChunkedStream stream(Shared(mbox), 1 << 20);
  MimeParser parser(ParserOptions::Default(), stream, MimeFormat::MailboxFile);
  EXPECT_EQ(parser.ParseMessage()->Subject(), "first");
  EXPECT_LE(stream.Position(), static_cast<int64_t>(firstEnd + 4096));
  // The 'z' run plus its final LF: the last body ends at the end of the input, so nothing is
  // trimmed.
  EXPECT_EQ(LeafText(parser.ParseMessage()->MessageBody()).size(), (1u << 20) + 1);
}

// Each persistent body is a window onto the shared stream, and reading a window moves that
// stream's position. The loop interleaves reads of the window with the next ParseMessage.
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

// Declared ahead because the entity overload recurses into embedded messages through this message
// overload.
std::string Describe(MimeMessage& message);

// Kinds, headers as parsed (raw values), decoded contents, preambles and epilogues of a tree.
void Describe(const std::shared_ptr<MimeEntity>& entity, const std::string& indent, std::string& out) {
  const MimeEntity& kind = *entity;
  // typeid on a reference to the polymorphic entity gives its dynamic type. The name is only
  // compared within one run, so its exact spelling does not matter.
  out += indent + typeid(kind).name() + "\n";
  for (const auto& header : entity->HeaderFields()) {
    out += indent + "  " + header->FieldName() + ":" +
           std::string(header->ValueBytes().begin(), header->ValueBytes().end()) + "\n";
  }
  if (auto* multipart = dynamic_cast<Multipart*>(entity.get())) {
    // "-" marks an absent preamble or epilogue, so an absent one and an empty one print
    // differently.
    auto bytes = [](const std::optional<Platform::Bytes>& b) { return b ? std::string(b->begin(), b->end()) : "-"; };
    // A parsed epilogue starts with the line break after the closing delimiter, which the writer
    // puts there by itself when there is none.
    auto epilogue = multipart->EpilogueBytes();
    // Applied only when the closing delimiter exists: an unclosed multipart has no line break
    // after its delimiter, so no epilogue is supplied.
    if (!epilogue && !multipart->MissingEndBoundary()) epilogue = Platform::Bytes{'\r', '\n'};
    out += indent + "  preamble [" + bytes(multipart->PreambleBytes()) + "] epilogue [" + bytes(epilogue) +
           "] missing end " + (multipart->MissingEndBoundary() ? "yes" : "no") + "\n";
    for (const auto& child : *multipart) Describe(child, indent + "    ", out);
  } else if (auto* message = dynamic_cast<MessagePart*>(entity.get())) {
    if (message->EmbeddedMessage()) out += Describe(*message->EmbeddedMessage());
  } else if (auto* part = dynamic_cast<MimePart*>(entity.get())) {
    Platform::MemoryStream decoded;
    if (part->Payload()) part->Payload()->DecodeTo(decoded);
    std::string content = Bytes(decoded);
    // Text parts read back with CR LF where the built text had LF. Dropping each CR makes the two
    // dumps match.
    if (dynamic_cast<TextPart*>(part) != nullptr) {
      // Text goes out with CR LF line breaks.
      for (size_t at = content.find("\r\n"); at != std::string::npos; at = content.find("\r\n", at)) {
        // After the erase, the LF sits at `at`, so the next search starting there cannot find the
        // same pair again.
        content.erase(at, 1);
      }
    }
    out += indent + "  content [" + content + "]\n";
  }
}

std::string Describe(MimeMessage& message) {
  std::string out;
  for (const auto& header : message.HeaderFields()) {
    out += header->FieldName() + ":" + std::string(header->ValueBytes().begin(), header->ValueBytes().end()) + "\n";
  }
  Describe(message.MessageBody(), "", out);
  return out;
}

// Every kind the writer produces: body builder layouts, an attached message, quoted-printable and
// x-uuencode leaves, a preamble and an epilogue, and a multipart written without its closing line.
std::shared_ptr<MimeMessage> BuiltMessage() {
  auto message = std::make_shared<MimeMessage>();
  message->From().Add(std::make_shared<MailboxAddress>("Ann Sender", "ann@example.com"));
  message->To().Add(std::make_shared<MailboxAddress>("J\xC3\xBCrgen", "j@example.com"));
  message->SetSubject("R\xC3\xA9sum\xC3\xA9 of a subject that is long enough to be folded over two lines or more");
  BodyBuilder builder;
  builder.SetPlainText("plain \xE2\x82\xAC text\nwith a line of " + std::string(120, 'x') + "\n");
  builder.SetHtmlText("<p>html <img src=\"cid:logo@x\"></p>");
  auto image = std::make_shared<MimePart>(ContentType::Parse(*ParserOptions::Default(), "image/png"));
  image->SetContentId("logo@x");
  image->SetContentTransferEncoding(ContentEncoding::Base64);
  image->SetPayload(std::make_shared<MimeContent>(std::make_shared<Platform::MemoryStream>(RandomBytes(700, 1))));
  builder.InlineResources().Add(image);
  builder.FileAttachments().Add("C:\\mail\\report.pdf", RandomBytes(5000, 2));
  builder.FileAttachments().Add("notes.txt", Shared("one\r\ntwo\r\n"));
  builder.FileAttachments().Add("inner.eml", Shared("Subject: inner\r\nContent-Type: multipart/alternative; "
                                                    "boundary=in\r\n\r\n--in\r\n\r\na\r\n--in--\r\n"));
  auto extra = std::make_shared<Multipart>("mixed");
  extra->SetPreambleBytes(Platform::Bytes{'p', 'r', 'e', '\r', '\n'});
  extra->SetEpilogueBytes(Platform::Bytes{'\r', '\n', 'e', 'p', 'i', '\r', '\n'});
  auto uu = std::make_shared<MimePart>(ContentType::Parse(*ParserOptions::Default(), "application/octet-stream"));
  uu->SetFileName("data.bin");
  uu->SetContentTransferEncoding(ContentEncoding::UUEncode);
  uu->SetPayload(std::make_shared<MimeContent>(std::make_shared<Platform::MemoryStream>(RandomBytes(300, 3))));
  extra->Add(uu);
  auto open = std::make_shared<Multipart>("mixed");
  auto qp = std::make_shared<TextPart>("plain");
  qp->SetContentTransferEncoding(ContentEncoding::QuotedPrintable);
  auto text = std::make_shared<Platform::MemoryStream>(Shared("caf\xC3\xA9 = ok\r\n"));
  qp->SetPayload(std::make_shared<MimeContent>(text));
  open->Add(qp);
  // The open multipart is written without its closing line. When the output is read back, the
  // parser must report the missing boundary rather than invent one, and Describe prints the flag.
  open->SetMissingEndBoundary(true);
  extra->Add(open);
  builder.FileAttachments().Add(extra);
  message->SetMessageBody(builder.ToMessageBody());
  return message;
}

// The tree and the written bytes must come back unchanged in both copied and persistent mode.
TEST(MimeParserRoundTrip, WrittenMessagesLoadAsTheSameTreeAndWriteTheSameBytes) {
  auto built = BuiltMessage();
  std::string first = Written(*built);
  std::string tree = Describe(*built);
  // The built tree must contain an embedded message, so the message/rfc822 path of the parser is
  // exercised.
  ASSERT_NE(tree.find("MessagePart"), std::string::npos);
  for (bool persistent : {false, true}) {
    auto loaded = MimeMessage::Load(ParserOptions::Default(), std::make_shared<Platform::MemoryStream>(Shared(first)),
                                    persistent);
    EXPECT_EQ(Describe(*loaded), tree) << persistent;
    EXPECT_EQ(Written(*loaded), first) << persistent;
  }
}

// The whole file, read in binary mode, so line endings reach the parser untouched.
std::string Read(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Each sample is loaded in copied mode first, then in persistent mode. Written output from the
// persistent load must match the copied one. Reloading that output in either mode must give equal
// dumps, and it must write the same bytes again.
TEST(MimeParserSamples, SampleMessagesWriteBackTheBytesTheyReadBackAs) {
  const std::filesystem::path folder = "/usr/lib/python3.11/test/test_email/data";
  if (!std::filesystem::is_directory(folder)) {
    GTEST_SKIP() << "No sample messages: " << folder.string()
                 << " is absent (Debian package libpython3.11-testsuite, listed in scripts/debian-packages.txt)";
  }
  std::vector<std::filesystem::path> samples;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("msg_") && name.ends_with(".txt")) samples.push_back(entry.path());
  }
  // Sorted so that failures come in the same order on every run.
  std::sort(samples.begin(), samples.end());
  ASSERT_FALSE(samples.empty());
  size_t loaded = 0;
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.filename().string());
    auto input = Shared(Read(sample));
    std::string copied;
    std::string error;
    for (bool persistent : {false, true}) {
      std::shared_ptr<MimeMessage> message;
      try {
        message = MimeMessage::Load(ParserOptions::Default(), std::make_shared<Platform::MemoryStream>(input),
                                    persistent);
      } catch (const Platform::FormatException& e) {
        // Some samples are not messages at all (a digest's text without headers).
        if (persistent) {
          EXPECT_EQ(e.what(), error);
        }
        error = e.what();
        continue;
      }
      // Fails when the copied load raised an error but the persistent load succeeded.
      EXPECT_EQ(error, "");
      std::string first = Written(*message);
      if (!persistent) copied = first;
      EXPECT_EQ(first, copied) << "persistent";
      auto reload = [&](bool keep) {
        auto stream = std::make_shared<Platform::MemoryStream>(Shared(first));
        return MimeMessage::Load(ParserOptions::Default(), stream, keep);
      };
      auto again = reload(persistent);
      EXPECT_EQ(Describe(*again), Describe(*reload(!persistent)));
      EXPECT_EQ(Written(*again), first) << persistent;
      loaded += persistent ? 1 : 0;
    }
  }
  // Counts samples that loaded in persistent mode; more than half of them must parse.
  EXPECT_GT(loaded, samples.size() / 2);
}

// Only FormatException is caught; other exceptions propagate to the test. "no error" stands for a
// call that returned normally.
std::string FormatError(const std::function<void()>& action) {
  try {
    action();
  } catch (const Platform::FormatException& e) {
    return e.what();
  }
  return "no error";
}

// Null arguments are rejected with the parameter's name. The shared defaults are replaced by a
// clone, while any other options object is kept as the very same pointer.
TEST(MimeParserSetup, OptionsAreCheckedAndTheSharedDefaultsAreNeverUsedDirectly) {
  Platform::MemoryStream stream(Shared("Subject: s\n\nbody\n"));
  try {
    MimeParser parser(nullptr, stream);
    FAIL();
  } catch (const Platform::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "options");
  }
  try {
    MimeParser parser(ParserOptions::Default(), std::shared_ptr<Platform::Stream>());
    FAIL();
  } catch (const Platform::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "stream");
  }
  MimeParser parser(ParserOptions::Default(), stream);
  EXPECT_NE(parser.Options(), ParserOptions::Default());
  try {
    parser.SetOptions(nullptr);
    FAIL();
  } catch (const Platform::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "value");
  }
  auto own = ContentLengthOptions();
  parser.SetOptions(own);
  EXPECT_EQ(parser.Options(), own);
  parser.SetOptions(ParserOptions::Default());
  EXPECT_NE(parser.Options(), ParserOptions::Default());
  // The clone made from the defaults does not inherit Content-Length counting from the options set
  // before it.
  EXPECT_FALSE(parser.Options()->MboxContentLength());
  // Entities share the options the parser holds when it makes them.
  parser.SetOptions(own);
  auto message = parser.ParseMessage();
  // The first header was made with the options set just before parsing, so it shares that object.
  EXPECT_EQ(message->HeaderFields()[0]->DecodeOptions(), own);
}

// The input starts with a UTF-8 byte order mark, which is dropped: the written message is the text
// without its first 3 bytes. The parser that rebinds begins in a dirty state: mid-mbox, inside an
// unclosed multipart, with Content-Length counting and a persistent shared input. Its events must
// still match those of a fresh parser.
TEST(MimeParserSetup, SetStreamStartsOverOnAnyInput) {
  const std::string text =
      "\xEF\xBB\xBFSubject: again\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nx\r\n--b--\r\n";
  Recorder fresh;
  {
    Platform::MemoryStream stream(Shared(text));
    MimeParser parser(ParserOptions::Default(), stream);
    parser.SetObserver(&fresh);
    parser.ParseMessage();
  }
  // A parser left in the middle of an mbox file, inside an unclosed multipart, with Content-Length
  // counting and a persistent shared input, then bound to a borrowed stream.
  auto mbox = std::make_shared<Platform::MemoryStream>(
      Shared("From a\nContent-Length: 5\nContent-Type: multipart/mixed; boundary=b\n\n--b\n\nopen\n"
             "From b\nSubject: b\n\nrest\n"));
  MimeParser parser(ContentLengthOptions(), mbox, MimeFormat::MailboxFile, true);
  Recorder recorder;
  parser.SetObserver(&recorder);
  parser.ParseMessage();
  EXPECT_FALSE(parser.IsInputExhausted());
  recorder.events.clear();
  // Made here but used only for the later persistent rebinding.
  auto input = std::make_shared<Platform::MemoryStream>(Shared(text));
  Platform::MemoryStream borrowed(Shared(text));
  // The defaults switch the format back to OneEntity and persistence off, so no From line is
  // expected and the leaf is copied.
  parser.SetStream(borrowed);
  auto message = parser.ParseMessage();
  EXPECT_EQ(message->Subject(), "again");
  EXPECT_TRUE(message->MboxFromLine().empty());
  EXPECT_EQ(recorder.events, fresh.events);  // offsets, line numbers and the observer
  EXPECT_EQ(Written(*message), text.substr(3));
  EXPECT_TRUE(parser.IsInputExhausted());
  auto& leaf = dynamic_cast<MimePart&>(*dynamic_cast<Multipart&>(*message->MessageBody())[0]);
  EXPECT_EQ(dynamic_cast<IO::BoundStream*>(leaf.Payload()->Stream().get()), nullptr);  // copied

  // Persistent again.
  recorder.events.clear();
  // A shared stream with persistent on brings windows back, and the events again match those of
  // the fresh parse.
  parser.SetStream(input, MimeFormat::OneEntity, true);
  message = parser.ParseMessage();
  auto& window = dynamic_cast<MimePart&>(*dynamic_cast<Multipart&>(*message->MessageBody())[0]);
  EXPECT_NE(dynamic_cast<IO::BoundStream*>(window.Payload()->Stream().get()), nullptr);
  EXPECT_EQ(LeafText(dynamic_cast<Multipart&>(*message->MessageBody())[0]), "x");
  EXPECT_EQ(recorder.events, fresh.events);

  // And back to mbox reading.
  parser.SetStream(std::make_shared<Platform::MemoryStream>(Shared("From z\nSubject: z\n\nz\n")),
                   MimeFormat::MailboxFile);
  EXPECT_EQ(parser.ParseMessage()->Subject(), "z");
  // In MailboxFile format, the call after the last message raises instead of returning.
  EXPECT_EQ(FormatError([&] { parser.ParseMessage(); }), "End of stream.");
}

// The range-for uses the parser's own begin and end. Message 2 has an empty body, and message 3
// ends without a line break.
TEST(MimeParserSetup, TheEnumeratorYieldsEveryMessageAndPassesErrorsOn) {
  const std::string mbox = "From a\nSubject: 1\n\none\nFrom b\nSubject: 2\n\nFrom c\nSubject: 3\n\nthree";
  Platform::MemoryStream stream(Shared(mbox));
  MimeParser parser(ParserOptions::Default(), stream, MimeFormat::MailboxFile);
  std::vector<std::string> subjects;
  for (const auto& message : parser) subjects.push_back(message->Subject().value_or("?"));
  EXPECT_EQ(subjects, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(parser.IsInputExhausted());
  // Once the input is exhausted, begin() stops without calling into an error.
  EXPECT_TRUE(parser.begin() == std::default_sentinel);  // nothing left, nothing raised

  Platform::MemoryStream one(Shared("Subject: only\n\nbody\n"));
  parser.SetStream(one);
  // A single OneEntity input yields exactly one message.
  EXPECT_EQ(std::ranges::distance(parser.GetEnumerator().begin(), std::default_sentinel), 1);

  Platform::MemoryStream noMarker(Shared("Subject: s\n\nbody\n"));
  parser.SetStream(noMarker, MimeFormat::MailboxFile);
  // begin() parses the first message at once, so an input without any message raises from begin()
  // itself.
  EXPECT_EQ(FormatError([&] { parser.begin(); }), "Failed to find mbox From marker.");
  Platform::MemoryStream empty(Shared(""));
  parser.SetStream(empty);
  EXPECT_EQ(FormatError([&] { parser.begin(); }), "End of stream.");

  Platform::CancellationTokenSource source;
  source.Cancel();
  Platform::MemoryStream again(Shared(mbox));
  parser.SetStream(again, MimeFormat::MailboxFile);
  // The cancelled token travels with the range, so the first step raises
  // OperationCanceledException.
  EXPECT_THROW(parser.GetEnumerator(source.Token()).begin(), Platform::OperationCanceledException);
}

// Each case is read in one-byte chunks and in one chunk, so the cut falls either at a refill or
// inside a buffered read. Both must end the same way. The outcome is the subject followed by the
// field name of the last header.
TEST(MimeParserHeaders, InputEndingInsideATopLevelFieldNameFailsTheHeaders) {
  struct Case {
    std::string text;
    std::string outcome;  // the error, or the subject and the last header's field name
  };
  const std::vector<Case> cases = {
      {"Subject: s\r\nX-Cut", "Failed to parse message headers."},
      {"Subject: s\r\nX-Cut \t", "Failed to parse message headers."},  // blanks may still precede a colon
      {"Subject: s\r\n\r\nX-Cut", "s, Subject"},                       // in the body
      {"Subject: s\r\nX-Cut:", "s, X-Cut"},
      {"Subject: s\r\nX-Cut: v", "s, X-Cut"},
      {"Subject: s\r\n more", "s more, Subject"},             // a continuation
      {"Subject: s\r\nX-Cut\r\n", "s, X-Cut\r\n"},           // a whole line: kept as a malformed header
      {"Subject: s\r\nnot a name", "s, not a name"},          // no longer a field name
      {"Subject: s\r\nX\x01Cut", "s, X\x01Cut"},
      {"Subject: s\r\nX-\xE9", "s, X-\xC3\xA9"},  // an 8-bit byte is no field-name byte either (read as Latin-1)
  };
  for (const auto& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{4096}}) {
      ChunkedStream stream(Shared(c.text), chunk);
      std::string outcome;
      try {
        auto message = MimeMessage::Load(ParserOptions::Default(), stream);
        const auto& headers = message->HeaderFields();
        // The last header is the one the cut produced, or the one a continuation extended.
        outcome = message->Subject().value_or("") + ", " + headers[headers.Count() - 1]->FieldName();
      } catch (const Platform::FormatException& e) {
        outcome = e.what();
      }
      EXPECT_EQ(outcome, c.outcome) << c.text << " / " << chunk;
    }
  }
  // Headers of an embedded message are not top-level: they are cut short leniently.
  auto message = MimeMessage::Load(
      ParserOptions::Default(),
      std::make_shared<Platform::MemoryStream>(Shared("Content-Type: message/rfc822\r\n\r\nSubject: in\r\nX-Cut")));
  auto& part = dynamic_cast<MessagePart&>(*message->MessageBody());
  ASSERT_TRUE(part.EmbeddedMessage());
  EXPECT_EQ(part.EmbeddedMessage()->Subject(), "in");
  // Every message of an mbox file has top-level headers.
  Platform::MemoryStream mbox(Shared("From a\nSubject: 1\n\none\nFrom b\nSubject: 2\nX-Cut"));
  MimeParser parser(ParserOptions::Default(), mbox, MimeFormat::MailboxFile);
  EXPECT_EQ(parser.ParseMessage()->Subject(), "1");
  EXPECT_EQ(FormatError([&] { parser.ParseMessage(); }), "Failed to parse message headers.");
}

}  // namespace
}  // namespace Missive
