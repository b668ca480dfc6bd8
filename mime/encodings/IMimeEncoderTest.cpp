#include "mime/encodings/IMimeEncoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mime/encodings/Base64Encoder.h"
#include "testing/SlicedCodecs.h"
#include "mime/encodings/HexEncoder.h"
#include "mime/encodings/QuotedPrintableEncoder.h"
#include "mime/encodings/UUEncoder.h"
#include "platform/Wordings.h"
#include "testing/ExpectedError.h"

namespace {

using namespace TestSupport::CodecTesting;
using Missive::Encodings::Base64Encoder;
using Missive::Encodings::HexEncoder;
using Missive::Encodings::IMimeEncoder;
using Missive::Encodings::QuotedPrintableEncoder;
using Missive::Encodings::UUEncoder;
using Platform::Bytes;
using TestSupport::Raises;
using TestSupport::WithParameter;

struct EncoderKind {
  std::string name;
  std::function<std::unique_ptr<IMimeEncoder>()> make;
};

std::vector<EncoderKind> Encoders() {
  std::vector<EncoderKind> kinds;
  for (int length : {60, 61, 62, 63, 78, 998}) {
    kinds.push_back({"base64 " + std::to_string(length), [=] { return std::make_unique<Base64Encoder>(length); }});
    kinds.push_back(
        {"quoted-printable " + std::to_string(length), [=] { return std::make_unique<QuotedPrintableEncoder>(length); }});
  }
  kinds.push_back({"uuencode", [] { return std::make_unique<UUEncoder>(); }});
  kinds.push_back({"hex", [] { return std::make_unique<HexEncoder>(); }});
  return kinds;
}

std::vector<std::pair<std::string, Bytes>> Inputs() {
  return {
      {"empty", {}},
      {"binary", RandomBytes(9000, 7)},
      {"text", RandomText(9000, 8)},
      {"bare CRs", Bytes(2000, '\r')},
      {"equals signs", Bytes(500, '=')},
      {"8-bit", Bytes(700, 0xE9)},
      {"blanks before line ends", ToBytes(std::string(100, ' ') + "\r\n\t\n \r \r\n")},
  };
}

// The strongest single property: whatever the slices, the output is the one-call output, and no
// call writes more than the estimate made for it in the encoder's state at that moment.
TEST(IMimeEncoder, SlicingNeverChangesTheOutputOrPassesTheEstimate) {
  for (const EncoderKind& kind : Encoders()) {
    for (const auto& [inputName, input] : Inputs()) {
      const Bytes whole = EncodeAll(*kind.make(), input);
      for (const Slicing& slicing : StandardSlicings()) {
        SCOPED_TRACE(kind.name + ", " + inputName + ", " + Describe(slicing));
        auto encoder = kind.make();
        EXPECT_EQ(EncodeSliced(*encoder, input, slicing), whole);
        // Flush returned the encoder to its initial state: a second body encodes as the first.
        EXPECT_EQ(EncodeSliced(*encoder, input, slicing), whole);
      }
    }
  }
}

// States in which the one-formula estimates were too small: pending bytes, a column past 0 and
// a half-filled uuencode line, then a Flush with a non-empty slice.
TEST(IMimeEncoder, EstimatesHoldInEveryStateReachedByRandomSlicing) {
  for (const EncoderKind& kind : Encoders()) {
    for (uint32_t seed = 10; seed < 60; ++seed) {
      SCOPED_TRACE(kind.name + ", seed " + std::to_string(seed));
      auto encoder = kind.make();
      const Bytes input = seed % 2 ? RandomBytes(3000, seed) : Bytes(3000, seed % 3 ? 0xFF : '\r');
      EncodeSliced(*encoder, input, {0, seed});
    }
  }
}

TEST(IMimeEncoder, EstimateCoversLimitsDivisibleByThree) {
  // 60 escapes under a limit of 60 break after every 20 writes: 3 x 62 bytes in all, one more than
  // the formula m / t x (L + 1) + (m mod t) x 3 + 2 gives.
  QuotedPrintableEncoder encoder(60);
  const Bytes input(60, 0xFF);
  EXPECT_EQ(EncodeAll(encoder, input).size(), 186u);
  EXPECT_GE(encoder.EstimateOutputLength(60), 186);
}

TEST(IMimeEncoder, EstimatesCountWhatTheEncoderHolds) {
  Base64Encoder base64(78);
  UUEncoder uu;
  QuotedPrintableEncoder qp(78);
  Bytes scratch(4096);
  base64.Encode(Bytes(2, 1), scratch);
  uu.Encode(Bytes(44, 1), scratch);
  qp.Encode(Bytes(10, 0xFF), scratch);
  // Each now holds bytes that a Flush of n more bytes also writes.
  EXPECT_EQ(base64.EstimateOutputLength(0), (2 + 2) / 57 * 77 + 77);
  EXPECT_EQ(uu.EstimateOutputLength(1), (44 + 1 + 2) / 45 * 62 + 64);
  EXPECT_GE(qp.EstimateOutputLength(0), 3 + 2);
}

TEST(IMimeEncoder, ArrayFormsCheckTheirArgumentsInOrder) {
  const std::string tooSmall = "The output buffer is not large enough to contain the encoded input.";
  const TestSupport::ExpectedError startIndex{"System.ArgumentOutOfRangeException",
                                              WithParameter(Platform::Wordings::ArgumentOutOfRange, "startIndex")};
  const TestSupport::ExpectedError length{"System.ArgumentOutOfRangeException",
                                          WithParameter(Platform::Wordings::ArgumentOutOfRange, "length")};
  const TestSupport::ExpectedError output{"System.ArgumentException", WithParameter(tooSmall, "output")};
  struct Case {
    int32_t startIndex;
    int32_t length;
    size_t outputSize;
    const TestSupport::ExpectedError& error;
  };
  const Case cases[] = {
      {-1, 1, 100, startIndex}, {11, 0, 100, startIndex}, {-1, -1, 0, startIndex}, {0, -1, 100, length},
      {5, 6, 100, length},      {10, 1, 0, length},       {0, 10, 10, output},
  };
  const Bytes input(10, 'a');
  for (const EncoderKind& kind : Encoders()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(kind.name + ", start " + std::to_string(c.startIndex) + ", length " + std::to_string(c.length));
      auto encoder = kind.make();
      Bytes out(c.outputSize);
      EXPECT_TRUE(Raises(c.error, [&] { encoder->Encode(input, c.startIndex, c.length, out); }));
      EXPECT_TRUE(Raises(c.error, [&] { encoder->Flush(input, c.startIndex, c.length, out); }));
    }
    // The array form encodes exactly the slice.
    auto sliced = kind.make();
    auto plain = kind.make();
    const Bytes text = ToBytes("xx hello = world\r\nxx");
    Bytes out(static_cast<size_t>(sliced->EstimateOutputLength(16)));
    out.resize(static_cast<size_t>(sliced->Flush(text, 2, 16, out)));
    EXPECT_EQ(out, EncodeAll(*plain, Bytes(text.begin() + 2, text.end() - 2))) << kind.name;
  }
}

TEST(IMimeEncoder, LineLengthsOutside60To998AreRefused) {
  const TestSupport::ExpectedError refused{"System.ArgumentOutOfRangeException",
                                           WithParameter(Platform::Wordings::ArgumentOutOfRange, "maxLineLength")};
  for (int length : {59, 999, 0, -1}) {
    SCOPED_TRACE(length);
    EXPECT_TRUE(Raises(refused, [&] { Base64Encoder encoder(length); }));
    EXPECT_TRUE(Raises(refused, [&] { QuotedPrintableEncoder encoder(length); }));
  }
  EXPECT_EQ(QuotedPrintableEncoder(998).MaxLineLength(), 76);
  EXPECT_EQ(QuotedPrintableEncoder(77).MaxLineLength(), 76);
  EXPECT_EQ(QuotedPrintableEncoder(60).MaxLineLength(), 60);
  EXPECT_NO_THROW(Base64Encoder(60));
  EXPECT_NO_THROW(Base64Encoder(998));
}

}  // namespace
