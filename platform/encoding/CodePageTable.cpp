/*
 * Maps Windows code page numbers to the conversion backend that serves them, and encoding names to
 * code page numbers. kCodePages is a static table sorted by code page number and searched by
 * binary search. Each row holds the web name, the backend kind and, for ICU and iconv rows, the
 * converter name. A second converter name is set only on the three ISO-2022-JP rows, and a final
 * flag is set only on the UTF-8, UTF-16, UTF-32, ASCII and Latin-1 rows. On first use, the extra
 * aliases in kNames are merged with the web names into one case-insensitive index, aliases first
 * so that they win collisions.
 */
#include "platform/encoding/CodePageTable.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform::EncodingInternal {

namespace {

// Short aliases for the backend kinds that recur in kCodePages. The kinds used on only a few rows
// are written out in full on those rows. Every ICU row names an ICU converter, either a table name
// or an algorithmic name with options such as "ISO_2022,locale=ko,version=0".
constexpr BackendKind kIcu = BackendKind::Icu;
// Every iconv row names its iconv charset, for example "ISO646-DE".
constexpr BackendKind kIconv = BackendKind::Iconv;
// No Mac row carries a converter name in the table.
constexpr BackendKind kMac = BackendKind::Mac;
// NotProvided rows are known code pages with no converter. Names skips their web names and kNames
// lists no alias for any of them. Such a page is therefore found by FindCodePage but never by
// CodePageOfName.
constexpr BackendKind kNone = BackendKind::NotProvided;

// Sorted by code page. Web names are the Windows spellings.
constexpr CodePageInfo kCodePages[] = {
    {37, "IBM037", kIcu, "ibm-37_P100-1995", nullptr, false},
    {437, "IBM437", kIcu, "ibm-437_P100-1995", nullptr, false},
    {500, "IBM500", kIcu, "ibm-500_P100-1995", nullptr, false},
    {708, "ASMO-708", kIcu, "ibm-1089_P100-1995", nullptr, false},
    {720, "DOS-720", kIcu, "ibm-720_P100-1997", nullptr, false},
    {737, "ibm737", kIcu, "ibm-737_P100-1997", nullptr, false},
    {775, "ibm775", kIcu, "ibm-775_P100-1996", nullptr, false},
    {850, "ibm850", kIcu, "ibm-850_P100-1995", nullptr, false},
    {852, "ibm852", kIcu, "ibm-852_P100-1995", nullptr, false},
    {855, "IBM855", kIcu, "ibm-855_P100-1995", nullptr, false},
    {857, "ibm857", kIcu, "ibm-857_P100-1995", nullptr, false},
    {858, "IBM00858", kIcu, "ibm-858_P100-1997", nullptr, false},
    {860, "IBM860", kIcu, "ibm-860_P100-1995", nullptr, false},
    {861, "ibm861", kIcu, "ibm-861_P100-1995", nullptr, false},
    {862, "DOS-862", kIcu, "ibm-862_P100-1995", nullptr, false},
    {863, "IBM863", kIcu, "ibm-863_P100-1995", nullptr, false},
    {864, "IBM864", kIcu, "ibm-864_X110-1999", nullptr, false},
    {865, "IBM865", kIcu, "ibm-865_P100-1995", nullptr, false},
    {866, "cp866", kIcu, "ibm-866_P100-1995", nullptr, false},
    {869, "ibm869", kIcu, "ibm-869_P100-1995", nullptr, false},
    {870, "IBM870", kIcu, "ibm-870_P100-1995", nullptr, false},
    {874, "windows-874", kIcu, "windows-874-2000", nullptr, false},
    {875, "cp875", kIcu, "ibm-875_P100-1995", nullptr, false},
    {932, "shift_jis", kIcu, "ibm-943_P15A-2003", nullptr, false},
    {936, "gb2312", kIcu, "windows-936-2000", nullptr, false},
    {949, "ks_c_5601-1987", kIcu, "windows-949-2000", nullptr, false},
    {950, "big5", kIcu, "windows-950-2000", nullptr, false},
    {1026, "IBM1026", kIcu, "ibm-1026_P100-1995", nullptr, false},
    {1047, "IBM01047", kIcu, "ibm-1047_P100-1995", nullptr, false},
    {1140, "IBM01140", kIcu, "ibm-1140_P100-1997", nullptr, false},
    {1141, "IBM01141", kIcu, "ibm-1141_P100-1997", nullptr, false},
    {1142, "IBM01142", kIcu, "ibm-1142_P100-1997", nullptr, false},
    {1143, "IBM01143", kIcu, "ibm-1143_P100-1997", nullptr, false},
    {1144, "IBM01144", kIcu, "ibm-1144_P100-1997", nullptr, false},
    {1145, "IBM01145", kIcu, "ibm-1145_P100-1997", nullptr, false},
    {1146, "IBM01146", kIcu, "ibm-1146_P100-1997", nullptr, false},
    {1147, "IBM01147", kIcu, "ibm-1147_P100-1997", nullptr, false},
    {1148, "IBM01148", kIcu, "ibm-1148_P100-1997", nullptr, false},
    {1149, "IBM01149", kIcu, "ibm-1149_P100-1997", nullptr, false},
    {1200, "utf-16", BackendKind::Utf16LE, nullptr, nullptr, true},
    {1201, "utf-16BE", BackendKind::Utf16BE, nullptr, nullptr, true},
    {1250, "windows-1250", kIcu, "ibm-5346_P100-1998", nullptr, false},
    {1251, "windows-1251", kIcu, "ibm-5347_P100-1998", nullptr, false},
    {1252, "windows-1252", kIcu, "ibm-5348_P100-1997", nullptr, false},
    {1253, "windows-1253", kIcu, "ibm-5349_P100-1998", nullptr, false},
    {1254, "windows-1254", kIcu, "ibm-5350_P100-1998", nullptr, false},
    {1255, "windows-1255", kIcu, "ibm-9447_P100-2002", nullptr, false},
    {1256, "windows-1256", kIcu, "ibm-9448_X100-2005", nullptr, false},
    {1257, "windows-1257", kIcu, "ibm-9449_P100-2002", nullptr, false},
    {1258, "windows-1258", kIcu, "ibm-5354_P100-1998", nullptr, false},
    {1361, "Johab", kIconv, "JOHAB", nullptr, false},
    {10000, "macintosh", kIcu, "macos-0_2-10.2", nullptr, false},
    {10001, "x-mac-japanese", kMac, nullptr, nullptr, false},
    {10002, "x-mac-chinesetrad", kMac, nullptr, nullptr, false},
    {10003, "x-mac-korean", kMac, nullptr, nullptr, false},
    {10004, "x-mac-arabic", kMac, nullptr, nullptr, false},
    {10005, "x-mac-hebrew", kMac, nullptr, nullptr, false},
    {10006, "x-mac-greek", kIcu, "macos-6_2-10.4", nullptr, false},
    {10007, "x-mac-cyrillic", kIcu, "macos-7_3-10.2", nullptr, false},
    {10008, "x-mac-chinesesimp", kMac, nullptr, nullptr, false},
    {10010, "x-mac-romanian", kMac, nullptr, nullptr, false},
    {10017, "x-mac-ukrainian", kIcu, "macos-7_3-10.2", nullptr, false},  // ICU's "x-MacUkraine"
    {10021, "x-mac-thai", kMac, nullptr, nullptr, false},
    {10029, "x-mac-ce", kIcu, "macos-29-10.2", nullptr, false},
    {10079, "x-mac-icelandic", kIconv, "MAC-IS", nullptr, false},
    {10081, "x-mac-turkish", kIcu, "macos-35-10.2", nullptr, false},
    {10082, "x-mac-croatian", kMac, nullptr, nullptr, false},
    {12000, "utf-32", BackendKind::Utf32LE, nullptr, nullptr, true},
    {12001, "utf-32BE", BackendKind::Utf32BE, nullptr, nullptr, true},
    {20000, "x-Chinese-CNS", kNone, nullptr, nullptr, false},
    {20001, "x-cp20001", kNone, nullptr, nullptr, false},
    {20002, "x-Chinese-Eten", kNone, nullptr, nullptr, false},
    {20003, "x-cp20003", kNone, nullptr, nullptr, false},
    {20004, "x-cp20004", kNone, nullptr, nullptr, false},
    {20005, "x-cp20005", kNone, nullptr, nullptr, false},
    // glibc's ISO_646.IRV:1991 is US-ASCII; this page is the older IA5 IRV (currency sign at 0x24).
    {20105, "x-IA5", kNone, nullptr, nullptr, false},
    {20106, "x-IA5-German", kIconv, "ISO646-DE", nullptr, false},
    {20107, "x-IA5-Swedish", kIconv, "ISO646-SE", nullptr, false},
    {20108, "x-IA5-Norwegian", kIconv, "ISO646-NO", nullptr, false},
    {20127, "us-ascii", BackendKind::Ascii, nullptr, nullptr, true},
    {20261, "x-cp20261", kIconv, "T.61-8BIT", nullptr, false},
    {20269, "x-cp20269", kIconv, "ISO_6937", nullptr, false},
    {20273, "IBM273", kIcu, "ibm-273_P100-1995", nullptr, false},
    {20277, "IBM277", kIcu, "ibm-277_P100-1995", nullptr, false},
    {20278, "IBM278", kIcu, "ibm-278_P100-1995", nullptr, false},
    {20280, "IBM280", kIcu, "ibm-280_P100-1995", nullptr, false},
    {20284, "IBM284", kIcu, "ibm-284_P100-1995", nullptr, false},
    {20285, "IBM285", kIcu, "ibm-285_P100-1995", nullptr, false},
    {20290, "IBM290", kIcu, "ibm-290_P100-1995", nullptr, false},
    {20297, "IBM297", kIcu, "ibm-297_P100-1995", nullptr, false},
    {20420, "IBM420", kIcu, "ibm-420_X120-1999", nullptr, false},
    {20423, "IBM423", kIconv, "IBM423", nullptr, false},
    {20424, "IBM424", kIcu, "ibm-424_P100-1995", nullptr, false},
    {20833, "x-EBCDIC-KoreanExtended", kNone, nullptr, nullptr, false},
    {20838, "IBM-Thai", kIcu, "ibm-838_P100-1995", nullptr, false},
    {20866, "koi8-r", kIcu, "ibm-878_P100-1996", nullptr, false},
    {20871, "IBM871", kIcu, "ibm-871_P100-1995", nullptr, false},
    {20880, "IBM880", kIconv, "IBM880", nullptr, false},
    {20905, "IBM905", kIconv, "IBM905", nullptr, false},
    {20924, "IBM00924", kNone, nullptr, nullptr, false},
    {20932, "EUC-JP", kIcu, "euc-jp-2007", nullptr, false},
    {20936, "x-cp20936", kIcu, "ibm-1383_P110-1999", nullptr, false},  // ICU's EUC-CN
    {20949, "x-cp20949", kIcu, "ibm-970_P110_P110-2006_U2", nullptr, false},  // ICU's EUC-KR
    {21025, "cp1025", kIcu, "ibm-1025_P100-1995", nullptr, false},
    {21866, "koi8-u", kIcu, "ibm-1168_P100-2002", nullptr, false},
    {28591, "iso-8859-1", BackendKind::Latin1, nullptr, nullptr, true},
    {28592, "iso-8859-2", kIcu, "ibm-912_P100-1995", nullptr, false},
    {28593, "iso-8859-3", kIcu, "ibm-913_P100-2000", nullptr, false},
    {28594, "iso-8859-4", kIcu, "ibm-914_P100-1995", nullptr, false},
    {28595, "iso-8859-5", kIcu, "ibm-915_P100-1995", nullptr, false},
    {28596, "iso-8859-6", kIcu, "ibm-1089_P100-1995", nullptr, false},
    {28597, "iso-8859-7", kIcu, "ibm-9005_X110-2007", nullptr, false},
    {28598, "iso-8859-8", kIcu, "ibm-5012_P100-1999", nullptr, false},
    {28599, "iso-8859-9", kIcu, "ibm-920_P100-1995", nullptr, false},
    {28603, "iso-8859-13", kIcu, "ibm-921_P100-1995", nullptr, false},
    {28605, "iso-8859-15", kIcu, "ibm-923_P100-1998", nullptr, false},
    {29001, "x-Europa", kNone, nullptr, nullptr, false},
    {38598, "iso-8859-8-i", kIcu, "ibm-5012_P100-1999", nullptr, false},  // ICU's "iso-8859-8-i"
    // Decoding accepts what any of the three variants writes (JIS X 0201 katakana by ESC ( I or
    // SO/SI, JIS X 0212); encoding writes plain ISO-2022-JP.
    {50220, "iso-2022-jp", kIcu, "ISO_2022,locale=ja,version=3", "ISO_2022,locale=ja,version=0", false},
    {50221, "csISO2022JP", kIcu, "ISO_2022,locale=ja,version=3", "ISO_2022,locale=ja,version=0", false},
    {50222, "iso-2022-jp", kIcu, "ISO_2022,locale=ja,version=3", "ISO_2022,locale=ja,version=0", false},
    {50225, "iso-2022-kr", kIcu, "ISO_2022,locale=ko,version=0", nullptr, false},
    {50227, "x-cp50227", kIcu, "ISO_2022,locale=zh,version=0", nullptr, false},  // ICU's ISO-2022-CN
    {51932, "euc-jp", kIcu, "euc-jp-2007", nullptr, false},
    // Mail labelled EUC-CN (or GBK, which shares its names) often holds GBK: decode with the GBK
    // table, a superset of GB 2312 in EUC form.
    {51936, "EUC-CN", kIcu, "windows-936-2000", nullptr, false},
    {51949, "euc-kr", kIcu, "ibm-970_P110_P110-2006_U2", nullptr, false},
    {52936, "hz-gb-2312", kIcu, "HZ", nullptr, false},
    {54936, "GB18030", kIcu, "gb18030", nullptr, false},
    {57002, "x-iscii-de", kIcu, "ISCII,version=0", nullptr, false},
    {57003, "x-iscii-be", kIcu, "ISCII,version=1", nullptr, false},
    {57004, "x-iscii-ta", kIcu, "ISCII,version=5", nullptr, false},
    {57005, "x-iscii-te", kIcu, "ISCII,version=6", nullptr, false},
    {57006, "x-iscii-as", kIcu, "ISCII,version=1", nullptr, false},
    {57007, "x-iscii-or", kIcu, "ISCII,version=4", nullptr, false},
    {57008, "x-iscii-ka", kIcu, "ISCII,version=7", nullptr, false},
    {57009, "x-iscii-ma", kIcu, "ISCII,version=8", nullptr, false},
    {57010, "x-iscii-gu", kIcu, "ISCII,version=3", nullptr, false},
    {57011, "x-iscii-pa", kIcu, "ISCII,version=2", nullptr, false},
    // A known carrier of script injection; not provided.
    {65000, "utf-7", kNone, nullptr, nullptr, false},
    {65001, "utf-8", BackendKind::Utf8, nullptr, nullptr, true},
};

// Names beyond the web names: the Windows aliases, IANA names, and the names the
// charset detector and the MIME charset table use. Where a name is listed here, it wins over a
// web name spelled the same ("EUC-JP" of 20932 and "iso-2022-jp" of 50222 resolve to 51932 and
// 50220).
constexpr CodePageName kNames[] = {
    {"ibm037", 37}, {"cp037", 37}, {"csibm037", 37}, {"ebcdic-cp-ca", 37}, {"ebcdic-cp-nl", 37},
    {"ebcdic-cp-us", 37}, {"ebcdic-cp-wt", 37},
    {"ibm437", 437}, {"cp437", 437}, {"437", 437}, {"cspc8codepage437", 437},
    {"ibm500", 500}, {"cp500", 500}, {"csibm500", 500}, {"ebcdic-cp-be", 500}, {"ebcdic-cp-ch", 500},
    {"asmo-708", 708},
    {"dos-720", 720},
    {"ibm737", 737},
    {"ibm775", 775},
    {"ibm850", 850}, {"cp850", 850},
    {"ibm852", 852}, {"cp852", 852},
    {"ibm855", 855}, {"cp855", 855},
    {"ibm857", 857}, {"cp857", 857},
    {"ibm00858", 858}, {"ccsid00858", 858}, {"cp00858", 858}, {"cp858", 858}, {"pc-multilingual-850+euro", 858},
    {"ibm860", 860}, {"cp860", 860},
    {"ibm861", 861}, {"cp861", 861},
    {"dos-862", 862}, {"cp862", 862}, {"ibm862", 862},
    {"ibm863", 863}, {"cp863", 863},
    {"ibm864", 864}, {"cp864", 864},
    {"ibm865", 865}, {"cp865", 865},
    {"cp866", 866}, {"ibm866", 866},
    {"ibm869", 869}, {"cp869", 869},
    {"ibm870", 870}, {"cp870", 870}, {"csibm870", 870}, {"ebcdic-cp-roece", 870}, {"ebcdic-cp-yu", 870},
    {"windows-874", 874}, {"dos-874", 874}, {"iso-8859-11", 874}, {"tis-620", 874},
    {"cp875", 875},
    {"shift_jis", 932}, {"shift-jis", 932}, {"csshiftjis", 932}, {"cswindows31j", 932}, {"ms_kanji", 932},
    {"sjis", 932}, {"x-ms-cp932", 932}, {"x-sjis", 932}, {"jisx0208.1983-0", 932}, {"jisx0212.1990-0", 932},
    {"pck", 932},
    {"gb2312", 936}, {"chinese", 936}, {"cn-gb", 936}, {"csgb2312", 936}, {"csgb231280", 936},
    {"csiso58gb231280", 936}, {"gb_2312-80", 936}, {"gb231280", 936}, {"gb2312-80", 936}, {"gbk", 936},
    {"iso-ir-58", 936}, {"gb-2312", 936}, {"gb2312-0", 936}, {"gb2312.1980-0", 936},
    {"ks_c_5601-1987", 949}, {"csksc56011987", 949}, {"iso-ir-149", 949}, {"korean", 949}, {"ks_c_5601", 949},
    {"ks_c_5601_1987", 949}, {"ks_c_5601-1989", 949}, {"ksc_5601", 949}, {"ksc5601", 949},
    {"big5", 950}, {"big-5", 950}, {"cn-big5", 950}, {"csbig5", 950}, {"x-x-big5", 950}, {"big5-0", 950},
    {"big5-hkscs", 950}, {"big5.eten-0", 950}, {"big5hkscs-0", 950},
    {"ibm1026", 1026}, {"cp1026", 1026}, {"csibm1026", 1026},
    {"ibm01047", 1047},
    {"ibm01140", 1140}, {"ccsid01140", 1140}, {"cp01140", 1140}, {"ebcdic-us-37+euro", 1140},
    {"ibm01141", 1141}, {"ccsid01141", 1141}, {"cp01141", 1141}, {"ebcdic-de-273+euro", 1141},
    {"ibm01142", 1142}, {"ccsid01142", 1142}, {"cp01142", 1142}, {"ebcdic-dk-277+euro", 1142},
    {"ebcdic-no-277+euro", 1142},
    {"ibm01143", 1143}, {"ccsid01143", 1143}, {"cp01143", 1143}, {"ebcdic-fi-278+euro", 1143},
    {"ebcdic-se-278+euro", 1143},
    {"ibm01144", 1144}, {"ccsid01144", 1144}, {"cp01144", 1144}, {"ebcdic-it-280+euro", 1144},
    {"ibm01145", 1145}, {"ccsid01145", 1145}, {"cp01145", 1145}, {"ebcdic-es-284+euro", 1145},
    {"ibm01146", 1146}, {"ccsid01146", 1146}, {"cp01146", 1146}, {"ebcdic-gb-285+euro", 1146},
    {"ibm01147", 1147}, {"ccsid01147", 1147}, {"cp01147", 1147}, {"ebcdic-fr-297+euro", 1147},
    {"ibm01148", 1148}, {"ccsid01148", 1148}, {"cp01148", 1148}, {"ebcdic-international-500+euro", 1148},
    {"ibm01149", 1149}, {"ccsid01149", 1149}, {"cp01149", 1149}, {"ebcdic-is-871+euro", 1149},
    {"utf-16", 1200}, {"utf-16le", 1200}, {"ucs-2", 1200}, {"unicode", 1200}, {"iso-10646-ucs-2", 1200},
    {"utf-16be", 1201}, {"unicodefffe", 1201},
    {"windows-1250", 1250}, {"x-cp1250", 1250},
    {"windows-1251", 1251}, {"x-cp1251", 1251},
    {"windows-1252", 1252}, {"windows-1253", 1253}, {"windows-1254", 1254}, {"windows-1255", 1255},
    {"windows-1256", 1256}, {"windows-1257", 1257}, {"windows-1258", 1258},
    {"johab", 1361},
    {"macintosh", 10000},
    {"utf-32", 12000}, {"utf-32le", 12000},
    {"utf-32be", 12001},
    {"us-ascii", 20127}, {"ascii", 20127}, {"ansi_x3.4-1968", 20127}, {"ansi_x3.4-1986", 20127}, {"cp367", 20127},
    {"csascii", 20127}, {"ibm367", 20127}, {"iso-ir-6", 20127}, {"iso646-us", 20127}, {"iso_646.irv:1991", 20127},
    {"us", 20127},
    {"ibm273", 20273}, {"cp273", 20273}, {"csibm273", 20273},
    {"ibm277", 20277}, {"csibm277", 20277}, {"ebcdic-cp-dk", 20277}, {"ebcdic-cp-no", 20277},
    {"ibm278", 20278}, {"cp278", 20278}, {"csibm278", 20278}, {"ebcdic-cp-fi", 20278}, {"ebcdic-cp-se", 20278},
    {"ibm280", 20280}, {"cp280", 20280}, {"csibm280", 20280}, {"ebcdic-cp-it", 20280},
    {"ibm284", 20284}, {"cp284", 20284}, {"csibm284", 20284}, {"ebcdic-cp-es", 20284},
    {"ibm285", 20285}, {"cp285", 20285}, {"csibm285", 20285}, {"ebcdic-cp-gb", 20285},
    {"ibm290", 20290}, {"cp290", 20290}, {"csibm290", 20290}, {"ebcdic-jp-kana", 20290},
    {"ibm297", 20297}, {"cp297", 20297}, {"csibm297", 20297}, {"ebcdic-cp-fr", 20297},
    {"ibm420", 20420}, {"cp420", 20420}, {"csibm420", 20420}, {"ebcdic-cp-ar1", 20420},
    {"ibm423", 20423}, {"cp423", 20423}, {"csibm423", 20423}, {"ebcdic-cp-gr", 20423},
    {"ibm424", 20424}, {"cp424", 20424}, {"csibm424", 20424}, {"ebcdic-cp-he", 20424},
    {"ibm-thai", 20838}, {"csibmthai", 20838},
    {"koi8-r", 20866}, {"cskoi8r", 20866}, {"koi", 20866}, {"koi8", 20866}, {"koi8r", 20866},
    {"ibm871", 20871}, {"cp871", 20871}, {"csibm871", 20871}, {"ebcdic-cp-is", 20871},
    {"ibm880", 20880}, {"cp880", 20880}, {"csibm880", 20880}, {"ebcdic-cyrillic", 20880},
    {"ibm905", 20905}, {"cp905", 20905}, {"csibm905", 20905}, {"ebcdic-cp-tr", 20905},
    {"cp1025", 21025},
    {"koi8-u", 21866}, {"koi8-ru", 21866},
    {"iso-8859-1", 28591}, {"latin1", 28591}, {"l1", 28591}, {"cp819", 28591}, {"csisolatin1", 28591},
    {"ibm819", 28591}, {"iso_8859-1", 28591}, {"iso_8859-1:1987", 28591}, {"iso-ir-100", 28591},
    {"iso8859-1", 28591}, {"ansi_x3.110-1983", 28591},
    {"iso-8859-2", 28592}, {"latin2", 28592}, {"l2", 28592}, {"csisolatin2", 28592}, {"iso_8859-2", 28592},
    {"iso_8859-2:1987", 28592}, {"iso8859-2", 28592}, {"iso-ir-101", 28592},
    {"iso-8859-3", 28593}, {"latin3", 28593}, {"l3", 28593}, {"csisolatin3", 28593}, {"iso_8859-3", 28593},
    {"iso_8859-3:1988", 28593}, {"iso-ir-109", 28593},
    {"iso-8859-4", 28594}, {"latin4", 28594}, {"l4", 28594}, {"csisolatin4", 28594}, {"iso_8859-4", 28594},
    {"iso_8859-4:1988", 28594}, {"iso-ir-110", 28594},
    {"iso-8859-5", 28595}, {"cyrillic", 28595}, {"csisolatincyrillic", 28595}, {"iso_8859-5", 28595},
    {"iso_8859-5:1988", 28595}, {"iso-ir-144", 28595},
    {"iso-8859-6", 28596}, {"arabic", 28596}, {"csisolatinarabic", 28596}, {"ecma-114", 28596},
    {"iso_8859-6", 28596}, {"iso_8859-6:1987", 28596}, {"iso-ir-127", 28596},
    {"iso-8859-7", 28597}, {"greek", 28597}, {"greek8", 28597}, {"csisolatingreek", 28597}, {"ecma-118", 28597},
    {"elot_928", 28597}, {"iso_8859-7", 28597}, {"iso_8859-7:1987", 28597}, {"iso-ir-126", 28597},
    {"iso-8859-8", 28598}, {"hebrew", 28598}, {"csisolatinhebrew", 28598}, {"iso_8859-8", 28598},
    {"iso_8859-8:1988", 28598}, {"iso-8859-8 visual", 28598}, {"iso-ir-138", 28598}, {"visual", 28598},
    {"iso-8859-9", 28599}, {"latin5", 28599}, {"l5", 28599}, {"csisolatin5", 28599}, {"iso_8859-9", 28599},
    {"iso_8859-9:1989", 28599}, {"iso-ir-148", 28599},
    {"iso-8859-13", 28603},
    {"iso-8859-15", 28605}, {"latin9", 28605}, {"l9", 28605}, {"csisolatin9", 28605}, {"iso_8859-15", 28605},
    {"iso-8859-8-i", 38598}, {"logical", 38598},
    {"iso-2022-jp", 50220},
    {"csiso2022jp", 50221},
    {"iso-2022-kr", 50225}, {"csiso2022kr", 50225}, {"iso-2022-kr-7", 50225}, {"iso-2022-kr-7bit", 50225},
    {"euc-jp", 51932}, {"cseucpkdfmtjapanese", 51932}, {"extended_unix_code_packed_format_for_japanese", 51932},
    {"x-euc", 51932}, {"x-euc-jp", 51932}, {"eucjp-0", 51932}, {"ujis", 51932}, {"ujis-0", 51932},
    {"euc-cn", 51936}, {"x-euc-cn", 51936}, {"x-gbk", 51936}, {"gbk-0", 51936},
    {"euc-kr", 51949}, {"cseuckr", 51949}, {"iso-2022-kr-8", 51949}, {"iso-2022-kr-8bit", 51949},
    {"ksc-5601-1987", 51949}, {"ksc-5601_1987", 51949}, {"ksc-5601", 51949}, {"5601", 51949},
    {"ks_c_5861-1992", 51949}, {"ksc-5861-1992", 51949}, {"ksc-5861_1992", 51949}, {"euckr-0", 51949},
    {"hz-gb-2312", 52936}, {"hz-gb2312", 52936},
    {"gb18030", 54936}, {"gb18030-0", 54936},
    {"utf-8", 65001}, {"utf8", 65001}, {"unicode-1-1-utf-8", 65001}, {"unicode-2-0-utf-8", 65001},
    {"x-unicode-1-1-utf-8", 65001}, {"x-unicode-2-0-utf-8", 65001},
};

// Lowercases only the ASCII letters A to Z, independent of the C locale. Every other byte,
// including the bytes of a UTF-8 name, is copied unchanged, so "UTF-8" and "utf-8" meet but
// non-ASCII spellings are never folded.
std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Lookup and listing views over the same set of spellings, built together so that each spelling in
// one view is in the other.
struct NameIndex {
  // Spellings as written in kNames or kCodePages, kept in the order they were first added. Each
  // spelling appears once, ignoring ASCII case.
  std::vector<CodePageName> names;
  // The key is the ASCII-lowercased spelling. The value is the code page of the first table entry
  // that had that key.
  std::unordered_map<std::string, int> byName;
};

// Builds the index on the first call through thread-safe static initialisation. The index is
// allocated and never freed, so the span that AllCodePageNames returns stays valid until the
// process ends.
const NameIndex& Names() {
  static const NameIndex* index = [] {
    auto* built = new NameIndex();
    // Aliases go in first, so on a collision the alias's code page wins. "EUC-JP" of 20932
    // lowercases to "euc-jp", which already maps to 51932, so that emplace fails and 20932 gets no
    // name. Likewise the "iso-2022-jp" of 50222 loses to the alias for 50220.
    for (const CodePageName& name : kNames) {
      // emplace reports whether the key was new, and the entry is listed only then. This keeps
      // names and byName in step and drops later entries that differ only in case.
      if (built->byName.emplace(AsciiLower(name.name), name.codePage).second) built->names.push_back(name);
    }
    for (const CodePageInfo& page : kCodePages) {
      // Skipping these rows means a name lookup never resolves to a page without a converter.
      // "utf-7", for instance, stays unknown.
      if (page.kind == BackendKind::NotProvided) continue;
      // Most web names are already present as aliases and are skipped here. A web name is added
      // only when no alias spells it: "x-mac-japanese" has no alias, so it enters here with 10001
      // and its own spelling.
      if (built->byName.emplace(AsciiLower(page.webName), page.codePage).second) {
        built->names.push_back({page.webName, page.codePage});
      }
    }
    return built;
  }();
  return *index;
}

}  // namespace

// The span covers the static table, so it is valid for the whole program and ordered by code page
// number. Unlike the name index, it includes the NotProvided rows.
std::span<const CodePageInfo> AllCodePages() { return kCodePages; }

// Binary search over kCodePages, which relies on the rows staying sorted by strictly increasing
// code page number. A row inserted out of order can make lookups of its neighbours miss.
const CodePageInfo* FindCodePage(int codePage) {
  auto found = std::lower_bound(std::begin(kCodePages), std::end(kCodePages), codePage,
                                [](const CodePageInfo& page, int value) { return page.codePage < value; });
  // lower_bound yields the first row not below the request, so an absent number has to be rejected
  // by the equality test. 1202 lands on the 1250 row and returns null. Any number above 65001
  // lands on the end and also returns null.
  return found != std::end(kCodePages) && found->codePage == codePage ? &*found : nullptr;
}

// Lists aliases first, then the web names that no alias already covers, each spelling once, in the
// case the tables give it. NotProvided pages are absent.
std::span<const CodePageName> AllCodePageNames() { return Names().names; }

// The match ignores ASCII case only and does no trimming. "UTF8" finds 65001 through the alias
// "utf8", while " utf-8" with a leading space finds nothing. Unknown names and the names of
// NotProvided pages return nullopt.
std::optional<int> CodePageOfName(std::string_view name) {
  const NameIndex& index = Names();
  // The key is lowercased the same way as the index keys, which is what makes the match ignore
  // case.
  auto found = index.byName.find(AsciiLower(name));
  // A miss is reported as nullopt rather than as a default page, leaving the fallback to the
  // caller.
  if (found == index.byName.end()) return std::nullopt;
  return found->second;
}

}  // namespace Platform::EncodingInternal
