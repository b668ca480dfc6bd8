/*
 * Checks which filter and codec each factory builds, how an encoder filter splits its output
 * between Filter and Flush, the range checks on the array-style Filter and Flush, and the refusal
 * of null codecs.
 */
#include "mime/io/EncoderFilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mime/encodings/Base64Decoder.h"
#include "mime/encodings/Base64Encoder.h"
#include "mime/encodings/QuotedPrintableEncoder.h"
#include "mime/encodings/UUDecoder.h"
#include "mime/encodings/UUEncoder.h"
#include "mime/io/DecoderFilter.h"
#include "mime/io/PassThroughFilter.h"
#include "platform/Wordings.h"
#include "testing/ExpectedError.h"

namespace {

using Missive::ContentEncoding;
using namespace Missive::IO::Filters;
namespace Encodings = Missive::Encodings;

// True when the filter's dynamic type is T or derives from it, which tells codec filters apart
// from pass-through ones.
template <typename T, typename Filter>
bool Holds(const std::shared_ptr<Filter>& filter) {
  return dynamic_cast<const T*>(filter.get()) != nullptr;
}

TEST(EncoderFilter, CreateMakesAFilterPerTransferEncoding) {
  auto base64 = EncoderFilter::Create(ContentEncoding::Base64, 78);
  ASSERT_TRUE(Holds<EncoderFilter>(base64));
  EXPECT_TRUE(dynamic_cast<Encodings::Base64Encoder*>(&static_cast<EncoderFilter&>(*base64).Encoder()));
  auto qp = EncoderFilter::Create(ContentEncoding::QuotedPrintable, 998);
  auto& qpEncoder = dynamic_cast<Encodings::QuotedPrintableEncoder&>(static_cast<EncoderFilter&>(*qp).Encoder());
  // Asked for 998, the quoted-printable encoder still reports 76, so the length the encoder keeps
  // can differ from the one passed to Create.
  EXPECT_EQ(qpEncoder.MaxLineLength(), 76);
  auto uu = EncoderFilter::Create(ContentEncoding::UUEncode, 78);
  EXPECT_TRUE(dynamic_cast<Encodings::UUEncoder*>(&static_cast<EncoderFilter&>(*uu).Encoder()));
  // The cast to 99 gives a value with no named enumerator, and both factories send it to their
  // default case.
  for (auto other : {ContentEncoding::Default, ContentEncoding::SevenBit, ContentEncoding::EightBit,
                     ContentEncoding::Binary, static_cast<ContentEncoding>(99)}) {
    EXPECT_TRUE(Holds<PassThroughFilter>(EncoderFilter::Create(other, 78)));
    EXPECT_TRUE(Holds<PassThroughFilter>(DecoderFilter::Create(other)));
  }
  // 59 lies just below the accepted range. The exception surfaces through Create while it builds
  // the Base64 encoder.
  EXPECT_THROW(EncoderFilter::Create(ContentEncoding::Base64, 59), Platform::ArgumentOutOfRangeException);

  auto decoder = DecoderFilter::Create(ContentEncoding::UUEncode);
  ASSERT_TRUE(Holds<DecoderFilter>(decoder));
  EXPECT_TRUE(dynamic_cast<Encodings::UUDecoder*>(&static_cast<DecoderFilter&>(*decoder).Decoder()));
}

TEST(EncoderFilter, EncodesIntoItsOwnBufferAndFlushesTheEncoder) {
  EncoderFilter filter(std::make_unique<Encodings::Base64Encoder>(78));
  const uint8_t text[] = {'f', 'o', 'o', 'b'};
  // Filter encodes the complete three-byte group of the four bytes and holds the last one. Flush,
  // given no new bytes, pads that byte and adds the line break.
  const auto first = filter.Filter(text, 0, 4);
  EXPECT_EQ(std::string(first.begin(), first.end()), "Zm9v");
  const auto last = filter.Flush(text, 4, 0);
  EXPECT_EQ(std::string(last.begin(), last.end()), "Yg==\n");
  // Start 5 is past the four-byte array, and start 1 with length 4 runs past its end. These forms
  // name "startIndex" and "length", not the stream's "offset" and "count".
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentOutOfRangeException",
       TestSupport::WithParameter(Platform::Wordings::ArgumentOutOfRange, "startIndex")},
      [&] { filter.Filter(text, 5, 0); }));
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentOutOfRangeException",
       TestSupport::WithParameter(Platform::Wordings::ArgumentOutOfRange, "length")},
      [&] { filter.Flush(text, 1, 4); }));
}

TEST(EncoderFilter, RefusesNullCodecs) {
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentNullException", TestSupport::WithParameter(Platform::Wordings::ArgumentNull, "encoder")},
      [] { EncoderFilter filter(nullptr); }));
  EXPECT_TRUE(TestSupport::Raises(
      {"System.ArgumentNullException", TestSupport::WithParameter(Platform::Wordings::ArgumentNull, "decoder")},
      [] { DecoderFilter filter(nullptr); }));
}

}  // namespace
