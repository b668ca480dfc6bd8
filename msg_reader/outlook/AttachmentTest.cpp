/*
 * Tests Storage::Attachment through whole messages: each test builds a .msg in memory with
 * MessageBuilder, opens it with Message::Open and inspects the attachments the message keeps. The
 * cases cover file-name fallback and cleaning, the property fields, data held by the object
 * against data read anew from "3701", by-reference attachments, OLE objects and PNG extraction,
 * and winmail.dat files replaced by their records. The last two tests check a TNEF sample against
 * files in the shared corpus.
 */
#include "msg_reader/outlook/Attachment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "msg_reader/outlook/Message.h"
#include "msg_reader/rtf/RtfDecompressor.h"
#include "msg_reader/support/LanguageConsts.h"
#include "msg_reader/tnef/PropertyReader.h"
#include "msg_reader/tnef/TnefReader.h"
#include "platform/Exception.h"
#include "platform/MemoryStream.h"
#include "testing/CorpusLocator.h"
#include "testing/MessageBuilder.h"
#include "testing/ScratchFolder.h"
#include "testing/TnefWriter.h"

namespace {

using RivUroraz::Outlook::Storage;
using TestSupport::MessageBuilder;
using TestSupport::MsgStorageBuilder;
using TestSupport::TnefWriter;
using Message = Storage::Message;
using Attachment = Storage::Attachment;

std::unique_ptr<Message> OpenBuilt(const MessageBuilder& builder) {
  return Message::Open(builder.Build().OpenStream(), false);
}

// Vector::at throws std::out_of_range past the end, and std::get throws std::bad_variant_access
// when the entry at that index holds a type other than an Attachment.
const Attachment& AttachmentAt(const Message& message, size_t index) {
  return *std::get<std::unique_ptr<Attachment>>(message.Attachments().at(index));
}

// Entries that hold anything but an Attachment are skipped, so the result can be shorter than
// Attachments().
std::vector<std::string> FileNames(const Message& message) {
  std::vector<std::string> names;
  for (const auto& entry : message.Attachments()) {
    if (const auto* attachment = std::get_if<std::unique_ptr<Attachment>>(&entry)) names.push_back((*attachment)->FileName());
  }
  return names;
}

Platform::Bytes BytesOf(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

// The first 16 bytes are the PNG signature followed by the start of an IHDR chunk. Padding with 7s
// up to 64 bytes gives SaveImageAsPng more than a bare signature to copy.
Platform::Bytes PngBytes() {
  Platform::Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  png.resize(64, 7);
  return png;
}

// Reads the whole file in binary mode. A file that cannot be opened gives an empty vector.
Platform::Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Platform::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Attachment, FileNameAndFields) {
  const struct {
    const char* name;
    std::optional<std::string> longName, shortName, displayName;
    std::string expected;
  } cases[] = {
      {"long name wins", "long:name?.txt", "SHORT.TXT", "Display", "longname.txt"},
      {"empty long name", "", "SHORT.TXT", "Display", "SHORT.TXT"},
      {"display name", std::nullopt, std::nullopt, "a/b\t.txt", "ab.txt"},
      {"empty display name", std::nullopt, std::nullopt, "", ""},
      {"nameless", std::nullopt, std::nullopt, std::nullopt, RivUroraz::Localization::LanguageConsts::NameLessFileName()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MessageBuilder builder;
    MsgStorageBuilder& attachment = builder.Root().AddAttachment();
    if (c.longName) attachment.SetString(0x3707, *c.longName);
    if (c.shortName) attachment.SetString(0x3704, *c.shortName);
    if (c.displayName) attachment.SetString(0x3001, *c.displayName);
    EXPECT_EQ(AttachmentAt(*OpenBuilt(builder), 0).FileName(), c.expected);
  }

  MessageBuilder builder;
  // Each byte is i * 7 truncated to 8 bits, so the data is not uniform and a mix-up of offsets
  // would show.
  Platform::Bytes large(5000);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7);
  builder.Root()
      .AddAttachment()
      .SetString(0x3707, "big.bin")
      .SetString(0x3712, "cid1")
      .SetString(0x370E, "application/x-test")
      .SetInt32(0x370B, 4)
      .SetBool(0x7FFE, true)
      .SetFileTime(0x3007, 132000000000000000)
      .SetBinary(0x3701, large);
  // The message must stay alive while the attachment reference is used, because the attachment is
  // owned by it.
  auto message = OpenBuilt(builder);
  const Attachment& attachment = AttachmentAt(*message, 0);
  EXPECT_EQ(attachment.ContentId(), "cid1");
  // A content id alone makes IsInline true.
  EXPECT_TRUE(attachment.IsInline());
  EXPECT_EQ(attachment.MimeType(), "application/x-test");
  EXPECT_EQ(attachment.RenderingPosition(), 4);
  EXPECT_TRUE(attachment.IsHidden());
  EXPECT_FALSE(attachment.IsContactPhoto());
  EXPECT_EQ(attachment.CreationTime()->ToFileTime(), 132000000000000000);
  EXPECT_EQ(attachment.AttachmentStorageName(), TestSupport::MsgNames::Attachment(0));
  // Data that comes from "3701" is not held by the object.
  EXPECT_EQ(attachment.StoredData(), nullptr);
  const Platform::SharedBytes first = attachment.Data();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, large);
  // Each Data call reads "3701" again, so two calls give different buffers with equal bytes.
  EXPECT_NE(attachment.Data(), first);  // read anew
  EXPECT_EQ(*attachment.Data(), large);
}

TEST(Attachment, ByReferenceReadsNoLocalFile) {
  TestSupport::ScratchFolder folder;
  const std::string path = folder.WriteFile("secret.txt", BytesOf("local secret"));
  MessageBuilder builder;
  // The first attachment names an existing local file under attach method 4 and has no "3701". Its
  // Data stays null, which shows that the path is not read.
  builder.Root().AddAttachment().SetInt32(0x3705, 4).SetString(0x370D, path).SetString(0x3707, "ref.txt");
  // The second attachment also names the path, in "3708", but its Data comes from its own "3701"
  // byte.
  builder.Root().AddAttachment().SetInt32(0x3705, 2).SetString(0x3708, path).SetBinary(0x3701, {9});
  auto message = OpenBuilt(builder);
  EXPECT_EQ(AttachmentAt(*message, 0).Data(), nullptr);
  EXPECT_EQ(*AttachmentAt(*message, 1).Data(), (Platform::Bytes{9}));
}

TEST(Attachment, OleObjects) {
  Platform::Bytes pdf = BytesOf("%PDF-1.4\n");
  pdf.resize(3000, 'x');
  Platform::Bytes docx = {'P', 'K', 3, 4};
  for (char c : std::string("....word/_rels/document.xml.rels....")) docx.push_back(static_cast<uint8_t>(c));
  Platform::Bytes word = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  for (char c : std::string("....Microsoft Office Word....")) word.push_back(static_cast<uint8_t>(c));
  // The PNG sits after 40 zero bytes, so the reader must find the signature past a header instead
  // of at offset 0.
  Platform::Bytes pngAfterHeader(40, 0);
  const Platform::Bytes png = PngBytes();
  pngAfterHeader.insert(pngAfterHeader.end(), png.begin(), png.end());
  Platform::Bytes dibAfterHeader(40, 0);
  // These 16 bytes after the header are not a PNG signature, so the "dib" case expects the stream
  // to be kept whole and the name left as it is.
  dibAfterHeader.insert(dibAfterHeader.end(), {40, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0, 1, 0, 24, 0});

  const struct {
    const char* case_;
    std::optional<std::string> displayName;
    std::optional<int32_t> position;
    std::string stream;
    Platform::Bytes content;
    std::string expectedName;
    std::optional<Platform::Bytes> expectedData;
  } cases[] = {
      {"pdf named Doc", "Doc", std::nullopt, "CONTENTS", pdf, "Doc.pdf", pdf},
      {"pdf already named", "Report.PDF", std::nullopt, "CONTENTS", pdf, "Report.PDF", pdf},
      {"pdf without name", "", std::nullopt, "CONTENTS", pdf, "Adobe Portable Document file (version 1.4).pdf", pdf},
      {"docx", "Letter", std::nullopt, "CONTENTS", docx, "Letter.docx", docx},
      {"word", "Letter", std::nullopt, "CONTENTS", word, "Letter.doc", word},
      {"unknown contents", "Blob", std::nullopt, "CONTENTS", Platform::Bytes{1, 2, 3}, "Blob", Platform::Bytes{1, 2, 3}},
      {"png after a header", "Picture", std::nullopt, "\x02OlePres000", pngAfterHeader, "ole0.png", png},
      {"png at a position", "Picture", 3, "OlePres000", pngAfterHeader, "ole3.png", png},
      {"dib after a header", "Picture", std::nullopt, "\x02OlePres000", dibAfterHeader, "Picture", dibAfterHeader},
      {"neither stream", "Picture", std::nullopt, "Other", Platform::Bytes{1}, "Picture", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.case_);
    MessageBuilder builder;
    MsgStorageBuilder& attachment = builder.Root().AddAttachment();
    // Attach method 6 sends the attachment through the OLE handling, which reads the object's own
    // sub-storage.
    attachment.SetInt32(0x3705, 6);
    if (c.displayName) attachment.SetString(0x3001, *c.displayName);
    if (c.position) attachment.SetInt32(0x370B, *c.position);
    attachment.AddObjectStorage().AddRawStream(c.stream, c.content);
    auto message = OpenBuilt(builder);
    const Attachment& read = AttachmentAt(*message, 0);
    EXPECT_EQ(read.FileName(), c.expectedName);
    EXPECT_TRUE(read.IsOleAttachment());
    EXPECT_TRUE(read.IsInline());
    if (c.expectedData) {
      ASSERT_TRUE(read.Data());
      EXPECT_EQ(*read.Data(), *c.expectedData);
      // OLE data is held by the object, so Data returns the StoredData buffer itself and not a
      // copy.
      EXPECT_EQ(read.Data(), read.StoredData());
    } else {
      EXPECT_EQ(read.Data(), nullptr);
    }
  }
}

TEST(Attachment, SaveImageAsPngOffsetBeyondData) {
  MessageBuilder builder;
  MsgStorageBuilder& attachment = builder.Root().AddAttachment();
  attachment.SetInt32(0x3705, 6).SetString(0x3001, "Tiny");
  attachment.AddObjectStorage().AddRawStream("CONTENTS", {1, 2, 3});
  auto message = OpenBuilt(builder);
  // SaveImageAsPng is not const, and AttachmentAt only hands out a const reference.
  auto& read = const_cast<Attachment&>(AttachmentAt(*message, 0));
  // The offset 40 is past the end of the 3 bytes of data, so the call throws.
  EXPECT_THROW((void)read.SaveImageAsPng(40), Platform::ArgumentOutOfRangeException);
  // Three bytes at offset 0 do not start with the PNG signature, so the call returns false and the
  // file name stays "Tiny".
  EXPECT_FALSE(read.SaveImageAsPng(0));
  EXPECT_EQ(read.FileName(), "Tiny");
}

TEST(Attachment, EmbeddedMessageWithoutStorageIsAnOrdinaryAttachment) {
  MessageBuilder builder;
  // Attach method 5 without a message sub-storage falls back to the bytes of "3701".
  builder.Root().AddAttachment().SetInt32(0x3705, 5).SetString(0x3707, "odd.msg").SetBinary(0x3701, {5, 6});
  auto message = OpenBuilt(builder);
  EXPECT_EQ(*AttachmentAt(*message, 0).Data(), (Platform::Bytes{5, 6}));
}

// ---- winmail.dat ----------------------------------------------------------------------------------

Platform::Bytes TwoFiles() {
  // Code page 1252 followed by two attachment records, one named first.txt and one second.pdf.
  return TnefWriter()
      .Header()
      .Version()
      .Codepage(1252)
      .SimpleAttachment("first.txt", BytesOf("one"))
      .SimpleAttachment("second.pdf", BytesOf("%PDF-1.4 two"))
      .Build();
}

TEST(Attachment, WinmailDatIsReplacedByItsFiles) {
  const Platform::Bytes good = TwoFiles();
  // Built with a final data attribute whose checksum fails, so the whole record set is rejected.
  Platform::Bytes badChecksum = TnefWriter()
                                    .Header()
                                    .SimpleAttachment("first.txt", BytesOf("one"))
                                    .Attribute(2, TnefWriter::AttachRenderData, TnefWriter::RenderData())
                                    .Attribute(2, TnefWriter::AttachTitle, BytesOf(std::string("x.txt\0", 6)))
                                    .Attribute(2, TnefWriter::AttachData, BytesOf("two"), 1)
                                    .Build();
  // Cutting the last 5 bytes leaves the final record incomplete.
  Platform::Bytes truncated(good.begin(), good.end() - 5);
  Platform::Bytes nameless = TnefWriter()
                                 .Header()
                                 .Attribute(2, TnefWriter::AttachRenderData, TnefWriter::RenderData())
                                 .Attribute(2, TnefWriter::AttachData, BytesOf("anonymous"))
                                 .Build();
  const struct {
    const char* case_;
    std::string name;
    Platform::Bytes data;
    std::vector<std::string> expected;
  } cases[] = {
      {"two files", "WINMAIL.DAT", good, {"before.txt", "first.txt", "second.pdf", "after.txt"}},
      {"no files", "winmail.dat", TnefWriter().Header().Version().Build(), {"before.txt", "after.txt"}},
      {"bad checksum", "winmail.dat", badChecksum, {"before.txt", "winmail.dat", "after.txt"}},
      {"truncated", "winmail.dat", truncated, {"before.txt", "winmail.dat", "after.txt"}},
      {"nameless record", "winmail.dat", nameless, {"before.txt", RivUroraz::Localization::LanguageConsts::NameLessFileName(), "after.txt"}},
      {"not tnef", "winmail.dat", BytesOf("plain"), {"before.txt", "winmail.dat", "after.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.case_);
    MessageBuilder builder;
    builder.Root().AddAttachment().SetString(0x3707, "before.txt").SetBinary(0x3701, {1});
    builder.Root().AddAttachment().SetString(0x3707, c.name).SetBinary(0x3701, c.data);
    builder.Root().AddAttachment().SetString(0x3707, "after.txt").SetBinary(0x3701, {2});
    auto message = OpenBuilt(builder);
    EXPECT_EQ(FileNames(*message), c.expected);
  }

  MessageBuilder builder;
  builder.Root().AddAttachment().SetString(0x3707, "winmail.dat").SetBinary(0x3701, good);
  auto message = OpenBuilt(builder);
  // Index 1 is second.pdf, because winmail.dat alone is replaced by first.txt and then second.pdf.
  const Attachment& second = AttachmentAt(*message, 1);
  EXPECT_EQ(*second.Data(), BytesOf("%PDF-1.4 two"));
  // The media type is taken from the ".pdf" extension. The record has no content id, so it is not
  // inline, and a TNEF attachment has no storage name.
  EXPECT_EQ(second.MimeType(), "application/pdf");
  EXPECT_FALSE(second.IsInline());
  EXPECT_FALSE(second.AttachmentStorageName());
}

TEST(Attachment, CorpusWinmailDatGivesItsFiles) {
  QUILLON_REQUIRE_CORPUS(corpus);
  const std::filesystem::path winmail = corpus / "tnef" / "quick-winmail.dat";
  if (!std::filesystem::exists(winmail)) QUILLON_SKIP_WITHOUT_SHARED() << "no " << winmail;
  MessageBuilder builder;
  builder.Root().AddAttachment().SetString(0x3707, "winmail.dat").SetBinary(0x3701, ReadFile(winmail));
  auto message = OpenBuilt(builder);
  std::vector<std::string> names = FileNames(*message);
  // The sample is expected to give five attachments, each matched by file name to a file in
  // quick-contents.
  EXPECT_EQ(names.size(), 5u);
  for (size_t i = 0; i < message->Attachments().size(); ++i) {
    const Attachment& attachment = AttachmentAt(*message, i);
    SCOPED_TRACE(attachment.FileName());
    const std::filesystem::path expected = corpus / "tnef" / "quick-contents" / attachment.FileName();
    ASSERT_TRUE(std::filesystem::exists(expected));
    ASSERT_TRUE(attachment.Data());
    EXPECT_EQ(*attachment.Data(), ReadFile(expected));
  }
}

// The compressed RTF body among the message properties of the same file decompresses to the RTF
// the sample ships beside it.
TEST(Attachment, CorpusWinmailDatRtfBody) {
  QUILLON_REQUIRE_CORPUS(corpus);
  const std::filesystem::path winmail = corpus / "tnef" / "quick-winmail.dat";
  const std::filesystem::path expected = corpus / "tnef" / "quick-contents" / "message.rtf";
  if (!std::filesystem::exists(winmail) || !std::filesystem::exists(expected)) QUILLON_SKIP_WITHOUT_SHARED() << "no " << winmail;
  auto stream = std::make_shared<Platform::MemoryStream>(std::make_shared<const Platform::Bytes>(ReadFile(winmail)));
  RivUroraz::Tnef::TnefReader reader(stream, 0, RivUroraz::Tnef::ComplianceMode::Tolerant);
  std::optional<Platform::Bytes> compressed;
  // The outer loop ends at the first attribute that yields property 0x1009 or at the end of the
  // stream. The inner break skips the remaining properties of that attribute.
  while (!compressed && reader.ReadNextAttribute()) {
    if (reader.AttributeTag() != RivUroraz::Tnef::TnefAttributeTag::MapiProperties) continue;
    RivUroraz::Tnef::PropertyReader& properties = reader.TnefPropertyReader();
    while (properties.ReadNextProperty()) {
      if (properties.PropertyId() == 0x1009) {
        compressed = properties.ReadValueAsBytes();
        break;
      }
    }
  }
  ASSERT_TRUE(compressed);
  EXPECT_EQ(RivUroraz::Outlook::RtfDecompressor::DecompressRtf(*compressed), ReadFile(expected));
}

}  // namespace
