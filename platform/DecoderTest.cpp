/*
 * Tests that a Decoder gives the same text however its input is split, across multi-byte and
 * escape-driven code pages and random bytes on every provided page. It also checks that an
 * incomplete tail reaches the fallback once at flush, and that Reset and a failed call leave the
 * decoder usable. DecodeInPieces feeds the pieces through one decoder, and the result is compared
 * with a one-shot GetString.
 */
#include "platform/Decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/Encoding.h"
#include "platform/encoding/CodePageTable.h"

namespace {

using Platform::Bytes;
using Platform::ByteSpan;
using Platform::Encoding;

// Decodes bytes split at the given points, flushing with the last piece.
std::string DecodeInPieces(const Encoding& encoding, const Bytes& bytes, std::vector<size_t> cuts) {
  auto decoder = encoding.GetDecoder();
  std::string text;
  size_t start = 0;
  // The end of the bytes is appended as the last cut, so there is always a final, flushing piece
  // even when cuts is empty.
  cuts.push_back(bytes.size());
  for (size_t i = 0; i < cuts.size(); ++i) {
    // max turns a cut behind the current start into an empty piece rather than a wrapped-around
    // length: with 5 bytes and cuts {3, 2}, the pieces are [0,3), [3,3) and [3,5).
    size_t end = std::max(start, cuts[i]);
    // Only the last call flushes; earlier calls may leave bytes held inside the decoder.
    decoder->GetChars(ByteSpan(bytes).subspan(start, end - start), i + 1 == cuts.size(), text);
    start = end;
  }
  return text;
}

TEST(Decoder, AnySplitDecodesAsTheWhole) {
  struct Sample {
    int codePage;
    Bytes bytes;
  };
  const Sample samples[] = {
      {65001, Encoding::UTF8()->GetBytes("aé€😀z")},
      {65001, Bytes{0x61, 0xE2, 0x82, 0x41, 0xF0, 0x9F, 0x98, 0xED, 0xA0, 0x80, 0xC3}},  // invalid pieces too
      {1200, Encoding::Unicode()->GetBytes("a😀b")},                                     // a split surrogate pair
      {1200, Bytes{0x3D, 0xD8, 0x41, 0x00, 0x00, 0xDC, 0x42}},
      {932, Encoding::GetEncoding(932)->GetBytes("日本語のテキスト")},
      {51949, Encoding::GetEncoding(51949)->GetBytes("한국어 텍스트")},
      {54936, Encoding::GetEncoding(54936)->GetBytes("中文😀€")},
      {50220, Encoding::GetEncoding(50220)->GetBytes("abc日本語defｱ")},  // escapes split anywhere
      {50220, Bytes{0x1B, 0x28, 0x49, 0x31, 0x1B, 0x28, 0x42, 0x0E, 0x31, 0x0F, 0x41}},  // ESC ( I and SO/SI
      {10001, Encoding::GetEncoding(10001)->GetBytes("日本語")},
      {1361, Bytes{0x88, 0x61, 0x88, 0x61, 0x41}},
  };
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.codePage);
    auto encoding = Encoding::GetEncoding(sample.codePage);
    const std::string whole = encoding->GetString(sample.bytes);
    // A non-empty whole keeps the split comparisons meaningful, since two empty results would
    // match trivially.
    ASSERT_FALSE(whole.empty());
    // Every single cut and every ordered pair of cuts is tried, including cuts at 0 and at the
    // end, which produce empty pieces.
    for (size_t cut = 0; cut <= sample.bytes.size(); ++cut) {
      EXPECT_EQ(DecodeInPieces(*encoding, sample.bytes, {cut}), whole) << "cut " << cut;
      for (size_t second = cut; second <= sample.bytes.size(); ++second) {
        // ASSERT stops at the first failing pair instead of reporting thousands of repeated
        // failures.
        ASSERT_EQ(DecodeInPieces(*encoding, sample.bytes, {cut, second}), whole) << "cuts " << cut << ", " << second;
      }
    }
  }
  EXPECT_EQ(Encoding::GetEncoding(50220)->GetString(Bytes{0x1B, 0x28, 0x49, 0x31, 0x0E, 0x31, 0x0F}), "ｱｱ");
}

// Random bytes through every provided page, split at random points: never a crash, and the pieces
// decode as the whole (the decoder fuzz target checks the same at larger scale).
TEST(Decoder, RandomBytesInPiecesMatchTheWholeOnEveryPage) {
  // A fixed seed keeps the random bytes, and so any failure, reproducible.
  std::mt19937 random(7);
  for (const auto& page : Platform::EncodingInternal::AllCodePages()) {
    auto encoding = Encoding::TryGetEncoding(page.codePage);
    // Pages listed in the table but without an encoding here are skipped.
    if (!encoding) continue;
    SCOPED_TRACE(page.codePage);
    for (int round = 0; round < 30; ++round) {
      // Lengths run from 0 to 23; about one byte in three is drawn below 0x80, and the rest come
      // from the full range truncated to a byte.
      Bytes bytes(random() % 24);
      for (auto& b : bytes) b = static_cast<uint8_t>(random() % 3 == 0 ? random() % 0x80 : random());
      // Starting with ESC gives the stateful pages a chance to read an escape sequence.
      if (round % 3 == 0 && bytes.size() > 3) bytes[0] = 0x1B;  // escape sequences for the stateful pages
      std::vector<size_t> cuts;
      // Up to three cuts, then sorted; an empty input gets none and decodes in one flushing call.
      for (int k = 0; k < 3 && !bytes.empty(); ++k) cuts.push_back(random() % (bytes.size() + 1));
      std::sort(cuts.begin(), cuts.end());
      ASSERT_EQ(DecodeInPieces(*encoding, bytes, cuts), encoding->GetString(bytes));
    }
  }
}

TEST(Decoder, DanglingLeadByteReachesTheFallbackOnceAtFlush) {
  auto counter = std::make_shared<Platform::DecoderCountingFallback>();
  for (int codePage : {932, 65001, 1200, 10001, 1361}) {
    SCOPED_TRACE(codePage);
    auto encoding = Encoding::GetEncoding(codePage)->WithFallbacks(Platform::EncoderFallback::ReplacementFallback(), counter);
    counter->ResetInvalidCount();
    auto decoder = encoding->GetDecoder();
    // Each lead ends with part of a character after "A": E2 82 for 65001, a lone byte of a 16-bit
    // unit for 1200, and 0x88 for the rest.
    Bytes lead = codePage == 65001 ? Bytes{0x41, 0xE2, 0x82} : codePage == 1200 ? Bytes{0x41, 0x00, 0x3D} : Bytes{0x41, 0x88};
    EXPECT_EQ(decoder->GetChars(lead, false), "A");
    // Without flush the held bytes wait for more input, so the fallback has not run yet.
    EXPECT_EQ(counter->InvalidCount(), 0);
    // The count flushes a clone: the fallback runs once and counts one "?", but the real decoder
    // still holds the bytes, so the GetChars below yields "?" again.
    EXPECT_EQ(decoder->GetCharCount({}, true), 1u);  // counting leaves the decoder as it was
    EXPECT_EQ(counter->InvalidCount(), 1);
    counter->ResetInvalidCount();
    EXPECT_EQ(decoder->GetChars({}, true), "?");
    EXPECT_EQ(counter->InvalidCount(), 1);
    Bytes b = codePage == 1200 ? Bytes{0x42, 0x00} : Bytes{0x42};
    // B decodes cleanly, showing that the flush left no held bytes behind.
    EXPECT_EQ(decoder->GetChars(b, true), "B");  // afresh after the flush
  }
}

TEST(Decoder, ResetDropsHeldBytesAndAFailedCallLeavesOutputAlone) {
  auto decoder = Encoding::UTF8()->GetDecoder();
  // Both bytes are held as an incomplete sequence; Reset drops them, so 0x41 gives "A" alone with
  // no replacement.
  EXPECT_EQ(decoder->GetChars(Bytes{0xE2, 0x82}, false), "");
  decoder->Reset();
  EXPECT_EQ(decoder->GetChars(Bytes{0x41}, true), "A");

  auto strict = Encoding::UTF8()->WithFallbacks(Platform::EncoderFallback::ExceptionFallback(),
                                                Platform::DecoderFallback::ExceptionFallback());
  auto strictDecoder = strict->GetDecoder();
  std::string out = "kept";
  // "A" is decoded before 0xFF reaches the exception fallback; the rollback removes it, leaving
  // only the caller's prefix.
  EXPECT_THROW(strictDecoder->GetChars(Bytes{0x41, 0xFF}, true, out), Platform::DecoderFallbackException);
  EXPECT_EQ(out, "kept");
  // After the failure the decoder has been reset and appends normally.
  strictDecoder->GetChars(Bytes{0x42}, true, out);
  EXPECT_EQ(out, "keptB");
}

}  // namespace
