/*
 * Tests the code-pages provider against the process-wide Encoding registry. The tests cover: its
 * pages becoming reachable only once it is registered, null answers for pages and names it does
 * not serve, resolution of every row of a reference code-page table and of a list of detector and
 * MIME names, argument names and messages in errors, and the handling of code page 0 and of the
 * encodings listing. The registration test unregisters for a while and registers again on the way
 * out, because the other tests expect the provider to be registered.
 */
#include "platform/CodePagesEncodingProvider.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/Encoding.h"
#include "platform/Exception.h"
#include "platform/encoding/EncodingRegistry.h"

namespace {

using Platform::CodePagesEncodingProvider;
using Platform::Encoding;
using Platform::EncodingInternal::EncodingRegistry;

// Leaves the process registered again, as the shared test main left it.
class UnregisteredScope {
 public:
  // Clears every provider, so only built-in pages resolve for the scope's lifetime.
  UnregisteredScope() { EncodingRegistry::Instance().ResetProvidersForTesting(); }
  // Runs even when an ASSERT inside the scope leaves the test early, so later tests still find the
  // provider registered.
  ~UnregisteredScope() { Encoding::RegisterProvider(CodePagesEncodingProvider::Instance()); }
};

TEST(CodePagesEncodingProvider, RegistrationMakesItsPagesReachable) {
  {
    UnregisteredScope scope;
    // Unregistered, the number form throws NotSupportedException and the name form
    // ArgumentException, while TryGetEncoding returns null instead of throwing.
    EXPECT_THROW(Encoding::GetEncoding(1252), Platform::NotSupportedException);
    EXPECT_THROW(Encoding::GetEncoding("windows-1252"), Platform::ArgumentException);
    EXPECT_EQ(Encoding::TryGetEncoding(1252), nullptr);
    // The built-in pages need no provider; the provider answers for its own pages directly.
    EXPECT_EQ(Encoding::GetEncoding(65001)->CodePage(), 65001);
    EXPECT_EQ(Encoding::GetEncoding("latin1")->CodePage(), 28591);
    // Asked directly, the provider serves 1252 even though it is not registered.
    auto direct = CodePagesEncodingProvider::Instance().GetEncoding(1252);
    ASSERT_NE(direct, nullptr);
    // In windows-1252 byte 0x80 decodes to the euro sign, which shows this page's own table is
    // used.
    EXPECT_EQ(direct->GetString(Platform::Bytes{0x80}), "€");
    // The same shared pointer comes back by name and by number, so both reach one registry
    // instance.
    EXPECT_EQ(CodePagesEncodingProvider::Instance().GetEncoding("windows-1252"), direct);

    Encoding::RegisterProvider(CodePagesEncodingProvider::Instance());
    // After registration, Encoding returns that same instance.
    EXPECT_EQ(Encoding::GetEncoding(1252), direct);
    // Registering the same provider twice leaves a single entry.
    Encoding::RegisterProvider(CodePagesEncodingProvider::Instance());
    EXPECT_EQ(EncodingRegistry::Instance().Providers().size(), 1u);
    // Name lookup ignores case: Windows-1252 finds the same instance.
    EXPECT_EQ(Encoding::GetEncoding("Windows-1252"), direct);
  }
  // Outside the scope the provider is registered again, so its pages, such as 949 by name,
  // resolve.
  EXPECT_EQ(Encoding::GetEncoding("ks_c_5601-1987")->CodePage(), 949);
  EXPECT_EQ(Encoding::GetEncoding(1252)->GetString({0x80}), "€");
}

TEST(CodePagesEncodingProvider, AnswersNullForWhatItDoesNotProvide) {
  const auto& provider = CodePagesEncodingProvider::Instance();
  EXPECT_EQ(provider.GetEncoding(65001), nullptr);  // built in, not the provider's
  // Code page 0 is answered by Encoding itself, as a later test shows, not by the provider.
  EXPECT_EQ(provider.GetEncoding(0), nullptr);
  EXPECT_EQ(provider.GetEncoding(20000), nullptr);  // not provided
  EXPECT_EQ(provider.GetEncoding(65000), nullptr);  // UTF-7
  // An unknown number gives null here, whereas Encoding::GetEncoding throws NotSupportedException
  // for it.
  EXPECT_EQ(provider.GetEncoding(4711), nullptr);
  EXPECT_EQ(provider.GetEncoding("utf-7"), nullptr);
  EXPECT_EQ(provider.GetEncoding("no-such-charset"), nullptr);
}

// Every row of the RTF reader's code-page table: the name resolves to the page (or to the page that
// shares its name), or the page is not provided and neither the page nor the name resolves.
struct TableRow {
  // The page number as the RTF table lists it.
  int codePage;
  // The name the table pairs with the page; for a provided page, also its expected WebName.
  const char* name;
  // Differs from codePage when the name belongs to another page: EUC-JP on 20932 resolves to
  // 51932.
  int resolvesTo;  // 0: not provided
};

// For rows with 0, both the number and the name must fail. 50222 shares iso-2022-jp with 50220, so
// its name resolves to 50220.
constexpr TableRow kTable[] = {
    {37, "IBM037", 37}, {437, "IBM437", 437}, {500, "IBM500", 500}, {708, "ASMO-708", 708},
    {720, "DOS-720", 720}, {737, "ibm737", 737}, {775, "ibm775", 775}, {850, "ibm850", 850},
    {852, "ibm852", 852}, {855, "IBM855", 855}, {857, "ibm857", 857}, {858, "IBM00858", 858},
    {860, "IBM860", 860}, {861, "ibm861", 861}, {862, "DOS-862", 862}, {863, "IBM863", 863},
    {864, "IBM864", 864}, {865, "IBM865", 865}, {866, "cp866", 866}, {869, "ibm869", 869},
    {870, "IBM870", 870}, {874, "windows-874", 874}, {875, "cp875", 875}, {932, "shift_jis", 932},
    {936, "gb2312", 936}, {949, "ks_c_5601-1987", 949}, {950, "big5", 950}, {1026, "IBM1026", 1026},
    {1047, "IBM01047", 1047}, {1140, "IBM01140", 1140}, {1141, "IBM01141", 1141}, {1142, "IBM01142", 1142},
    {1143, "IBM01143", 1143}, {1144, "IBM01144", 1144}, {1145, "IBM01145", 1145}, {1146, "IBM01146", 1146},
    {1147, "IBM01147", 1147}, {1148, "IBM01148", 1148}, {1149, "IBM01149", 1149}, {1200, "utf-16", 1200},
    {1201, "utf-16BE", 1201}, {1250, "windows-1250", 1250}, {1251, "windows-1251", 1251},
    {1252, "windows-1252", 1252}, {1253, "windows-1253", 1253}, {1254, "windows-1254", 1254},
    {1255, "windows-1255", 1255}, {1256, "windows-1256", 1256}, {1257, "windows-1257", 1257},
    {1258, "windows-1258", 1258}, {1361, "Johab", 1361}, {10000, "macintosh", 10000},
    {10001, "x-mac-japanese", 10001}, {10002, "x-mac-chinesetrad", 10002}, {10003, "x-mac-korean", 10003},
    {10004, "x-mac-arabic", 10004}, {10005, "x-mac-hebrew", 10005}, {10006, "x-mac-greek", 10006},
    {10007, "x-mac-cyrillic", 10007}, {10008, "x-mac-chinesesimp", 10008}, {10010, "x-mac-romanian", 10010},
    {10017, "x-mac-ukrainian", 10017}, {10021, "x-mac-thai", 10021}, {10029, "x-mac-ce", 10029},
    {10079, "x-mac-icelandic", 10079}, {10081, "x-mac-turkish", 10081}, {10082, "x-mac-croatian", 10082},
    {12000, "utf-32", 12000}, {12001, "utf-32BE", 12001}, {20000, "x-Chinese-CNS", 0}, {20001, "x-cp20001", 0},
    {20002, "x-Chinese-Eten", 0}, {20003, "x-cp20003", 0}, {20004, "x-cp20004", 0}, {20005, "x-cp20005", 0},
    {20105, "x-IA5", 0}, {20106, "x-IA5-German", 20106}, {20107, "x-IA5-Swedish", 20107},
    {20108, "x-IA5-Norwegian", 20108}, {20127, "us-ascii", 20127}, {20261, "x-cp20261", 20261},
    {20269, "x-cp20269", 20269}, {20273, "IBM273", 20273}, {20277, "IBM277", 20277}, {20278, "IBM278", 20278},
    {20280, "IBM280", 20280}, {20284, "IBM284", 20284}, {20285, "IBM285", 20285}, {20290, "IBM290", 20290},
    {20297, "IBM297", 20297}, {20420, "IBM420", 20420}, {20423, "IBM423", 20423}, {20424, "IBM424", 20424},
    {20833, "x-EBCDIC-KoreanExtended", 0}, {20838, "IBM-Thai", 20838}, {20866, "koi8-r", 20866},
    {20871, "IBM871", 20871}, {20880, "IBM880", 20880}, {20905, "IBM905", 20905}, {20924, "IBM00924", 0},
    {20932, "EUC-JP", 51932}, {20936, "x-cp20936", 20936}, {20949, "x-cp20949", 20949}, {21025, "cp1025", 21025},
    {21866, "koi8-u", 21866}, {28591, "iso-8859-1", 28591}, {28592, "iso-8859-2", 28592},
    {28593, "iso-8859-3", 28593}, {28594, "iso-8859-4", 28594}, {28595, "iso-8859-5", 28595},
    {28596, "iso-8859-6", 28596}, {28597, "iso-8859-7", 28597}, {28598, "iso-8859-8", 28598},
    {28599, "iso-8859-9", 28599}, {28603, "iso-8859-13", 28603}, {28605, "iso-8859-15", 28605},
    {29001, "x-Europa", 0}, {38598, "iso-8859-8-i", 38598}, {50220, "iso-2022-jp", 50220},
    {50221, "csISO2022JP", 50221}, {50222, "iso-2022-jp", 50220}, {50225, "iso-2022-kr", 50225},
    {50227, "x-cp50227", 50227}, {51932, "euc-jp", 51932}, {51936, "EUC-CN", 51936}, {51949, "euc-kr", 51949},
    {52936, "hz-gb-2312", 52936}, {54936, "GB18030", 54936}, {57002, "x-iscii-de", 57002},
    {57003, "x-iscii-be", 57003}, {57004, "x-iscii-ta", 57004}, {57005, "x-iscii-te", 57005},
    {57006, "x-iscii-as", 57006}, {57007, "x-iscii-or", 57007}, {57008, "x-iscii-ka", 57008},
    {57009, "x-iscii-ma", 57009}, {57010, "x-iscii-gu", 57010}, {57011, "x-iscii-pa", 57011},
    {65000, "utf-7", 0}, {65001, "utf-8", 65001},
};
// Fixes the row count at 140, so a row added or dropped shows up.
static_assert(std::size(kTable) == 140);

TEST(CodePagesEncodingProvider, RtfCodePageTableResolves) {
  for (const TableRow& row : kTable) {
    SCOPED_TRACE(std::to_string(row.codePage) + " " + row.name);
    // An unprovided page must fail four ways: both throwing forms and both Try forms.
    if (row.resolvesTo == 0) {
      EXPECT_THROW(Encoding::GetEncoding(row.codePage), Platform::NotSupportedException);
      EXPECT_THROW(Encoding::GetEncoding(row.name), Platform::ArgumentException);
      EXPECT_EQ(Encoding::TryGetEncoding(row.codePage), nullptr);
      EXPECT_EQ(Encoding::TryGetEncoding(row.name), nullptr);
      continue;
    }
    auto byName = Encoding::GetEncoding(row.name);
    // By name, the row reaches resolvesTo, which may differ from its own page.
    EXPECT_EQ(byName->CodePage(), row.resolvesTo);
    // The web name is the table's spelling.
    EXPECT_EQ(Encoding::GetEncoding(row.codePage)->WebName(), row.name);
  }
}

// Each name must resolve through Encoding to the listed page; a name listed with 0 must resolve to
// nothing, both through Encoding and through the provider directly.
TEST(CodePagesEncodingProvider, DetectorAndMimeNamesResolveAsDecided) {
  struct NameCase {
    const char* name;
    int codePage;  // 0: nothing
  };
  // Near-identical spellings can map apart: gbk-0 and x-gbk go to 51936 while gbk stays 936, and
  // the ksc names go to 51949 rather than 949.
  const NameCase cases[] = {
      // Charset detector names (after its renames cp949 -> ks_c_5601-1987, iso-2022-cn -> x-cp50227).
      {"ascii", 20127}, {"big5", 950}, {"ks_c_5601-1987", 949}, {"euc-jp", 51932}, {"euc-kr", 51949},
      {"euc-tw", 0}, {"gb18030", 54936}, {"hz-gb-2312", 52936}, {"x-cp50227", 50227}, {"iso-2022-jp", 50220},
      {"iso-2022-kr", 50225}, {"shift-jis", 932}, {"utf-8", 65001}, {"utf-16be", 1201}, {"utf-16le", 1200},
      {"utf-32le", 12000}, {"utf-32be", 12001}, {"X-ISO-10646-UCS-4-3412", 0}, {"X-ISO-10646-UCS-4-2143", 0},
      {"utf-7", 0}, {"windows-1251", 1251}, {"koi8-r", 20866}, {"iso-8859-5", 28595}, {"x-mac-cyrillic", 10007},
      {"ibm866", 866}, {"ibm855", 855}, {"iso-8859-7", 28597}, {"windows-1253", 1253}, {"windows-1255", 1255},
      {"iso-8859-8", 28598}, {"tis-620", 874}, {"iso-8859-11", 874}, {"iso-8859-1", 28591},
      {"iso-8859-15", 28605}, {"windows-1252", 1252}, {"iso-8859-2", 28592}, {"windows-1250", 1250},
      {"ibm850", 850}, {"iso-8859-3", 28593}, {"iso-8859-9", 28599}, {"iso-8859-6", 28596},
      {"windows-1256", 1256}, {"viscii", 0}, {"windows-1258", 1258}, {"iso-8859-13", 28603},
      {"iso-8859-10", 0}, {"iso-8859-4", 28594}, {"x-mac-ce", 10029}, {"ibm852", 852}, {"iso-8859-16", 0},
      {"windows-1257", 1257},
      // The MIME charset table's alias groups. Names that already belong to another page keep it
      // ("unicode" is UTF-16, "ks_c_5601-1987" is 949, "gbk" is 936).
      {"utf8", 65001}, {"unicode", 1200}, {"ansi_x3.4-1968", 20127}, {"ansi_x3.110-1983", 28591},
      {"latin1", 28591}, {"macintosh", 10000}, {"x-mac-icelandic", 10079}, {"ksc-5601-1987", 51949},
      {"ksc-5601_1987", 51949}, {"ksc-5601", 51949}, {"5601", 51949}, {"ks_c_5861-1992", 51949},
      {"ksc-5861-1992", 51949}, {"ksc-5861_1992", 51949}, {"euckr-0", 51949}, {"big5-0", 950},
      {"big5-hkscs", 950}, {"big5.eten-0", 950}, {"big5hkscs-0", 950}, {"gb2312", 936}, {"gb-2312", 936},
      {"gb2312-0", 936}, {"gb2312-80", 936}, {"gb2312.1980-0", 936}, {"euc-cn", 51936}, {"gbk-0", 51936},
      {"x-gbk", 51936}, {"gbk", 936}, {"hz-gb2312", 52936}, {"gb18030-0", 54936}, {"eucjp-0", 51932},
      {"ujis-0", 51932}, {"ujis", 51932}, {"shift_jis", 932}, {"jisx0208.1983-0", 932},
      {"jisx0212.1990-0", 932}, {"pck", 932},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The Try form gives null rather than an exception, so one unresolved name does not stop the
    // loop.
    auto encoding = Encoding::TryGetEncoding(c.name);
    if (c.codePage == 0) {
      EXPECT_EQ(encoding, nullptr);
      // Asked directly, the provider must also decline the name.
      EXPECT_EQ(CodePagesEncodingProvider::Instance().GetEncoding(c.name), nullptr);
    } else {
      // ASSERT ends the test here rather than dereferencing null below.
      ASSERT_NE(encoding, nullptr);
      EXPECT_EQ(encoding->CodePage(), c.codePage);
    }
  }
}

// Checks the parameter name or message text of each failure, and that the Try forms return null
// for the same inputs.
TEST(CodePagesEncodingProvider, ErrorsNameTheirArgument) {
  try {
    // 65536 is out of range, so it throws ArgumentOutOfRangeException named codepage; 4711 below
    // is in range but unknown.
    Encoding::GetEncoding(65536);
    FAIL();
  } catch (const Platform::ArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.ParamName(), "codepage");
  }
  EXPECT_THROW(Encoding::GetEncoding(-1), Platform::ArgumentOutOfRangeException);
  // For numbers out of range at either end, the Try forms return null instead of throwing.
  EXPECT_EQ(Encoding::TryGetEncoding(-1), nullptr);
  EXPECT_EQ(Encoding::TryGetEncoding(70000), nullptr);
  try {
    Encoding::GetEncoding(4711);
    FAIL();
  } catch (const Platform::NotSupportedException& e) {
    // Only checks that the message contains the page number, not its full wording.
    EXPECT_NE(std::string(e.Message()).find("encoding 4711"), std::string::npos) << e.Message();
  }
  try {
    Encoding::GetEncoding("klingon");
    FAIL();
  } catch (const Platform::ArgumentException& e) {
    EXPECT_EQ(e.ParamName(), "name");
    // rfind from position 0 checks that the message starts with this text; more may follow.
    EXPECT_EQ(e.Message().rfind("'klingon' is not a supported encoding name.", 0), 0u) << e.Message();
  }
  EXPECT_EQ(Encoding::TryGetEncoding("klingon"), nullptr);
  // A null encoder fallback is rejected with ArgumentNullException, even for a provided page like
  // 1252.
  EXPECT_THROW(Encoding::GetEncoding(1252, nullptr, Platform::DecoderFallback::ExceptionFallback()),
               Platform::ArgumentNullException);
}

// Code page 0 gives the default encoding: UTF-8 with no preamble. 65001 gives the UTF8 instance,
// whose preamble is three bytes.
TEST(CodePagesEncodingProvider, CodePageZeroIsUtf8WithoutPreamble) {
  auto zero = Encoding::GetEncoding(0);
  EXPECT_EQ(zero, Encoding::Default());
  EXPECT_EQ(zero->CodePage(), 65001);
  EXPECT_TRUE(zero->GetPreamble().empty());
  EXPECT_EQ(Encoding::GetEncoding(65001), Encoding::UTF8());
  EXPECT_EQ(Encoding::UTF8()->GetPreamble().size(), 3u);
  // Same code page, yet unequal, so Encoding equality compares more than the page number.
  EXPECT_FALSE(*zero == *Encoding::UTF8());
}

// The listing includes both built-in and provided pages, leaves out unprovided ones such as 20000
// and UTF-7, and is sorted by page number.
TEST(CodePagesEncodingProvider, GetEncodingsListsBuiltInAndProvidedPages) {
  auto infos = Encoding::GetEncodings();
  // A linear search that returns a pointer into infos, valid only while infos lives.
  auto find = [&](int codePage) -> const Platform::EncodingInfo* {
    for (const auto& info : infos) {
      if (info.CodePage() == codePage) return &info;
    }
    return nullptr;
  };
  ASSERT_NE(find(65001), nullptr);
  ASSERT_NE(find(1252), nullptr);
  EXPECT_EQ(find(1252)->Name(), "windows-1252");
  // An info's GetEncoding returns the same shared instance as a direct lookup.
  EXPECT_EQ(find(1252)->GetEncoding(), Encoding::GetEncoding(1252));
  EXPECT_EQ(find(65000), nullptr);
  EXPECT_EQ(find(20000), nullptr);
  EXPECT_TRUE(std::is_sorted(infos.begin(), infos.end(),
                             [](const auto& a, const auto& b) { return a.CodePage() < b.CodePage(); }));
}

}  // namespace
