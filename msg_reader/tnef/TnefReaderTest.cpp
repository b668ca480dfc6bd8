/*
 * Exercises TnefReader on byte streams built with TnefWriter. It covers framing outcomes and their
 * flags, the delayed checksum report, code pages, exceptions in the enforcing mode, argument and
 * disposal checks, and offsets and checksums across buffer refills. Inputs are memory streams,
 * optionally behind wrappers that hide seeking, count calls or hand out bytes in small pieces, so
 * both the known-length and unknown-length paths and the refill loop run. Most cases use tolerant
 * mode and check the accumulated ComplianceStatus after reading to the end.
 */
#include "msg_reader/tnef/TnefReader.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msg_reader/tnef/MRTnefException.h"
#include "msg_reader/tnef/PropertyReader.h"
#include "platform/MemoryStream.h"
#include "testing/CountingStream.h"
#include "testing/ExpectedError.h"
#include "testing/NonSeekableStream.h"
#include "testing/ShortReadStream.h"
#include "testing/TnefWriter.h"

namespace {

using RivUroraz::Tnef::ComplianceMode;
using RivUroraz::Tnef::TnefReader;
using RivUroraz::Tnef::Enums::ComplianceStatus;
using TestSupport::TnefWriter;

// Copies the bytes into a memory stream; the known-length cases below rely on it reporting its
// length.
std::shared_ptr<Platform::Stream> StreamOver(const Platform::Bytes& bytes) {
  return std::make_shared<Platform::MemoryStream>(std::make_shared<const Platform::Bytes>(bytes));
}

// Code page 0 makes the reader use 1252. Tolerant mode is the default, so deviations are recorded
// rather than raised.
std::unique_ptr<TnefReader> Reader(const Platform::Bytes& bytes, ComplianceMode mode = ComplianceMode::Tolerant) {
  return std::make_unique<TnefReader>(StreamOver(bytes), 0, mode);
}

// Counts true results up to the first false; in the enforcing mode it is left by an exception
// instead.
int CountAttributes(TnefReader& reader) {
  int count = 0;
  while (reader.ReadNextAttribute()) ++count;
  return count;
}

// Toggles the lowest bit of one byte in a copy, which changes a value's byte sum by one.
Platform::Bytes Flip(Platform::Bytes bytes, size_t index) {
  bytes[index] ^= 0x01;
  return bytes;
}

// A 6-byte header followed by two attributes, the message class text and the version.
Platform::Bytes Message() {
  return TnefWriter().Header().Attribute(1, TnefWriter::MessageClass, TnefWriter::Text("IPM.Note")).Version().Build();
}

// One input, the number of true results ReadNextAttribute should give, and the flags left
// afterwards.
struct FramingCase {
  const char* name;
  Platform::Bytes bytes;
  int attributes;
  ComplianceStatus status;
};

TEST(TnefReader, FramingOutcomes) {
  const Platform::Bytes message = Message();
  // The empty stream fails in the header, not in framing. Index 6 + 9 + 1 skips 4 signature, 2 key
  // and 9 attribute-header bytes to reach the first value's second byte. A bad signature, version,
  // tag or level is only flagged, so that attribute still counts. A cut tag, a negative length or
  // an overlong claim with a known length stops before anything counts. "Cut before the checksum"
  // frames one attribute and fails at the next skip.
  const std::vector<FramingCase> cases = {
      {"empty stream", {}, 0, ComplianceStatus::TruncatedStream},
      {"header only", TnefWriter().Header().Build(), 0, ComplianceStatus::NoIssue},
      {"clean end after a checksum", message, 2, ComplianceStatus::NoIssue},
      {"wrong signature", TnefWriter().Header(0x12345678).Version().Build(), 1, ComplianceStatus::BadSignature},
      {"other version", TnefWriter().Header().Version(0x00020000).Build(), 1, ComplianceStatus::BadVersion},
      {"corrupted value byte", Flip(message, 6 + 9 + 1), 2, ComplianceStatus::BadAttributeChecksum},
      {"unknown tag", TnefWriter().Header().Attribute(1, 0x00069006, TnefWriter::Int32(1)).Build(), 1,
       ComplianceStatus::BadAttribute},
      {"bad level", TnefWriter().Header().Attribute(3, TnefWriter::Subject, TnefWriter::Text("a")).Build(), 1,
       ComplianceStatus::BadAttributeLevel},
      {"negative length", TnefWriter().Header().AttributeClaiming(1, TnefWriter::Subject, -1, TnefWriter::Text("a")).Build(),
       0, ComplianceStatus::BadAttributeLength},
      {"cut inside the tag", TnefWriter().Header().Raw(Platform::Bytes{1, 0x04, 0x80}).Build(), 0,
       ComplianceStatus::TruncatedStream},
      {"cut before the checksum",
       TnefWriter().Header().AttributeClaiming(1, TnefWriter::Subject, 2, TnefWriter::Text("a")).Build(), 1,
       ComplianceStatus::TruncatedStream},
      {"value past the end of the input",
       TnefWriter().Header().AttributeClaiming(1, TnefWriter::Subject, 100, TnefWriter::Text("a")).Build(), 0,
       ComplianceStatus::TruncatedStream},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto reader = Reader(c.bytes);
    EXPECT_EQ(CountAttributes(*reader), c.attributes);
    EXPECT_EQ(reader->ComplianceStatus(), c.status);
    EXPECT_FALSE(reader->ReadNextAttribute());  // once ended, always ended
  }
}

// The corrupted byte is in the first value, but the checksum is compared only when the next call
// skips past it, so the flag appears with the second attribute.
TEST(TnefReader, ChecksumIsReportedWhenTheNextAttributeIsRead) {
  auto reader = Reader(Flip(Message(), 6 + 9 + 1));
  ASSERT_TRUE(reader->ReadNextAttribute());
  EXPECT_EQ(reader->AttributeTag(), TnefWriter::MessageClass);
  EXPECT_EQ(reader->ComplianceStatus(), ComplianceStatus::NoIssue);
  ASSERT_TRUE(reader->ReadNextAttribute());
  EXPECT_EQ(reader->ComplianceStatus(), ComplianceStatus::BadAttributeChecksum);
  EXPECT_EQ(reader->AttributeTag(), TnefWriter::TnefVersion);
}

// Behind the non-seekable wrapper the length is unknown, so the 100-byte claim passes framing and
// the shortfall is found during the next call's skip. The seekable case in FramingOutcomes gives 0
// attributes instead.
TEST(TnefReader, ValuePastTheEndWithoutKnownLengthEndsAtTheSkip) {
  const Platform::Bytes bytes = TnefWriter().Header().AttributeClaiming(1, TnefWriter::Subject, 100, TnefWriter::Text("a")).Build();
  TnefReader reader(std::make_shared<TestSupport::NonSeekableStream>(StreamOver(bytes)), 0, ComplianceMode::Tolerant);
  ASSERT_TRUE(reader.ReadNextAttribute());
  EXPECT_EQ(reader.InputLength(), std::nullopt);
  EXPECT_FALSE(reader.ReadNextAttribute());
  EXPECT_EQ(reader.ComplianceStatus(), ComplianceStatus::TruncatedStream);
}

TEST(TnefReader, CodePages) {
  struct Case {
    int32_t codepage;
    int32_t expected;
    ComplianceStatus status;
  };
  // The code page value is peeked at framing: 1251 is kept, while 12345 (unknown) and -5
  // (negative) fall back to 1252 with BadMessageCodepage.
  for (const Case& c : {Case{1251, 1251, ComplianceStatus::NoIssue}, Case{12345, 1252, ComplianceStatus::BadMessageCodepage},
                        Case{-5, 1252, ComplianceStatus::BadMessageCodepage}}) {
    SCOPED_TRACE(c.codepage);
    auto reader = Reader(TnefWriter().Header().Codepage(c.codepage).Build());
    ASSERT_TRUE(reader->ReadNextAttribute());
    EXPECT_EQ(reader->MessageCodepage(), c.expected);
    EXPECT_EQ(reader->ComplianceStatus(), c.status);
  }
  // An empty stream still constructs in tolerant mode, so the constructor's code page can be
  // checked: 0 becomes 1252 and 28591 stays as given.
  EXPECT_EQ(Reader({})->MessageCodepage(), 1252);
  EXPECT_EQ(TnefReader(StreamOver({}), 28591, ComplianceMode::Tolerant).MessageCodepage(), 28591);
}

TEST(TnefReader, EnforcingModeRaisesWithTheFlagAndText) {
  struct Case {
    const char* name;
    Platform::Bytes bytes;
    ComplianceStatus flag;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"signature", TnefWriter().Header(1).Build(), ComplianceStatus::BadSignature, "Invalid TNEF signature."},
      {"code page", TnefWriter().Header().Codepage(12345).Build(), ComplianceStatus::BadMessageCodepage,
       "Invalid message codepage: 12345"},
      {"version", TnefWriter().Header().Version(0x00020000).Build(), ComplianceStatus::BadVersion,
       "Invalid TNEF version: 131072"},
      {"checksum", Flip(Message(), 16), ComplianceStatus::BadAttributeChecksum, "Invalid attribute checksum."},
      {"truncated", {}, ComplianceStatus::TruncatedStream, "Truncated TNEF stream."},
  };
  // Each input raises at its first deviation, either in the constructor (signature, empty input)
  // or inside CountAttributes, so reaching ADD_FAILURE means nothing was raised. The code page and
  // version texts carry the formatted value. Index 16 is the same first-value byte flipped in
  // FramingOutcomes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      auto reader = Reader(c.bytes, ComplianceMode::Enforcing);
      CountAttributes(*reader);
      ADD_FAILURE() << "nothing raised";
    } catch (const RivUroraz::Exceptions::MRTnefException& e) {
      EXPECT_EQ(e.Error(), c.flag);
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.TypeName(), "RivUroraz.Exceptions.MRTnefException");
      // The exception must also be reachable as a FormatException.
      EXPECT_NE(dynamic_cast<const Platform::FormatException*>(&e), nullptr);
    }
  }
}

TEST(TnefReader, ArgumentChecks) {
  using TestSupport::ExpectedError;
  using TestSupport::Raises;
  using TestSupport::WithParameter;
  // Both arguments are invalid here; the null stream is checked first, so its exception wins.
  EXPECT_TRUE(Raises({"System.ArgumentNullException", WithParameter("Value cannot be null.", "inputStream")},
                     [] { TnefReader(nullptr, -1, ComplianceMode::Tolerant); }));
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException",
                      WithParameter("Specified argument was out of the range of valid values.", "defaultMessageCodepage")},
                     [] { TnefReader(StreamOver({}), -1, ComplianceMode::Tolerant); }));

  auto reader = Reader(TnefWriter().Header().Attribute(1, TnefWriter::Subject, TnefWriter::Text("subject")).Build());
  ASSERT_TRUE(reader->ReadNextAttribute());
  std::vector<uint8_t> buffer(4);
  const std::string range = "Specified argument was out of the range of valid values.";
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(range, "offset")},
                     [&] { reader->ReadAttributeRawValue(buffer, -1, 1); }));
  // Offset 4 equals the buffer's size and is rejected although count is 0.
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(range, "offset")},
                     [&] { reader->ReadAttributeRawValue(buffer, 4, 0); }));
  // Offset 1 leaves 3 elements, so a count of 4 does not fit.
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(range, "count")},
                     [&] { reader->ReadAttributeRawValue(buffer, 1, 4); }));
  // A value that is not a single flag is rejected even in tolerant mode; NoIssue is accepted and
  // leaves the status unchanged.
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(range, "error")},
                     [&] { reader->SetComplianceError(static_cast<ComplianceStatus>(3)); }));
  reader->SetComplianceError(ComplianceStatus::NoIssue);
  EXPECT_EQ(reader->ComplianceStatus(), ComplianceStatus::NoIssue);
}

TEST(TnefReader, RawValueReadsStopAtTheValueEnd) {
  auto reader = Reader(TnefWriter().Header().Attribute(1, TnefWriter::Subject, TnefWriter::Text("subject")).Build());
  ASSERT_TRUE(reader->ReadNextAttribute());
  std::vector<uint8_t> buffer(32);
  // Returns the whole 8-byte value although 32 were asked, because the count is clipped to the
  // value; its first 7 bytes are the text.
  EXPECT_EQ(reader->ReadAttributeRawValue(buffer, 0, 32), 8);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 7), "subject");
  // After the end of the value the read returns 0. Because every value byte went through the
  // checksum, the next call finds a match and then a clean end.
  EXPECT_EQ(reader->ReadAttributeRawValue(buffer, 0, 32), 0);
  EXPECT_FALSE(reader->ReadNextAttribute());
  EXPECT_EQ(reader->ComplianceStatus(), ComplianceStatus::NoIssue);
}

TEST(TnefReader, UseAfterDisposeRaisesAndTheInputIsDisposedOnce) {
  auto inner = StreamOver(Message());
  auto counting = std::make_shared<TestSupport::CountingStream>(inner);
  auto reader = std::make_unique<TnefReader>(counting, 0, ComplianceMode::Tolerant);
  // Two Dispose calls and the later destructor together reach the stream's Dispose once, and the
  // inner stream stops reading.
  reader->Dispose();
  reader->Dispose();
  EXPECT_EQ(counting->Calls(TestSupport::CountingStream::Member::Dispose), 1);
  EXPECT_FALSE(inner->CanRead());
  const TestSupport::ExpectedError disposed{"System.ObjectDisposedException",
                                            "Cannot access a disposed object.\nObject name: 'TnefReader'."};
  std::vector<uint8_t> buffer(4);
  EXPECT_TRUE(TestSupport::Raises(disposed, [&] { reader->ReadNextAttribute(); }));
  EXPECT_TRUE(TestSupport::Raises(disposed, [&] { reader->ReadInt32(); }));
  EXPECT_TRUE(TestSupport::Raises(disposed, [&] { reader->PeekInt32(); }));
  EXPECT_TRUE(TestSupport::Raises(disposed, [&] { reader->Seek(100); }));
  EXPECT_TRUE(TestSupport::Raises(disposed, [&] { reader->ReadAttributeRawValue(buffer, 0, 4); }));
  reader.reset();
  EXPECT_EQ(counting->Calls(TestSupport::CountingStream::Member::Dispose), 1);
}

// Values across the 4096-byte window: primitive reads, raw reads and seeks keep StreamOffset and the
// checksum exact however the input hands out its bytes.
TEST(TnefReader, StreamOffsetAcrossTheBufferBoundary) {
  // 12000 bytes holding 0..2999 as little-endian 32-bit integers, so the integer at value offset
  // 4k is k, which can be checked after any skip.
  Platform::Bytes value;
  for (int32_t i = 0; i < 3000; ++i) {
    for (int b = 0; b < 4; ++b) value.push_back(static_cast<uint8_t>(i >> (8 * b)));
  }
  const Platform::Bytes bytes =
      TnefWriter().Header().Attribute(1, TnefWriter::Subject, value).Attribute(1, TnefWriter::Subject, TnefWriter::Text("x")).Build();
  // At most 1 or 7 bytes per Read exercises the refill loop; 100000 lets one Read fill the whole
  // window.
  for (int32_t perRead : {1, 7, 100000}) {
    SCOPED_TRACE(perRead);
    TnefReader reader(std::make_shared<TestSupport::ShortReadStream>(StreamOver(bytes), perRead), 0, ComplianceMode::Tolerant);
    ASSERT_TRUE(reader.ReadNextAttribute());
    const int64_t start = reader.AttributeRawValueStreamOffset();
    // 15 = 6 header bytes + 1 level + 4 tag + 4 length.
    EXPECT_EQ(start, 15);
    // 1000 integers take 4000 bytes; when one Read fills the window, 81 of its 4096 bytes are
    // left, so the raw reads that follow cross a refill.
    for (int32_t i = 0; i < 1000; ++i) {
      ASSERT_EQ(reader.ReadInt32(), i);
      ASSERT_EQ(reader.StreamOffset(), start + 4 * (i + 1));
    }
    std::vector<uint8_t> chunk(1500);
    int64_t offset = reader.StreamOffset();
    // Each 1500-byte chunk is collected in a loop because one call may return fewer bytes;
    // chunk[0] is compared with the byte at the same value offset.
    for (int round = 0; round < 3; ++round) {
      int32_t got = 0;
      while (got < 1500) got += reader.ReadAttributeRawValue(chunk, got, 1500 - got);
      offset += 1500;
      ASSERT_EQ(reader.StreamOffset(), offset);
      EXPECT_EQ(chunk[0], value[static_cast<size_t>(offset - 1500 - start)]);
    }
    // Value offset 11000 holds integer 11000 / 4 = 2750, and PeekInt32 leaves the offset where
    // Seek put it.
    ASSERT_TRUE(reader.Seek(start + 11000));
    EXPECT_EQ(reader.PeekInt32(), 2750);
    EXPECT_EQ(reader.StreamOffset(), start + 11000);
    // The remaining 1000 value bytes are skipped and the checksum matches, since every byte,
    // whether read, copied or passed by Seek, was added exactly once.
    ASSERT_TRUE(reader.ReadNextAttribute());
    EXPECT_EQ(reader.ComplianceStatus(), ComplianceStatus::NoIssue);
    // The second value follows the first value's 12000 bytes, its 2 checksum bytes and the next
    // 9-byte attribute header.
    EXPECT_EQ(reader.AttributeRawValueStreamOffset(), start + 12000 + 2 + 9);
    EXPECT_FALSE(reader.ReadNextAttribute());
    EXPECT_EQ(reader.ComplianceStatus(), ComplianceStatus::NoIssue);
  }
}

TEST(TnefReader, PrimitiveReadsPastTheInputRaise) {
  // Only two bytes follow the header. The failed 4-byte read consumes nothing, so the 2-byte read
  // still gets them as 0x0201 in little-endian order, and then nothing is left.
  auto reader = Reader(TnefWriter().Header().Raw(Platform::Bytes{1, 2}).Build());
  EXPECT_THROW(reader->ReadInt32(), Platform::EndOfStreamException);
  EXPECT_EQ(reader->ReadInt16(), 0x0201);
  EXPECT_THROW(reader->ReadByte(), Platform::EndOfStreamException);
}

}  // namespace
