// A typed GoogleTest suite that checks what every Platform::Stream promises: argument checks of the
// array forms, reads at and after the end, seeking from each origin, targets before the beginning
// (also by overflow), zero-filled gaps, CopyTo through short reads, and the state after Dispose. It
// checks exception kinds and messages, which each stream supplies, so a stream whose wording is fixed
// elsewhere passes it as well as the platform's own.
//
// To run it over a stream, write a traits class and instantiate the suite in a test file:
//
//   struct MyStreamTraits {
//     // A stream holding `content`, positioned at 0. Called one or more times per test; the
//     // streams may borrow from this object, which lives as long as the test.
//     std::unique_ptr<Platform::Stream> Open(const Platform::Bytes& content);
//     static TestSupport::StreamContractProfile Profile();
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(MyStream, StreamContract, ::testing::Types<MyStreamTraits>);
//
// A writable stream must accept growth of at least kContractGrowth bytes past its content.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Bytes.h"
#include "platform/MemoryStream.h"
#include "platform/Stream.h"
#include "testing/ExpectedError.h"
#include "testing/ShortReadStream.h"

namespace TestSupport {

inline constexpr int64_t kContractGrowth = 64;

// What a stream raises for each failure the suite provokes.
struct StreamContractTexts {
  ExpectedError readNegativeOffset;   // Read(buffer, -1, 1)
  ExpectedError readNegativeCount;    // Read(buffer, 0, -1)
  ExpectedError readPastEnd;          // offset + count beyond the buffer
  ExpectedError writeNegativeOffset;  // the same three for Write(buffer, offset, count)
  ExpectedError writeNegativeCount;
  ExpectedError writePastEnd;
  ExpectedError seekBeforeBegin;      // a negative or overflowing Seek target
  ExpectedError seekInvalidOrigin;    // SeekOrigin 3
  ExpectedError negativeLength;       // SetLength(-1)
  ExpectedError notWritable;          // Write, WriteByte, SetLength on a stream that cannot write
  ExpectedError disposed;             // any member after Dispose that does not answer
};

// Which members still answer after Dispose, and what the capability tests say then. Members not
// listed (reads, writes, Seek, SetPosition, SetLength, CopyTo) must raise `disposed`.
struct DisposedProfile {
  bool lengthAnswers = false;    // Length() still gives the length it had
  bool positionAnswers = false;  // Position() still gives the position it had
  bool flushAnswers = false;     // Flush() does nothing instead of raising
  bool canRead = false;
  bool canSeek = false;
  bool canWrite = false;
};

struct StreamContractProfile {
  bool canWrite = true;
  // Bytes between the old end and a far write, or added by SetLength, read as zeros.
  bool gapsReadAsZero = true;
  StreamContractTexts texts;
  DisposedProfile disposed;
};

// Distinct, recognisable bytes: pattern[i] = (i * 7 + 3) mod 251.
inline Platform::Bytes ContractPattern(size_t size, uint8_t salt = 0) {
  Platform::Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<uint8_t>((i * 7 + 3 + salt) % 251);
  }
  return bytes;
}

// Reads from the current position until a read returns 0.
inline Platform::Bytes ReadToEnd(Platform::Stream& stream) {
  Platform::Bytes result;
  uint8_t chunk[97];
  for (int32_t read; (read = stream.Read(chunk)) > 0;) {
    result.insert(result.end(), chunk, chunk + read);
  }
  return result;
}

// The whole content, read from position 0.
inline Platform::Bytes ContentOf(Platform::Stream& stream) {
  stream.SetPosition(0);
  return ReadToEnd(stream);
}

template <typename Traits>
class StreamContract : public ::testing::Test {
 protected:
  static constexpr size_t kSize = 10;

  std::unique_ptr<Platform::Stream> Open(const Platform::Bytes& content) { return traits_.Open(content); }
  std::unique_ptr<Platform::Stream> OpenPattern() { return Open(ContractPattern(kSize)); }
  static const StreamContractProfile& Profile() {
    static const StreamContractProfile profile = Traits::Profile();
    return profile;
  }
  static const StreamContractTexts& Texts() { return Profile().texts; }

  Traits traits_;
};

TYPED_TEST_SUITE_P(StreamContract);

TYPED_TEST_P(StreamContract, ArrayFormsCheckTheirArguments) {
  const StreamContractTexts& texts = this->Texts();
  auto stream = this->OpenPattern();
  Platform::Bytes buffer(4, 0xEE);
  struct Case {
    int32_t offset;
    int32_t count;
    const ExpectedError& read;
    const ExpectedError& write;
  };
  const Case cases[] = {
      {-1, 1, texts.readNegativeOffset, texts.writeNegativeOffset},
      {INT32_MIN, 0, texts.readNegativeOffset, texts.writeNegativeOffset},
      {-1, -1, texts.readNegativeOffset, texts.writeNegativeOffset},
      {0, -1, texts.readNegativeCount, texts.writeNegativeCount},
      {0, 5, texts.readPastEnd, texts.writePastEnd},
      {2, 3, texts.readPastEnd, texts.writePastEnd},
      {5, 0, texts.readPastEnd, texts.writePastEnd},         // offset past the buffer's end
      {INT32_MAX, 1, texts.readPastEnd, texts.writePastEnd},  // would wrap in size_t arithmetic
      {1, INT32_MAX, texts.readPastEnd, texts.writePastEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << ", count " << c.count);
    EXPECT_TRUE(Raises(c.read, [&] { stream->Read(buffer, c.offset, c.count); }));
    EXPECT_TRUE(Raises(c.write, [&] { stream->Write(buffer, c.offset, c.count); }));
  }
  EXPECT_EQ(buffer, Platform::Bytes(4, 0xEE));
  EXPECT_EQ(stream->Position(), 0);

  // Empty requests, also at the buffer's end and over an empty span, are valid.
  EXPECT_EQ(stream->Read(std::span<uint8_t>(), 0, 0), 0);
  EXPECT_EQ(stream->Read(buffer, 4, 0), 0);
  if (this->Profile().canWrite) {
    stream->Write(std::span<const uint8_t>(), 0, 0);
    stream->Write(buffer, 4, 0);
  }
  EXPECT_EQ(stream->Position(), 0);
  EXPECT_EQ(ContentOf(*stream), ContractPattern(this->kSize));

  // The array form fills the buffer from offset on.
  stream->SetPosition(0);
  int32_t read = stream->Read(buffer, 1, 3);
  ASSERT_GE(read, 1);
  ASSERT_LE(read, 3);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_TRUE(std::equal(buffer.begin() + 1, buffer.begin() + 1 + read, ContractPattern(this->kSize).begin()));
}

TYPED_TEST_P(StreamContract, ReadsAtAndAfterTheEnd) {
  auto stream = this->OpenPattern();
  EXPECT_EQ(stream->Length(), 10);
  Platform::Bytes all(25, 0);
  int32_t total = 0;
  for (int32_t read; (read = stream->Read(std::span<uint8_t>(all).subspan(static_cast<size_t>(total)))) > 0;) {
    total += read;
  }
  EXPECT_EQ(total, 10) << "a read asking for more than remains delivers exactly the rest";
  EXPECT_EQ(stream->Position(), 10);
  EXPECT_EQ(stream->ReadByte(), -1);
  EXPECT_EQ(stream->Read(all), 0);

  EXPECT_EQ(stream->Seek(5, Platform::SeekOrigin::End), 15);
  EXPECT_EQ(stream->Read(all), 0);
  EXPECT_EQ(stream->ReadByte(), -1);
  EXPECT_EQ(stream->Position(), 15);
  EXPECT_EQ(stream->Length(), 10);

  stream->SetPosition(3);
  std::array<uint8_t, 8> tooFar{};
  EXPECT_TRUE(Raises({"System.IO.EndOfStreamException", "Unable to read beyond the end of the stream."},
                     [&] { stream->ReadExactly(tooFar); }));
}

TYPED_TEST_P(StreamContract, ReadByteWalksTheContent) {
  auto stream = this->OpenPattern();
  Platform::Bytes bytes;
  for (int32_t value; (value = stream->ReadByte()) >= 0;) {
    bytes.push_back(static_cast<uint8_t>(value));
  }
  EXPECT_EQ(bytes, ContractPattern(this->kSize));
}

TYPED_TEST_P(StreamContract, SeeksFromEachOrigin) {
  const Platform::Bytes pattern = ContractPattern(this->kSize);
  auto stream = this->OpenPattern();
  EXPECT_EQ(stream->Seek(3, Platform::SeekOrigin::Begin), 3);
  EXPECT_EQ(stream->Seek(2, Platform::SeekOrigin::Current), 5);
  EXPECT_EQ(stream->ReadByte(), pattern[5]);
  EXPECT_EQ(stream->Seek(-1, Platform::SeekOrigin::End), 9);
  EXPECT_EQ(stream->ReadByte(), pattern[9]);
  EXPECT_EQ(stream->Seek(-4, Platform::SeekOrigin::Current), 6);
  EXPECT_EQ(stream->Position(), 6);
  stream->SetPosition(2);
  EXPECT_EQ(stream->Position(), 2);
  EXPECT_EQ(stream->ReadByte(), pattern[2]);

  EXPECT_TRUE(Raises(this->Texts().seekInvalidOrigin, [&] { stream->Seek(0, static_cast<Platform::SeekOrigin>(3)); }));
  EXPECT_EQ(stream->Position(), 3);
}

TYPED_TEST_P(StreamContract, TargetsBeforeTheBeginningLeaveThePosition) {
  auto stream = this->OpenPattern();
  stream->SetPosition(4);
  struct Case {
    int64_t offset;
    Platform::SeekOrigin origin;
  };
  const Case cases[] = {
      {-1, Platform::SeekOrigin::Begin},       {-5, Platform::SeekOrigin::Current},
      {-11, Platform::SeekOrigin::End},        {INT64_MIN, Platform::SeekOrigin::Current},
      {INT64_MAX, Platform::SeekOrigin::Current},  // 4 + INT64_MAX overflows
      {INT64_MAX, Platform::SeekOrigin::End},      // 10 + INT64_MAX overflows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << ", origin " << static_cast<int>(c.origin));
    EXPECT_TRUE(Raises(this->Texts().seekBeforeBegin, [&] { stream->Seek(c.offset, c.origin); }));
    EXPECT_EQ(stream->Position(), 4);
  }
  EXPECT_EQ(stream->ReadByte(), ContractPattern(this->kSize)[4]);
}

TYPED_TEST_P(StreamContract, WritesOverwriteAndExtendOrAreRefused) {
  auto stream = this->OpenPattern();
  Platform::Bytes expected = ContractPattern(this->kSize);
  const uint8_t middle[] = {0xA1, 0xA2, 0xA3};
  if (!this->Profile().canWrite) {
    const ExpectedError& refused = this->Texts().notWritable;
    EXPECT_FALSE(stream->CanWrite());
    EXPECT_TRUE(Raises(refused, [&] { stream->Write(middle); }));
    EXPECT_TRUE(Raises(refused, [&] { stream->Write(middle, 0, 3); }));
    EXPECT_TRUE(Raises(refused, [&] { stream->WriteByte(1); }));
    EXPECT_TRUE(Raises(refused, [&] { stream->SetLength(3); }));
    EXPECT_EQ(stream->Position(), 0);
    EXPECT_EQ(ContentOf(*stream), expected);
    return;
  }
  EXPECT_TRUE(stream->CanWrite());
  stream->SetPosition(2);
  stream->Write(middle);
  EXPECT_EQ(stream->Position(), 5);
  std::copy(std::begin(middle), std::end(middle), expected.begin() + 2);

  stream->Seek(-1, Platform::SeekOrigin::End);
  const uint8_t tail[] = {0xB1, 0xB2, 0xB3, 0xB4};
  stream->Write(tail, 1, 3);
  stream->WriteByte(0xC1);
  expected.resize(9);
  expected.insert(expected.end(), {0xB2, 0xB3, 0xB4, 0xC1});
  EXPECT_EQ(stream->Position(), 13);
  EXPECT_EQ(stream->Length(), 13);
  stream->Flush();
  EXPECT_EQ(ContentOf(*stream), expected);
}

TYPED_TEST_P(StreamContract, GapsReadAsZeros) {
  if (!this->Profile().canWrite || !this->Profile().gapsReadAsZero) {
    GTEST_SKIP() << "the stream does not write or does not clear gaps";
  }
  auto stream = this->OpenPattern();
  // A far write leaves zeros between the old end and the new bytes.
  stream->SetPosition(15);
  const uint8_t far[] = {0xD1, 0xD2};
  stream->Write(far);
  EXPECT_EQ(stream->Length(), 17);
  Platform::Bytes expected = ContractPattern(this->kSize);
  expected.resize(15, 0);
  expected.insert(expected.end(), {0xD1, 0xD2});
  EXPECT_EQ(ContentOf(*stream), expected);

  // Shrinking and growing again never brings the old bytes back.
  stream->SetLength(4);
  EXPECT_EQ(stream->Length(), 4);
  stream->SetLength(20);
  EXPECT_EQ(stream->Length(), 20);
  expected.resize(4);
  expected.resize(20, 0);
  EXPECT_EQ(ContentOf(*stream), expected);
}

TYPED_TEST_P(StreamContract, SetLengthRefusesNegativeValues) {
  auto stream = this->OpenPattern();
  EXPECT_TRUE(Raises(this->Texts().negativeLength, [&] { stream->SetLength(-1); }));
  EXPECT_EQ(stream->Length(), 10);
}

TYPED_TEST_P(StreamContract, CopyToDeliversTheRestThroughShortReads) {
  const Platform::Bytes pattern = ContractPattern(this->kSize);
  auto stream = this->OpenPattern();
  stream->SetPosition(3);
  ShortReadStream oneByteReads(*stream);
  Platform::MemoryStream sink;
  oneByteReads.CopyTo(sink, 4);
  EXPECT_EQ(sink.ToArray(), Platform::Bytes(pattern.begin() + 3, pattern.end()));

  stream->SetPosition(0);
  Platform::MemoryStream whole;
  stream->CopyTo(whole, 7);
  EXPECT_EQ(whole.ToArray(), pattern);

  if (this->Profile().canWrite) {
    // And as a destination: a source that delivers one byte per read.
    const Platform::Bytes incoming = ContractPattern(50, 9);
    Platform::MemoryStream source(std::make_shared<const Platform::Bytes>(incoming));
    ShortReadStream trickle(source);
    stream->SetPosition(0);
    trickle.CopyTo(*stream, 16);
    EXPECT_EQ(stream->Length(), 50);
    EXPECT_EQ(ContentOf(*stream), incoming);
  }
}

TYPED_TEST_P(StreamContract, DisposeFollowsTheProfile) {
  const StreamContractProfile& profile = this->Profile();
  const ExpectedError& disposed = profile.texts.disposed;
  auto stream = this->OpenPattern();
  stream->SetPosition(6);
  stream->Dispose();
  stream->Dispose();
  stream->Close();

  EXPECT_EQ(stream->CanRead(), profile.disposed.canRead);
  EXPECT_EQ(stream->CanSeek(), profile.disposed.canSeek);
  EXPECT_EQ(stream->CanWrite(), profile.disposed.canWrite);
  if (profile.disposed.lengthAnswers) {
    EXPECT_EQ(stream->Length(), 10);
  } else {
    EXPECT_TRUE(Raises(disposed, [&] { stream->Length(); }));
  }
  if (profile.disposed.positionAnswers) {
    EXPECT_EQ(stream->Position(), 6);
  } else {
    EXPECT_TRUE(Raises(disposed, [&] { stream->Position(); }));
  }
  if (profile.disposed.flushAnswers) {
    stream->Flush();
  } else {
    EXPECT_TRUE(Raises(disposed, [&] { stream->Flush(); }));
  }

  Platform::Bytes buffer(4);
  Platform::MemoryStream sink;
  EXPECT_TRUE(Raises(disposed, [&] { stream->Read(buffer); }));
  EXPECT_TRUE(Raises(disposed, [&] { stream->Read(buffer, 0, 4); }));
  EXPECT_TRUE(Raises(disposed, [&] { stream->ReadByte(); }));
  EXPECT_TRUE(Raises(disposed, [&] { stream->Write(buffer); }));
  EXPECT_TRUE(Raises(disposed, [&] { stream->Write(buffer, 0, 4); }));
  EXPECT_TRUE(Raises(disposed, [&] { stream->WriteByte(1); }));
  EXPECT_TRUE(Raises(disposed, [&] { stream->Seek(0, Platform::SeekOrigin::Begin); }));
  EXPECT_TRUE(Raises(disposed, [&] { stream->SetPosition(0); }));
  EXPECT_TRUE(Raises(disposed, [&] { stream->SetLength(0); }));
  EXPECT_TRUE(Raises(disposed, [&] { stream->CopyTo(sink); }));
}

REGISTER_TYPED_TEST_SUITE_P(StreamContract, ArrayFormsCheckTheirArguments, ReadsAtAndAfterTheEnd,
                            ReadByteWalksTheContent, SeeksFromEachOrigin, TargetsBeforeTheBeginningLeaveThePosition,
                            WritesOverwriteAndExtendOrAreRefused, GapsReadAsZeros,
                            SetLengthRefusesNegativeValues, CopyToDeliversTheRestThroughShortReads,
                            DisposeFollowsTheProfile);

}  // namespace TestSupport
