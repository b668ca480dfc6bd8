/*
 * Tests Storage::Message against messages built in memory with MessageBuilder and opened from a
 * stream, plus a few written to scratch files. They cover how 8-bit texts choose a code page,
 * sender and recipient addressing, the sending time, the text body's line rules, and the kind
 * derived from the message class. They also cover HTML taken from compressed RTF or the HTML
 * property, which attachments stay inline, named properties, the nesting limit of embedded
 * messages, and what disposal closes. Each test sets only the properties it needs, so every other
 * property is absent.
 */
#include "msg_reader/outlook/Message.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "platform/Text.h"
#include "testing/LzfuCompressor.h"
#include "testing/MessageBuilder.h"
#include "testing/ScratchFolder.h"
#include "testing/ScopedTimeZone.h"

namespace {

using RivUroraz::Outlook::Storage;
using TestSupport::LzfuCompressor;
using TestSupport::MessageBuilder;
using TestSupport::MsgStorageBuilder;
using Message = Storage::Message;
using Attachment = Storage::Attachment;

// false gives the stream to the message, so Dispose closes it, as StreamStaysOpenWhenAsked shows.
std::unique_ptr<Message> OpenBuilt(const MessageBuilder& builder) {
  return Message::Open(builder.Build().OpenStream(), false);
}

// Throws std::bad_variant_access if the entry at index is an embedded message, and
// std::out_of_range past the end.
const Attachment& AttachmentAt(const Message& message, size_t index) {
  return *std::get<std::unique_ptr<Attachment>>(message.Attachments().at(index));
}

Platform::Bytes BytesOf(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

// Wraps HTML in a minimal RTF marked \fromhtml1 whose only htmltag group carries it, so the HTML
// extracted from this RTF is exactly the given text.
std::string HtmlRtf(std::string_view html) {
  return std::string("{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
                     "{\\*\\htmltag64 ") + std::string(html) + "}}";
}

TEST(Message, UnicodeNoteLoadsEverything) {
  MessageBuilder builder;
  MsgStorageBuilder& root = builder.Root();
  root.SetString(0x001A, "IPM.Note").SetString(0x0037, "Quarterly figures");
  // Tests the line rules on a full message: the two trailing spaces lose one, \r\r\n becomes a
  // single CRLF, and each bare \n becomes CRLF.
  root.SetString(0x1000, "first line  \r\r\nsecond\nthird\n");
  root.SetString(0x0C1F, "ada@example.org").SetString(0x0C1A, "Ada");
  const struct {
    const char* address;
    int32_t type;
  } recipients[] = {{"to@example.org", 1}, {"cc@example.org", 2}, {"bcc@example.org", 3}};
  for (const auto& recipient : recipients) {
    // Recipients keep their stored order, which the loop below checks by index.
    root.AddRecipient().SetString(0x3003, recipient.address).SetString(0x3001, "R").SetInt32(0x0C15, recipient.type);
  }
  // AddString registers the name and returns the property id to store under; GetMapiPropertyString
  // below finds the value by name through the mappings.
  const uint16_t named = builder.NamedProperties().AddString("Keywords");
  root.SetString(named, "blue");

  auto message = OpenBuilt(builder);
  // Kind 1 comes from the IPM.Note class set above.
  EXPECT_EQ(message->Type(), 1);
  EXPECT_EQ(message->Subject(), "Quarterly figures");
  EXPECT_EQ(message->BodyText(), "first line \r\nsecond\r\nthird\r\n");
  EXPECT_EQ(message->Sender().Email, "ada@example.org");
  EXPECT_EQ(message->Sender().DisplayName, "Ada");
  ASSERT_EQ(message->Recipients().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(message->Recipients()[i]->Email(), recipients[i].address);
    EXPECT_EQ(message->Recipients()[i]->Type(), recipients[i].type);
  }
  ASSERT_TRUE(message->NamedPropertyMappings());
  EXPECT_EQ(message->GetMapiPropertyString("Keywords"), "blue");
  // Properties never set read as absent: no HTML body, no sending time, an empty attachment list.
  EXPECT_FALSE(message->BodyHtml());
  EXPECT_FALSE(message->SentOn());
  EXPECT_TRUE(message->Attachments().empty());
}

TEST(Message, AnsiNoteDecodesWithItsCodePage) {
  MessageBuilder builder;
  // "Привет" in windows-1251, and a value whose byte-order mark names UTF-8.
  builder.Root().SetInt32(0x3FFD, 1251).SetString8(0x0037, {0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2});
  // The byte-order mark outranks the 1251 code page, so the rest is read as UTF-8, and the final
  // \n becomes CRLF.
  builder.Root().SetString8(0x1000, {0xEF, 0xBB, 0xBF, 'c', 'a', 'f', 0xC3, 0xA9, '\n'});
  auto message = OpenBuilt(builder);
  EXPECT_EQ(message->Subject(), "Привет");
  EXPECT_EQ(message->BodyText(), "café\r\n");
}

// Outlook stores 8-bit values in the ANSI code page of its client; the internet code page only says
// how the message was sent. Every 8-bit text (the subject, a recipient's name, an attachment's name)
// that the message's code page cannot read is read in the code page of the message's locale.
TEST(Message, EightBitTextsSurviveWrongCodePageLabels) {
  // One 8-bit text stored as subject, recipient display name and attachment file name under
  // optional code-page properties, with the text all three must decode to.
  struct Case {
    const char* name;
    std::optional<int32_t> messageCodePage;   // 3FFD
    std::optional<int32_t> internetCodePage;  // 3FDE
    std::optional<int32_t> locale;            // 3FF1
    Platform::Bytes bytes;
    std::string expected;
  };
  // Under 65001, bytes that are not UTF-8 are read in the locale's page, yet valid UTF-8 and a
  // byte-order mark still win. A stated 0x3FFD is used even when it yields a replacement
  // character, and when the locale's page also fails the replacement character is what remains.
  const std::vector<Case> cases = {
      {"windows-1252 under UTF-8", std::nullopt, 65001, 1031, {0xF6, 0xE4, 0xFC}, "öäü"},
      {"Shift_JIS under ISO-2022-JP", std::nullopt, 50220, 1041, {0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA}, "日本語"},
      {"ISO-2022-JP itself", std::nullopt, 50220, 1041, {0x1B, '$', 'B', 0x46, 0x7C, 0x4B, 0x5C, 0x1B, '(', 'B'}, "日本"},
      {"windows-1252 under US-ASCII", std::nullopt, 20127, 1033, {0xE9}, "é"},
      {"no code page, no locale", std::nullopt, std::nullopt, std::nullopt, {0xE9}, "é"},
      {"valid UTF-8 stays UTF-8", std::nullopt, 65001, 1031, {0xC3, 0xA9}, "é"},
      {"byte-order mark", std::nullopt, 28591, 1031, {0xEF, 0xBB, 0xBF, 0xC3, 0xA9}, "é"},
      {"3FFD is believed", 1252, 28591, 1033, {0xE9}, "é"},
      {"3FFD is believed, even when wrong", 65001, std::nullopt, 1031, {'a', 0xF6}, "a\uFFFD"},
      {"the locale's page fails too", std::nullopt, 65001, 1037, {0xCA}, "\uFFFD"},  // 0xCA is no windows-1255
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBuilder builder;
    MsgStorageBuilder& root = builder.Root();
    // Only properties present in the case are written, so the absent ones exercise the fallbacks.
    if (c.messageCodePage) root.SetInt32(0x3FFD, *c.messageCodePage);
    if (c.internetCodePage) root.SetInt32(0x3FDE, *c.internetCodePage);
    if (c.locale) root.SetInt32(0x3FF1, *c.locale);
    root.SetString8(0x0037, c.bytes);
    // The address is plain ASCII, so only the display name depends on the code page.
    root.AddRecipient().SetString8(0x3003, BytesOf("to@example.org")).SetString8(0x3001, c.bytes).SetInt32(0x0C15, 1);
    // The file name is the same bytes with .txt appended, so the whole name is decoded at once and
    // must equal the decoded text plus .txt.
    Platform::Bytes fileName = c.bytes;
    fileName.insert(fileName.end(), {'.', 't', 'x', 't'});
    root.AddAttachment().SetString8(0x3707, fileName).SetBinary(0x3701, {1});

    auto message = OpenBuilt(builder);
    EXPECT_EQ(message->Subject(), c.expected);
    ASSERT_EQ(message->Recipients().size(), 1u);
    EXPECT_EQ(message->Recipients()[0]->DisplayName(), c.expected);
    EXPECT_EQ(AttachmentAt(*message, 0).FileName(), c.expected + ".txt");
  }
}

// A recipient or attachment with code pages of its own keeps them; an attached message's children
// take the attached message's.
TEST(Message, OwnCodePagesOfRecipientsAndAttachedMessages) {
  MessageBuilder builder;
  MsgStorageBuilder& root = builder.Root();
  root.SetInt32(0x3FFD, 1251);
  // This recipient's own 0x3FDE of 1252 turns 0xE9 into é. The next recipient has none and takes
  // the message's 1251, giving й.
  root.AddRecipient().SetInt32(0x3FDE, 1252).SetString8(0x3003, BytesOf("to@example.org")).SetString8(0x3001, {0xE9});
  root.AddRecipient().SetString8(0x3003, BytesOf("cc@example.org")).SetString8(0x3001, {0xE9});
  MsgStorageBuilder& attachment = root.AddAttachment();
  // 0x3705 set to 5, together with an embedded message storage, makes this attachment an attached
  // message.
  attachment.SetInt32(0x3705, 5);
  MsgStorageBuilder& embedded = attachment.AddEmbeddedMessage();
  // The embedded message's own 1253 applies to its recipient, giving ι instead of the outer й.
  embedded.SetInt32(0x3FFD, 1253);
  embedded.AddRecipient().SetString8(0x3003, BytesOf("to@example.org")).SetString8(0x3001, {0xE9});

  auto message = OpenBuilt(builder);
  ASSERT_EQ(message->Recipients().size(), 2u);
  EXPECT_EQ(message->Recipients()[0]->DisplayName(), "é");
  EXPECT_EQ(message->Recipients()[1]->DisplayName(), "й");
  const auto& inner = *std::get<std::unique_ptr<Message>>(message->Attachments().at(0));
  ASSERT_EQ(inner.Recipients().size(), 1u);
  EXPECT_EQ(inner.Recipients()[0]->DisplayName(), "ι");
}

// A code-page property stored as 8-bit text is no code page; reading it must not need the code
// pages it would give.
TEST(Message, CodePagePropertiesStoredAsTextCountAsAbsent) {
  MessageBuilder builder;
  MsgStorageBuilder& root = builder.Root();
  // 0x3FFD and 0x3FF1 are 8-bit texts here, so they count as absent: 0x3FDE's 1251 becomes the
  // message code page and no locale is reported.
  root.SetString8(0x3FFD, BytesOf("1252")).SetInt32(0x3FDE, 1251).SetString8(0x3FF1, {0xF6});
  root.SetString8(0x0037, {0xE9});
  // The recipient's 0x3FDE is text too, so the recipient falls back to the message's 1251.
  root.AddRecipient().SetString8(0x3FDE, {0xF6}).SetString8(0x3003, BytesOf("to@example.org")).SetString8(0x3001, {0xE9});
  auto message = OpenBuilt(builder);
  EXPECT_EQ(message->MessageCodePage()->CodePage(), 1251);
  EXPECT_FALSE(message->LocaleId());
  EXPECT_EQ(message->Subject(), "й");
  ASSERT_EQ(message->Recipients().size(), 1u);
  EXPECT_EQ(message->Recipients()[0]->DisplayName(), "й");

  MessageBuilder utf8;
  // 0xF6 is not valid UTF-8, and a locale given as text counts as absent, so reading falls to
  // windows-1252 and gives ö.
  utf8.Root().SetInt32(0x3FDE, 65001).SetString8(0x3FF1, BytesOf("1049")).SetString8(0x0037, {0xF6});
  EXPECT_EQ(OpenBuilt(utf8)->Subject(), "ö");  // no locale: windows-1252
}

TEST(Message, ExchangeAddressing) {
  MessageBuilder builder;
  MsgStorageBuilder& root = builder.Root();
  // The sender is stored as an Exchange path. The SMTP address comes from 0x5D01 with its single
  // quotes removed, and the display name becomes the last CN value.
  root.SetString(0x0C1F, "/O=ORG/OU=GROUP/CN=RECIPIENTS/CN=USER1").SetString(0x5D01, "'user1@example.org'");
  root.SetString(0x0C1A, "/O=ORG/OU=GROUP/CN=RECIPIENTS/CN=USER1");
  // With address type EX, the email comes from 0x39FE with its quotes removed.
  root.AddRecipient().SetString(0x3002, "EX").SetString(0x39FE, "'ex@example.org'").SetString(0x3001, "Ex").SetInt32(0x0C15, 1);
  // With 0x3905 set to 7, Type() reports 5 although 0x0C15 says 2.
  root.AddRecipient().SetString(0x3003, "room@example.org").SetString(0x3001, "Room").SetInt32(0x3905, 7).SetInt32(0x0C15, 2);
  auto message = OpenBuilt(builder);
  EXPECT_EQ(message->Sender().Email, "user1@example.org");
  EXPECT_EQ(message->Sender().DisplayName, "USER1");
  ASSERT_EQ(message->Recipients().size(), 2u);
  EXPECT_EQ(message->Recipients()[0]->Email(), "ex@example.org");
  EXPECT_EQ(message->Recipients()[1]->Type(), 5);
}

TEST(Message, SenderAndDateFromTransportHeaders) {
  // Rome is one hour ahead of UTC on 3 March, so Offset reflects the local zone, not the header's
  // +0000.
  TestSupport::ScopedTimeZone zone("Europe/Rome");
  MessageBuilder builder;
  // No sender address is stored, so the sender comes from the From header: the display name
  // without quotes, the address without angle brackets.
  builder.Root().SetString(0x0C1E, "SMTP");
  // The Date header is folded onto a second line and must be unfolded for SentOn to be found.
  builder.SetTransportHeaders(
      "From: \"Grace H\" <grace@example.org>\r\nDate: Tue, 3 Mar 2020\r\n 10:15:00 +0000\r\nSubject: x\r\n\r\n");
  auto message = OpenBuilt(builder);
  EXPECT_EQ(message->Sender().Email, "grace@example.org");
  EXPECT_EQ(message->Sender().DisplayName, "Grace H");
  ASSERT_TRUE(message->Headers());
  ASSERT_TRUE(message->SentOn());
  EXPECT_EQ(message->SentOn()->UtcDateTime(), Platform::DateTime(2020, 3, 3, 10, 15, 0));
  EXPECT_EQ(message->SentOn()->Offset(), Platform::TimeSpan::FromHours(1));
}

TEST(Message, SentOnOrder) {
  TestSupport::ScopedTimeZone zone("UTC");
  // Two file times: when both are set SentOn gives the 0x0039 one, and 0x0048 is used when it
  // stands alone.
  const int64_t submitted = 132000000000000000, provider = 131000000000000000;
  MessageBuilder both;
  both.Root().SetFileTime(0x0039, submitted).SetFileTime(0x0048, provider);
  EXPECT_EQ(OpenBuilt(both)->SentOn()->ToFileTime(), submitted);
  MessageBuilder providerOnly;
  providerOnly.Root().SetFileTime(0x0048, provider);
  EXPECT_EQ(OpenBuilt(providerOnly)->SentOn()->ToFileTime(), provider);
  // Headers without a Date give no sending time.
  MessageBuilder noDate;
  // Transport headers and no file-time property: SentOn stays empty instead of failing.
  noDate.SetTransportHeaders("Subject: x\r\n\r\n");
  EXPECT_FALSE(OpenBuilt(noDate)->SentOn());
}

TEST(Message, BodyTextLines) {
  const struct {
    std::optional<std::string> stored;
    std::string expected;
  } cases[] = {
      {std::nullopt, ""},     {"a\nb", "a\r\nb\r\n"}, {"a \r\n", "a\r\n"}, {"\n", "\r\n"},
      {"a  ", "a \r\n"},      {"x\r\r\n\ny", "x\r\n\r\ny\r\n"},             {"", ""},
  };
  // One trailing space per line is dropped ("a \r\n" gives "a\r\n", "a  " gives "a \r\n"). Every
  // line ends in CRLF, the last included, \r\r\n counts as one break, and an absent or empty body
  // stays empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(absent)"));
    MessageBuilder builder;
    if (c.stored) builder.Root().SetString(0x1000, *c.stored);
    EXPECT_EQ(OpenBuilt(builder)->BodyText(), c.expected);
  }
}

TEST(Message, MessageClasses) {
  const struct {
    std::optional<std::string> messageClass;
    int32_t kind;
  } cases[] = {
      {"IPM.Note", 1},
      {"REPORT.IPM.Note.NDR", 2},
      {"ipm.note.smime", 7},
      {"IPM.Note.SMIME.MultipartSigned", 10},
      {"IPM.Note.Receipt.SMIME.MultipartSigned", 10},
      {"REPORT.IPM.Note.SMIME.MultipartSigned.NDR", 12},
      {"IPM.Appointment", 17},
      {"IPM.SkypeTeams.Message", 52},
      {"IPM.Note.Unknown", 0},
      {std::nullopt, 0},
  };
  // Matching ignores case (ipm.note.smime gives 7). REPORT prefixes and NDR suffixes give their
  // own kinds, a Receipt variant still gives 10, and an unknown suffix or a missing class gives 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.messageClass.value_or("(absent)"));
    MessageBuilder builder;
    if (c.messageClass) builder.Root().SetString(0x001A, *c.messageClass);
    EXPECT_EQ(OpenBuilt(builder)->Type(), c.kind);
  }
}

TEST(Message, HtmlFromRtfAndInlineCheck) {
  MessageBuilder builder;
  MsgStorageBuilder& root = builder.Root();
  const std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}"
                          "{\\f1\\fcharset204 Cyr;}}\r\n{\\*\\htmltag64 <p>}caf\\'e9 \\u8364?{\\f1 \\'cf}"
                          "{\\*\\htmltag64 <img src=\"cid:img1@x\"></p>}}";
  root.SetBinary(0x1009, LzfuCompressor::Compress(rtf));
  // Not used, because the RTF already yields HTML.
  root.SetString(0x1013, "<p>ignored</p>");
  // This id is referenced by cid: in the HTML, so the attachment stays inline. logo.png's id is
  // never referenced and plain.txt has none, so neither stays inline.
  root.AddAttachment().SetString(0x3707, "pic.png").SetString(0x3712, "img1@x").SetBinary(0x3701, {1, 2});
  root.AddAttachment().SetString(0x3707, "logo.png").SetString(0x3712, "unused@x").SetBinary(0x3701, {3});
  root.AddAttachment().SetString(0x3707, "plain.txt").SetBinary(0x3701, {4});

  auto message = OpenBuilt(builder);
  const std::optional<std::string> html = message->BodyHtml();
  ASSERT_TRUE(html);
  EXPECT_EQ(*html, "<p>café &#8364;П<img src=\"cid:img1@x\"></p>");
  EXPECT_TRUE(AttachmentAt(*message, 0).IsInline());
  EXPECT_FALSE(AttachmentAt(*message, 1).IsInline());
  EXPECT_FALSE(AttachmentAt(*message, 2).IsInline());
}

TEST(Message, HtmlProperty) {
  // "€" as bytes under 65001 and 1252, and as a text (already decoded) under 1252.
  const struct {
    const char* name;
    std::optional<Platform::Bytes> bytes;
    std::optional<std::string> text;
    int32_t codePage;
  } cases[] = {
      {"utf-8 bytes", Platform::Bytes{'<', 'b', '>', 0xE2, 0x82, 0xAC}, std::nullopt, 65001},
      {"1252 bytes", Platform::Bytes{'<', 'b', '>', 0x80}, std::nullopt, 1252},
      {"text", std::nullopt, std::string("<b>€"), 1252},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBuilder builder;
    // Binary HTML is decoded with 0x3FDE's code page, while a text property is already decoded and
    // taken as is; all three give <b>€.
    builder.Root().SetInt32(0x3FDE, c.codePage);
    if (c.bytes) builder.Root().SetBinary(0x1013, *c.bytes);
    if (c.text) builder.Root().SetString(0x1013, *c.text);
    EXPECT_EQ(OpenBuilt(builder)->BodyHtml(), "<b>€");
  }
}

TEST(Message, RtfWithoutHtmlFallsBackToHtmlProperty) {
  MessageBuilder builder;
  // RTF with no htmltag content gives no HTML, so BodyHtml falls back to 0x1013, while BodyRtf
  // still returns the decompressed RTF.
  builder.Root().SetBinary(0x1009, LzfuCompressor::Compress("{\\rtf1\\ansi plain text}"));
  builder.Root().SetString(0x1013, "<p>from 1013</p>");
  auto message = OpenBuilt(builder);
  EXPECT_EQ(message->BodyHtml(), "<p>from 1013</p>");
  ASSERT_TRUE(message->BodyRtf());
  EXPECT_EQ(*message->BodyRtf(), "{\\rtf1\\ansi plain text}");
}

TEST(Message, DamagedRtfCostsOnlyTheHtmlBody) {
  MessageBuilder builder;
  // Crc(1) writes a wrong checksum, so decompressing the RTF fails.
  builder.Root().SetBinary(0x1009, LzfuCompressor::Compress(HtmlRtf("<p>x</p>"), TestSupport::LzfuOptions().Crc(1)));
  builder.Root().SetString(0x1000, "text body");
  builder.Root().AddAttachment().SetString(0x3707, "a.png").SetString(0x3712, "a@x").SetBinary(0x3701, {1});
  auto message = OpenBuilt(builder);
  EXPECT_THROW(message->BodyHtml(), Platform::Exception);
  EXPECT_THROW(message->BodyHtml(), Platform::Exception);  // not cached
  // The text body is read on its own and is unaffected by the RTF failure.
  EXPECT_EQ(message->BodyText(), "text body\r\n");
  EXPECT_TRUE(AttachmentAt(*message, 0).IsInline());  // the inline check was skipped
}

TEST(Message, DamagedTransportHeadersCostOnlyTheHeaders) {
  MessageBuilder builder;
  // A size the header parser refuses (beyond 64 bits).
  builder.SetTransportHeaders("Content-Disposition: attachment; size=99999999999999999999999\r\nSubject: s\r\n\r\n");
  auto message = OpenBuilt(builder);
  // Headers() is empty while the raw header text stays available.
  EXPECT_FALSE(message->Headers());
  EXPECT_TRUE(message->TransportHeadersText());
}

TEST(Message, InlineCheckSearches) {
  // Attachment ContentId and FileName against an HTML body: whether it stays inline.
  const struct {
    const char* html;
    std::optional<std::string> contentId;
    std::string fileName;
    bool inlineAfter;
  } cases[] = {
      {"<img src=\"cid:img1\">", "img1", "a.png", true},
      {"<img src=\"img1\">", "img1", "a.png", true},
      {"<img src=\"a.png\">", "img1", "a.png", true},
      {"<p>none</p>", "img1", "a.png", false},
      {"<p>none</p>", "", "a.png", true},  // an empty content id is always found
  };
  // A content id is found after cid: or on its own in the HTML, and the file name counts too. When
  // none of these is found, the attachment stops being inline.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    MessageBuilder builder;
    builder.Root().SetString(0x1013, c.html);
    MsgStorageBuilder& attachment = builder.Root().AddAttachment();
    attachment.SetString(0x3707, c.fileName).SetBinary(0x3701, {1});
    // Only cases with a content id store 0x3712.
    if (c.contentId) attachment.SetString(0x3712, *c.contentId);
    EXPECT_EQ(AttachmentAt(*OpenBuilt(builder), 0).IsInline(), c.inlineAfter);
  }
}

TEST(Message, NamedPropertyStorageWithoutIdsSkipsTheInlineCheck) {
  MessageBuilder builder;
  // The named property storage gets a name that no property uses. NamedPropertyMappings then stays
  // empty and the inline check is skipped, so a.png stays inline although the HTML never mentions
  // it.
  builder.NamedProperties().AddString("Unused");
  builder.Root().SetString(0x1013, "<p>none</p>");
  builder.Root().AddAttachment().SetString(0x3707, "a.png").SetString(0x3712, "a@x").SetBinary(0x3701, {1});
  auto message = OpenBuilt(builder);
  EXPECT_FALSE(message->NamedPropertyMappings());
  EXPECT_TRUE(AttachmentAt(*message, 0).IsInline());
}

TEST(Message, BadValueStreamNameFailsTheNamedPropertyKeys) {
  MessageBuilder builder;
  builder.NamedProperties().AddString("Keywords");
  // The id part 80ZZ is not hexadecimal; with a named property storage present, opening throws
  // FormatException.
  builder.Root().AddRawStream("__substg1.0_80ZZ001F", {});
  EXPECT_THROW(OpenBuilt(builder), Platform::FormatException);
}

TEST(Message, EmbeddedMessagesNestAndStopAtTheLimit) {
  MessageBuilder builder;
  MsgStorageBuilder* level = &builder.Root();
  level->SetString(0x0037, "level 0");
  // Forty levels, more than the limit, each attachment carrying its depth in 0x370B.
  for (int depth = 1; depth <= 40; ++depth) {
    MsgStorageBuilder& attachment = level->AddAttachment();
    attachment.SetInt32(0x3705, 5).SetInt32(0x370B, depth).SetString(0x3707, "inner.msg");
    level = &attachment.AddEmbeddedMessage();
    level->SetString(0x0037, "level " + std::to_string(depth));
    level->AddRecipient().SetString(0x3003, "r@example.org");
  }
  auto message = OpenBuilt(builder);
  const Message* current = message.get();
  int depth = 0;
  // Follows the first attachment down while it is an embedded message, checking each level's
  // subject, rendering position, recipient and header size of 24.
  while (!current->Attachments().empty()) {
    const auto* inner = std::get_if<std::unique_ptr<Message>>(&current->Attachments()[0]);
    if (!inner) break;
    current = inner->get();
    ++depth;
    EXPECT_EQ(current->Subject(), "level " + std::to_string(depth));
    EXPECT_EQ(current->RenderingPosition(), depth);
    EXPECT_EQ(current->Recipients().size(), 1u);
    EXPECT_EQ(current->PropertyHeaderSize(), 24);
  }
  // Only MaxNestingDepth - 1 levels below the root open as messages; this holds only while the
  // limit stays below the 40 levels built.
  EXPECT_EQ(depth, Attachment::MaxNestingDepth - 1);
  // The next level is kept as an ordinary attachment without data.
  const Attachment& kept = AttachmentAt(*current, 0);
  EXPECT_EQ(kept.FileName(), "inner.msg");
  // The level past the limit keeps its name, but Data() returns null.
  EXPECT_EQ(kept.Data(), nullptr);
}

TEST(Message, DisposeClosesTheFileButKeepsHeldBytes) {
  MessageBuilder builder;
  builder.Root().SetString(0x0037, "s");
  builder.Root().AddAttachment().SetString(0x3707, "a.bin").SetBinary(0x3701, {1, 2, 3});
  MsgStorageBuilder& ole = builder.Root().AddAttachment();
  // 0x3705 of 6 with an object storage whose CONTENTS stream holds the bytes returned as this
  // attachment's data.
  ole.SetInt32(0x3705, 6).SetString(0x3001, "Doc");
  ole.AddObjectStorage().AddRawStream("CONTENTS", BytesOf("%PDF-1.4\nbody"));
  auto message = OpenBuilt(builder);
  // Reading the ordinary attachment's data before Dispose does not keep it: the same read throws
  // afterwards.
  EXPECT_EQ(*AttachmentAt(*message, 0).Data(), (Platform::Bytes{1, 2, 3}));
  EXPECT_EQ(message->Subject(), "s");
  message->Dispose();
  // A second Dispose is harmless.
  message->Dispose();
  EXPECT_THROW(AttachmentAt(*message, 0).Data(), Platform::ObjectDisposedException);
  // The object attachment's bytes are held in memory and survive Dispose.
  EXPECT_EQ(*AttachmentAt(*message, 1).Data(), BytesOf("%PDF-1.4\nbody"));
  EXPECT_EQ(message->Subject(), "s");  // kept from the first read
}

TEST(Message, StreamStaysOpenWhenAsked) {
  MessageBuilder builder;
  builder.Root().SetString(0x0037, "s");
  const auto image = builder.Build();
  auto stream = image.OpenStream();
  // true leaves the stream to the caller, so it stays readable after Dispose.
  auto message = Message::Open(stream, true);
  message->Dispose();
  EXPECT_TRUE(stream->CanRead());
  // The same stream is opened again, this time handed over, so Dispose closes it.
  auto closing = Message::Open(stream, false);
  closing->Dispose();
  EXPECT_FALSE(stream->CanRead());
}

// Counts open descriptors through /proc/self/fd, which only Linux provides. The iterator's own
// descriptor is counted every time, so two counts still compare.
size_t OpenFileCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(Message, PathOpenClosesTheFileWhenLoadingFails) {
  TestSupport::ScratchFolder folder;
  MessageBuilder good;
  good.Root().SetString(0x0037, "from a file");
  const std::string goodPath = folder.File("good.msg");
  good.WriteFile(goodPath);
  auto message = Message::Open(goodPath);
  EXPECT_EQ(message->Subject(), "from a file");
  message->Dispose();

  MessageBuilder bad;
  bad.NamedProperties().AddString("Keywords");
  bad.Root().AddRawStream("__substg1.0_80ZZ001F", {});
  const std::string badPath = folder.File("bad.msg");
  bad.WriteFile(badPath);
  // Counted just before the failing open, so only a file left open by Message::Open can change the
  // count.
  const size_t before = OpenFileCount();
  // The same bad named-property stream as above; the path overload must close its file before the
  // exception leaves.
  EXPECT_THROW(Message::Open(badPath), Platform::FormatException);
  EXPECT_EQ(OpenFileCount(), before);
  // A missing path gives FileNotFoundException rather than a format error.
  EXPECT_THROW(Message::Open(folder.File("missing.msg")), Platform::FileNotFoundException);
}

TEST(Message, NotACompoundFileFails) {
  // 600 identical bytes lack the compound-file header, so opening throws.
  auto bytes = std::make_shared<const Platform::Bytes>(Platform::Bytes(600, 0x41));
  EXPECT_THROW(Message::Open(std::make_shared<Platform::MemoryStream>(bytes), false), Platform::Exception);
}

}  // namespace
