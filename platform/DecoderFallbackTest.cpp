/*
 * Tests the three decoder fallback kinds against the same invalid UTF-8 inputs, the default
 * fallbacks of several code pages, and the checks on replacement text and exception messages. Each
 * case gives how many invalid sequences the input holds and the text with each one replaced by
 * "<?>". It also gives the bytes and index the exception fallback reports for the first sequence.
 */
#include "platform/DecoderFallback.h"

#include <gtest/gtest.h>

#include "platform/Encoding.h"

namespace {

using Platform::Bytes;
using Platform::DecoderFallback;
using Platform::Encoding;

// Invalid UTF-8 by fallback kind: one replacement per maximal subpart.
TEST(DecoderFallback, InvalidUtf8PerFallbackKind) {
  struct Case {
    Bytes bytes;
    int sequences;
    const char* replaced;  // with the replacement "<?>"
    const char* firstBytes;
    std::ptrdiff_t firstIndex;
  };
  // In C3 28 the lead byte alone is invalid and 28 decodes as "(". E2 82 at the end is one
  // incomplete tail at index 1, and F0 9F 98 is one sequence before A. ED A0 80 is expected to
  // split into three single bytes, hence three replacements.
  const Case cases[] = {
      {{0xC3, 0x28}, 1, "<?>(", "[C3]", 0},
      {{0x41, 0xE2, 0x82}, 1, "A<?>", "[E2][82]", 1},
      {{0xF0, 0x9F, 0x98, 0x41}, 1, "<?>A", "[F0][9F][98]", 0},
      {{0xED, 0xA0, 0x80}, 3, "<?><?><?>", "[ED]", 0},
  };
  auto replacing = Encoding::UTF8()->WithFallbacks(Platform::EncoderFallback::ReplacementFallback(),
                                                   std::make_shared<Platform::DecoderReplacementFallback>("<?>"));
  // One counter object is shared with the encoding, so the test can read how many times decoding
  // called the fallback.
  auto counter = std::make_shared<Platform::DecoderCountingFallback>();
  auto counting = Encoding::UTF8()->WithFallbacks(Platform::EncoderFallback::ReplacementFallback(), counter);
  auto throwing = Encoding::UTF8()->WithFallbacks(Platform::EncoderFallback::ReplacementFallback(),
                                                  DecoderFallback::ExceptionFallback());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replaced);
    EXPECT_EQ(replacing->GetString(c.bytes), c.replaced);
    // The replacement and every valid byte here are ASCII, so the UTF-16 count equals the byte
    // length of the expected text.
    EXPECT_EQ(replacing->GetCharCount(c.bytes), std::string(c.replaced).size());  // ASCII only

    // Reset before each pass: GetCharCount calls the fallback too, so both passes must report the
    // same count.
    counter->ResetInvalidCount();
    std::string counted = counting->GetString(c.bytes);
    EXPECT_EQ(counter->InvalidCount(), c.sequences);
    EXPECT_EQ(std::count(counted.begin(), counted.end(), '?'), c.sequences);
    counter->ResetInvalidCount();
    counting->GetCharCount(c.bytes);
    EXPECT_EQ(counter->InvalidCount(), c.sequences);

    try {
      throwing->GetString(c.bytes);
      // Reaching this line means no exception was raised; an exception of any other type fails the
      // case too.
      FAIL();
    } catch (const Platform::DecoderFallbackException& e) {
      EXPECT_EQ(e.Message(), std::string("Unable to translate bytes ") + c.firstBytes + " at index " +
                                 std::to_string(c.firstIndex) + " from specified code page to Unicode.");
      EXPECT_EQ(e.Index(), c.firstIndex);
      EXPECT_EQ(e.TypeName(), "System.Text.DecoderFallbackException");
    } catch (...) {
      FAIL();
    }
  }
  // The exception is an argument kind.
  EXPECT_THROW(throwing->GetString(Bytes{0xFF}), Platform::ArgumentException);
}

TEST(DecoderFallback, DefaultsOfTheCodePages) {
  // UTF-8 and Unicode replace with U+FFFD by default, while the other pages replace with "?". In
  // the 932 case only the byte before the space is replaced, and the space survives.
  EXPECT_EQ(Encoding::UTF8()->GetString(Bytes{0xFF}), "\uFFFD");
  EXPECT_EQ(Encoding::Unicode()->GetString(Bytes{0x00, 0xDC}), "\uFFFD");
  EXPECT_EQ(Encoding::ASCII()->GetString(Bytes{0xFF}), "?");
  EXPECT_EQ(Encoding::GetEncoding(932)->GetString(Bytes{0x82, 0x20}), "? ");
  EXPECT_EQ(Encoding::GetEncoding(28598)->GetString(Bytes{0xA1}), "?");
}

TEST(DecoderFallback, ReplacementMustBeValidUtf8AndManyBytesAreAbbreviated) {
  EXPECT_THROW(Platform::DecoderReplacementFallback("\xFF"), Platform::ArgumentException);
  EXPECT_EQ(Platform::DecoderReplacementFallback("😀").MaxCharCount(), 2);
  // A negative index stands for bytes held from an earlier call, and 25 bytes exceed the 20 that
  // the message names.
  Platform::DecoderFallbackException e(Bytes(25, 0xAB), -2);
  EXPECT_EQ(e.Message(),
            "Unable to translate bytes [AB][AB][AB][AB][AB][AB][AB][AB][AB][AB][AB][AB][AB][AB][AB][AB][AB][AB][AB][AB]"
            " ... at index -2 from specified code page to Unicode.");
}

}  // namespace
