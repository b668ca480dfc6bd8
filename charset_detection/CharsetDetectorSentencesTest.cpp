// Sentences written for these tests, encoded at test time: the best candidate must decode the
// bytes back to the sentence. Confidences of real text are never pinned, only bounded where the
// scoring allows it.
#include "charset_detection/CharsetDetector.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Encoding.h"

namespace {

using CharsetDetection::CharsetDetector;
using CharsetDetection::DetectionResult;
using Platform::Encoding;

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

struct Sentence {
  const char* what;
  const std::string* text;
  int codePage;
  float minimum;  // the best candidate's confidence is above this
};

TEST(CharsetDetectorSentences, TheBestCandidateDecodesTheSentence) {
  const Sentence sentences[] = {
      {"Russian windows-1251", &kRussian, 1251, 0.5f},
      {"Russian koi8-r", &kRussian, 20866, 0.5f},
      {"Russian ibm866", &kRussian, 866, 0.5f},
      {"Russian UTF-8", &kRussian, 65001, 0.99f},
      {"Greek windows-1253", &kGreek, 1253, 0.5f},
      {"Hebrew windows-1255", &kHebrew, 1255, 0.5f},
      {"Arabic windows-1256", &kArabic, 1256, 0.5f},
      {"Thai tis-620", &kThai, 874, 0.5f},
      {"French windows-1252", &kFrench, 1252, 0.2f},
      {"German windows-1252", &kGerman, 1252, 0.2f},
      {"Polish windows-1250", &kPolish, 1250, 0.5f},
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
    ASSERT_NE(result.Detected()->CharsetEncoding(), nullptr);
    EXPECT_EQ(result.Detected()->CharsetEncoding()->GetString(bytes), *s.text);
    EXPECT_GT(result.Detected()->ConfidenceScore(), s.minimum);
  }
}

}  // namespace
