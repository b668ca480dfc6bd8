/*
 * Tests RtfDecompressor on two fixed hex examples, on token lists and altered headers built with
 * the test LzfuCompressor, and on round trips in both compressed and stored form. Small helpers
 * build the inputs: FromHex reads hex text, Header lays out the four 32-bit header fields, and
 * RandomBytes gives seeded data. Each failure is checked with Raises against an expected exception
 * type and message.
 */
#include "msg_reader/rtf/RtfDecompressor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "testing/CorpusLocator.h"
#include "testing/ExpectedError.h"
#include "testing/LzfuCompressor.h"

namespace {

using RivUroraz::Outlook::RtfDecompressor;
using TestSupport::ExpectedError;
using TestSupport::LzfuCompressor;
using TestSupport::LzfuOptions;
using TestSupport::LzfuToken;
using TestSupport::Raises;

// Only digits and lower-case a to f count; spaces and every other character, upper-case hex
// included, are skipped, and a lone trailing digit is dropped.
Platform::Bytes FromHex(std::string_view hex) {
  Platform::Bytes bytes;
  int high = -1;
  for (char c : hex) {
    int value;
    if (c >= '0' && c <= '9') {
      value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      value = c - 'a' + 10;
    } else {
      continue;
    }
    // A negative high means the next digit starts a new pair.
    if (high < 0) {
      high = value;
    } else {
      // The pair "2d", for example, gives 2 * 16 + 13 = 45.
      bytes.push_back(static_cast<uint8_t>(high * 16 + value));
      high = -1;
    }
  }
  return bytes;
}

Platform::Bytes B(std::string_view text) { return Platform::Bytes(text.begin(), text.end()); }

std::string S(const Platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Each field is written least significant byte first, and the signed sizes go through uint32_t, so
// -1 becomes ff ff ff ff and 12 becomes 0c 00 00 00.
Platform::Bytes Header(int32_t compSize, int32_t rawSize, uint32_t compType, uint32_t crc) {
  Platform::Bytes out;
  for (uint32_t value : {static_cast<uint32_t>(compSize), static_cast<uint32_t>(rawSize), compType, crc}) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  return out;
}

// The same seed always gives the same bytes, so a failing case can be repeated; alphabet limits
// the values to 0 through alphabet - 1.
Platform::Bytes RandomBytes(size_t size, uint32_t seed, int alphabet = 256) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, alphabet - 1);
  Platform::Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(byte(random));
  return bytes;
}

const ExpectedError kIndexOutOfRange{"System.IndexOutOfRangeException", "Index was outside the bounds of the array."};

// The header holds CompSize 0x2d = 45 (49 bytes in all, less 4), RawSize 0x2b = 43 (the length of
// kExample1Text) and the CRC a7c7c5f1 of the 33 payload bytes.
constexpr std::string_view kExample1Hex =
    "2d000000 2b000000 4c5a4675 f1c5c7a7 03000a00 72637067 31323542 320af320 68656c09 00206277 05b06c64 "
    "7d0a800f a0";
constexpr std::string_view kExample1Text = "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n";
// CompSize 0x1a = 26 gives 30 bytes and 14 bytes of payload; RawSize 0x1c = 28 is the length of
// kExample2Text.
constexpr std::string_view kExample2Hex = "1a000000 1c000000 4c5a4675 e2d44b51 41000420 5758595a 0d6e7d01 0eb0";
constexpr std::string_view kExample2Text = "{\\rtf1 WXYZWXYZWXYZWXYZWXYZ}";

// Rebuilds the initial text piece by piece, apart from the constant, so that a changed character
// in either shows up.
TEST(RtfDecompressor, InitialDictionaryIsThePublishedText) {
  const std::string expected = std::string("{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman ") +
                               "\\fswiss \\fmodern \\fscript \\fdecor MS Sans Serif" +
                               "SymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0" + "\r\n" +
                               "\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
  ASSERT_EQ(expected.size(), 207u);
  EXPECT_EQ(RtfDecompressor::InitialDictionary, expected);
}

// The payload of example 1 starts at offset 16 and runs 33 bytes; its CRC must equal the header
// field f1 c5 c7 a7 read little-endian. GetU32 four bytes from the end minus one has only three
// bytes to read and must throw.
TEST(RtfDecompressor, CrcAndIntegerReads) {
  EXPECT_EQ(RtfDecompressor::Crc32Table[1], 0x77073096u);
  EXPECT_EQ(RtfDecompressor::Crc32Table[255], 0x2D02EF8Du);
  const Platform::Bytes example = FromHex(kExample1Hex);
  EXPECT_EQ(RtfDecompressor::CalculateCrc32(example, 16, static_cast<int>(example.size()) - 16), 0xA7C7C5F1u);
  EXPECT_EQ(RtfDecompressor::CalculateCrc32(example, 16, 0), 0u);
  EXPECT_EQ(RtfDecompressor::CalculateCrc32(example, 16, -5), 0u);
  EXPECT_THROW(RtfDecompressor::CalculateCrc32(example, 16, static_cast<int>(example.size())),
               Platform::ArgumentOutOfRangeException);
  EXPECT_EQ(RtfDecompressor::GetU32(example, 8), RtfDecompressor::CompressedMagic);
  EXPECT_EQ(RtfDecompressor::GetU32(example, 0), 0x2Du);
  EXPECT_THROW(RtfDecompressor::GetU32(example, static_cast<int>(example.size()) - 3),
               Platform::IndexOutOfRangeException);
  EXPECT_EQ(LzfuCompressor::Crc32(std::span(example).subspan(16)), 0xA7C7C5F1u);
}

// Each text is decoded from the fixed bytes and from the test compressor's own output, so encoder
// and decoder are held to the same text.
TEST(RtfDecompressor, PublishedExamples) {
  struct Case {
    std::string_view hex;
    std::string_view text;
  };
  for (const Case& c : {Case{kExample1Hex, kExample1Text}, Case{kExample2Hex, kExample2Text}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(S(RtfDecompressor::DecompressRtf(FromHex(c.hex))), c.text);
    const Platform::Bytes compressed = LzfuCompressor::Compress(c.text);
    EXPECT_EQ(S(RtfDecompressor::DecompressRtf(compressed)), c.text);
  }
}

TEST(RtfDecompressor, Failures) {
  const Platform::Bytes text = B("{\\rtf1 abcabcabc}");
  Platform::Bytes wrongMagic = LzfuCompressor::Compress(text);
  wrongMagic[11] = 0x80;  // CompType 0x80465A4C... read as a negative number
  // After these writes bytes 8 to 11 are 01 00 00 80, CompType 0x80000001, which as a signed
  // number is the -2147483647 the message must show.
  wrongMagic[8] = 0x01;
  wrongMagic[9] = 0x00;
  wrongMagic[10] = 0x00;
  // The write position starts at 207, the length of the initial text, so a first reference to 207
  // names a byte not yet written.
  const Platform::Bytes firstTokenAtWritePosition = LzfuCompressor::Encode({LzfuToken::Reference(207, 2)}, 2);
  // "abc" then a reference of 3 bytes where only 2 are left.
  const Platform::Bytes referencePastTheEnd = LzfuCompressor::Encode(
      {LzfuToken::Literal('a'), LzfuToken::Literal('b'), LzfuToken::Literal('c'), LzfuToken::Reference(207, 3)}, 5);
  // The text is 17 bytes, so a stored RawSize of 18 asks for one byte more than follows the
  // header.
  const Platform::Bytes truncatedStored = LzfuCompressor::Compress(text, LzfuOptions().Stored().RawSize(18));
  const Platform::Bytes negativeStored = LzfuCompressor::Compress(text, LzfuOptions().Stored().CompSize(-1).RawSize(-1));

  struct Case {
    const char* name;
    Platform::Bytes input;
    ExpectedError error;
  };
  // With RawSize 18 against the 17-byte text, the decoder keeps reading after the last real token:
  // it meets the end marker as data or, without one, the end of the input.
  const std::vector<Case> cases{
      {"15 bytes", Platform::Bytes(15), {"System.Exception", "Invalid compressed-RTF header"}},
      {"unknown type", wrongMagic, {"System.Exception", "Unknown compression type (magic number -2147483647)"}},
      {"CompSize", LzfuCompressor::Compress(text, LzfuOptions().CompSize(100)),
       {"System.Exception", "compressed-RTF data size mismatch"}},
      {"CRC", LzfuCompressor::Compress(text, LzfuOptions().Crc(1)), {"System.Exception", "compressed-RTF CRC32 failed"}},
      {"CRC of RawSize 0", LzfuCompressor::Compress("", LzfuOptions().Crc(7)), {"System.Exception", "compressed-RTF CRC32 failed"}},
      {"end marker read as data", LzfuCompressor::Compress(text, LzfuOptions().RawSize(18)), kIndexOutOfRange},
      {"input ends", LzfuCompressor::Compress(text, LzfuOptions().RawSize(18).EndMarker(false)), kIndexOutOfRange},
      {"first reference at the write position", firstTokenAtWritePosition, kIndexOutOfRange},
      {"reference past RawSize", referencePastTheEnd, kIndexOutOfRange},
      {"negative RawSize", LzfuCompressor::Compress(text, LzfuOptions().RawSize(-1)), kIndexOutOfRange},
      {"stored, short", truncatedStored, {"System.Exception", "uncompressed-RTF data size mismatch"}},
      {"stored, CompSize agrees but short", LzfuCompressor::Compress(text, LzfuOptions().Stored().CompSize(18).RawSize(18)),
       {"System.Exception", "uncompressed-RTF data size mismatch"}},
      {"stored, negative", negativeStored, {"System.Exception", "uncompressed-RTF data size mismatch"}},
  };
  // Raises checks both the exception type and its message for each case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Raises(c.error, [&] { RtfDecompressor::DecompressRtf(c.input); }));
  }
  // A stored size mismatch must carry the cause as an inner exception.
  try {
    RtfDecompressor::DecompressRtf(truncatedStored);
  } catch (const Platform::Exception& e) {
    EXPECT_TRUE(e.InnerException());
  }
}

TEST(RtfDecompressor, StoredAndEmpty) {
  const Platform::Bytes text = B("{\\rtf1 plain}");
  // CompSize 12 is 16 - 4, and a stored RawSize of 0 gives empty output.
  EXPECT_TRUE(RtfDecompressor::DecompressRtf(Header(12, 0, RtfDecompressor::UncompressedMagic, 0)).empty());
  // CompSize and CRC of stored data are not looked at; bytes past RawSize are left out.
  Platform::Bytes stored = Header(-5, 13, RtfDecompressor::UncompressedMagic, 0xDEADBEEF);
  stored.insert(stored.end(), text.begin(), text.end());
  // RawSize 13 is the length of the text, so this trailing byte must be dropped.
  stored.push_back('!');
  EXPECT_EQ(RtfDecompressor::DecompressRtf(stored), text);
  EXPECT_TRUE(RtfDecompressor::DecompressRtf(LzfuCompressor::Compress("")).empty());
}

// A RawSize no payload could deliver fails before anything is allocated. The ctest entry
// "RtfDecompressor.HugeRawSizeUnderAllocationLimit" runs this test with ASan's allocation limit at
// 64 MiB, so an allocation sized from the header would abort it.
TEST(RtfDecompressor, HugeRawSizeFailsWithoutAllocating) {
  // Three literals and their control byte make four payload bytes, at most 32 output bytes, so
  // RawSize 0x7FFFFFFF must be refused.
  const Platform::Bytes twenty =
      LzfuCompressor::Encode({LzfuToken::Literal('a'), LzfuToken::Literal('b'), LzfuToken::Literal('c')}, 0x7FFFFFFF);
  ASSERT_EQ(twenty.size(), 20u);
  EXPECT_TRUE(Raises(kIndexOutOfRange, [&] { RtfDecompressor::DecompressRtf(twenty); }));
  // Eight bytes per payload byte is the most a payload can give: one more is refused up front.
  const Platform::Bytes run = LzfuCompressor::Compress(std::string(136, 'x'));
  // RawSize is set one above eight times the payload length, the first value over the limit.
  const Platform::Bytes claimsMore = LzfuCompressor::Compress(
      std::string(136, 'x'), LzfuOptions().RawSize(static_cast<int32_t>(8 * (run.size() - 16) + 1)));
  EXPECT_TRUE(Raises(kIndexOutOfRange, [&] { RtfDecompressor::DecompressRtf(claimsMore); }));
}

TEST(RtfDecompressor, ReferencesAcrossTheWindow) {
  // 4000 literals take the write position to 4207 (4207 mod 4096 = 111). Offset 300 lies at or
  // above that and so names output position 300 of the previous window; offset 50 lies below and
  // names 4096 + 50 in the current one.
  std::vector<LzfuToken> tokens;
  Platform::Bytes expected;
  for (int i = 0; i < 4000; ++i) {
    const auto byte = static_cast<uint8_t>(i % 251);
    tokens.push_back(LzfuToken::Literal(byte));
    expected.push_back(byte);
  }
  tokens.push_back(LzfuToken::Reference(300, 3));
  // During the first pass window position p holds output byte p - 207, so offset 300 is output 93.
  for (int k = 0; k < 3; ++k) expected.push_back(expected[300 - 207 + k]);
  tokens.push_back(LzfuToken::Reference(50, 2));
  // Absolute position 4096 + 50 = 4146 is output 4146 - 207 = 3939.
  for (int k = 0; k < 2; ++k) expected.push_back(expected[4096 + 50 - 207 + k]);
  EXPECT_EQ(RtfDecompressor::DecompressRtf(LzfuCompressor::Encode(tokens, static_cast<int32_t>(expected.size()))),
            expected);
  // A reference into the initial text, and one that feeds on its own output.
  const Platform::Bytes selfFeeding = LzfuCompressor::Encode(
      {LzfuToken::Reference(2, 4), LzfuToken::Literal('-'), LzfuToken::Reference(207, 17)}, 22);
  // Offsets 2 to 5 of the initial text read "rtf1"; the reference at 207 then reads bytes it is
  // writing itself, repeating the five bytes "rtf1-" for 17 bytes, 22 in all.
  EXPECT_EQ(S(RtfDecompressor::DecompressRtf(selfFeeding)), "rtf1-rtf1-rtf1-rtf1-rt");
}

TEST(RtfDecompressor, RoundTripsThroughTheCompressor) {
  struct Case {
    std::string name;
    Platform::Bytes data;
  };
  std::vector<Case> cases;
  // Sizes sit on both sides of one and two windows of 4096 so that the write position wraps; 70000
  // wraps many times.
  for (size_t size : {1u, 2u, 17u, 4095u, 4096u, 4097u, 8191u, 8192u, 8193u, 70000u}) {
    cases.push_back({"random " + std::to_string(size), RandomBytes(size, static_cast<uint32_t>(size))});
    // Every size uses seed 7 and values 0 to 15, which repeat more often and so give the
    // compressor references to emit.
    cases.push_back({"hex digits " + std::to_string(size), RandomBytes(size, 7, 16)});
  }
  cases.push_back({"one byte repeated", Platform::Bytes(100000, 'a')});
  cases.push_back({"the initial text twice", B(std::string(RtfDecompressor::InitialDictionary) +
                                               std::string(RtfDecompressor::InitialDictionary))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Platform::Bytes compressed = LzfuCompressor::Compress(c.data);
    EXPECT_EQ(RtfDecompressor::DecompressRtf(compressed), c.data);
    EXPECT_EQ(RtfDecompressor::DecompressRtf(LzfuCompressor::Compress(c.data, LzfuOptions().Stored())), c.data);
  }
  const Platform::Bytes run = LzfuCompressor::Compress(Platform::Bytes(100000, 'a'));
  // One literal, then overlapping references of 17 bytes and the end marker: two bytes per
  // reference and a control byte per eight tokens.
  constexpr size_t kReferences = 99999 / 17 + 2;
  // 99999 = 17 * 5882 + 5 gives 5882 full references, one short one and the end marker, 5884; with
  // one literal that is 5885 tokens and 736 control bytes, a bound of 16 + 1 + 11768 + 736 =
  // 12521.
  EXPECT_LE(run.size(), RtfDecompressor::HeaderSize + 1 + 2 * kReferences + (kReferences + 1 + 7) / 8);
}

TEST(RtfDecompressor, RealDocumentRoundTrips) {
  QUILLON_REQUIRE_CORPUS(corpus);
  std::ifstream in(corpus / "tnef" / "quick-contents" / "message.rtf", std::ios::binary);
  ASSERT_TRUE(in);
  const Platform::Bytes rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A real document of over 20000 bytes must shrink under compression and come back byte for byte.
  ASSERT_GT(rtf.size(), 20000u);
  const Platform::Bytes compressed = LzfuCompressor::Compress(rtf);
  EXPECT_LT(compressed.size(), rtf.size());
  EXPECT_EQ(RtfDecompressor::DecompressRtf(compressed), rtf);
}

}  // namespace
