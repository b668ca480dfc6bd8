// Sentences written for these tests, encoded at test time: the best candidate must decode the
// bytes back to the sentence. Confidences of real text are never pinned, only bounded where the
// scoring allows it.
#include "charset_detection/CharsetDetector.h"

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Encoding.h"

namespace {

using CharsetDetection::CharsetDetector;
using CharsetDetection::DetectionResult;
using Platform::Encoding;

// Converts with glibc's iconv(3); none when the input cannot be converted.
std::optional<std::string> Iconv(std::string_view text, const char* to, const char* from) {
  // Returns none when iconv knows neither pair of charsets.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Four output bytes per input byte plus slack. If the conversion needs more, iconv fails with
  // the buffer full and the result is none.
  std::string out(4 * text.size() + 16, '\0');
  // iconv's input pointer is not const; it only advances the pointer and does not write through
  // it.
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  // The second call, with null input, flushes any pending shift state into the output; a failure
  // in either call gives none.
  const bool ok = iconv(cd, &in, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  // outLeft is the unused tail of the buffer, so trimming it leaves exactly the converted bytes.
  out.resize(out.size() - outLeft);
  return out;
}

// The iconv names of the charsets these sentences may be detected as.
const char* IconvName(std::string_view charset) {
  // Keyed by the detector's lowercase charset names. A name missing here gives null, and the test
  // then fails at its assertion.
  static const std::pair<std::string_view, const char*> kNames[] = {
      {"utf-8", "UTF-8"},           {"windows-1250", "CP1250"},   {"windows-1252", "CP1252"},
      {"windows-1257", "CP1257"},   {"windows-1258", "CP1258"},   {"iso-8859-1", "ISO-8859-1"},
      {"iso-8859-2", "ISO-8859-2"}, {"iso-8859-3", "ISO-8859-3"}, {"iso-8859-4", "ISO-8859-4"},
      {"iso-8859-9", "ISO-8859-9"}, {"iso-8859-13", "ISO-8859-13"}, {"iso-8859-15", "ISO-8859-15"},
      {"viscii", "VISCII"},         {"big5", "BIG5"},             {"euc-tw", "EUC-TW"},
      {"gb18030", "GB18030"},       {"euc-kr", "EUC-KR"},         {"cp949", "CP949"},
  };
  for (const auto& [name, iconvName] : kNames) {
    if (name == charset) return iconvName;
  }
  return nullptr;
}

// Stored as UTF-8 literals; each test encodes them into the charset under test at run time.
const std::string kRussian =
    "Вчера вечером мы долго гуляли по старому парку, разговаривали о книгах и смотрели, как над рекой "
    "медленно загораются огни большого города. Я думаю, что Москва и Санкт-Петербург - самые красивые "
    "города России.";
const std::string kGreek =
    "Χθες το βράδυ περπατήσαμε για πολλή ώρα στο παλιό πάρκο, μιλήσαμε για βιβλία και κοιτάξαμε τα φώτα "
    "της μεγάλης πόλης πάνω από το ποτάμι.";
const std::string kHebrew =
    "אתמול בערב טיילנו זמן רב בפארק הישן, דיברנו על ספרים והסתכלנו על האורות של העיר הגדולה שנדלקו מעבר "
    "לנהר.";
const std::string kArabic =
    "في المساء الماضي تمشينا طويلا في الحديقة القديمة، وتحدثنا عن الكتب ونظرنا إلى أضواء المدينة الكبيرة "
    "فوق النهر.";
const std::string kThai =
    "เมื่อวานตอนเย็นเราเดินเล่นในสวนเก่าเป็นเวลานาน คุยกันเรื่องหนังสือ และมองดูแสงไฟของเมืองใหญ่ที่ค่อย ๆ "
    "สว่างขึ้นเหนือแม่น้ำ";
const std::string kFrench =
    "Hier soir, nous avons longtemps marché dans le vieux parc, nous avons parlé de livres et regardé les "
    "lumières de la grande ville s'allumer au-delà de la rivière, à côté du château.";
const std::string kGerman =
    "Gestern Abend sind wir lange durch den alten Park gegangen, haben über Bücher gesprochen und die "
    "Lichter der großen Stadt über dem Fluss betrachtet, während es kühler wurde.";
const std::string kPolish =
    "Wczoraj wieczorem długo spacerowaliśmy po starym parku, rozmawialiśmy o książkach i patrzyliśmy, "
    "jak nad rzeką zapalają się światła wielkiego miasta.";
const std::string kCzech =
    "Včera večer jsme se dlouho procházeli starým parkem, povídali jsme si o knihách a dívali se, jak se "
    "nad řekou rozsvěcují světla velkého města.";
const std::string kJapanese =
    "昨日の夜、私たちは古い公園を長い間散歩して、本の話をしながら、川の向こうに大きな町の明かりが"
    "ともるのを眺めていました。とても静かで、気持ちのいい時間でした。";
const std::string kSimplifiedChinese =
    "昨天晚上我们在老公园里散步了很久，谈论了很多书，还看着大城市的灯光在河对岸慢慢亮起来。"
    "天气有点凉，但是我们都觉得很愉快。";
const std::string kTraditionalChinese =
    "昨天晚上我們在老公園裡散步了很久，談論了很多書，還看著大城市的燈光在河對岸慢慢亮起來。"
    "天氣有點涼，但是我們都覺得很愉快。";
const std::string kKorean =
    "어제 저녁에 우리는 오래된 공원을 오랫동안 산책하면서 책 이야기를 나누었고, 강 건너 큰 도시의 "
    "불빛이 하나둘 켜지는 것을 바라보았습니다.";

const std::string kVietnamese =
    "Tối hôm qua chúng tôi đi dạo rất lâu trong công viên cũ, nói chuyện về những cuốn sách và ngắm ánh "
    "đèn của thành phố lớn dần sáng lên bên kia sông.";
const std::string kEstonian =
    "Eile õhtul jalutasime kaua vanas pargis, rääkisime raamatutest ja vaatasime, kuidas jõe kohal süttisid "
    "suure linna tuled. Garaažis ootas meid šokolaadikook ja šampus.";
const std::string kTurkish =
    "Dün akşam eski parkta uzun uzun yürüdük, kitaplar hakkında konuştuk ve nehrin öte yanında büyük "
    "şehrin ışıklarının yavaş yavaş yanışını izledik.";
// "똠" lies outside KS X 1001: only the unified Hangul code page writes it.
const std::string kKoreanExtended =
    "어제 저녁에 우리는 똠방각하라는 옛날 소설 이야기를 나누면서 오래된 공원을 오랫동안 산책했습니다.";

struct Sentence {
  const char* what;
  const std::string* text;
  // Passed to Encoding::GetEncoding, which supplies both the encoder and the expected decoder.
  int codePage;
  float minimum;  // the best candidate's confidence is above this
};

// Each case encodes a sentence with the platform encoding for its code page. The best candidate
// must then decode the bytes back to the exact sentence and beat the case's minimum.
TEST(CharsetDetectorSentences, TheBestCandidateDecodesTheSentence) {
  // The UTF-8 cases expect near-certainty, because valid multi-byte UTF-8 text is reported as sure
  // with confidence 1.
  const Sentence sentences[] = {
      {"Russian windows-1251", &kRussian, 1251, 0.5f},
      {"Russian koi8-r", &kRussian, 20866, 0.5f},
      {"Russian ibm866", &kRussian, 866, 0.5f},
      {"Russian UTF-8", &kRussian, 65001, 0.99f},
      {"Greek windows-1253", &kGreek, 1253, 0.5f},
      {"Hebrew windows-1255", &kHebrew, 1255, 0.5f},
      {"Arabic windows-1256", &kArabic, 1256, 0.5f},
      {"Thai tis-620", &kThai, 874, 0.5f},
      {"French windows-1252", &kFrench, 1252, 0.5f},
      {"German windows-1252", &kGerman, 1252, 0.5f},
      {"Polish windows-1250", &kPolish, 1250, 0.8f},
      {"Czech windows-1250", &kCzech, 1250, 0.5f},
      {"Japanese shift-jis", &kJapanese, 932, 0.8f},
      {"Japanese euc-jp", &kJapanese, 51932, 0.8f},
      {"Japanese UTF-8", &kJapanese, 65001, 0.99f},
      {"Chinese gb18030", &kSimplifiedChinese, 936, 0.8f},
      {"Chinese big5", &kTraditionalChinese, 950, 0.8f},
      {"Korean euc-kr", &kKorean, 51949, 0.8f},
  };
  for (const Sentence& s : sentences) {
    SCOPED_TRACE(s.what);
    const Platform::Bytes bytes = Encoding::GetEncoding(s.codePage)->GetBytes(*s.text);
    const DetectionResult result = CharsetDetector::DetectFromBytes(bytes);
    ASSERT_NE(result.Detected(), nullptr);
    SCOPED_TRACE(result.ToString());
    // A detected charset with no platform encoding fails here, before the decode would dereference
    // null.
    ASSERT_NE(result.Detected()->CharsetEncoding(), nullptr);
    EXPECT_EQ(result.Detected()->CharsetEncoding()->GetString(bytes), *s.text);
    // Strictly greater, so a candidate at exactly the minimum fails.
    EXPECT_GT(result.Detected()->ConfidenceScore(), s.minimum);
  }
}

// Charsets the platform has no encoding for, or only glibc writes as the detector's tables read
// them (windows-1258 with separate tone marks), encoded with iconv(3).
TEST(CharsetDetectorSentences, IconvEncodedSentencesDecodeBack) {
  // Holds an iconv charset name instead of a code page, because these bytes come from glibc rather
  // than the platform encodings.
  const struct {
    const char* what;
    const std::string* text;
    const char* charset;  // iconv name
    float minimum;
  } sentences[] = {
      {"Vietnamese windows-1258", &kVietnamese, "CP1258", 0.5f},
      // Precomposed vowels are rare letters one by one: few pairs form, the score stays lower.
      {"Vietnamese viscii", &kVietnamese, "VISCII", 0.2f},
      {"Estonian windows-1257", &kEstonian, "CP1257", 0.5f},
      {"Turkish iso-8859-9", &kTurkish, "ISO-8859-9", 0.5f},
      {"Chinese euc-tw", &kTraditionalChinese, "EUC-TW", 0.8f},
      {"Korean cp949", &kKoreanExtended, "CP949", 0.8f},
  };
  for (const auto& s : sentences) {
    SCOPED_TRACE(s.what);
    // Conversion from the UTF-8 literal; if glibc cannot write the sentence in that charset, the
    // case stops here.
    const std::optional<std::string> encoded = Iconv(*s.text, s.charset, "UTF-8");
    ASSERT_TRUE(encoded.has_value());
    const Platform::Bytes bytes(encoded->begin(), encoded->end());
    const DetectionResult result = CharsetDetector::DetectFromBytes(bytes);
    ASSERT_NE(result.Detected(), nullptr);
    SCOPED_TRACE(result.ToString());
    // The detected name is mapped back to glibc. A sentence detected under another name still
    // passes when that charset decodes the bytes to the same text.
    const char* name = IconvName(result.Detected()->CharsetName());
    ASSERT_NE(name, nullptr);
    // A failed decode returns none, which never equals the sentence, so it counts as a mismatch.
    EXPECT_EQ(Iconv(*encoded, "UTF-8", name), *s.text);
    EXPECT_GT(result.Detected()->ConfidenceScore(), s.minimum);
  }
}

// Five or more valid multi-byte characters confirm UTF-8, which the detector reports as sure.
TEST(CharsetDetectorSentences, Utf8SentencesAreSure) {
  // The UTF-8 literals are passed unchanged as the input bytes.
  for (const std::string* text : {&kGreek, &kHebrew, &kThai, &kVietnamese, &kKorean, &kSimplifiedChinese}) {
    const Platform::Bytes bytes(text->begin(), text->end());
    const DetectionResult result = CharsetDetector::DetectFromBytes(bytes);
    ASSERT_NE(result.Detected(), nullptr);
    EXPECT_EQ(result.Detected()->CharsetName(), "utf-8");
    // Exactly 1.0, because DataEnd sets confidence 1 whenever a prober matched.
    EXPECT_EQ(result.Detected()->ConfidenceScore(), 1.0f);
  }
}

// With at most four frequent characters a distribution analyser says 0.01, so no CJK candidate
// survives the detector's 0.2 threshold, however common the characters are.
TEST(CharsetDetectorSentences, FourCommonCjkCharactersAreNotEnough) {
  const struct {
    const char* what;
    const char* text;
    const char* charset;
  } phrases[] = {
      {"Korean euc-kr", "한국 사람", "EUC-KR"},
      {"Chinese gb18030", "中国人民", "GB18030"},
      {"Chinese big5", "中國人民", "BIG5"},
  };
  for (const auto& p : phrases) {
    SCOPED_TRACE(p.what);
    // Each phrase is four characters, which is too few for the distribution analysers.
    const std::optional<std::string> encoded = Iconv(p.text, p.charset, "UTF-8");
    ASSERT_TRUE(encoded.has_value());
    const Platform::Bytes bytes(encoded->begin(), encoded->end());
    const DetectionResult result = CharsetDetector::DetectFromBytes(bytes);
    // The phrases contain high bytes, so the result holds a candidate list, possibly empty; any
    // CJK name in it fails the case.
    ASSERT_TRUE(result.Details().has_value());
    for (const auto& detail : *result.Details()) {
      // Covers every CJK charset name the multi-byte group could report for these bytes.
      for (std::string_view cjk : {"euc-kr", "cp949", "gb18030", "big5", "euc-tw", "euc-jp", "shift-jis"}) {
        EXPECT_NE(detail.CharsetName(), cjk);
      }
    }
  }
}

}  // namespace
