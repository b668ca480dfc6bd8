/*
 * Tests reading compound-file streams through CfbStream, using images built in memory by
 * CompoundFileWriter and opened with RootStorage::Open. Each test opens a named stream and checks
 * one kind of behaviour: content around the 64-, 512- and 4096-byte boundaries, seeking and its
 * failures, argument checks on the array forms, refused writes, damaged or short chains, and sizes
 * at the edges of the 64-bit range. Streams under 4096 bytes read through a MiniFatStream delegate
 * and larger ones through the FAT delegate, and IsMini tells the two apart. The traits at the end
 * plug CfbStream into the shared StreamContract typed suite, once over a read-only file and once
 * over writable and transacted files.
 */
#include "storage/CfbStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/MemoryStream.h"
#include "platform/Wordings.h"
#include "storage/FatStream.h"
#include "storage/MiniFatStream.h"
#include "storage/RootStorage.h"
#include "testing/CompoundFileWriter.h"
#include "testing/ExpectedError.h"
#include "testing/ForwardingStream.h"
#include "testing/ShortReadStream.h"
#include "testing/StreamContract.h"

namespace {

using Platform::Bytes;
using Platform::SeekOrigin;
using TestSupport::CompoundFileImage;
using TestSupport::CompoundFileWriter;
using TestSupport::EntryField;
using TestSupport::ExpectedError;
using TestSupport::Raises;
using TestSupport::WithParameter;
namespace Wordings = Platform::Wordings;

// Shared by the damaged-chain and over-range tests; both expect this one wording whenever a read
// needs a sector the chain does not have.
const ExpectedError kChainTooShort{"Cfb.FileFormatException", "The FAT chain was shorter than the stream length."};
const ExpectedError kSeekBeforeBegin{"System.IO.IOException", Wordings::SeekBeforeBegin};

// Gives byte values 0..252 from the index and the salt, so streams built with different salts
// differ and a read that returns another stream's bytes fails the equality check.
Bytes Pattern(size_t size, uint8_t salt) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 31 + salt) % 253);
  return bytes;
}

// Copies from the current position, not from zero, so callers rewind first when they want the
// whole stream; bufferSize sets the chunk each read is asked for.
Bytes CopyAll(Platform::Stream& stream, int32_t bufferSize) {
  Platform::MemoryStream sink;
  stream.CopyTo(sink, bufferSize);
  return sink.ToArray();
}

// True only when the stream's delegate is a MiniFatStream; the pointer form of dynamic_cast gives
// null, and so false, for the FAT delegate.
bool IsMini(const Cfb::CfbStream& stream) { return dynamic_cast<const Cfb::MiniFatStream*>(&stream.Inner()); }

TEST(CfbStream, ReadsStreamsAroundTheSectorAndCutOffSizes) {
  // The sizes sit on either side of 64 (one mini sector), 512 (a version-3 sector) and 4096 (a
  // version-4 sector and the mini-stream cut-off).
  const size_t sizes[] = {0, 63, 64, 65, 511, 513, 4095, 4096, 4097, 10000};
  for (int version : {3, 4}) {
    CompoundFileWriter writer(version);
    writer.SetPlacement(CompoundFileWriter::Placement::Shuffled, 3);
    for (size_t size : sizes) {
      writer.Root().AddStream("S" + std::to_string(size), Pattern(size, static_cast<uint8_t>(size)));
    }
    auto root = Cfb::RootStorage::Open(writer.Build().OpenStream());
    for (size_t size : sizes) {
      SCOPED_TRACE(testing::Message() << "version " << version << ", " << size << " bytes");
      const Bytes expected = Pattern(size, static_cast<uint8_t>(size));
      auto stream = root->OpenStream("S" + std::to_string(size));
      EXPECT_EQ(stream->Length(), static_cast<int64_t>(size));
      // The cut-off is strict: 4095 bytes stay in the mini stream, while 4096 and above go to the
      // FAT.
      EXPECT_EQ(IsMini(*stream), size < 4096);
      // Buffers from 1 byte up to 81920 bytes are smaller and larger than any sector, so the
      // copies cross sector boundaries at many offsets.
      for (int32_t bufferSize : {1, 7, 64, 4096, 81920}) {
        stream->SetPosition(0);
        EXPECT_EQ(CopyAll(*stream, bufferSize), expected) << bufferSize;
      }
      EXPECT_EQ(stream->Position(), static_cast<int64_t>(size));
      if (size > 70) {
        // A read asking for more than remains returns exactly the rest.
        stream->SetPosition(static_cast<int64_t>(size) - 70);
        Bytes buffer(100, 0xEE);
        EXPECT_EQ(stream->Read(buffer, 0, 100), 70);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 70, expected.end() - 70));
        // Only the returned count is written, so the sentinel byte right after it must survive.
        EXPECT_EQ(buffer[70], 0xEE);
        EXPECT_EQ(stream->Read(buffer, 0, 100), 0);
        EXPECT_EQ(stream->ReadByte(), -1);
      }
    }
  }
}

TEST(CfbStream, SeeksAndKeepsThePositionOnFailure) {
  CompoundFileWriter writer(3);
  writer.Root().AddStream("Hundred", Pattern(100, 1));
  writer.Root().AddStream("Ten", Pattern(10, 2));
  writer.Root().AddStream("Large", Pattern(5000, 3));
  auto root = Cfb::RootStorage::Open(writer.Build().OpenStream());
  auto hundred = root->OpenStream("Hundred");
  // From End, -1 on a 100-byte stream gives 100 - 1 = 99, the last byte.
  EXPECT_EQ(hundred->Seek(-1, SeekOrigin::End), 99);
  EXPECT_EQ(hundred->ReadByte(), Pattern(100, 1)[99]);
  // 100 - 101 = -1 is before the start; the failed seek leaves the position at 100, where the
  // ReadByte above moved it.
  EXPECT_TRUE(Raises(kSeekBeforeBegin, [&] { hundred->Seek(-101, SeekOrigin::End); }));
  EXPECT_EQ(hundred->Position(), 100);

  auto ten = root->OpenStream("Ten");
  // Seeking past the end is allowed and is not clamped; a read there returns 0 and leaves the
  // position at 50.
  EXPECT_EQ(ten->Seek(50, SeekOrigin::Begin), 50);
  Bytes buffer(8);
  EXPECT_EQ(ten->Read(buffer), 0);
  EXPECT_EQ(ten->Position(), 50);

  // Hundred reads through the mini delegate and Large through the FAT delegate, so both get the
  // same checks.
  for (auto stream : {hundred, root->OpenStream("Large")}) {
    SCOPED_TRACE(stream->Length());
    stream->SetPosition(4);
    // Each offset, added to position 4 or to the length, either overflows int64 (for example max +
    // 4) or lands below zero; both must be reported as a seek before the start, with the position
    // kept.
    const std::pair<int64_t, SeekOrigin> overflowing[] = {
        {std::numeric_limits<int64_t>::max(), SeekOrigin::Current},
        {std::numeric_limits<int64_t>::min(), SeekOrigin::Current},
        {std::numeric_limits<int64_t>::max(), SeekOrigin::End},
        {-1, SeekOrigin::Begin},
    };
    for (const auto& [offset, origin] : overflowing) {
      EXPECT_TRUE(Raises(kSeekBeforeBegin, [&] { stream->Seek(offset, origin); }));
      EXPECT_EQ(stream->Position(), 4);
    }
    EXPECT_TRUE(Raises(kSeekBeforeBegin, [&] { stream->SetPosition(-1); }));
    // A far target from Begin does not overflow, so it is accepted as given, and a read there
    // finds nothing.
    EXPECT_EQ(stream->Seek(std::numeric_limits<int64_t>::max(), SeekOrigin::Begin), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(stream->ReadByte(), -1);
  }
  // The two delegates word an unknown origin differently.
  EXPECT_TRUE(Raises({"System.ArgumentException", WithParameter("Invalid seek origin.", "origin")},
                     [&] { hundred->Seek(0, static_cast<SeekOrigin>(3)); }));
  EXPECT_TRUE(Raises({"System.ArgumentException", WithParameter("Invalid seek origin", "origin")},
                     [&] { root->OpenStream("Large")->Seek(0, static_cast<SeekOrigin>(7)); }));
}

TEST(CfbStream, ArrayFormsCheckTheirArgumentsBeforeAnythingElse) {
  CompoundFileWriter writer(3);
  writer.Root().AddStream("Data", Pattern(100, 1));
  auto root = Cfb::RootStorage::Open(writer.Build().OpenStream());
  auto stream = root->OpenStream("Data");
  // Only a negative offset gets its own message; every other bad offset and count pair shares
  // InvalidOffLen.
  const ExpectedError negativeOffset{"System.ArgumentOutOfRangeException",
                                     WithParameter("Offset must be a non-negative number.", "offset")};
  const ExpectedError outOfBounds{"System.ArgumentException", Wordings::InvalidOffLen};
  struct Case {
    int32_t offset;
    int32_t count;
    const ExpectedError& expected;
  };
  // With a 4-byte buffer, {0, 5} runs past the end, {max, 1} pushes offset plus count beyond the
  // int32 range, and {1, min} gives a huge negative count.
  const Case cases[] = {
      {-1, 1, negativeOffset},  {0, -1, outOfBounds}, {0, 5, outOfBounds},
      {5, 0, outOfBounds},      // the offset lies past the buffer's end
      {6, 1, outOfBounds},      {std::numeric_limits<int32_t>::max(), 1, outOfBounds},
      {1, std::numeric_limits<int32_t>::min(), outOfBounds},
  };
  Bytes buffer(4, 0xEE);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << ", " << c.count);
    EXPECT_TRUE(Raises(c.expected, [&] { stream->Read(buffer, c.offset, c.count); }));
    // Write checks its arguments before it refuses the read-only stream, so it raises the same
    // argument errors as Read.
    EXPECT_TRUE(Raises(c.expected, [&] { stream->Write(buffer, c.offset, c.count); }));
  }
  // The failed calls wrote nothing into the buffer and did not move the position.
  EXPECT_EQ(buffer, Bytes(4, 0xEE));
  EXPECT_EQ(stream->Position(), 0);
  // An offset equal to the buffer's length is valid when the count is zero.
  EXPECT_EQ(stream->Read(buffer, 4, 0), 0);
}

TEST(CfbStream, IsReadOnlyOverAStreamThatCannotWrite) {
  CompoundFileWriter writer(3);
  writer.Root().AddStream("Data", Pattern(100, 1));
  auto root = Cfb::RootStorage::Open(writer.Build().OpenStream());
  auto stream = root->OpenStream("Data");
  const ExpectedError refused{"System.NotSupportedException", "Stream does not support writing."};
  const uint8_t bytes[] = {1, 2, 3};
  // A root opened over the image's stream without flags gives streams that cannot be written.
  EXPECT_FALSE(stream->CanWrite());
  EXPECT_TRUE(Raises(refused, [&] { stream->Write(bytes); }));
  EXPECT_TRUE(Raises(refused, [&] { stream->Write(bytes, 0, 3); }));
  EXPECT_TRUE(Raises(refused, [&] { stream->WriteByte(1); }));
  EXPECT_TRUE(Raises(refused, [&] { stream->SetLength(10); }));
  // A negative length is reported as a bad argument rather than as unsupported, so the argument
  // check runs before the write check.
  EXPECT_TRUE(Raises({"System.ArgumentOutOfRangeException", WithParameter(Wordings::NeedNonNegative, "value")},
                     [&] { stream->SetLength(-1); }));
  // Flush is allowed on the read-only stream and leaves the length unchanged.
  stream->Flush();
  EXPECT_EQ(stream->Length(), 100);
}

TEST(CfbStream, AShortChainFailsWhenTheMissingSectorIsNeeded) {
  struct Case {
    const char* what;
    std::function<void(CompoundFileImage&, const TestSupport::CompoundFileLayout::Entry&)> damage;
    size_t delivered;
    bool fails;
  };
  // Large holds ten 512-byte sectors. Ending the chain at sectors[8] leaves 9 × 512 = 4608 bytes
  // before the error. A link from sectors[5] to sector 5000 leaves 6 × 512 = 3072 bytes. Cutting
  // 100 bytes into sectors[7] leaves 7 × 512 + 100 = 3684 bytes.
  const std::vector<Case> cases = {
      {"chain ends one sector early", [](auto& f, const auto& e) { f.SetFatEntry(e.sectors[8], 0xFFFFFFFE); }, 4608,
       true},
      {"link to a sector past the end of the file", [](auto& f, const auto& e) { f.SetFatEntry(e.sectors[5], 5000); },
       3072, false},
      {"file cut inside the stream", [](auto& f, const auto& e) { f.Truncate(f.layout.SectorOffset(e.sectors[7]) + 100); },
       3684, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompoundFileWriter writer(3);
    writer.Root().AddStream("Large", Pattern(5000, 9));  // ten sectors, the last in the file
    CompoundFileImage file = writer.Build();
    c.damage(file, file.layout.Find("Root Entry/Large"));
    auto stream = Cfb::RootStorage::Open(file.OpenStream())->OpenStream("Large");
    Platform::MemoryStream sink;
    // Only an early end of chain raises; a link past the file and a truncated file both stop the
    // copy quietly, and the amount delivered is checked in every case.
    if (c.fails) {
      EXPECT_TRUE(Raises(kChainTooShort, [&] { stream->CopyTo(sink, 512); }));
    } else {
      stream->CopyTo(sink, 512);
    }
    const Bytes expected = Pattern(5000, 9);
    EXPECT_EQ(sink.ToArray(), Bytes(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(c.delivered)));
    // The position moves by exactly the bytes delivered, even when the copy raised.
    EXPECT_EQ(stream->Position(), static_cast<int64_t>(c.delivered));
  }
}

TEST(CfbStream, MiniSectorsBeyondTheMiniStreamReadShort) {
  CompoundFileWriter writer(3);
  writer.Root().AddStream("A", Pattern(100, 1));  // mini sectors 0, 1
  writer.Root().AddStream("B", Pattern(100, 2));  // mini sectors 2, 3
  CompoundFileImage file = writer.Build();
  file.SetEntryField(0, EntryField::SizeLow, 160);  // the mini stream ends inside mini sector 2
  auto root = Cfb::RootStorage::Open(file.OpenStream());
  EXPECT_EQ(CopyAll(*root->OpenStream("A"), 4096), Pattern(100, 1));
  const Bytes b = Pattern(100, 2);
  // B starts at mini-stream offset 128, so a mini stream of 160 bytes leaves it 160 - 128 = 32
  // readable bytes.
  EXPECT_EQ(CopyAll(*root->OpenStream("B"), 4096), Bytes(b.begin(), b.begin() + 32));
}

TEST(CfbStream, ABaseStreamDeliveringOneBytePerReadLosesNothing) {
  CompoundFileWriter writer(3);
  writer.SetPlacement(CompoundFileWriter::Placement::Shuffled, 5);
  writer.Root().AddStream("Small", Pattern(1000, 1));
  writer.Root().AddStorage("Sub").AddStream("Large", Pattern(6000, 2));
  // The base stream hands back one byte per read, so every sector read has to loop until its
  // buffer is full.
  auto trickle = std::make_shared<TestSupport::ShortReadStream>(writer.Build().OpenStream(), 1);
  auto root = Cfb::RootStorage::Open(trickle);
  // Copy buffers of 300 and 700 bytes do not line up with mini sectors or sectors.
  EXPECT_EQ(CopyAll(*root->OpenStream("Small"), 300), Pattern(1000, 1));
  EXPECT_EQ(CopyAll(*root->OpenStorage("Sub")->OpenStream("Large"), 700), Pattern(6000, 2));
}

TEST(CfbStream, Version4SizesAtTheEdgesOfTheRangeNeverReadOtherData) {
  CompoundFileWriter writer(4);
  writer.Root().AddStream("Huge", Pattern(5000, 1));  // two sectors
  writer.Root().AddStream("Negative", Pattern(100, 2));
  writer.Root().AddStream("Other", Pattern(9000, 3));
  CompoundFileImage file = writer.Build();
  const uint32_t huge = file.layout.Find("Root Entry/Huge").id;
  const uint32_t negative = file.layout.Find("Root Entry/Negative").id;
  // The low and high halves combine to int64 max as Huge's length, while its chain still covers
  // only two sectors.
  file.SetEntryField(huge, EntryField::SizeLow, 0xFFFFFFFF);
  file.SetEntryField(huge, EntryField::SizeHigh, 0x7FFFFFFF);
  // With only the top bit set in the high half, Negative's length becomes int64 min.
  file.SetEntryField(negative, EntryField::SizeLow, 0);
  file.SetEntryField(negative, EntryField::SizeHigh, 0x80000000);
  auto root = Cfb::RootStorage::Open(file.OpenStream());

  auto stream = root->OpenStream("Huge");
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(stream->Length(), kMax);
  Platform::MemoryStream sink;
  EXPECT_TRUE(Raises(kChainTooShort, [&] { stream->CopyTo(sink, 4096); }));
  Bytes expected = Pattern(5000, 1);
  expected.resize(8192, 0);  // its own two sectors, padding included
  EXPECT_EQ(sink.ToArray(), expected);
  Bytes buffer(16, 0xEE);
  // kMax - 10 lies near the end; 4096 × 0xFFFFFFFF is sector index 0xFFFFFFFF; 4096 × 0x100000001
  // is an index whose low 32 bits equal 1, one of the stream's own sectors; 8192 is the first byte
  // past the chain. Each read must raise and keep its position.
  for (int64_t position : {kMax - 10, int64_t{4096} * 0xFFFFFFFF, int64_t{4096} * 0x100000001, int64_t{8192}}) {
    SCOPED_TRACE(position);
    stream->SetPosition(position);
    EXPECT_TRUE(Raises(kChainTooShort, [&] { stream->Read(buffer); }));
    EXPECT_EQ(stream->Position(), position);
  }
  // None of the failed reads copied anything into the buffer.
  EXPECT_EQ(buffer, Bytes(16, 0xEE));
  // At exactly Length nothing remains, so the read returns 0 without needing a sector.
  stream->SetPosition(kMax);
  EXPECT_EQ(stream->Read(buffer), 0);

  auto below = root->OpenStream("Negative");
  EXPECT_EQ(below->Length(), std::numeric_limits<int64_t>::min());
  // With a negative length nothing is readable, so both forms of read report the end at once.
  EXPECT_EQ(below->Read(buffer), 0);
  EXPECT_EQ(below->ReadByte(), -1);
  // Offsets from End are added to the negative length and fall before the start, and the position
  // stays at 0.
  EXPECT_TRUE(Raises(kSeekBeforeBegin, [&] { below->Seek(0, SeekOrigin::End); }));
  EXPECT_TRUE(Raises(kSeekBeforeBegin, [&] { below->Seek(-1, SeekOrigin::End); }));
  EXPECT_EQ(below->Position(), 0);
}

// The stream contract over a small stream of a compound file.
struct CfbStreamTraits {
  // Builds a fresh version-3 file for each content. roots keeps each RootStorage alive for the
  // traits' lifetime, because the returned forwarding wrapper holds only the stream.
  std::unique_ptr<Platform::Stream> Open(const Bytes& content) {
    CompoundFileWriter writer(3);
    writer.Root().AddStream("Contract", content);
    auto root = Cfb::RootStorage::Open(writer.Build().OpenStream());
    roots.push_back(root);
    return std::make_unique<TestSupport::ForwardingStream>(
        std::shared_ptr<Platform::Stream>(root->OpenStream("Contract")));
  }
  static TestSupport::StreamContractProfile Profile() {
    const ExpectedError negativeOffset{"System.ArgumentOutOfRangeException",
                                       WithParameter("Offset must be a non-negative number.", "offset")};
    const ExpectedError outOfBounds{"System.ArgumentException", Wordings::InvalidOffLen};
    TestSupport::StreamContractProfile profile;
    profile.canWrite = false;
    // The expected wordings for the contract's error checks; some entries repeat because several
    // checks share one wording.
    profile.texts = {
        negativeOffset,
        outOfBounds,
        outOfBounds,
        negativeOffset,
        outOfBounds,
        outOfBounds,
        kSeekBeforeBegin,
        {"System.ArgumentException", WithParameter("Invalid seek origin.", "origin")},
        {"System.ArgumentOutOfRangeException", WithParameter(Wordings::NeedNonNegative, "value")},
        {"System.NotSupportedException", Wordings::StreamNoWrite},
        {"System.ObjectDisposedException", "Cannot access a disposed object.\nObject name: 'Cfb.CfbStream'."},
    };
    // After disposal, length and position still answer and the capability flags keep their values,
    // but Flush does not answer.
    profile.disposed = {/*lengthAnswers=*/true, /*positionAnswers=*/true, /*flushAnswers=*/false,
                        /*canRead=*/true, /*canSeek=*/true, /*canWrite=*/false};
    return profile;
  }
  std::vector<std::shared_ptr<Cfb::RootStorage>> roots;
};


// The same contract over streams of files that can be written: directly, and through the transacted
// overlay of a file in memory.
template <int Version, Cfb::StorageModeFlags Flags>
struct WritableCfbStreamTraits {
  // The image is written into a MemoryStream so the root has a writable base; Flags chooses
  // between writing directly and the transacted overlay.
  std::unique_ptr<Platform::Stream> Open(const Bytes& content) {
    CompoundFileWriter writer(Version);
    writer.Root().AddStream("Contract", content);
    auto memory = std::make_shared<Platform::MemoryStream>();
    writer.WriteTo(*memory);
    auto root = Cfb::RootStorage::Open(memory, Flags);
    roots.push_back(root);
    return std::make_unique<TestSupport::ForwardingStream>(
        std::shared_ptr<Platform::Stream>(root->OpenStream("Contract")));
  }
  static TestSupport::StreamContractProfile Profile() {
    TestSupport::StreamContractProfile profile = CfbStreamTraits::Profile();
    profile.canWrite = true;
    profile.disposed.canWrite = true;  // the capability tests still answer for the open file
    return profile;
  }
  std::vector<std::shared_ptr<Cfb::RootStorage>> roots;
};
using WritableV3 = WritableCfbStreamTraits<3, Cfb::StorageModeFlags::None>;
using TransactedV4 = WritableCfbStreamTraits<4, Cfb::StorageModeFlags::Transacted>;
using WritableCfbStreams = ::testing::Types<WritableV3, TransactedV4>;

}  // namespace

namespace TestSupport {
// Runs the contract once over the read-only traits.
INSTANTIATE_TYPED_TEST_SUITE_P(CfbStream, StreamContract, ::testing::Types<CfbStreamTraits>);
// Runs the contract over the writable version-3 file and the transacted version-4 file.
INSTANTIATE_TYPED_TEST_SUITE_P(WritableCfbStream, StreamContract, WritableCfbStreams);
}  // namespace TestSupport
