/*
 * Tests SparseStream directly far past 4 GiB, then runs the shared StreamContract suite over it.
 * The traits class opens a stream holding the given content and lists the exception expected for
 * each failure the suite provokes.
 */
#include "testing/SparseStream.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/Wordings.h"
#include "testing/ExpectedError.h"
#include "testing/StreamContract.h"

namespace {

using Platform::Bytes;
using TestSupport::SparseStream;
using TestSupport::WithParameter;
namespace Wordings = Platform::Wordings;

TEST(SparseStream, KeepsOnlyThePagesWritten) {
  SparseStream stream;
  // far is 4090 bytes into its page, so the 10 bytes go 6 into one page and 4 into the next, which
  // keeps exactly 2 pages.
  const int64_t far = (int64_t{5} << 30) + 4090;  // crosses a page boundary
  stream.SetPosition(far);
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  stream.Write(bytes);
  EXPECT_EQ(stream.Length(), far + 10);
  EXPECT_EQ(stream.PageCount(), 2u);

  Bytes buffer(20, 0xEE);
  stream.SetPosition(far - 5);
  // Only 15 bytes remain before the length of far + 10, so the read returns 5 zeros followed by
  // bytes 1 to 10.
  EXPECT_EQ(stream.Read(buffer), 15);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 15),
            (Bytes{0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  stream.SetPosition(1 << 20);
  EXPECT_EQ(stream.Read(buffer), 20);
  EXPECT_EQ(buffer, Bytes(20, 0));

  // far + 3 still falls in the first page, so the second page is dropped and the first is cleared
  // from byte 4093 on; growing back reads 1, 2, 3 and then zeros.
  stream.SetLength(far + 3);
  EXPECT_EQ(stream.PageCount(), 1u);
  stream.SetLength(far + 10);
  stream.SetPosition(far);
  EXPECT_EQ(stream.Read(buffer), 10);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), (Bytes{1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));

  stream.SetPosition(INT64_MAX - 2);
  // Ten bytes from INT64_MAX - 2 would pass INT64_MAX.
  EXPECT_THROW(stream.Write(bytes), Platform::IOException);
}

struct SparseStreamTraits {
  std::unique_ptr<Platform::Stream> Open(const Bytes& content) {
    auto stream = std::make_unique<SparseStream>();
    stream->Write(content);
    // The contract expects each opened stream to be positioned at 0.
    stream->SetPosition(0);
    return stream;
  }
  static TestSupport::StreamContractProfile Profile() {
    const TestSupport::ExpectedError negativeOffset{"System.ArgumentOutOfRangeException",
                                                    WithParameter(Wordings::NeedNonNegative, "offset")};
    const TestSupport::ExpectedError negativeCount{"System.ArgumentOutOfRangeException",
                                                   WithParameter(Wordings::NeedNonNegative, "count")};
    const TestSupport::ExpectedError pastEnd{"System.ArgumentException", Wordings::InvalidOffLen};
    TestSupport::StreamContractProfile profile;
    // These entries follow the field order of StreamContractTexts: three for Read, three for
    // Write, then the seek, origin, length, not-writable and disposed cases. The disposed profile
    // keeps its defaults, which matches the Can* members returning open_.
    profile.texts = {
        negativeOffset,
        negativeCount,
        pastEnd,
        negativeOffset,
        negativeCount,
        pastEnd,
        {"System.IO.IOException", Wordings::SeekBeforeBegin},
        {"System.ArgumentException", WithParameter(Wordings::InvalidSeekOrigin, "origin")},
        {"System.ArgumentOutOfRangeException", WithParameter(Wordings::NeedNonNegative, "value")},
        {"System.NotSupportedException", Wordings::StreamNoWrite},
        {"System.ObjectDisposedException", Wordings::StreamClosed},
    };
    return profile;
  }
};

}  // namespace

namespace TestSupport {
INSTANTIATE_TYPED_TEST_SUITE_P(SparseStream, StreamContract, ::testing::Types<SparseStreamTraits>);
}  // namespace TestSupport
