/*
 * Tests for the attachment extraction, run on TNEF streams built in memory with TnefWriter and
 * TnefPropertyList. They cover the HTML body record and which properties set or override the name,
 * media type, disposition and data. They also cover the order of attributes, input that is ignored
 * or refused, and values cut short on seekable and forward-only inputs.
 */
#include "msg_reader/tnef/Part.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msg_reader/mime/MessagePart.h"
#include "msg_reader/tnef/MRTnefException.h"
#include "platform/MemoryStream.h"
#include "testing/FakeEnvironment.h"
#include "testing/NonSeekableStream.h"
#include "testing/TnefWriter.h"

namespace {

using RivUroraz::Tnef::Attachment;
using RivUroraz::Tnef::ComplianceMode;
using RivUroraz::Tnef::Part;
using RivUroraz::Tnef::TnefReader;
using RivUroraz::Tnef::Enums::ComplianceStatus;
using TestSupport::TnefPropertyList;
using TestSupport::TnefWriter;

Platform::Bytes Data(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

// Uses the byte-span overload: a seekable stream, the tolerant mode and an optional status.
Part::AttachmentList Extract(const Platform::Bytes& bytes, ComplianceStatus* status = nullptr) {
  return Part::ExtractAttachments(bytes, status);
}

TEST(TnefPart, MessageWithoutHtmlBodyGivesNothing) {
  TnefPropertyList properties;
  properties.Unicode(0x0037, "Subject only");
  ComplianceStatus status{};
  // The message properties give a record without bytes, which the walk drops, so the list is empty
  // and no flag is set.
  EXPECT_TRUE(Extract(TnefWriter().Header().Version().Attribute(1, TnefWriter::MapiProperties, properties.Build()).Build(), &status)
                  .empty());
  EXPECT_EQ(status, ComplianceStatus::NoIssue);
}

TEST(TnefPart, HtmlBodyOfTheMessageProperties) {
  TnefPropertyList properties;
  // The subject loses ':', '/', '<', '>' and '?' to become "Re plandraft.html", and 0x3007 fills
  // Created.
  properties.Unicode(0x0037, "Re: plan/<draft>?").Binary(0x1013, Data("<p>hi</p>")).FileTime(0x3007, 132000000000000000);
  const auto records = Extract(TnefWriter().Header().Attribute(1, TnefWriter::MapiProperties, properties.Build()).Build());
  ASSERT_EQ(records.size(), 1u);
  const Attachment& body = *records[0];
  EXPECT_EQ(body.Name(), "Re plandraft.html");
  EXPECT_EQ(body.MediaType()->MediaType(), "text/html");
  EXPECT_EQ(body.IsTextBody(), 1);
  EXPECT_EQ(*body.Bytes(), Data("<p>hi</p>"));
  ASSERT_TRUE(body.TextEncoding());
  EXPECT_EQ(body.TextEncoding()->CodePage(), 1252);
  EXPECT_TRUE(body.Created().has_value());
}

TEST(TnefPart, NamesAndPropertiesOfAnAttachment) {
  TnefPropertyList properties;
  // The named property and 0x8000 match no case and are skipped. 0x3707 sets the name, with its
  // trailing NULs gone in the result, so the 0x3704 after it is ignored. 0x0E20 gives the size,
  // and 0x3714 with value 4 makes the disposition inline.
  properties.NamedString(TnefPropertyList::SampleGuid(), "Skipped").Unicode(0x8000, "ignored.bin")
      .String8(0x3707, std::string("long name.txt\0\0\0", 16))
      .Unicode(0x3704, "SHORT.TXT")
      .Int32(0x0E20, 5)
      .Unicode(0x370E, "text/plain; charset=utf-8")
      .Unicode(0x3712, "part1@example")
      .Unicode(0x3713, "http://example.com/a.txt")
      .Int32(0x3714, 4);
  const auto records =
      Extract(TnefWriter().Header().SimpleAttachment("TITLE~1.TXT", Data("hello"), properties).Build());
  ASSERT_EQ(records.size(), 1u);
  const Attachment& a = *records[0];
  EXPECT_EQ(a.Name(), "long name.txt");
  EXPECT_EQ(*a.Bytes(), Data("hello"));
  EXPECT_EQ(a.TransferEncoding(), 3);
  EXPECT_EQ(a.MediaType()->MediaType(), "text/plain");
  EXPECT_EQ(a.MediaType()->CharSet(), "utf-8");
  EXPECT_EQ(a.Cid(), "part1@example");
  EXPECT_EQ(a.Location()->ToString(), "http://example.com/a.txt");
  ASSERT_TRUE(a.Disposition());
  EXPECT_EQ(a.Disposition()->DispositionType(), "inline");
  EXPECT_EQ(a.Disposition()->Size(), 5);
}

TEST(TnefPart, ShortNameNeverOverridesAndFlagsWithoutBit4LeaveNoDisposition) {
  TnefPropertyList properties;
  properties.Unicode(0x3704, "SHORT.TXT").Int32(0x3714, 0);
  // The title attribute has already named the record, so 0x3704 does not replace the name. Flags 0
  // create no disposition, and the media type stays the empty one the rendering attribute made,
  // which reads as application/octet-stream.
  const auto records = Extract(TnefWriter().Header().SimpleAttachment("Title.txt", Data("x"), properties).Build());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->Name(), "Title.txt");
  EXPECT_FALSE(records[0]->Disposition());
  EXPECT_EQ(records[0]->MediaType()->MediaType(), "application/octet-stream");
}

// The data attribute comes first; the title and properties that follow complete the listed record.
TEST(TnefPart, AttributesAfterTheDataCompleteTheRecord) {
  TnefPropertyList properties;
  properties.Unicode(0x3707, "late.pdf");
  // The record is listed at the data attribute while it has no name yet. The title then names it
  // "LATE~1.PDF", the create date makes its disposition, and 0x3707 renames it "late.pdf". The
  // second SimpleAttachment starts a new record.
  const auto records = Extract(TnefWriter()
                                   .Header()
                                   .Attribute(2, TnefWriter::AttachRenderData, TnefWriter::RenderData())
                                   .Attribute(2, TnefWriter::AttachData, Data("%PDF"))
                                   .Attribute(2, TnefWriter::AttachTitle, TnefWriter::Text("LATE~1.PDF"))
                                   .Attribute(2, TnefWriter::AttachCreateDate, TnefWriter::Date(2021, 5, 6, 7, 8, 9))
                                   .Attribute(2, TnefWriter::Attachment, properties.Build())
                                   .SimpleAttachment("second.txt", Data("2"))
                                   .Build());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->Name(), "late.pdf");
  EXPECT_EQ(records[0]->Disposition()->CreationDate()->Year(), 2021);
  EXPECT_EQ(records[1]->Name(), "second.txt");
}

TEST(TnefPart, DataInBothPlacesGivesOneRecordWithTheLaterBytes) {
  TnefPropertyList properties;
  properties.Binary(0x3701, Data("from properties")).Unicode(0x3707, "both.bin");
  // The data attribute lists the record with "from data". 0x3701 in the property list that follows
  // replaces the bytes on the same object, and Append skips it because it is already listed.
  const auto records = Extract(TnefWriter().Header().SimpleAttachment("both.bin", Data("from data"), properties).Build());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(*records[0]->Bytes(), Data("from properties"));
}

TEST(TnefPart, AttachMethodOtherThanOneTakesTheDataFromTheProperties) {
  TnefPropertyList properties;
  properties.Int32(0x3705, 5).Object(0x3701, Data("embedded"));
  // 0x3705 = 5 makes the walk skip the later data attribute, so only the property's bytes arrive;
  // nothing sets a name.
  const auto records = Extract(TnefWriter()
                                   .Header()
                                   .Attribute(2, TnefWriter::AttachRenderData, TnefWriter::RenderData())
                                   .Attribute(2, TnefWriter::Attachment, properties.Build())
                                   .Attribute(2, TnefWriter::AttachData, Data("ignored"))
                                   .Build());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(*records[0]->Bytes(), Data("embedded"));
  EXPECT_FALSE(records[0]->Name());
}

TEST(TnefPart, AttachmentAttributesBeforeTheFirstRenderingAreIgnored) {
  // No rendering attribute comes first, so there is no current record and both attributes are
  // skipped.
  const auto records = Extract(TnefWriter()
                                   .Header()
                                   .Attribute(2, TnefWriter::AttachTitle, TnefWriter::Text("orphan"))
                                   .Attribute(2, TnefWriter::AttachData, Data("orphan"))
                                   .Build());
  EXPECT_TRUE(records.empty());
}

TEST(TnefPart, RefusedValueRecordsFailTheExtraction) {
  TnefPropertyList type;
  type.Unicode(0x370E, "not a media type");
  // A media type that cannot be parsed raises FormatException, and an empty disposition raises
  // ArgumentException. In both cases the whole extraction fails and no list is returned.
  EXPECT_THROW(Extract(TnefWriter().Header().SimpleAttachment("a", Data("a"), type).Build()), Platform::FormatException);
  TnefPropertyList disposition;
  disposition.Unicode(0x3716, "");
  EXPECT_THROW(Extract(TnefWriter().Header().SimpleAttachment("a", Data("a"), disposition).Build()), Platform::ArgumentException);
}

// A data attribute claiming 0x7FFFFFFF bytes in a 30-byte stream: no record, no large buffer.
TEST(TnefPart, DataClaimingMoreThanTheInputGivesNoRecord) {
  const Platform::Bytes bytes = TnefWriter()
                                    .Header()
                                    .Attribute(2, TnefWriter::AttachRenderData, {})
                                    .AttributeClaiming(2, TnefWriter::AttachData, 0x7FFFFFFF, Data("abcd"))
                                    .Build();
  // Seekable input: the framing sees the claimed length run past the 30 bytes and sets
  // TruncatedStream before any value is read.
  ASSERT_EQ(bytes.size(), 30u);
  ComplianceStatus status{};
  EXPECT_TRUE(Extract(bytes, &status).empty());
  EXPECT_EQ(status, ComplianceStatus::TruncatedStream);

  // Without a known input length the value is read in bounded pieces; the cut data is not listed.
  TnefReader reader(std::make_shared<TestSupport::NonSeekableStream>(
                        std::make_shared<Platform::MemoryStream>(std::make_shared<const Platform::Bytes>(bytes))),
                    0, ComplianceMode::Tolerant);
  // Forward-only input: the value comes back shorter than its claimed length, so the size check
  // skips the record, and the status still reads TruncatedStream.
  EXPECT_TRUE(Part::ExtractAttachments(reader).empty());
  EXPECT_EQ(reader.ComplianceStatus(), ComplianceStatus::TruncatedStream);
}

// A date value that an input of unknown length ends inside: the walk ends as the framing of a
// seekable input ends it (TruncatedStream), and the attachment read before it is kept.
TEST(TnefPart, AValueCutShortEndsTheWalkAndKeepsTheRecordsReadBefore) {
  const Platform::Bytes bytes = TnefWriter()
                                    .Header()
                                    .SimpleAttachment("first.txt", Data("abc"))
                                    .Attribute(2, TnefWriter::AttachRenderData, {})
                                    .AttributeClaiming(2, TnefWriter::AttachCreateDate, 14, Data("\x07\x02\x12"))
                                    .Build();
  auto forwardOnly = [&](ComplianceMode mode) {
    // Wraps the bytes in a non-seekable stream, so the input length is unknown and only the value
    // read runs into the end.
    return TnefReader(std::make_shared<TestSupport::NonSeekableStream>(
                          std::make_shared<Platform::MemoryStream>(std::make_shared<const Platform::Bytes>(bytes))),
                      0, mode);
  };
  for (const bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "seekable" : "forward-only");
    ComplianceStatus status{};
    Part::AttachmentList records;
    if (seekable) {
      // Seekable: the framing finds the 14-byte claim beyond the input and ends the walk there.
      records = Extract(bytes, &status);
    } else {
      TnefReader reader = forwardOnly(ComplianceMode::Tolerant);
      // Forward-only: reading the date meets the end, and the walk catches EndOfStreamException,
      // sets TruncatedStream and returns first.txt.
      records = Part::ExtractAttachments(reader);
      status = reader.ComplianceStatus();
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->Name(), "first.txt");
    EXPECT_EQ(*records[0]->Bytes(), Data("abc"));
    EXPECT_EQ(status, ComplianceStatus::TruncatedStream);
  }
  TnefReader enforcing = forwardOnly(ComplianceMode::Enforcing);
  // In the enforcing mode, setting the truncation flag throws MRTnefException out of the walk.
  EXPECT_THROW(Part::ExtractAttachments(enforcing), RivUroraz::Exceptions::MRTnefException);
}

// A title of characters that file names refuse is kept in the record (it is not empty) and gives a
// MIME part the nameless-file name, as no title does.
TEST(TnefPart, ATitleOfRefusedCharactersOnlyGivesThePartTheNamelessName) {
  auto fake = std::make_shared<TestSupport::FakeEnvironment>();
  fake->SetVariable("LANG", "C");
  TestSupport::ScopedEnvironmentSource installed(fake);
  // The title "|||" is not empty, so the record keeps it unchanged as its name; only the MIME part
  // built from the record falls back to "Nameless".
  const auto records = Extract(TnefWriter().Header().SimpleAttachment("|||", Data("x")).Build());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->Name(), "|||");
  const RivUroraz::Mime::MessagePart part(*records[0]);
  EXPECT_EQ(part.Name(), "Nameless");
  EXPECT_EQ(part.Disposition()->FileName(), "Nameless");
}

}  // namespace
