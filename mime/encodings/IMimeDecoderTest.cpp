/*
 * Runs every decoder kind through shared properties. The output must not depend on how the input
 * is sliced, including after Reset. Decoding must give back what the matching encoder was fed. The
 * array form must check its arguments in order. Each kind is a factory, so every check starts from
 * a fresh decoder.
 */
#include "mime/encodings/IMimeDecoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mime/encodings/Base64Decoder.h"
#include "mime/encodings/Base64Encoder.h"
#include "testing/SlicedCodecs.h"
#include "mime/encodings/HexDecoder.h"
#include "mime/encodings/HexEncoder.h"
#include "mime/encodings/QuotedPrintableDecoder.h"
#include "mime/encodings/QuotedPrintableEncoder.h"
#include "mime/encodings/UUDecoder.h"
#include "mime/encodings/UUEncoder.h"
#include "platform/Wordings.h"
#include "testing/ExpectedError.h"

namespace {

using namespace TestSupport::CodecTesting;
using namespace Missive::Encodings;
using Platform::Bytes;
using TestSupport::Raises;
using TestSupport::WithParameter;

struct DecoderKind {
  std::string name;
  // Called once per check to get a decoder in its initial state.
  std::function<std::unique_ptr<IMimeDecoder>()> make;
};

std::vector<DecoderKind> Decoders() {
  return {
      {"base64", [] { return std::make_unique<Base64Decoder>(); }},
      {"quoted-printable", [] { return std::make_unique<QuotedPrintableDecoder>(); }},
      {"Q", [] { return std::make_unique<QuotedPrintableDecoder>(true); }},
      {"uudecode", [] { return std::make_unique<UUDecoder>(); }},
      {"uudecode payload", [] { return std::make_unique<UUDecoder>(true); }},
      {"hex", [] { return std::make_unique<HexDecoder>(); }},
  };
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<std::pair<std::string, Bytes>> EncodedInputs() {
  // 6000 bytes are enough to fill many encoded lines in every encoding.
  const Bytes binary = RandomBytes(6000, 3);
  Base64Encoder base64(78);
  QuotedPrintableEncoder qp(78);
  UUEncoder uu;
  HexEncoder hex;
  return {
      {"base64", EncodeAll(base64, binary)},
      {"quoted-printable", EncodeAll(qp, binary)},
      {"uuencode", Concat({ToBytes("preamble\nbegin 644 x\n"), EncodeAll(uu, binary), ToBytes("end\n")})},
      {"hex", EncodeAll(hex, binary)},
      {"escapes cut short", ToBytes("=4=\r=\rx==41=4G%4%%41%4G_=\r\nA=\n==")},
      {"noise", RandomBytes(3000, 4)},
  };
}

TEST(IMimeDecoder, SlicingNeverChangesTheOutputOrPassesTheEstimate) {
  for (const DecoderKind& kind : Decoders()) {
    for (const auto& [inputName, input] : EncodedInputs()) {
      // The reference output is one call on a fresh decoder; each slicing must reproduce it.
      const Bytes whole = DecodeAll(*kind.make(), input);
      for (const Slicing& slicing : StandardSlicings()) {
        SCOPED_TRACE(kind.name + ", " + inputName + ", " + Describe(slicing));
        auto decoder = kind.make();
        EXPECT_EQ(DecodeSliced(*decoder, input, slicing), whole);
        // A second pass after Reset must match, so Reset clears any partial unit left by the first
        // pass.
        decoder->Reset();
        EXPECT_EQ(DecodeSliced(*decoder, input, slicing), whole) << "after Reset";
      }
    }
  }
}

TEST(IMimeDecoder, DecodingGivesTheEncodedBytesBack) {
  // Each seed sets the data length (seed x 97), the slicing and the line length 60 + seed, which
  // stays inside 61 to 80.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    const Bytes binary = RandomBytes(seed * 97, seed);
    const Slicing slicing{0, seed};
    {
      Base64Encoder encoder(60 + seed);
      Base64Decoder decoder;
      EXPECT_EQ(DecodeSliced(decoder, EncodeSliced(encoder, binary, slicing), slicing), binary);
    }
    {
      UUEncoder encoder;
      UUDecoder payload(true);
      const Bytes encoded = EncodeSliced(encoder, binary, slicing);
      EXPECT_EQ(DecodeSliced(payload, encoded, slicing), binary);
      UUDecoder scanning;
      // The payload decoder takes the encoded lines alone; this one needs the begin line in front.
      EXPECT_EQ(DecodeSliced(scanning, Concat({ToBytes("begin 644 x\n"), encoded}), slicing), binary);
    }
    {
      HexEncoder encoder;
      HexDecoder decoder;
      EXPECT_EQ(DecodeSliced(decoder, EncodeSliced(encoder, binary, slicing), slicing), binary);
    }
    {
      // Quoted-printable writes line ends as LF: the round trip holds up to CR LF becoming LF.
      QuotedPrintableEncoder encoder(60 + seed);
      QuotedPrintableDecoder decoder;
      // Odd seeds encode binary data, even seeds text.
      const Bytes source = seed % 2 ? binary : RandomText(seed * 97, seed);
      Bytes canonical;
      // Only a CR directly before an LF is dropped; a lone CR stays in the expected bytes.
      for (size_t i = 0; i < source.size(); ++i) {
        if (!(source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n')) canonical.push_back(source[i]);
      }
      EXPECT_EQ(DecodeSliced(decoder, EncodeSliced(encoder, source, slicing), slicing), canonical);
    }
  }
}

TEST(IMimeDecoder, ArrayFormsCheckTheirArgumentsInOrder) {
  // The message text must match exactly.
  const std::string tooSmall = "The output buffer is not large enough to contain the decoded input.";
  const TestSupport::ExpectedError startIndex{"System.ArgumentOutOfRangeException",
                                              WithParameter(Platform::Wordings::ArgumentOutOfRange, "startIndex")};
  const TestSupport::ExpectedError length{"System.ArgumentOutOfRangeException",
                                          WithParameter(Platform::Wordings::ArgumentOutOfRange, "length")};
  const TestSupport::ExpectedError output{"System.ArgumentException", WithParameter(tooSmall, "output")};
  const Bytes input = ToBytes("QUJDRA==");
  for (const DecoderKind& kind : Decoders()) {
    SCOPED_TRACE(kind.name);
    auto decoder = kind.make();
    Bytes out(100);
    Bytes small(3);
    EXPECT_TRUE(Raises(startIndex, [&] { decoder->Decode(input, -1, 1, out); }));
    // Start 9 lies past the 8-byte input, so "startIndex" is raised even with a small output and
    // zero length.
    EXPECT_TRUE(Raises(startIndex, [&] { decoder->Decode(input, 9, 0, small); }));
    EXPECT_TRUE(Raises(length, [&] { decoder->Decode(input, 0, -1, out); }));
    // 4 + 5 exceeds 8, so "length" is raised.
    EXPECT_TRUE(Raises(length, [&] { decoder->Decode(input, 4, 5, small); }));
    // The slice is valid, but the estimate for 8 bytes exceeds 3 (base64: 8 / 4 x 3 + 3 = 9).
    EXPECT_TRUE(Raises(output, [&] { decoder->Decode(input, 0, 8, small); }));
  }
  Base64Decoder decoder;
  Bytes out(100);
  // Only "QUJD" is passed, so the padded quartet after it is never read.
  out.resize(static_cast<size_t>(decoder.Decode(input, 0, 4, out)));
  EXPECT_EQ(ToString(out), "ABC");
}

}  // namespace
