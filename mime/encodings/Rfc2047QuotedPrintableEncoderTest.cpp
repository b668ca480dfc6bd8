/*
 * Tests both encoded-word payload encoders through their shared interface: the Q encoder's two
 * safe sets, and the B encoder's padding, long input and empty input.
 */
#include "mime/encodings/Rfc2047QuotedPrintableEncoder.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/SlicedCodecs.h"
#include "mime/encodings/Rfc2047Base64Encoder.h"

namespace {

using namespace TestSupport::CodecTesting;
using Missive::Encodings::IRfc2047Encoder;
using Missive::Encodings::QEncodeMode;
using Missive::Encodings::Rfc2047Base64Encoder;
using Missive::Encodings::Rfc2047QuotedPrintableEncoder;

std::string Encode(const IRfc2047Encoder& encoder, const std::string& input) {
  const auto bytes = ToBytes(input);
  // The buffer is sized to the estimate, the smallest that Encode accepts, then trimmed to the
  // count written.
  Platform::Bytes out(static_cast<size_t>(encoder.EstimateOutputLength(static_cast<int32_t>(bytes.size()))));
  out.resize(static_cast<size_t>(encoder.Encode(bytes, out)));
  return ToString(out);
}

TEST(Rfc2047QuotedPrintableEncoder, KeepsOnlyTheBytesSafeForItsMode) {
  const Rfc2047QuotedPrintableEncoder phrase(QEncodeMode::ForPhrase);
  const Rfc2047QuotedPrintableEncoder text(QEncodeMode::ForText);
  EXPECT_EQ(phrase.Encoding(), 'q');
  // Phrase mode escapes "#" as =23 but keeps "/"; text mode keeps "#" but escapes "/" as =2F. Both
  // escape "=", "_", "." and 0xE9.
  EXPECT_EQ(Encode(phrase, "a b=c_d#e.f!*+-/\xE9"), "a_b=3Dc=5Fd=23e=2Ef!*+-/=E9");
  EXPECT_EQ(Encode(text, "a b=c_d#e.f!*+-/\xE9"), "a_b=3Dc=5Fd#e=2Ef!*+-=2F=E9");
  EXPECT_EQ(Encode(text, ""), "");
}

TEST(Rfc2047Base64Encoder, WritesPlainPaddedBase64WithoutLineBreaks) {
  const Rfc2047Base64Encoder encoder;
  EXPECT_EQ(encoder.Encoding(), 'b');
  EXPECT_EQ(Encode(encoder, "f"), "Zg==");
  EXPECT_EQ(Encode(encoder, "fo"), "Zm8=");
  EXPECT_EQ(Encode(encoder, "foobar"), "Zm9vYmFy");
  // 60 bytes of 0xFF make 20 full groups whose 6-bit values are all 63, which is "/". That gives
  // 80 characters and no padding.
  EXPECT_EQ(Encode(encoder, std::string(60, '\xFF')), std::string(80, '/'));
  EXPECT_EQ(Encode(encoder, ""), "");
}

}  // namespace
