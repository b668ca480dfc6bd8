/*
 * Tests the detector's entry points: DetectFromBytes with its default models and with a supplied
 * ModelSet, FindInputKind and FindCharSetByBom. The cases check the shape of the returned
 * DetectionResult. Empty input gives no details at all. Byte-order marks, plain ASCII and a prober
 * that reaches a match give exactly one detail of confidence 1. Other inputs give a list of
 * candidates above a strict threshold, ordered by confidence, which may be empty. Several cases
 * pin the exact confidence, status text and ToString output.
 */
#include "charset_detection/CharsetDetector.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "charset_detection/probers/MBCSGroupProber.h"

namespace {

using namespace CharsetDetection;
using Core::Models::ModelSet;

// Each char becomes one byte, so an escape such as "\xC3" yields the byte 0xC3.
std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Concatenates `unit` `times` times; zero times gives an empty vector.
std::vector<uint8_t> Repeat(std::string_view unit, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += unit;
  return Bytes(text);
}

// Empty input is the only case where Details() is absent rather than an empty list, yet ToString
// still prints both headings.
TEST(CharsetDetector, EmptyInputHasNoDetails) {
  const DetectionResult result = CharsetDetector::DetectFromBytes({});
  EXPECT_FALSE(result.Details().has_value());
  EXPECT_EQ(result.Detected(), nullptr);
  EXPECT_EQ(result.ToString(), "Detected: , \nDetails:\n - ");
}

// fromProber covers two checks at once: a non-null SourceProber and a present ProberStatus.
struct Expected {
  std::string charset;
  bool fromByteOrderMark;
  bool fromProber;
};

// Inputs that give one detail of confidence 1.
TEST(CharsetDetector, SureAnswers) {
  // Some results here are not the obvious reading of the prefix. "FE FF 00 00" is expected as
  // UCS-4-3412, not utf-16be, so the four-byte reading beats its two-byte prefix. "+/vA" is not a
  // mark. The escape, HZ, UTF-8 and GB18030 cases must come from a prober rather than the mark
  // table.
  const struct {
    const char* what;
    std::vector<uint8_t> input;
    Expected expected;
  } cases[] = {
      {"one ASCII byte", {0x41}, {"ascii", false, false}},
      {"ASCII text", Bytes("Plain text, nothing else.\r\n"), {"ascii", false, false}},
      {"A0 among ASCII", {'a', 0xA0, 'b'}, {"ascii", false, false}},
      {"ESC starting no sequence", Bytes("\x1B" "abc"), {"ascii", false, false}},
      {"two-byte mark FE FF", {0xFE, 0xFF}, {"utf-16be", true, false}},
      {"FE FF 00", {0xFE, 0xFF, 0x00}, {"utf-16be", true, false}},
      {"FE FF 00 41", {0xFE, 0xFF, 0x00, 0x41}, {"utf-16be", true, false}},
      {"FE FF 00 00", {0xFE, 0xFF, 0x00, 0x00}, {"X-ISO-10646-UCS-4-3412", true, false}},
      {"FF FE", {0xFF, 0xFE}, {"utf-16le", true, false}},
      {"FF FE 41 00", {0xFF, 0xFE, 0x41, 0x00}, {"utf-16le", true, false}},
      {"FF FE 00 00", {0xFF, 0xFE, 0x00, 0x00}, {"utf-32le", true, false}},
      {"EF BB BF then anything", {0xEF, 0xBB, 0xBF, 0xFF, 0x81}, {"utf-8", true, false}},
      {"00 00 FE FF", {0x00, 0x00, 0xFE, 0xFF}, {"utf-32be", true, false}},
      {"00 00 FF FE", {0x00, 0x00, 0xFF, 0xFE}, {"X-ISO-10646-UCS-4-2143", true, false}},
      {"+/v8", Bytes("+/v8abc"), {"utf-7", true, false}},
      {"+/v/", Bytes("+/v/"), {"utf-7", true, false}},
      {"+/vA is no mark", Bytes("+/vA"), {"ascii", false, false}},
      {"84 31 95 33", {0x84, 0x31, 0x95, 0x33}, {"gb18030", true, false}},
      {"ESC $ B", Bytes("\x1B$B$3$s$K$A$O\x1B(B hello"), {"iso-2022-jp", false, true}},
      {"ESC $ ) C", Bytes("\x1B$)C\x0E" "abc\x0F"), {"iso-2022-kr", false, true}},
      {"HZ", Bytes("HZ text ~{<:Ky~} end"), {"hz-gb-2312", false, true}},
      {"UTF-8", Repeat("\xC3\xA9", 5), {"utf-8", false, true}},
      {"GB18030 four-byte", {0x81, 0x30, 0x81, 0x30}, {"gb18030", false, true}},
  };
  // SCOPED_TRACE labels each failure with the case's `what` text, since all cases share one test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DetectionResult result = CharsetDetector::DetectFromBytes(c.input);
    ASSERT_TRUE(result.Details().has_value());
    ASSERT_EQ(result.Details()->size(), 1u);
    const DetectionDetail* detail = result.Detected();
    // Detected() must point at the first stored element itself, not at a copy.
    ASSERT_EQ(detail, &result.Details()->front());
    EXPECT_EQ(detail->CharsetName(), c.expected.charset);
    // An exact float comparison is intended: a sure answer is set to exactly 1.0f.
    EXPECT_EQ(detail->ConfidenceScore(), 1.0f);
    EXPECT_EQ(detail->FromByteOrderMark(), c.expected.fromByteOrderMark);
    EXPECT_EQ(detail->SourceProber() != nullptr, c.expected.fromProber);
    EXPECT_EQ(detail->ProberStatus().has_value(), c.expected.fromProber);
  }
}

// The expected kinds show the classification rules. "~{" or ESC makes otherwise plain text
// EscapedAscii, while "~" before any other byte does not. The byte 0xA0 still counts as plain
// ASCII, but 0x80 and 0xE9 make the input HighBytes wherever they stand.
TEST(CharsetDetector, ClassifiesInput) {
  const struct {
    std::vector<uint8_t> input;
    InputKind kind;
  } cases[] = {
      {{}, InputKind::PlainAscii},
      {Bytes("a~b{c"), InputKind::PlainAscii},
      {{'a', 0xA0, 'b'}, InputKind::PlainAscii},
      {Bytes("a~{b"), InputKind::EscapedAscii},
      {Bytes("a\x1B"), InputKind::EscapedAscii},
      {Bytes("a~{b\xE9"), InputKind::HighBytes},
      {Bytes("\xE9~{b"), InputKind::HighBytes},  // "~{" after a high byte changes nothing
      {Bytes("\x80\x1B$B"), InputKind::HighBytes},
  };
  for (const auto& c : cases) EXPECT_EQ(CharsetDetector::FindInputKind(c.input), c.kind);
  // The escape prober does not run once a high byte came in.
  const DetectionResult result = CharsetDetector::DetectFromBytes(Bytes("\x80~{<:Ky~}"));
  ASSERT_TRUE(result.Details().has_value());
  // The bytes after 0x80 form an HZ sequence, so any hz-gb-2312 candidate could only come from the
  // escape prober.
  for (const DetectionDetail& detail : *result.Details()) EXPECT_NE(detail.CharsetName(), "hz-gb-2312");
}

// Truncated marks give no answer: a lone FE, the first two bytes of the three-byte mark, three
// bytes of a four-byte mark, and "+/v" without its fourth character.
TEST(CharsetDetector, ByteOrderMarksNeedTwoBytes) {
  EXPECT_FALSE(CharsetDetector::FindCharSetByBom({}).has_value());
  EXPECT_FALSE(CharsetDetector::FindCharSetByBom(std::vector<uint8_t>{0xFE}).has_value());
  EXPECT_FALSE(CharsetDetector::FindCharSetByBom(std::vector<uint8_t>{0xEF, 0xBB}).has_value());
  EXPECT_FALSE(CharsetDetector::FindCharSetByBom(std::vector<uint8_t>{0x00, 0x00, 0xFE}).has_value());
  EXPECT_FALSE(CharsetDetector::FindCharSetByBom(Bytes("+/v")).has_value());
}

// Five repetitions drive the UTF-8 prober to Matched. The detector then reports 1 although the
// group's own confidence is 0.99, as the status text below shows.
TEST(CharsetDetector, AProberThatMatchesDecidesAlone) {
  const DetectionResult result = CharsetDetector::DetectFromBytes(Repeat("caf\xC3\xA9 ", 5));
  const DetectionDetail* detail = result.Detected();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->ConfidenceScore(), 1.0f);  // the group said 0.99
  // The prober outlives the detection and still answers.
  ASSERT_NE(detail->SourceProber(), nullptr);
  EXPECT_EQ(detail->SourceProber()->GetCharsetName(), "utf-8");
  EXPECT_EQ(detail->SourceProber()->GetState(), Core::Probers::ProbingState::Matched);
  ASSERT_TRUE(detail->ProberStatus().has_value());
  EXPECT_NE(detail->ProberStatus()->find(" MBCS Group found best match [utf-8] confidence 0.99.\r\n"),
            std::string::npos);
  // A single detail appears twice: once after "Detected:" and once as the only line of the list.
  EXPECT_EQ(result.ToString(),
            "Detected: Detected utf-8 with confidence of 1. (BOM: False), \nDetails:\n - Detected utf-8 with "
            "confidence of 1. (BOM: False)");
}

// Four two-byte characters give the confidence 1 - 0.99 × 0.0625 = 0.938125, and neither the group
// nor its first member has reached a verdict.
TEST(CharsetDetector, FourUtf8CharactersLeaveTheProberSearching) {
  const DetectionResult result = CharsetDetector::DetectFromBytes(Repeat("\xC3\xA9", 4));
  ASSERT_NE(result.Detected(), nullptr);
  const DetectionDetail* utf8 = nullptr;
  for (const DetectionDetail& detail : *result.Details()) {
    if (detail.CharsetName() == "utf-8") utf8 = &detail;
  }
  ASSERT_NE(utf8, nullptr);
  EXPECT_EQ(utf8->ConfidenceScore(), 1.0f - 0.99f * 0.0625f);
  // The cast checks that the source prober is the MBCS group itself, so its members can be
  // inspected.
  const auto* group = dynamic_cast<const Core::Probers::MBCSGroupProber*>(utf8->SourceProber().get());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetState(), Core::Probers::ProbingState::Searching);
  EXPECT_EQ(group->Member(0).GetState(), Core::Probers::ProbingState::Searching);
}

// A lone 0x81 counts as high bytes, so the list exists, but no prober passes the threshold.
// ToString then matches the empty-input text.
TEST(CharsetDetector, HighBytesNoProberBelievesGiveAnEmptyList) {
  const DetectionResult result = CharsetDetector::DetectFromBytes(std::vector<uint8_t>{0x81});
  ASSERT_TRUE(result.Details().has_value());
  EXPECT_TRUE(result.Details()->empty());
  EXPECT_EQ(result.Detected(), nullptr);
  EXPECT_EQ(result.ToString(), "Detected: , \nDetails:\n - ");
}

// Only the Latin-1 prober answers, at 0.5. Its name resolves to code page 1252, and the status
// line uses the shortest float text.
TEST(CharsetDetector, ALoneFFIsLeftToLatin1) {
  const DetectionResult result = CharsetDetector::DetectFromBytes(std::vector<uint8_t>{0xFF});
  ASSERT_TRUE(result.Details().has_value());
  ASSERT_EQ(result.Details()->size(), 1u);
  EXPECT_EQ(result.Detected()->CharsetName(), "windows-1252");
  EXPECT_EQ(result.Detected()->ConfidenceScore(), 0.5f);
  ASSERT_NE(result.Detected()->CharsetEncoding(), nullptr);
  EXPECT_EQ(result.Detected()->CharsetEncoding()->CodePage(), 1252);
  EXPECT_EQ(*result.Detected()->ProberStatus(), " Latin1Prober: 0.5 [windows-1252]\r\n");
}

// Without statistics only byte-order marks, escape sequences, the state machines and Latin-1
// can answer.
TEST(CharsetDetector, WithoutStatisticsOnlySyntaxAnswers) {
  // A default ModelSet carries no frequency tables or language models.
  const ModelSet none;
  const DetectionResult gb18030 = CharsetDetector::DetectFromBytes(std::vector<uint8_t>{0x81, 0x30, 0x81, 0x30}, none);
  ASSERT_NE(gb18030.Detected(), nullptr);
  EXPECT_EQ(gb18030.Detected()->CharsetName(), "gb18030");
  EXPECT_EQ(gb18030.Detected()->ConfidenceScore(), 1.0f);
  // Six two-byte characters are enough for UTF-8 even without models.
  const DetectionResult utf8 = CharsetDetector::DetectFromBytes(Repeat("\xD0\xB4", 6), none);
  ASSERT_NE(utf8.Detected(), nullptr);
  EXPECT_EQ(utf8.Detected()->CharsetName(), "utf-8");
  // Korean text scores nothing without its table.
  const DetectionResult korean = CharsetDetector::DetectFromBytes(Repeat("\xC7\xD1\xB1\xB9 ", 50), none);
  ASSERT_TRUE(korean.Details().has_value());
  // If the list is empty, the loop checks nothing and the test still passes.
  for (const DetectionDetail& detail : *korean.Details()) EXPECT_EQ(detail.CharsetName(), "windows-1252");
}

TEST(CharsetDetector, KeepsOnlyCandidatesAboveTheThreshold) {
  // Latin-1 scores exactly 0.2f here (see the Latin-1 tests); the threshold is strict.
  std::string text;
  for (int i = 0; i < 6; ++i) text += "\xC0\xC6";
  // Twelve bytes from C0/C6 pairs, 32 letters and a trailing C0 hold Latin-1 at exactly 0.2f. With
  // empty models nothing else answers, so the list exists but is empty.
  text += std::string(32, 'a') + "\xC0";
  const DetectionResult result = CharsetDetector::DetectFromBytes(Bytes(text), ModelSet{});
  ASSERT_TRUE(result.Details().has_value());
  EXPECT_TRUE(result.Details()->empty());
}

TEST(CharsetDetector, OrdersCandidatesByConfidence) {
  // A French model in windows-1252 that finds every pair typical, beside Latin-1's 0.5.
  std::array<uint8_t, 256> map{};
  map.fill(Core::Models::kOtherNonLetter);
  for (int b = 'a'; b <= 'z'; ++b) map[static_cast<size_t>(b)] = static_cast<uint8_t>(b - 'a');
  map[0xE9] = 26;  // é
  map[0xE0] = 27;  // à
  // The matrix holds 38 × 38 cells, matching the size 38 given to LanguageMatrix.
  const std::vector<uint8_t> matrix(38 * 38, 3);
  const std::array<Core::Models::LanguageMatrix, 1> matrices = {Core::Models::LanguageMatrix{"French", 38, matrix}};
  const std::array<Core::Models::CharToOrderMap, 1> maps = {
      Core::Models::CharToOrderMap{"French", "windows-1252", map}};
  const ModelSet models{.matrices = matrices, .maps = maps};
  const DetectionResult result = CharsetDetector::DetectFromBytes(Repeat("d\xE9j\xE0 ", 5), models);
  ASSERT_TRUE(result.Details().has_value());
  // Exactly two candidates are expected: the single-byte group's windows-1252 answer and Latin-1's
  // 0.5.
  ASSERT_EQ(result.Details()->size(), 2u);
  const DetectionDetail& first = (*result.Details())[0];
  const DetectionDetail& second = (*result.Details())[1];
  EXPECT_EQ(result.Detected(), &first);
  EXPECT_GT(first.ConfidenceScore(), second.ConfidenceScore());
  EXPECT_EQ(first.CharsetName(), "windows-1252");
  EXPECT_NE(first.ProberStatus()->find(" SBCS Group Prober --------begin status\r\n"), std::string::npos);
  EXPECT_EQ(second.ConfidenceScore(), 0.5f);
  EXPECT_EQ(*second.ProberStatus(), " Latin1Prober: 0.5 [windows-1252]\r\n");
}

}  // namespace
